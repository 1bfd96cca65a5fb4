// The town view: the loop of a player's turn.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;

// Runs the player's turn in the town: the camera, the chimney smoke of day and
// night, flights and entries into buildings, the pending location jump; frames
// with the location flag word until the frame step ends the loop (the day is
// over or the session unwinds). Answers the last frame's result.
int lc_RunTownView();
// Key N: the camera turns to heading 0.
void lc_TurnCameraNorth();
// A player in prison or held by kidnappers is taken back to his cell.
void lc_PlayerInJail();

// What the turn asks of the program spine: its start and end (the game-running
// flag, the clock resumed), the round number, the loop stack's base depth and the
// coat-of-arms chooser. Null: nothing (round 0, no chooser).
struct LcTurnHooks {
    void (*begin)();
    void (*end)();
    int32_t (*round)();
    void (*setBaseDepth)(int32_t depth);
    void (*chooseWappen)();
};
inline LcTurnHooks lc_TurnHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot lc_TurnHooksSlots[] = {
    {"begin"},
    {"end"},
    {"round"},
    {"setBaseDepth"},
    {"chooseWappen"},
};
static_assert(hook_Covers<LcTurnHooks>(lc_TurnHooksSlots));

// The flag word of the turn's frames.
enum : uint32_t { LC_TURN_FLAGS = 0x67fff };

// The smoke script of each building slot, -1 none.
extern int32_t sv_SmokeScript[256];
// The building whose market contacts run in the town view (none).
extern GebaeudeInst* lc_MarketBuilding;
// The smoke state the last turn reached (0-3).
extern int32_t lc_SmokeState;
// Whether the hour is daylight for chimney smoke in the season.
bool lc_SmokeDaylight(int season, int hour);

// Fills the entries the town view and its clicks answer.
void lc_InstallTownViewHooks();
