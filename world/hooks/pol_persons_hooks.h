// What the person model (favour, death, inheritance, the score) asks of offices,
// privileges and graveyards. Filled by their modules; null without them: no office
// type row, no bonus, no privilege, no undead used up, nothing removed.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct PolPersonsHooks {
    // amt_GetAmtTyp: the class field and the council level of an office type; false
    // outside 0..39.
    bool (*amtTyp)(int amtTyp, int* klasse, int* stufe);
    // amt_GetGunstBonus (a index, b index, level, flag).
    float (*gunstBonus)(int a, int b, int level, int flag);
    // amt_RemoveSpieler (person id).
    void (*removeSpieler)(int32_t personId);
    // gv_UpdateUntoter (person id): true when the undead is used up.
    bool (*updateUntoter)(int32_t personId);
    // prv_Dispatch (privilege, person id, message record whose first word is 1): the
    // result bits (0x02 the privilege applies).
    int (*privileg)(int privilege, int32_t personId);
    // Owner of a grave (person id, -1 none) and gv_RequestSetGrabBesitzer (person, grave).
    int32_t (*grabBesitzer)(int32_t graveId);
    int (*requestSetGrabBesitzer)(int32_t personId, int32_t graveId);
};

inline PolPersonsHooks pol_PersonsHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot pol_PersonsHooksSlots[] = {
    {"amtTyp"},
    {"gunstBonus"},
    {"removeSpieler"},
    {"updateUntoter"},
    {"privileg"},
    {"grabBesitzer"},
    {"requestSetGrabBesitzer"},
};
static_assert(hook_Covers<PolPersonsHooks>(pol_PersonsHooksSlots));
