// The computer members' votes that the council decisions ask of the computer
// characters. Filled by the computer characters' install; a null entry reads as the
// fallback stated.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct Spieler;

struct AiCutHooks {
    // aip_CompareFavour (voter, holder, challenger): 1 backs the holder, 0 the
    // challenger, 2 undecided. Fallback: 2.
    int (*compareFavour)(const Spieler* voter, const Spieler* holder, const Spieler* challenger);
    // aip_CompareFavour2 (office number, voter, the applicants' identifiers, -1 for an
    // empty place): the chosen applicant's identifier, -1 none. Fallback: -1.
    int32_t (*compareFavour2)(int officeNumber, const Spieler* voter, const int32_t applicants[4]);
};

inline AiCutHooks ai_CutHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ai_CutHooksSlots[] = {
    {"compareFavour"},
    {"compareFavour2"},
};
static_assert(hook_Covers<AiCutHooks>(ai_CutHooksSlots));
