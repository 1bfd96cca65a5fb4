// What the new game asks of the action events: the recurring town events. Filled by
// the action events; null without them: none made.
#pragma once
#include "base/hook_slots.h"

struct HeSetupHooks {
    void (*ensureImmigration)();
    void (*ensureBard)();
    void (*ensureEvent122)();
    void (*ensureServices)();
};

inline HeSetupHooks he_SetupHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot he_SetupHooksSlots[] = {
    {"ensureImmigration"},
    {"ensureBard"},
    {"ensureEvent122"},
    {"ensureServices"},
};
static_assert(hook_Covers<HeSetupHooks>(he_SetupHooksSlots));
