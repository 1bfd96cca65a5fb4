// The player data form, the character question, the profession list and the
// family, talent and model choice of a new game.
#pragma once
#include <cstdint>

struct ChCharacter;

// 1 when all five steps were done, 0 when left.
int menu_ChoosePlayer(uint32_t flagWord, int backFromFirstStep);
// 1 full character creation, 0 profession only, -1 cancelled.
int menu_ChooseCharacterIntro(int unused);
// 1 when a profession was chosen.
int menu_FillProfessionList(uint32_t flagWord);
// The 3D family choice (parents, figure, talents, model); 1 when done.
int menu_ChooseParents(int unused);
// A figure of the family choice at a dummy of the current universe with its
// hover text (label index 0..8); null when the dummy or the model is missing.
ChCharacter* menu_PlaceFigure(const char* dummy, const char* model, int label);
// The talent screen: 1 when confirmed, 0 when left.
int menu_ChooseTalents();
// The 3D model choice for the profession code: 1 when confirmed, 0 when left.
int menu_ChooseModel(int profession);

// Talent groups.
enum { TALENT_NEGOTIATION = 0, TALENT_CRAFT = 1, TALENT_STEALTH = 2, TALENT_COMBAT = 3, TALENT_RHETORIC = 4 };
// Members of the family in the order of the picks.
enum { PICK_GRANDFATHER_F = 0, PICK_GRANDMOTHER_F, PICK_GRANDFATHER_M, PICK_GRANDMOTHER_M, PICK_FATHER, PICK_MOTHER };

// The talent group picked per family member (-1 none) and the talent values.
struct TalentPicks {
    int32_t picks[6];
    int32_t values[5];
};
static_assert(sizeof(TalentPicks) == 44, "eleven ints");
extern TalentPicks menu_TalentPicks;

// The waiting box the new-game chain leaves open for the family choice
// (its form number, 0 none); the family choice closes it.
extern int32_t menu_WaitBoxForm;

// Text identifiers of the screens.
enum {
    TXT_PLAYER_TOWN = 6863, TXT_PLAYER_FIRST = 6864, TXT_PLAYER_FAMILY = 6865, TXT_PLAYER_FIRST_ARG = 6866,
    TXT_PLAYER_FAMILY_ARG = 6867, TXT_PLAYER_SEX = 6868, TXT_PLAYER_SEX_LABELS = 6869, TXT_PLAYER_FAITH = 6871,
    TXT_PLAYER_FAITH_LABELS = 6872, TXT_PLAYER_CREST = 6875, TXT_BACK = 126,
    TXT_INTRO_HEAD = 6879, TXT_INTRO_MISSION = 6880, TXT_INTRO_CHOICE = 6881,
    TXT_TALENT_HEAD = 6882, TXT_TALENT_POOL = 6883, TXT_TALENT_CONFIRM = 6884, TXT_TALENT_NAMES = 5815,
    TXT_FAMILY_PICK = 6886, TXT_FAMILY_FATHER = 6894, TXT_FAMILY_MOTHER = 6895, TXT_FAMILY_FIGURES = 6896,
    TXT_PROFESSION_HEAD = 6906, TXT_PROFESSION_NAMES = 6907,
};
// Graphics of the screens.
enum {
    GFX_CREST_FIRST = 1434, GFX_CLASS_BASE = 1441, GFX_TALENT_BAR = 1241, GFX_TALENT_MINUS = 1305,
    GFX_TALENT_PLUS = 1306, GFX_MODEL_NEXT = 26, GFX_MODEL_PREVIOUS = 27, GFX_MODEL_CONFIRM = 1307,
};
