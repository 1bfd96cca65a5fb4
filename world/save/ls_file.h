// The savegame: one file with a header the load menus read alone, the global
// counters and the sections of every owner in a fixed order; the drivers that write
// and load it, the network transfer of its short part.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/gm_time.h"

struct VfsFile;
struct Spieler;

enum : int32_t {
    LS_VERSION = 65624,
    LS_VERSION_LISTED = 65573,      // oldest header the load menus list
    LS_VERSION_OLDEST = 65574,      // oldest file that loads
    LS_HEADER_BYTES = 57847,
    LS_THUMB_W = 160, LS_THUMB_H = 120,
    LS_THUMB_BYTES = LS_THUMB_W * LS_THUMB_H * 3,
    LS_SAVE_NAME = 96,
    LS_MAX_DAY = 1000000,           // the header's day and difficulty beyond these are refused
    LS_MAX_DIFFICULTY = 255,
};

enum : uint8_t { LS_FLAG_RUNNING = 0x01, LS_FLAG_SHORT = 0x02, LS_FLAG_NET = 0x04 };

// The version of the file being read (LS_VERSION while writing).
extern int32_t ls_Version;

struct SaveHeaderInfo {
    int32_t version;
    uint8_t flags;
    char stadt[32];
    int32_t kartenPos[2];
    uint8_t maxPlayer;
    uint8_t menschen;
    GameTime zeit;
    char vorname[16];
    char name[16];
    uint8_t beruf, amt, stand;
    uint8_t glaube;
    int32_t wappen;
    int32_t vermoegen;
    uint8_t geschlecht;
    uint8_t slot;
    int32_t ortGebaeude, ortObjekt;
    int32_t pruefsummen[8];
    int32_t schwierigkeit;
    char saveName[LS_SAVE_NAME];
};
extern SaveHeaderInfo ls_HeaderInfo;

// The current save name (copied from a loaded file's header).
extern char ls_SaveName[LS_SAVE_NAME];

// References this layer keeps: the two judges and the eight persons of kind 11.
extern Spieler* gm_RichterKatholisch;
extern Spieler* gm_RichterEvangelisch;
extern Spieler* ls_Art11[8];
// The town person (its record, null when unknown); gm_Hooks.stadtPerson answers from it.
extern Spieler* ls_StadtPerson;

int ls_SaveGame(const char* path, const char* name, int flags);
int ls_SaveHeader(VfsFile* file, int flags);
int ls_LoadGame(const char* path, int mode);
int ls_LoadHeader(VfsFile* file, SaveHeaderInfo* info);
// size x count bytes, every one of them, or 0.
int ls_ReadChecked(void* buffer, size_t size, size_t count, VfsFile* file);
void ls_PrepareSceneIds();
void ls_RestoreScenePointers();
int ls_FixupAfterLoad();

// Sections of the model.
int ls_SaveObjekte(VfsFile* f);
int ls_LoadObjekte(VfsFile* f);
int ls_SaveGebaeude(VfsFile* f);
int ls_LoadGebaeude(VfsFile* f);
int ls_SaveSpielerExtra(VfsFile* f);
int ls_LoadSpielerExtra(VfsFile* f);
int ls_SaveSpieler(VfsFile* f);
int ls_LoadSpieler(VfsFile* f);
int ls_SaveStaedte(VfsFile* f);
int ls_LoadStaedte(VfsFile* f);
int ls_SaveScene(VfsFile* f);
int ls_LoadScene(VfsFile* f);
int ls_SaveBeziehungen(VfsFile* f);
int ls_LoadBeziehungen(VfsFile* f);
int ls_SaveHE(VfsFile* f);
int ls_LoadHE(VfsFile* f);
int ls_SaveCutscenes(VfsFile* f);
int ls_LoadCutscenes(VfsFile* f);
int ls_SaveHistorie(VfsFile* f);
int ls_LoadHistorie(VfsFile* f);
int ls_SaveCommands(VfsFile* f);
int ls_LoadCommands(VfsFile* f);
int ls_SaveWetter(VfsFile* f);
int ls_LoadWetter(VfsFile* f);
int ls_SaveCharacter(VfsFile* f);
int ls_LoadCharacter(VfsFile* f);

// The building-place size table (96-byte entries: name, minimum and maximum corner).
enum : int { LS_BAUPLATZ_MAX = 256 };
struct BauplatzGroesse {
    char name[64];
    float min[4];
    float max[4];
};
extern BauplatzGroesse ls_Bauplatz[LS_BAUPLATZ_MAX];
extern int32_t ls_BauplatzAnzahl;

// Network transfer of a short savegame through commands 8 and 9.
int ls_SendGame(const char* path);
int ls_ReceiveGame();

// The model part of a game file as a server reads it, from behind the header that
// ls_LoadHeader has read (ls_Version set): the global blocks, objects, buildings,
// extra records, persons and towns, then the fix-up. A server owns no section of
// another subsystem; as the sections carry no lengths, the read stops at the first
// one without a registered reader (the offices on a server that does not link them)
// and everything from there on is left unread. The client's loads are unchanged:
// they refuse a file whose sections have no owner. 1 or 0 with a log line.
int ls_LoadModelPart(VfsFile* file);

// Fills gm_Hooks.stadtPerson.
void ls_Open();
