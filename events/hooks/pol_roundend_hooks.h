// What the round end and its upkeep ask of the laws, offices, history, graveyards and
// laboratories. Filled by those modules when they are built; null without them, each
// with its fallback stated here.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;

struct PolRoundEndHooks {
    // gs_CheckVerjaehrung: the evidence check of every open crime. Fallback: nothing.
    void (*checkVerjaehrung)();
    // gs_CheckTitelVergabe: the title check of every person. Fallback: nothing.
    void (*checkTitelVergabe)();
    // amt_CheckZunftmeister: guild masters, guild halls, town offices. Fallback: nothing.
    void (*checkZunftmeister)();
    // hmt_FillAnwaerter: two eligible persons for each special office. Fallback: nothing.
    void (*fillAnwaerter)();
    // hst_ShowRundenText with the global-work test. Fallback: nothing shown.
    void (*showRundenText)(int globalWork);
    // gv_UpdateFriedhof: the daily step of a graveyard. Fallback: nothing.
    void (*updateFriedhof)(GebaeudeInst* graveyard);
    // ahm_GetLaborSpieler: identifier of the alchemist who runs the building's
    // laboratory. Fallback: -1 (none).
    int32_t (*laborSpieler)(GebaeudeInst* building);
    // ahm_GetLaborWert: the laboratory's current value. Fallback: 0.
    int32_t (*laborWert)(GebaeudeInst* building);
};

inline PolRoundEndHooks pol_RoundEndHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot pol_RoundEndHooksSlots[] = {
    {"checkVerjaehrung"},
    {"checkTitelVergabe"},
    {"checkZunftmeister"},
    {"fillAnwaerter"},
    {"showRundenText"},
    {"updateFriedhof"},
    {"laborSpieler"},
    {"laborWert"},
};
static_assert(hook_Covers<PolRoundEndHooks>(pol_RoundEndHooksSlots));
