// What the office and guild methods of the computer persons ask of the offices
// above them. Filled by the offices' install; null without it, with the fallback
// named at each entry.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct Spieler;

// An open office a person may apply for.
struct AmOpenOffice {
    int32_t type;
    float preference;
    int32_t rank;
};
// The record of a guild office action: kind (or action), target, value.
struct AmGuildAction {
    int32_t kind;
    int32_t target;
    int32_t value;
};

struct AmOfficeHooks {
    // amt_Bewerben (person, office type): the command slot, -1 none. Fallback: -1.
    int (*apply)(const Spieler* person, int officeType);
    // amt_GetBewerbbareAemterOffen (person, at most max, out) -> count. Fallback: none.
    int (*openOffices)(const Spieler* person, int max, AmOpenOffice* out);
    // amt_CanZunftAction1..3 (level 1..3, person): 1 may, -1 barred, -2 too few
    // action points, 0 no guild office or hall. Fallback: 0.
    int (*canGuildAction)(int level, const Spieler* person);
    // amt_ExecAmtAktion (person, record). Fallback: 0 (nothing done).
    int (*execOfficeAction)(const Spieler* person, const AmGuildAction* action);
    // amt_ExecGebaeudeAktion (person, record: action 2, building, value). Fallback: 0.
    int (*execBuildingAction)(const Spieler* person, const AmGuildAction* action);
    // amt_SkillCheck (person, record: action, target, 0). Fallback: 0.
    int (*skillCheck)(const Spieler* person, const AmGuildAction* action);
};

inline AmOfficeHooks am_OfficeHooks{};
inline constexpr HookSlot am_OfficeHooksSlots[] = {
    {"apply"}, {"openOffices"}, {"canGuildAction"}, {"execOfficeAction"}, {"execBuildingAction"}, {"skillCheck"},
};
static_assert(hook_Covers<AmOfficeHooks>(am_OfficeHooksSlots));
