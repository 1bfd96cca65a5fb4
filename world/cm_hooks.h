// Registration points through which the command executors reach the
// subsystems that own a step (action events, statistics, computer characters,
// items, the session loop, weather, lobby ...). Each owner fills its fields at
// start-up; an empty field is skipped.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GameTime;

struct cm_HookTable {
    // Due steps of the time command, in the order they run.
    void (*runDueEvents)();                 // action events whose time has come
    void (*updateStatistics)(int minutes);  // town level moved on by the minutes passed
    void (*aiUpdateCharacters)();
    void (*aiClearScratch)();               // the characters' per-step scratch table
    void (*aiBeginEvaluation)();            // resets the evaluation counter
    void (*aiEvaluateMaster)(int personSlot);   // every person slot in use
    void (*aiSchedule)();
    void (*checkItemExpiry)();
    void (*updateCartFlags)();

    // Session loop and frame step.
    int (*endFlag)();                       // the session's end flag
    void (*endSession)();                   // set the end flag, unwind to the session loop
    void (*setEndFlag)();                   // set the end flag only
    void (*returnToSession)();              // unwind to the session loop
    // While a turn runs: every loop above its town view ends; otherwise nothing.
    void (*returnToTownView)();
    void (*roundEnd)();                     // set the round-end flag
    void (*setLocalClock)(const GameTime* time);    // single-player clock (paused meanwhile)
    void (*speedChanged)(int speed);        // status line and the speed settings
    int32_t (*localPlayerId)();             // identifier of this machine's player, -1 none
    // Message-box category switched off on this machine (command 28 makes no
    // event then); null: nothing filtered.
    int (*isCategoryFiltered)(int category);
    // msg_NotifyCrime (witnessed person, witness) for this machine's own crime command.
    void (*notifyCrime)(int32_t offenderId, int32_t witnessId);

    // System messages owned elsewhere.
    void (*planDayWeather)(int day);
    void (*showBuildingDetails)(int32_t buildingId, int32_t objectId);
    void (*historySeedDone)();
    void (*execSetMission)(int32_t playerId, int32_t missionType);
    void (*rebuildTownMap)();
    void (*applyWappen)(int32_t personId);
    int32_t (*boundCutscene)();             // cutscene the local player is bound to, -1 none
    void (*setSonderAmtIndex)(int32_t index);

    // Start handshake.
    void (*lobbyOpen)(int32_t playerId, int32_t role);

    // Called in every round of cm_WaitForType (pumps a test server, keeps windows alive).
    void (*waitStep)();

    // One network and command step and a short wait, so the send ring drains during
    // the long round-end loops (main_NetStep). Null: nothing.
    void (*netPause)();
};

extern cm_HookTable cm_Hook;

// Debug switches of the time command (all on by default).
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot cm_HookSlots[] = {
    {"runDueEvents"},
    {"updateStatistics"},
    {"aiUpdateCharacters"},
    {"aiClearScratch"},
    {"aiBeginEvaluation"},
    {"aiEvaluateMaster"},
    {"aiSchedule"},
    {"checkItemExpiry"},
    {"updateCartFlags"},
    {"endFlag"},
    {"endSession"},
    {"setEndFlag"},
    {"returnToSession"},
    {"returnToTownView"},
    {"roundEnd"},
    {"setLocalClock"},
    {"speedChanged"},
    {"localPlayerId"},
    {"isCategoryFiltered"},
    {"notifyCrime"},
    {"planDayWeather"},
    {"showBuildingDetails"},
    {"historySeedDone"},
    {"execSetMission"},
    {"rebuildTownMap"},
    {"applyWappen"},
    {"boundCutscene"},
    {"setSonderAmtIndex"},
    {"lobbyOpen"},
    {"waitStep"},
    {"netPause"},
};
static_assert(hook_Covers<cm_HookTable>(cm_HookSlots));
extern bool cm_RunActionEvents;
extern bool cm_RunStatistics;
extern bool cm_RunCharacters;
