// What the death events ask of the computer characters: the heir of a dying person.
// Filled by the AI's install; null without it (no heir: the town settles the death).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct AiEventHooks {
    // ai_ChooseRelative: the heir's identifier, -1 none.
    int32_t (*chooseRelative)(int32_t personId);
};

inline AiEventHooks ai_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ai_EventHooksSlots[] = {
    {"chooseRelative"},
};
static_assert(hook_Covers<AiEventHooks>(ai_EventHooksSlots));
