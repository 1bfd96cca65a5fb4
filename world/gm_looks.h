// Person looks: the model tables, the choice of a person's model, the head icon name
// list and the head icons, the texture set of a person's figure.
#pragma once
#include <cstdint>

struct Spieler;

#pragma pack(push, 1)
struct SpielerModel {
    int32_t key;            // profession code or servant kind; 0 closes a table
    char name[48];          // mesh and texture set joined by the last underscore
    int32_t kopf[4];        // head icon indexes in the name list; 255 none or not looked up
};
#pragma pack(pop)

enum : int { GM_KOPF_NONE = 255, GM_KOPF_NAME = 48 };

// Reads "<folder>Character_Names.dat" (128-byte records, one name each, cut to 47
// characters) with plain file access; a missing or short file leaves what was whole.
// The count read.
int gm_LoadHeadIconNames(const char* folder);
void gm_FreeCharacterNames();
int gm_HeadIconCount();
const char* gm_HeadIconName(int index);

SpielerModel* gm_ChooseSpielerModel(int index);
// Table 0 men, 1 women; the record of the profession code or the table's default.
SpielerModel* gm_FindFaceSet(int table, int code);
void gm_ResolveHeadIcons(SpielerModel* model);
int gm_GetHeadIcon(const char* modelName);
void gm_SetHeadIcon(Spieler* person);
void gm_ResetSpielerModel(Spieler* person);
// Creates the person's figure in a universe: at the named dummy below parent (3D node,
// 0 the whole universe) when there is one, else at pos (null: the origin), turned by rot
// when given. The character, 0 when none was made.
uint32_t gm_CreateChrFigur(Spieler* person, int universe, const float* pos, const float* rot, uint32_t parent,
                           const char* dummy);
// The figure of a person at a building: in its interior (an official building's, or the
// room's) at a standing place, else at the building's door in the town. Hidden while the
// location shows another building. 0 when nothing was made.
uint32_t gm_CreateSpielerModel(int32_t personId, int32_t buildingId, int32_t roomId, const float* pos,
                               const float* rot);
// Puts the model's tables back to "not looked up" (after a new name list).
void gm_ResetModelTables();
// Registers gm_SetHeadIcon as the model's head icon hook.
void gm_OpenLooks();

