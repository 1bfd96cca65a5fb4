// What the town statistics ask of the action events: the message box to a human
// player of this machine. Filled by the action events; null: no box is shown.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct HeTownHooks {
    // he_MessageBox to a person (identifier) from nobody: the text is text textId
    // formatted with the texts of argIds as its arguments; textId -1 joins the
    // argument texts plainly ("%s%s"). Category as he_MessageBox takes it.
    void (*messageBox)(int32_t toPersonId, int textId, const int* argIds, int argCount, int category);
};

inline HeTownHooks he_TownHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot he_TownHooksSlots[] = {
    {"messageBox"},
};
static_assert(hook_Covers<HeTownHooks>(he_TownHooksSlots));

// Fills he_TownHooks from the message boxes of the action events.
void he_InstallTownHooks();
