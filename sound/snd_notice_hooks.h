// What the sound engine tells the layers above it: a record it is about to free.
// Filled by the script command groups (the script handles of that record end there).
#pragma once
#include "base/hook_slots.h"

struct SndNoticeHooks {
    // Called when a loaded sample bank is freed (the SbBank record) and when a play
    // handle's slot is given to a new handle (the old SbHandle id as the pointer value).
    void (*recordFreed)(void* record);
};

inline SndNoticeHooks snd_NoticeHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot snd_NoticeHooksSlots[] = {
    {"recordFreed"},
};
static_assert(hook_Covers<SndNoticeHooks>(snd_NoticeHooksSlots));
