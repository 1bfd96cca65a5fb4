// Stand-in owners of the savegame's foreign sections and records: every section is
// a blob (i32 length, then its bytes) the test can fill; the action events, notices,
// cutscene requests, history, weather and characters live in plain tables here.
// Installed into ls_Hooks; removed again by svt_Remove.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/save/ls_hooks.h"

struct SvtOwners {
    std::vector<uint8_t> blob[LS_SECTIONS];     // what each foreign section holds
    std::vector<uint8_t> friedhof[256];         // graveyard record per building slot
    bool failSave[LS_SECTIONS] = {};            // the writer fails
    int loads[LS_SECTIONS] = {};                // readers that ran (keeping pass)
    int checks[LS_SECTIONS] = {};               // checks that ran
    int friedhofAllocs = 0;                     // fresh graveyard records of old files

    bool eventUsed[LS_EVENTS] = {};
    LsEvent events[LS_EVENTS] = {};
    bool notizUsed[LS_NOTIZEN] = {};
    LsNotiz notizen[LS_NOTIZEN] = {};
    LsCut cuts[LS_CUTS] = {};
    LsHistorie historie = {};
    LsWetter wetter = {};
    bool charUsed[LS_CHARAKTERE] = {};
    LsCharakter chars[LS_CHARAKTERE] = {};
    LsAktion aktionen[LS_AKTIONEN] = {};
    int32_t serial = 1;
};

// The live stand-ins (one per process).
SvtOwners& svt();
// Clears the stand-ins and fills every ls_Hooks entry with them.
void svt_Install();
// Empties ls_Hooks again.
void svt_Remove();
// The handle of the stand-in character in a slot (slot + 1).
inline uint32_t svt_CharHandle(int slot) { return uint32_t(slot) + 1; }
