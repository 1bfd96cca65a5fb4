// What the person commands ask of combat: a person's weapon on his figure. Filled by the
// combat module; null without it (the weapon then shows nowhere).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct Spieler;

struct KampfUnitHooks {
    // kampf_ShowWaffe: the figure shows the weapon the person carries (or none).
    void (*showWaffe)(Spieler* person);
};

inline KampfUnitHooks kampf_UnitHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot kampf_UnitHooksSlots[] = {
    {"showWaffe"},
};
static_assert(hook_Covers<KampfUnitHooks>(kampf_UnitHooksSlots));
