// What the round end asks of the computer characters. Filled by that module when it is
// built; null without it (nothing happens).
#pragma once
#include "base/hook_slots.h"

struct AmRoundEndHooks {
    // am_RandomizeGroup3: random behaviour flags for the kind-3 characters, sent.
    void (*randomizeGroup3)();
};

inline AmRoundEndHooks am_RoundEndHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot am_RoundEndHooksSlots[] = {
    {"randomizeGroup3"},
};
static_assert(hook_Covers<AmRoundEndHooks>(am_RoundEndHooksSlots));
