// The savegame's seams: the sections that other subsystems write and read in the
// file (each with a writer, a reader and a check that reads without keeping), the
// records the savegame lays out for owners that hand them over, and the scene and
// loop refreshes around a load. Every entry is null until its owner opens; a null
// section entry refuses the save or the load with a log line, a null record entry
// stands for an owner that holds nothing.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

#include "world/gm_time.h"

struct VfsFile;
struct GebaeudeInst;

// Sections owned elsewhere, in file order.
enum LsSectionId : int {
    LS_SEC_AEMTER = 0,      // offices (with ls_Version)
    LS_SEC_SCENE,           // the town scene (3D engine's writer and reader)
    LS_SEC_GESETZE,         // laws, crimes and evidence
    LS_SEC_STATISTIK,       // town statistics
    LS_SEC_AVATARE,         // avatars
    LS_SEC_WIND,            // wind state
    LS_SEC_KANONEN,         // cannons (with ls_Version)
    LS_SEC_MISSIONEN,       // missions
    LS_SEC_HOTKEYS,         // building hotkeys
    LS_SEC_PRODUKTION,      // production settings
    LS_SEC_ANGEBOTE,        // alchemy offers
    LS_SEC_HIST_AEMTER,     // historical offices (with ls_Version)
    LS_SEC_ROUTEN,          // cart routes
    LS_SEC_KI_PLAENE,       // planning of the computer characters (after the scheduler block)
    LS_SECTIONS
};

// Writer and reader return 1 or 0. The check reads the section as the reader would
// and keeps nothing: the load runs every check before anything changes.
struct LsSection {
    int (*save)(VfsFile* file);
    int (*load)(VfsFile* file);
    int (*check)(VfsFile* file);
};

// Records inside the building section: graveyards (prototypes 72-74) and laboratories
// (75-77). A null laboratory entry writes the model's 60-byte record as it stands.
struct LsBuildingRecord {
    int (*save)(VfsFile* file, GebaeudeInst* building);
    int (*load)(VfsFile* file, GebaeudeInst* building);
    int (*check)(VfsFile* file);
};

// ---- Records laid out by the savegame, handed over by their owners -------------------
#pragma pack(push, 1)
struct LsEvent {
    uint8_t typ;                // 1-166; 0 free
    int32_t serial;
    uint16_t person;
    int32_t personId;
    int32_t wert;
    int32_t param[12];
    GameTime faellig, naechster, dritter;
    int32_t darstellung;        // presentation word
    uint8_t flags;              // 0x08 listed, 0x10 runs every step
    int32_t weitere[8];
    int32_t textLaenge;         // 0 none
    char text[1024];
    uint8_t typDaten[160];
};
struct LsNotiz {
    int32_t serial;             // event the notice refers to
    uint8_t leben;
    int32_t hatWert;
    int32_t person;
    int32_t wert;
    GameTime zeit;
    char text[128];
};
struct LsApEvent {
    uint8_t leben;
    int32_t personId;
    int32_t wert;
    int32_t flag;
    char text[64];
};
struct LsCut {
    int32_t id;                 // -1 free
    uint8_t typ;
    int32_t key;                // building id of the place, -1 none
    uint8_t flags;
    uint8_t anzahl;             // participants, at most 16
    int32_t teilnehmer[16];
    uint8_t danach;             // the byte behind the participants
    uint8_t typDaten[152];
    GameTime faellig;
    int32_t master;             // person id, -1 none
};
struct LsHistorie {
    uint8_t modus;
    int32_t text;               // current labels relative to their range start
    int32_t kommentar;
    uint8_t flags[16];
    int32_t gruppen[4][17];
};
struct LsWetter {
    int32_t art;                // 0 rain, 1 snow, 2 both
    int32_t intensitaet[24];
    int32_t donner[24];
    float sinus[24];
    float cosinus[24];
};
struct LsCharakter {
    int32_t slot;               // 0-767
    char name[32];
    int32_t gebaeudeId;
    int32_t raumId;
    uint16_t flags;
    char modell[48];
    char textur[64];
    uint8_t position[16];
    uint8_t rotation[12];
    uint8_t versteckt;
    int32_t besitzerId;
    char handObjekt[64];
};
struct LsAktion {
    uint8_t typ;                // 0 free
    int32_t wort4;
    int32_t charakter;          // slot
    uint8_t feld1[32];
    uint8_t feld2[32];
    uint8_t daten[160];
    uint8_t schluss;
    int32_t vorher;             // entry index, -1 none
    int32_t nachher;
};
#pragma pack(pop)
static_assert(sizeof(LsAktion) == 242, "action entry as the file holds it");

enum : int {
    LS_EVENTS = 1024, LS_NOTIZEN = 256, LS_AP_EVENTS = 256, LS_CUTS = 96, LS_CHARAKTERE = 768,
    LS_AKTIONEN = 1280, LS_TYPDATEN = 160, LS_TEXT_MAX = 1024,
};

struct LsHooks {
    LsSection section[LS_SECTIONS];
    LsBuildingRecord friedhof;
    LsBuildingRecord labor;

