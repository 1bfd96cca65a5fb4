// The option the event icons follow ([Game] show_geb_info). Filled by the
// settings module; null: on, the option's default.
#pragma once
#include "base/hook_slots.h"

struct OptEventHooks {
    int (*showGebInfo)();
};

inline OptEventHooks opt_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot opt_EventHooksSlots[] = {
    {"showGebInfo"},
};
static_assert(hook_Covers<OptEventHooks>(opt_EventHooksSlots));
