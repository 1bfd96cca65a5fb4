// The options the events follow ([Game] show_geb_info, nachtwaechter, hints,
// help_events). Filled by the settings module; null: on, each option's default.
#pragma once
#include "base/hook_slots.h"

struct OptEventHooks {
    int (*showGebInfo)();
    int (*nachtwaechter)();
    int (*hints)();
    int (*helpEvents)();
    // The [General] GamePath folder (null: the current folder).
    const char* (*gamePath)();
};

inline OptEventHooks opt_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot opt_EventHooksSlots[] = {
    {"showGebInfo"},
    {"nachtwaechter"},
    {"hints"},
    {"helpEvents"},
    {"gamePath"},
};
static_assert(hook_Covers<OptEventHooks>(opt_EventHooksSlots));
