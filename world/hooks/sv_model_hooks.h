// What the game model asks of the town view: a building's pennants, the status line. Filled by the
// scene view; null without it. Called with universe 0 selected.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

struct SvModelHooks {
    // sv_RemovePennants on a building's scene node.
    void (*removePennants)(uint32_t node);
    // sv_UnlinkBuildingNode: pennants with the user's crest.
    void (*unlinkBuildingNode)(GebaeudeInst* building);
    // sv_SetStatusText with text id formatted with an amount of money (the local
    // seller's sale line).
    void (*statusTextMoney)(int textId, int32_t amount);
    // Identifier of the building of the current location (-1 none).
    int32_t (*locationBuilding)();
    // The buildings the location shows: which 0 the location screen's, 1 the interior's
    // (or the building site's); identifiers, -1 none.
    int32_t (*shownBuilding)(int which);
    // Identifier of the room object the location shows (-1 none).
    int32_t (*shownRoom)();
    // lc_GetBuildingRights: a person's rights mask in a building of category 29 (the
    // person null for an index in no use).
    int32_t (*buildingRights)(const Spieler* person, GebaeudeInst* building, ObjektInst* object);
    // The executor of command 71 (sv_ChangePlayerHE on every machine): the event of the
    // serial (-1 none) becomes the person's current action, of the type the sender saw
    // (the event may live on the sender's machine only); building null is his
    // workplace, room null none.
    void (*changePlayerHE)(GebaeudeInst* building, ObjektInst* room, uint16_t personIndex, int32_t eventSerial,
                           int32_t eventType);
    // sv_LeaveLocation.
    void (*leaveLocation)();
    // sv_StartSmoke on a building's group; whether its smoke script runs; stopping it.
    void (*startSmoke)(GebaeudeInst* building);
    bool (*smokeRuns)(GebaeudeInst* building);
    void (*stopSmoke)(GebaeudeInst* building);
    // sv_ChangePlayerHE without building: the person's current action ends.
    void (*endPlayerAction)(int32_t personId);
    // lc_SetObjectPosition: places a group in the town.
    void (*placeObject)(uint32_t node, const float pos[3], const float dir[3]);
    // lc_GetGebaeudeBauplatz for the building's place kind: clears what stands on the
    // place it finds (false when none is found).
    bool (*clearBuildingPlace)(GebaeudeInst* building, const float pos[3]);
};

inline SvModelHooks sv_ModelHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot sv_ModelHooksSlots[] = {
    {"removePennants"},
    {"unlinkBuildingNode"},
    {"statusTextMoney"},
    {"locationBuilding"},
    {"shownBuilding"},
    {"shownRoom"},
    {"buildingRights"},
    {"changePlayerHE"},
    {"leaveLocation"},
    {"startSmoke"},
    {"smokeRuns"},
    {"stopSmoke"},
    {"endPlayerAction"},
    {"placeObject"},
    {"clearBuildingPlace"},
};
static_assert(hook_Covers<SvModelHooks>(sv_ModelHooksSlots));
