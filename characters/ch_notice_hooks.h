// What the characters tell the layers above them: a character about to be freed.
// Filled by the script command groups (the script handles of it end there).
#pragma once
#include "base/hook_slots.h"

struct ChCharacter;

struct ChNoticeHooks {
    // Called by ch_Delete just before the character's record is freed.
    void (*recordFreed)(ChCharacter* character);
};

inline ChNoticeHooks ch_NoticeHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ch_NoticeHooksSlots[] = {
    {"recordFreed"},
};
static_assert(hook_Covers<ChNoticeHooks>(ch_NoticeHooksSlots));
