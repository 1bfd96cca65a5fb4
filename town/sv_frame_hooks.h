// What the scene view's step asks of the frame step that runs it: the loop stack's
// base depth and pending unwind, the innermost loop, a sample played from a bank and
// one step of the running tutorial. Filled by the program spine; a null entry gives
// the stated fallback.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct SvFrameHooks {
    // The depth of the current location's own loop. Fallback: 0.
    int32_t (*baseDepth)();
    // Sets that depth (the location loops). Fallback: nothing.
    void (*setBaseDepth)(int32_t depth);
    // The loops asked to end and not ended yet. Fallback: 0.
    int32_t (*unwindCount)();
    // Sets the number of loops to end from the top. Fallback: nothing.
    void (*setUnwind)(int32_t levels);
    // The identity of the innermost loop, null none. Fallback: none.
    const void* (*innermostLoop)();
    // Plays a sample of a bank (null: the system bank). Fallback: silence.
    void (*playSample)(const char* bank, const char* name);
    // FTTick: one step of the running tutorial. Fallback: nothing.
    void (*tutorialTick)();
};
inline SvFrameHooks sv_FrameHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot sv_FrameHooksSlots[] = {
    {"baseDepth"},
    {"setBaseDepth"},
    {"unwindCount"},
    {"setUnwind"},
    {"innermostLoop"},
    {"playSample"},
    {"tutorialTick"},
};
static_assert(hook_Covers<SvFrameHooks>(sv_FrameHooksSlots));
