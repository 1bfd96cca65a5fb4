// A person's current action at his workplace: which event he works for, the event's
// worker counters and whether his figure stands at a building.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct HeEvent;
struct ObjektInst;
struct Spieler;

// What the town life asks of the layers beside it. Filled by the program's install;
// null gives the fallback stated.
struct SvTownLifeHooks {
    // The object prototype of the weapon the person fights with, 0 bare hands or none.
    int (*weaponProt)(const Spieler* person);
};
inline SvTownLifeHooks sv_TownLifeHooks{};
inline constexpr HookSlot sv_TownLifeHooksSlots[] = {
    {"weaponProt"},
};
static_assert(hook_Covers<SvTownLifeHooks>(sv_TownLifeHooksSlots));

// The change on this machine: leaves the person's current event, joins the new one
// (null none) and writes his action type. Runs where every machine runs alike (the
// executor of command 71, the model's executors); building null is his workplace.
// The type is the new event's as its sender saw it: a local event is found on one
// machine only, yet every machine writes the same type.
void sv_ApplyChangePlayerHE(GebaeudeInst* building, ObjektInst* room, int32_t personIndex, HeEvent* event,
                            int type);
// The same with the event's own type (0 none).
void sv_ApplyChangePlayerHE(GebaeudeInst* building, ObjektInst* room, int32_t personIndex, HeEvent* event);
// The change asked for from code that runs on one machine: command 71 carries it.
// Nothing when the event is already his current one, of its type.
void sv_RequestChangePlayerHE(GebaeudeInst* building, ObjektInst* room, int32_t personIndex, HeEvent* event);
// Recounts the event's two worker counters (param 0 and 1).
void sv_CountEventWorkersIn(HeEvent* event);
bool sv_IsAtDoor(const Spieler* person, const GebaeudeInst* building);
bool sv_IsPersonAtBuildingIn(const GebaeudeInst* building, const Spieler* person);
// A person's or a cart's figure (by identifier) at the building.
bool sv_IsThingAtBuilding(int32_t thing, int32_t building);
int sv_WeaponOf(const Spieler* person);
// Fills the event types' and the model's entries of the town life.
void sv_InstallTownLifeHooks();
