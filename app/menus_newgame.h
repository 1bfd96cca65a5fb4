// The new-game screens: the 3D town choice (single player and network host),
// the opponents' strengths, the difficulty and the history-text mode with the
// mission, then the player screens. Their results stay in the mode byte, the
// town name (main_Start.town), the settings and main_NewPlayer.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct D3SceneObject;

enum : uint32_t { MENU_SCENE_DIALOG_FLAGS = 0x12d6, MENU_DIALOG_FLAGS = 0xc6, MENU_CITY_FLAGS = 0x10d6 };
enum { MENU_START_FILES = 63, MENU_OPPONENTS = 7 };

// The frame step's flag word of the dialogs opened from the current view.
extern uint32_t dialogFlagWord;
// The number of human players of the game being set up.
extern uint8_t menu_HumanPlayers;

// 1 when a game was set up, 0 when cancelled.
int menu_NewSingleGame();
// unused has no effect; network 0 single player (the chain follows), 1 network host.
int menu_ChooseCity(int unused, int network);
// The marker of a town at its "dummy_<TOWN>" in the current universe, or none.
D3SceneObject* menu_PlaceTownMarker(const char* town);
// At most seven sliders; n below 1 shows none.
void menu_ChooseOpponents(int n);
int menu_ChooseDifficulty();
int menu_ChooseHistory();

// What the town choice read of its start files, for the tests.
struct MenuStartFile {
    char path[264];
    char town[32];
    uint8_t freeSeats;
    D3SceneObject* marker;
};
// The files of the last town choice and their number (valid while it runs and after).
const MenuStartFile* menu_StartFiles(int* count);
// The pennant of the running town choice, none when there is none.
D3SceneObject* menu_Pennant();

// What the chain asks of the model (filled by menu_InstallScreens); a null entry keeps
// the value.
struct MenuNewGameHooks {
    // The six-byte talent record of a profession code (five talents, a level); 0 none.
    int (*professionTalents)(int code, uint8_t out[6]);
};
extern MenuNewGameHooks menu_NewGameHooks;
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot menu_NewGameHooksSlots[] = {
    {"professionTalents"},
};
static_assert(hook_Covers<MenuNewGameHooks>(menu_NewGameHooksSlots));
