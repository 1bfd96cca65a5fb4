// What the building parts ask of the graveyards: opening a section of a graveyard
// whose new part arrived. Filled by the graveyards; null without them (no section
// opens).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GvEventHooks {
    // gv_RequestAusbau (user identifier, building identifier, section 1-3).
    void (*requestAusbau)(int32_t user, int32_t building, int section);
};

inline GvEventHooks gv_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot gv_EventHooksSlots[] = {
    {"requestAusbau"},
};
static_assert(hook_Covers<GvEventHooks>(gv_EventHooksSlots));
