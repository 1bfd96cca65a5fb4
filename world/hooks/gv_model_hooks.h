// What the game model asks of graveyards and historical persons. Filled by their
// modules; null without them.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct Spieler;

struct GvModelHooks {
    // gv_Alloc and gv_AddAlteGraeber(building, oldGraves): the graveyard record of a
    // graveyard building (3 old graves for a new one, none for an old savegame's);
    // returns its handle (0 none).
    uint32_t (*allocFriedhof)(GebaeudeInst* building, int oldGraves);
    // gv_Free.
    void (*freeFriedhof)(GebaeudeInst* building);
    // hmt_InitHistorischePerson for a new person of kind 21 or 22.
    void (*initHistorischePerson)(int kind, Spieler* person);
};

inline GvModelHooks gv_ModelHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot gv_ModelHooksSlots[] = {
    {"allocFriedhof"},
    {"freeFriedhof"},
    {"initHistorischePerson"},
};
static_assert(hook_Covers<GvModelHooks>(gv_ModelHooksSlots));
