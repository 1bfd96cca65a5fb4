// What the world set-up asks of the program spine: the loading form and its progress,
// the machines' synchronisation, the message pump and the settings of a new game.
// Filled by the spine; null without it: nothing shown, no synchronisation beyond the
// command layer's waits, the seed from the millisecond clock.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct MainSetupHooks {
    // main_SetLoadingProgress (0, percent).
    void (*setLoadingProgress)(int percent);
    // sv_NetworkSync with the frame flags.
    void (*networkSync)(uint32_t flags);
    // A status line on the loading form (its text window 2).
    void (*showStartText)(const char* text);
    // main_PumpMessages.
    void (*pumpMessages)();
    // The seed of a new game without connection (the millisecond clock when null).
    uint32_t (*newGameSeed)();
    // Preloads "scenes/*network.ed3" in a free universe and clears it again; with
    // restartMission the local player's mission is restarted meanwhile.
    void (*preloadNetworkScene)(bool restartMission);
    // Clears the screen and sets the loading form's backdrop graphic.
    void (*setLoadingBackdrop)(int graphic);
    // Writes [Network] Name and Familienname of the game.INI beside the program.
    void (*writePlayerNames)(const char* vorname, const char* name);
    // True once the program window was closed: the start's waits end.
    bool (*quitRequested)();
    // The interior loads' clock pause: pauses the game clock when it runs in this client
    // and is not paused, true when it did (resumeClock then). Null: the clock runs on.
    bool (*pauseClock)();
    void (*resumeClock)();
    // True while a game scene is on screen: an interior load then fades it to black over
    // the steps (frames run until the fade is done) and loads with the scene-load
    // progress bar (true when the scene was read). Null: no fade, the plain load.
    bool (*gameSceneShown)();
    void (*fadeToBlack)(int steps);
    bool (*loadSceneWithProgress)(const char* path);
};

inline MainSetupHooks main_SetupHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot main_SetupHooksSlots[] = {
    {"setLoadingProgress"},
    {"networkSync"},
    {"showStartText"},
    {"pumpMessages"},
    {"newGameSeed"},
    {"preloadNetworkScene"},
    {"setLoadingBackdrop"},
    {"writePlayerNames"},
    {"quitRequested"},
    {"pauseClock"},
    {"resumeClock"},
    {"gameSceneShown"},
    {"fadeToBlack"},
    {"loadSceneWithProgress"},
};
static_assert(hook_Covers<MainSetupHooks>(main_SetupHooksSlots));
