// What the town statistics and taxes ask of the laws, crimes and offices: the crime
// and law table's bounds and factors, a crime's weight, the office types' incomes,
// the guild halls and committing a crime. Filled by those modules; null without
// them, each with its fallback stated where it is read. Law levels come through
// gm_Hooks.gesetzStufe.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

// The fields of one crime and law type row that the statistics read.
struct PolStraftatTyp {
    int32_t untere;         // lower bound of the law level
    int32_t obere;          // upper bound
    float faktor;           // weight factor
    float teiler;           // divisor
};

// The fields of one office type row that the office incomes read.
struct PolAmtTyp {
    int32_t einkommen;      // income value
    uint8_t bonus;          // bonus byte
};

struct PolTownHooks {
    // gs_GetStraftatTyp: false outside 0..28. Fallback: bounds 0..4, factor and
    // divisor 1.
    bool (*straftatTyp)(int type, PolStraftatTyp* out);
    // The 16-bit weight value of a 45-byte crime record. Fallback: the crime-mark
    // weight of its type.
    uint16_t (*straftatGewicht)(const uint8_t* record);
    // amt_GetAmtTyp: false outside 0..39. Fallback: no income.
    bool (*amtTyp)(int type, PolAmtTyp* out);
    // amt_HasZunfthaus of a profession line. Fallback: no guild hall is open.
    bool (*hasZunfthaus)(int line);
    // gs_CommitStraftat (crime type, value, perpetrator, victim or -1, place or -1): the
    // send slot of the crime command, -1 when none is recorded. Fallback: none.
    int (*commitStraftat)(int type, int32_t value, int32_t perpetrator, int32_t victim, int32_t place);
};

inline PolTownHooks pol_TownHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot pol_TownHooksSlots[] = {
    {"straftatTyp"},
    {"straftatGewicht"},
    {"amtTyp"},
    {"hasZunfthaus"},
    {"commitStraftat"},
};
static_assert(hook_Covers<PolTownHooks>(pol_TownHooksSlots));
