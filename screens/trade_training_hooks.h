// What the training and equipment screens need of the town view beyond the workshop
// screens' table: the persons present at a building and the info panel's refresh.
// Filled by the program's install; a null entry gives the stated fallback.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct TradeTrainingHooks {
    // sv_PersonsPresentIn: the persons at the building, at most max. Fallback: 0.
    int (*personsPresent)(int32_t building, uint16_t* out, int max);
    // sv_ShowInfoPanel on leaving. Fallback: nothing.
    void (*showInfoPanel)();
};
inline TradeTrainingHooks trade_TrainingHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot trade_TrainingHooksSlots[] = {
    {"personsPresent"},
    {"showInfoPanel"},
};
static_assert(hook_Covers<TradeTrainingHooks>(trade_TrainingHooksSlots));
