// What the game sound asks of the characters: how many there are in a universe and
// near a point (the location ambience and the market murmur follow them). Filled by
// the game sound's install (snd_InstallGameSound); null without it, and then no
// character is counted.
#pragma once
#include "base/hook_slots.h"

struct ChSoundHooks {
    // ch_Count: the characters of a universe (only the visible ones with the flag set).
    int (*count)(int universe, int visibleOnly);
    // ch_CountNear: the characters of a universe within the radius of a world point.
    int (*countNear)(int universe, int flag, const float point[3], float radius);
};

inline ChSoundHooks ch_SoundHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ch_SoundHooksSlots[] = {
    {"count"},
    {"countNear"},
};
static_assert(hook_Covers<ChSoundHooks>(ch_SoundHooksSlots));
