// What the game model asks of the sound system: a named sound played once for the
// local player. Filled by the sound module; null without it (server, tests).
#pragma once
#include "base/hook_slots.h"

struct SndModelHooks {
    void (*play)(const char* name);
};

inline SndModelHooks snd_ModelHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot snd_ModelHooksSlots[] = {
    {"play"},
};
static_assert(hook_Covers<SndModelHooks>(snd_ModelHooksSlots));
