// What the masters of graveyards, guards, thieves and robbers ask of the graveyards,
// the combat and the screens above them. Filled by those
// layers' installs; null without them, with the fallback named at each entry.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct Spieler;

struct AiMasterHooks {
    // gv_HasPlatzFuerUntote (graveyard, 0): 1 room, 0 full, -1 no graveyard. Fallback: -1.
    int (*roomForUndead)(GebaeudeInst* yard);
    // The graveyard's finders: an occupied grave (from a random start) and a body in it;
    // the grave's identifier, the body's person identifier and its index in the
    // section. Fallback: false (nobody is raised).
    bool (*findBody)(GebaeudeInst* yard, int32_t* grave, int32_t* body, int32_t* index);
    // gv_RequestErweckung (graveyard, body, index, grave, crime 28) -> slot or -1.
    // Fallback: -1.
    int (*raise)(GebaeudeInst* yard, int32_t body, int32_t index, int32_t grave, int crime);
    // gv_FindVerwahrlostesGrab (graveyard, limit): the owned grave with the lowest care
    // below the limit, its identifier; -1 none. Fallback: -1.
    int32_t (*neglectedGrave)(GebaeudeInst* yard, int limit);
    // gv_GetGraveIndex: the grave's index in its section, -1 none. Fallback: -1.
    int32_t (*graveIndex)(GebaeudeInst* yard, int32_t grave);
    // cmb_Helper (goods): nonzero for usable equipment. Fallback: 0 (nothing handed out).
    int (*equipment)(int goods);
    // ob_CanTrainHere (master, goods): nonzero when the man may take it here. Fallback: 0.
    int (*canTrainHere)(const Spieler* master, int goods);
};

inline AiMasterHooks ai_MasterHooks{};
inline constexpr HookSlot ai_MasterHooksSlots[] = {
    {"roomForUndead"}, {"findBody"}, {"raise"},
    {"neglectedGrave"}, {"graveIndex"}, {"equipment"}, {"canTrainHere"},
};
static_assert(hook_Covers<AiMasterHooks>(ai_MasterHooksSlots));