    // Global counters of other subsystems; null: the savegame keeps them itself.
    int32_t (*getEventSerial)();
    void (*setEventSerial)(int32_t serial);
    void (*getAiState)(uint8_t out[24]);
    void (*setAiState)(const uint8_t in[24]);
    int32_t (*getCutId)();
    void (*setCutId)(int32_t id);
    int32_t (*getCrimeId)();
    void (*setCrimeId)(int32_t id);

    // Action events (pool slot order); notices; ap events. get* false: slot not in use.
    bool (*getEvent)(int slot, LsEvent* out);
    void (*freeAllEvents)();
    bool (*putEvent)(int slot, const LsEvent* in);
    // Serial number of an event handle, and the handle of a serial (0 none).
    int32_t (*eventSerial)(uint32_t event);
    uint32_t (*eventOfSerial)(int32_t serial);
    bool (*getNotiz)(int n, LsNotiz* out);
    void (*putNotiz)(int n, const LsNotiz* in);     // its serial until fixupEvents
    bool (*getApEvent)(int n, LsApEvent* out);
    void (*putApEvent)(int n, const LsApEvent* in);
    // The event fix-up after a load: allocation handlers of the types that need them
    // again, the per-type references, the notices' events by serial.
    void (*fixupEvents)();

    // Cutscene requests (slot order) and the identifier of a request record.
    bool (*getCut)(int slot, LsCut* out);
    void (*clearCuts)();
    void (*putCut)(int slot, const LsCut* in);
    int32_t (*cutIdOf)(void* cut);
    void* (*findCut)(int32_t id);

    // History state with both labels relative to the start of their text range; the
    // owner reloads the town's history texts before it adds the new range starts.
    void (*getHistorie)(LsHistorie* out);
    void (*putHistorie)(const LsHistorie* in);

    // The day's weather plan.
    void (*getWetter)(LsWetter* out);
    void (*putWetter)(const LsWetter* in);

    // Characters: the record of a character handle; creation in its slot from a
    // record with its owner (person or object, null when gone) resolved: the owner
    // picks the universe, the mesh (the owner's current model when the file is
    // missing), the cart model and sets the owner's character reference. Then the
    // action pool: entries of missing characters and links that leave the pool are
    // already cleared; the owner sets handlers and first actions.
    bool (*getCharakter)(uint32_t character, LsCharakter* out);
    void (*deleteAllCharacters)();
    bool (*putCharakter)(const LsCharakter* in, struct Spieler* person, struct ObjektInst* object);
    bool (*getAktion)(int n, LsAktion* out);
    void (*putAktion)(int n, const LsAktion* in);   // character already checked to exist

    // Around a save: building identifiers into the town scene nodes and back.
    void (*prepareSceneIds)();
    void (*restoreScenePointers)();
    // Around a load: interiors freed before; after the fix-up the scene rebuilt
    // (universe 0, smoke and node flags, super map, clusters); at the end the other
    // players' pennants removed, the season and the location refreshed.
    void (*freeScenes)();
    void (*rebuildScene)();
    void (*afterLoad)();

    // The thumbnail of the menus: 19200 pixels of 16 bits and the display format.
    uint16_t* (*thumbnail)();
    int (*pixelFormat)();
    // The game's difficulty after a load, the save slot byte and the local clock.
    void (*setDifficulty)(int difficulty);
    int (*saveSlot)();
    // A pause of the transfer sender in milliseconds; null: a real sleep.
    void (*sleepMs)(int ms);
};

enum : int { LS_PIXEL_OTHER = 0, LS_PIXEL_R5G6B5 = 1, LS_PIXEL_X1R5G5B5 = 2, LS_PIXEL_32 = 3 };

inline LsHooks ls_Hooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ls_HooksSlots[] = {
    {"section", LS_SECTIONS * int(sizeof(LsSection) / sizeof(void (*)())), int(sizeof(LsSection) / sizeof(void (*)()))},
    {"friedhof", int(sizeof(LsBuildingRecord) / sizeof(void (*)())), int(sizeof(LsBuildingRecord) / sizeof(void (*)()))},
    {"labor", int(sizeof(LsBuildingRecord) / sizeof(void (*)())), int(sizeof(LsBuildingRecord) / sizeof(void (*)()))},
    {"getEventSerial"},
    {"setEventSerial"},
    {"getAiState"},
    {"setAiState"},
    {"getCutId"},
    {"setCutId"},
    {"getCrimeId"},
    {"setCrimeId"},
    {"getEvent"},
    {"freeAllEvents"},
    {"putEvent"},
    {"eventSerial"},
    {"eventOfSerial"},
    {"getNotiz"},
    {"putNotiz"},
    {"getApEvent"},
    {"putApEvent"},
    {"fixupEvents"},
    {"getCut"},
    {"clearCuts"},
    {"putCut"},
    {"cutIdOf"},
    {"findCut"},
    {"getHistorie"},
    {"putHistorie"},
    {"getWetter"},
    {"putWetter"},
    {"getCharakter"},
    {"deleteAllCharacters"},
    {"putCharakter"},
    {"getAktion"},
    {"putAktion"},
    {"prepareSceneIds"},
    {"restoreScenePointers"},
    {"freeScenes"},
    {"rebuildScene"},
    {"afterLoad"},
    {"thumbnail"},
    {"pixelFormat"},
    {"setDifficulty"},
    {"saveSlot"},
    {"sleepMs"},
};
static_assert(hook_Covers<LsHooks>(ls_HooksSlots));
