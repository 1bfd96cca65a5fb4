// What the office and law executors tell the humans concerned: filled by the client's
// screens (the notification senders); null on the server, which tells nobody.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct PolNoticeHooks {
    // A law changed by someone other than this machine's current player (text 8389).
    void (*lawChanged)(int32_t proposerId, int law);
    // A deposition motion against this machine's current player (text 8379).
    void (*motion)(int32_t challengerId, int32_t holderId);
    // A seat swap paid by the payer between the holders a and b (texts 7628, 7629).
    void (*sesselTausch)(int32_t payerId, int32_t holderA, int32_t holderB);
};

inline PolNoticeHooks pol_NoticeHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot pol_NoticeHooksSlots[] = {
    {"lawChanged"},
    {"motion"},
    {"sesselTausch"},
};
static_assert(hook_Covers<PolNoticeHooks>(pol_NoticeHooksSlots));
