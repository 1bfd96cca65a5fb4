// Town set-up: a town's INI file and scene become the buildings, places, town person,
// goods and markets of its start file; the local data of every start and load; the
// scene refresh after a start or a load.
#pragma once
#include <cstdint>

enum : int { INIT_BAUPLATZ_ARTEN = 16 };
// The building-place kinds, in the order they are regrouped.
extern const char* const init_BauplatzArt[INIT_BAUPLATZ_ARTEN];

// The game start's settings the set-up reads (filled by the spine before a start).
struct InitSpiel {
    uint8_t gameMode = 0;       // main_GameMode: 0x01 new, 0x04 network, 0x40 network from a
                                // savegame, 0x80 tutorial
    int menschen = 1;           // human players
    int gegner[7] = {2, 2, 2, 2, 2, 2, 2};  // [Game] opponent_a .. opponent_g
    bool moMoney = false;       // MO_MONEY on the command line
    int wappen = 0;             // the local player's crest 0-7
    char vorname[16] = "";      // the local player's set-up
    char name[16] = "";
    int alter = 16, beruf = 0, geschlecht = 0, glaube = 0;
};
extern InitSpiel init_Spiel;

enum : uint8_t { INIT_MODE_NEW = 0x01, INIT_MODE_NET = 0x04, INIT_MODE_NET_SAVE = 0x40, INIT_MODE_TUTORIAL = 0x80 };

// Runs command steps until the slot (or the open batch) is no longer pending; false
// when the connection was lost or a game without connection got stuck.
bool init_WaitSlot(int slot);
bool init_WaitBatch();
// Waits for the last command put.
bool init_WaitAll();

// 0, or 1 when the town scene cannot be loaded or the name is no plain name.
int init_LoadStadt(const char* name);
bool init_LoadStadtScene(const char* name);
int init_FixSceneLight(uint32_t node);
void init_RegroupBauplatz(const char* kind);
void init_StadtWaren();
void init_KontorWaren();
void init_LocalData();
void init_NameGebaeude();
void init_FillMarkt(int city);
void init_RebuildScene();
void init_RebuildClusters();
int init_RemoveLichter(uint32_t node);
// Builds the town and writes its start file "gamedata/cities/NAME.CTY" (".NET" for the
// network game): a short savegame named "city" at day 0, 06:00. 0, or 1 when the town
// could not be built or written.
int init_MakeStartFile(const char* name, bool network);
// Fills the savegame's scene refresh.
void init_OpenStadt();
