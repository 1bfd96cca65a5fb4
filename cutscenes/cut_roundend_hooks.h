// What the day end and the round end ask of the cutscenes. Filled by the cutscene
// module when it is built; null without it, each with its fallback stated here.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct CutRoundEndHooks {
    // cut_ResetDecisions with no request. Fallback: nothing.
    void (*resetDecisions)();
    // cut_RunDueFor (person index): nonzero when a cutscene ran. Fallback: 0.
    int (*runDueFor)(uint16_t personIndex);
    // cut_Exec: runs the 276-byte request at once on this machine. Fallback: nothing.
    void (*exec)(const uint8_t* request);
};

inline CutRoundEndHooks cut_RoundEndHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot cut_RoundEndHooksSlots[] = {
    {"resetDecisions"},
    {"runDueFor"},
    {"exec"},
};
static_assert(hook_Covers<CutRoundEndHooks>(cut_RoundEndHooksSlots));
