// The method table of the computer characters (73 slots, ids 1 to 72) and the
// compiled method file that supplies each method's name and desire effects.
#pragma once
#include <cstdint>

struct Spieler;
struct AmParamBlock;   // the method parameter block of the planner

enum {
    AM_METHOD_SLOTS = 73,       // slot 0 stays empty
    AM_EFFECTS = 4,             // pairs per effect list
    AM_NO_DESIRE = 255,
    AM_NAME_SIZE = 32,
    AM_FILE_RECORD_SIZE = 73,   // id, name, 8 x (desire, change)
};
enum : uint32_t {
    AM_FILE_MAGIC = 0x6144466Eu,    // "nFDa"
    AM_FLAG_REPEAT = 0x200,         // run again when chosen again
};
#define AM_METHOD_FILE "/gamedata/ai/ai_data_2.dfn"

// Short score, long score, slot, person, sub-request, block 1, block 2 -> nonzero when it qualifies.
typedef int (*AmEstimateFn)(float*, float*, int, Spieler*, int, AmParamBlock*, AmParamBlock*);
// Requesting method id (0 direct), person, sub-request, blocks -> id of the method to run now.
typedef int (*AmPlanFn)(int, Spieler*, int, AmParamBlock*, AmParamBlock*);
// Person, blocks -> nonzero when the action was started.
typedef int (*AmActFn)(Spieler*, AmParamBlock*, AmParamBlock*);

struct AmEffect {
    uint8_t desire;     // 0..13, AM_NO_DESIRE for none
    float change;
};

// One slot (in memory only: the callbacks are real pointers).
struct AmMethod {
    uint8_t id;                 // 0: empty slot
    char name[AM_NAME_SIZE];
    AmEstimateFn estimate;
    AmPlanFn plan;
    AmActFn act;
    AmEffect shortTerm[AM_EFFECTS];
    AmEffect applied[AM_EFFECTS];   // working copy of shortTerm for one execution
    AmEffect longTerm[AM_EFFECTS];
    uint32_t flags;             // bits 0..7 method classes, AM_FLAG_REPEAT
};

extern AmMethod am_Methods[AM_METHOD_SLOTS];

// Clears the effects of the record and copies it into its slot (ids 1..72; others
// are ignored). Always 1.
int am_RegisterMethod(const AmMethod* record);
// The four groups: 1..60; 61..63; 64..67 and 72; 68..71. 0 when a registration fails.
int am_RegisterMethods();
int am_RegisterGraveMethods();
int am_RegisterAddonMethods();
int aip_RegisterMethods();
// Empties all slots.
void am_ClearMethods();
// Registers the groups and reads the method file over them; 1 when the whole file
// was applied, 0 otherwise (what was registered or read stays).
int am_LoadMethods();

// One record of the method file.
struct AmFileRecord {
    uint8_t id;
    char name[AM_NAME_SIZE];
    AmEffect shortTerm[AM_EFFECTS];
    AmEffect longTerm[AM_EFFECTS];
};

// A record as the file holds it (73 bytes), and back.
void am_EncodeRecord(const AmFileRecord& record, uint8_t* out);
void am_DecodeRecord(const uint8_t* in, AmFileRecord* record);
// Writes a method file through the virtual file system (path like AM_METHOD_FILE);
// 1 on success, 0 when it cannot be written whole (the old file then stays).
int am_WriteMethodFile(const char* path, const AmFileRecord* records, uint32_t count);
