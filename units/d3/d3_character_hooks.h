// Scene-node handles as the game model sees them, for the characters' model hooks:
// the engine's handle of an object and the object of a handle. Filled by whoever
// hands out the node handles of d3_ModelHooks; while null the characters' hooks
// that take or give nodes do nothing (0, none).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct D3SceneObject;

struct D3CharacterNodeHooks {
    uint32_t (*handleOf)(D3SceneObject* object);
    D3SceneObject* (*objectOf)(uint32_t node);
};

inline D3CharacterNodeHooks d3_CharacterNodeHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot d3_CharacterNodeHooksSlots[] = {
    {"handleOf"},
    {"objectOf"},
};
static_assert(hook_Covers<D3CharacterNodeHooks>(d3_CharacterNodeHooksSlots));
