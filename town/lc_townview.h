// The town view: the loop of a player's turn.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

// Runs the player's turn in the town: frames with the location flag word until
// the frame step ends the loop (the day is over or the session unwinds).
void lc_RunTownView();

// What the turn asks of the program spine at its start and end (the spine's
// turn flag, the clock resumed). Null: nothing.
struct LcTurnHooks {
    void (*begin)();
    void (*end)();
};
inline LcTurnHooks lc_TurnHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot lc_TurnHooksSlots[] = {
    {"begin"},
    {"end"},
};
static_assert(hook_Covers<LcTurnHooks>(lc_TurnHooksSlots));

// The flag word of the turn's frames.
enum : uint32_t { LC_TURN_FLAGS = 0x67fff };
