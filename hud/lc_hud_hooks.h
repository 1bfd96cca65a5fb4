// What the top panel, the tooltips and the keys read of the town view and the
// locations: the location state, the room change, the loop of the location
// screen, the status line and the widgets. Filled by the town view when it
// starts; a null entry gives the stated fallback.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

struct LcHudHooks {
    // The building whose interior is shown. Fallback: none (outside).
    GebaeudeInst* (*interior)();
    // The building whose location screen is shown (the second kind of
    // location). Fallback: none.
    GebaeudeInst* (*locationBuilding)();
    // The current room object. Fallback: none.
    ObjektInst* (*currentRoom)();
    // The building chosen on a screen. Fallback: none.
    GebaeudeInst* (*chosenBuilding)();
    // The counter that changes whenever the view changes place. Fallback: 0.
    int32_t (*locationCounter)();
    // Takes the refresh request of the location corner (1 when one was made). Fallback: 0.
    int (*takeCornerRefresh)();
    // The crest animation frame of the corner. Fallback: 0.
    int32_t (*crestFrame)();
    // The contact point under the mouse, null none. Fallback: none.
    const char* (*contactName)();
    // The object prototype of the 3D object under the mouse, 0 none. Fallback: 0.
    int32_t (*objectProtUnderMouse)();
    // Whether the mouse is over the 3D view. Fallback: 0.
    int (*mouseOver3D)();
    // Whether the player is busy (a walk or action runs). Fallback: 0.
    int (*playerBusy)();
    // lc_ChangeRoom. Fallback: nothing.
    void (*changeRoom)(ObjektInst* room);
    // The stack depth of the location loop, -1 when none runs. Fallback: -1.
    int32_t (*locationLoopDepth)();
    // sv_SetStatusText. Fallback: nothing shown.
    void (*statusText)(const char* text);
    // sv_HideGameWindows. Fallback: nothing.
    void (*hideGameWindows)(int hide);
    // The info panel form of the scene view, -1 none; sv_CloseInfoPanel. Fallback: none.
    int32_t (*infoPanelForm)();
    void (*closeInfoPanel)();
    // sv_ValueBar over a window at (x, y) with a row height; sv_ListWidget with
    // button texts into a window; the first object number, -1 none. Fallback: -1.
    int32_t (*valueBar)(int32_t window, int32_t over, int32_t x, int32_t y, int32_t rowHeight);
    int32_t (*listWidget)(int32_t window, const int32_t* texts, int count);
    // sv_CompareBar of a person's attribute row at (x, y) in a window. Fallback: nothing.
    void (*compareBar)(int32_t window, int32_t x, int32_t y, uint16_t person, int row, int32_t graphic);
    // Clears the scene view's mouse state (768 bytes). Fallback: nothing.
    void (*clearMouseState)();
    // sv_DrawBar: a pip bar of the value at (x, y) in a window. Fallback: nothing.
    void (*drawBar)(int32_t window, int32_t x, int32_t y, int32_t value, int32_t graphic);
};
inline LcHudHooks lc_HudHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot lc_HudHooksSlots[] = {
    {"interior"},
    {"locationBuilding"},
    {"currentRoom"},
    {"chosenBuilding"},
    {"locationCounter"},
    {"takeCornerRefresh"},
    {"crestFrame"},
    {"contactName"},
    {"objectProtUnderMouse"},
    {"mouseOver3D"},
    {"playerBusy"},
    {"changeRoom"},
    {"locationLoopDepth"},
    {"statusText"},
    {"hideGameWindows"},
    {"infoPanelForm"},
    {"closeInfoPanel"},
    {"valueBar"},
    {"listWidget"},
    {"compareBar"},
    {"clearMouseState"},
    {"drawBar"},
};
static_assert(hook_Covers<LcHudHooks>(lc_HudHooksSlots));
