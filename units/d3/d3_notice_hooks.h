// What the engine tells the layers above it: a record it is about to free. Filled
// by the script command groups (the script handles of that record end there) and
// by the characters (a character whose body goes ends with it).
#pragma once
#include "base/hook_slots.h"

struct D3SceneObject;

struct D3NoticeHooks {
    // Called just before the engine frees a scene object, a particle system or the
    // rain record, with that record.
    void (*recordFreed)(void* record);
    // Called just before the engine frees a scene object, after its subtree.
    void (*objectFreed)(D3SceneObject* object);
};

inline D3NoticeHooks d3_NoticeHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot d3_NoticeHooksSlots[] = {
    {"recordFreed"},
    {"objectFreed"},
};
static_assert(hook_Covers<D3NoticeHooks>(d3_NoticeHooksSlots));
