// What the item use and the equipment screen ask of the offices, the laws and combat:
// the family-children chooser, the yes/no laws in force and a fighter's weapon.
// Filled by the program's install; a null entry gives the stated fallback. The person
// chooser, the town-map picker, the crime and the weapon's figure come through the
// tables that already carry them (pol_CivicHooks, trade_TransportHooks,
// pol_TownHooks, kampf_UnitHooks).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct Spieler;

struct ObUseHooks {
    // office_ChooseFamilyChild with the prompt: the child's person index, -1 none.
    // Fallback: -1 (the use is cancelled).
    int (*chooseChild)(int prompt);
    // The laws of kind 2 (yes/no) whose operator and current value are non-zero, in
    // table order, up to capacity: their number. Fallback: 0.
    int (*yesNoLaws)(int* out, int capacity);
    // kampf_GetWaffe: non-zero when the person carries a weapon he fights with.
    // Fallback: 0 (unarmed).
    int (*armed)(const Spieler* person);
};
inline ObUseHooks ob_UseHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ob_UseHooksSlots[] = {
    {"chooseChild"},
    {"yesNoLaws"},
    {"armed"},
};
static_assert(hook_Covers<ObUseHooks>(ob_UseHooksSlots));
