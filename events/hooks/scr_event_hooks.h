// What the event types ask of the game screens' items beside scr_PersonsHooks.hasItem:
// whether an item works on a thing. Filled by the screens; null without them (no item
// is active anywhere).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct ScrEventHooks {
    // ob_IsActiveItemOf (thing identifier, item prototype).
    bool (*isActiveItemOf)(int32_t thing, int item);
};

inline ScrEventHooks scr_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot scr_EventHooksSlots[] = {
    {"isActiveItemOf"},
};
static_assert(hook_Covers<ScrEventHooks>(scr_EventHooksSlots));
