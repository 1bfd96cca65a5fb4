// What the world set-up asks of the offices, missions and history: the tables of a new
// town, the council's offices, missions of the network start and the yearly check.
// Filled by their owners; null without them: no offices given, no missions.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct PolSetupHooks {
    // amt_Init and gs_Init.
    void (*initAemter)();
    // amt_GetAmtByNummer: the office type of an office number, -1 none.
    int (*amtTypOfNummer)(int nummer);
    // amt_GetAmt: the number of the first office of a type, -1 none.
    int (*amtNummerOfTyp)(int typ);
    // amt_RequestBesetzen (office number, person, 255): the slot or -1.
    int (*requestBesetzen)(int nummer, int32_t personId);
    // hmt_YearUpdate.
    void (*yearUpdate)();
    // The history scenario number (255 free play, 0-5).
    int (*historyScenario)();
    // mis_GiveZufallsMission (kind) for the local player and mis_Restart.
    void (*giveZufallsMission)(int kind);
    // gv_RequestZufallsErweckung (building): the slot or -1.
    int (*requestZufallsErweckung)(int32_t buildingId);
};

inline PolSetupHooks pol_SetupHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot pol_SetupHooksSlots[] = {
    {"initAemter"},
    {"amtTypOfNummer"},
    {"amtNummerOfTyp"},
    {"requestBesetzen"},
    {"yearUpdate"},
    {"historyScenario"},
    {"giveZufallsMission"},
    {"requestZufallsErweckung"},
};
static_assert(hook_Covers<PolSetupHooks>(pol_SetupHooksSlots));
