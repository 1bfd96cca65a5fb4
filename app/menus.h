// The main menu: nine entries over a full-screen picture between sessions.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

enum { MENU_ROWS = 9, MENU_ENTRY_GRAPHIC = 191, MENU_ENTRY_X = 32, MENU_ENTRY_STEP = 43, MENU_ENTRY_TOP = 10,
       MENU_ENTRY_WIDTH = 300, MENU_BACKDROP = 1943 };
enum : uint32_t { MENU_FLAGS = 0x24087 };

// Chooses a game (the mode byte and the set-up records), asks to quit, or
// ends for a new screen resolution.
void main_Menue();
// A text button at x 32, y = row x 43 + 10, centred in a width of 300; its object.
int32_t menu_AddMainMenuEntry(int row, const char* text, int32_t window);
// A menu entry at x 32, y of the window: a text button with its label in the middle
// of the entry width 300, the entry in the middle of the window.
int32_t menu_AddEntryButton(int32_t y, const char* text, int32_t window);

// The sub-screens built later; a null entry answers "cancelled" (and shows nothing).
struct MainMenuHooks {
    int (*loadGame)();          // 1: the mode byte and the savegame path are set
    int (*networkMenu)();       // 1: a network game was set up
    void (*gameOptions)();
    void (*gfxOptions)();       // may set main_ReopenDisplay
    void (*soundOptions)();
    void (*endScreen)();
};
extern MainMenuHooks menu_MainHooks;
// Fills the entries with the real screens (the program does it at start).
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot menu_MainHooksSlots[] = {
    {"loadGame"},
    {"networkMenu"},
    {"gameOptions"},
    {"gfxOptions"},
    {"soundOptions"},
    {"endScreen"},
};
static_assert(hook_Covers<MainMenuHooks>(menu_MainHooksSlots));
void menu_InstallScreens();

// The main menu's entry objects while it runs (-1 otherwise), for the tests.
extern int32_t menu_MainEntries[MENU_ROWS];
