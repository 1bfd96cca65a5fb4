// What the town map asks of the offices: the building filter of the person choosers
// and the person chooser of a picked building. Filled by the program; null entries:
// every building passes, no person is chosen.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct PersonFilter;

struct MapHooks {
    // office_BuildingPassesFilter (person index, filter, building).
    int (*buildingPasses)(int person, const PersonFilter* filter, const GebaeudeInst* building);
    // office_PickPersonOfGebaeude (building, filter, caption, callback): the person or null.
    void* (*pickPersonOfGebaeude)(GebaeudeInst* building, const PersonFilter* filter, const char* caption,
                                  int (*callback)(void* result, void* where));
};
inline MapHooks map_Hooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot map_HooksSlots[] = {
    {"buildingPasses"},
    {"pickPersonOfGebaeude"},
};
static_assert(hook_Covers<MapHooks>(map_HooksSlots));
