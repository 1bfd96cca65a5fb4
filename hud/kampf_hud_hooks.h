// What the tooltips ask of the combat: the weapon record of an object
// prototype, and the bomb table. Filled by the combat module; null without it.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct KampfHudHooks {
    // cmb_Helper: the type field of the prototype's weapon record, -1 when the
    // prototype has none. Fallback: -1 (no weapon).
    int32_t (*weaponType)(int objektProt);
    // Clears the combat's 256-byte bomb table (the frame counter's start). Fallback: nothing.
    void (*clearBombTable)();
};
inline KampfHudHooks kampf_HudHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot kampf_HudHooksSlots[] = {
    {"weaponType"},
    {"clearBombTable"},
};
static_assert(hook_Covers<KampfHudHooks>(kampf_HudHooksSlots));
