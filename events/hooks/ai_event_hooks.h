// What the events ask of the computer characters: the heir of a dying person and the
// brawl of a beating. Filled by the AI's install; null without it (no heir: the town
// settles the death; the thug loses).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct AiEventHooks {
    // ai_ChooseRelative: the heir's identifier, -1 none.
    int32_t (*chooseRelative)(int32_t personId);
    // ai_CalcBrawl (attacker id, victim id): 1 when the attacker wins. Null: he loses.
    int (*calcBrawl)(int32_t attacker, int32_t victim);
};

inline AiEventHooks ai_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ai_EventHooksSlots[] = {
    {"chooseRelative"},
    {"calcBrawl"},
};
static_assert(hook_Covers<AiEventHooks>(ai_EventHooksSlots));
