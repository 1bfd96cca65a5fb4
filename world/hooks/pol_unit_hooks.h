// What the building and person commands ask of offices, graveyards and cannons. Filled
// by their modules; null without them, and then the calls fail (or do nothing) alike
// on every machine.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;

struct PolUnitHooks {
    // kan_AddGebaeude / kan_RemoveGebaeude (building id); kan_ExecSchuss (128-byte
    // record, whether this machine sent it).
    bool (*addKanone)(int32_t buildingId);
    bool (*removeKanone)(int32_t buildingId);
    bool (*execSchuss)(const uint8_t record[128], bool own);
    // gv_UpgradeFriedhof: enlarges the graveyard record of an upgraded graveyard.
    void (*upgradeFriedhof)(GebaeudeInst* building);
    // gv_FindFamiliengrab (person id) -> grave id or -1; gv_RequestBeisetzung (dead, grave).
    int32_t (*findFamiliengrab)(int32_t personId);
    int (*requestBeisetzung)(int32_t deadId, int32_t graveId);
    // amt_WithdrawSpieler: challenges and application, with the flag also the offices.
    void (*withdrawSpieler)(int32_t personId, int32_t flag);
};

inline PolUnitHooks pol_UnitHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot pol_UnitHooksSlots[] = {
    {"addKanone"},
    {"removeKanone"},
    {"execSchuss"},
    {"upgradeFriedhof"},
    {"findFamiliengrab"},
    {"requestBeisetzung"},
    {"withdrawSpieler"},
};
static_assert(hook_Covers<PolUnitHooks>(pol_UnitHooksSlots));
