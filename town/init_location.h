// Locations and seasons: what is done to the scene of a place when the player enters
// it, while it is shown and when he leaves; the season's textures on the town scene;
// the floor detail; the detail view of a building room; the animations preloaded for
// a building's persons.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

enum { LOC_ANIM_SLOTS = 36, LOC_ANIM_NAME = 48, LOC_ANIM_USED = 16, LOC_SAMPLES = 16 };

struct LocationAnimRow {
    int32_t kategorie;      // 0 ends the table and is the default
    char anim[LOC_ANIM_SLOTS][LOC_ANIM_NAME];
};
extern const LocationAnimRow LocationAnimTable[];
// The row of a building category, the end row when none matches.
const LocationAnimRow* init_LocationAnimRow(int kategorie);

// The light parameter sets (object rooms, buildings).
extern const float init_ObjektLichtWerte[11];
extern const float init_GebaeudeLichtWerte[11];
void init_SetObjektLicht();
void init_SetGebaeudeLicht();

// Process state.
int init_SeasonIndex();
int init_FloorDetailMode();
int32_t init_LocationScriptId();
int32_t init_LocationBuildingId();
int32_t init_LocationPlaceId();
int init_LocationSampleCount();

// The floor detail code: 1, 2 or 4, or 0 to leave the mode byte (town, floor size
// field, town map width, [Gfx] floor_lod).
int init_FloorDetailCode(bool town, int floorSize, int mapWidth, int floorLod);
void init_UpdateLocation(int force);
void init_ApplySeasonTextures();
void init_SetSeason();
// The season of the current time on every mesh of the current universe (a cutscene's scene).
void init_ApplySceneSeason();

// Loops and repeat delay of a "sfx_" node's sample by its name.
void init_SfxParams(const char* sample, int* loops, int* delay);
int init_LocationSampleVolume(int volume);

void init_EnterLocation(GebaeudeInst* building, ObjektInst* room);
void init_LeaveLocation();
void init_StartEinkaufScript(GebaeudeInst* building, ObjektInst* room);
void init_PlayLocationSample(const char* name, int volume, int delay);
void init_StartLocationSamples(GebaeudeInst* building);
void init_StopLocationSamples();
void init_ShowBuildingDetails(GebaeudeInst* building, int roomProt);
void init_PreloadLocationAnims(GebaeudeInst* building);
// How many person characters the detail view shows in a building.
int init_DetailCharacterLimit(const GebaeudeInst* building);

// Fills the model's hook of the detail view's system message.
void init_OpenLocations();
