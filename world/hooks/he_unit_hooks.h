// What the building commands ask of the action events: the regulars' table member
// event. Filled by the event module; null without it.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct HeUnitHooks {
    // he_StammtischMember (code, building id, table object id, person id), own commands only.
    void (*stammtischMember)(uint32_t code, int32_t buildingId, int32_t tableId, int32_t personId);
};

inline HeUnitHooks he_UnitHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot he_UnitHooksSlots[] = {
    {"stammtischMember"},
};
static_assert(hook_Covers<HeUnitHooks>(he_UnitHooksSlots));
