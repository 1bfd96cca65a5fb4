// What the message boxes ask of the game sound: the interface sample of a new
// message, a queued voice sample and stopping it. Filled by the sound module;
// null without it (silence).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct SndEventHooks {
    // sb_GetSampleHandleEx of the interface bank with 1, 63, 127, 0, 0.
    void (*playInterface)(const char* name);
    // snd_PlayVoiceQueued(-7, none, name, 0, 2000): the play handle, 0 none.
    uint32_t (*playVoiceQueued)(const char* name);
    // sb_StopSampleHandle of a play handle.
    void (*stopSample)(uint32_t handle);
    // snd_PlayVoiceQueued(speaker, none, name, variant, value): the watchman, the fires.
    void (*playVoice)(int speaker, const char* name, int variant, uint32_t value);
    // A looping 3D sound bound to a scene node (volume, range in scene units); nothing
    // while the node has one.
    void (*attachLoop3D)(uint32_t node, const char* name, int volume, float range);
    // A 3D sound played once at a scene node.
    void (*playAt3D)(uint32_t node, const char* name, int volume, float range);
    // The node's bound 3D sound stopped and detached.
    void (*detach3D)(uint32_t node);
};

inline SndEventHooks snd_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot snd_EventHooksSlots[] = {
    {"playInterface"},
    {"playVoiceQueued"},
    {"stopSample"},
    {"playVoice"},
    {"attachLoop3D"},
    {"playAt3D"},
    {"detach3D"},
};
static_assert(hook_Covers<SndEventHooks>(snd_EventHooksSlots));
