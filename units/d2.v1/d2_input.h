// Input polling: once a frame d2_HandleInput reads the mouse and keys,
// finds what lies under the mouse and leaves its results for the screens to
// poll; it flips toggles, plays the click sounds, drags sliders, number
// icons and scroll bars, and moves the keyboard focus between input icons.
#pragma once
#include <cstdint>

struct D2Object;
struct D2InputIcon;

constexpr int D2_HOTSPOTS = 64;

struct D2Hotspot {
    int32_t x, y, w, h;
    int32_t id;
    int32_t inUse;
};

// Polled results, rewritten by every input step.
extern int32_t d2_ClickedGraphic;
extern int32_t d2_LastClickedGraphic;
extern D2Object* d2_ClickedObject;
extern int32_t d2_ClickedForm;
extern int32_t d2_ClickedIndex;
extern int32_t d2_MouseWindow;
extern int32_t d2_MouseWindowIndex;
extern int32_t d2_HotspotAtMouse;
extern int32_t d2_HotspotClicked;
extern int32_t d2_HintGraphic;
extern char d2_HintText[256];
extern D2Hotspot d2_Hotspots[D2_HOTSPOTS];
// While set (the default) the input step takes the input module's mouse
// position as the interface's.
extern int32_t d2_CursorFollow;
// A number drag runs: the popup scale shows.
extern int32_t d2_NumberDragActive;

// Clears the results, hot spots, focus and drag state (from d2_Open).
void d2_ResetInput();

void d2_HandleInput();
int d2_HandleInputIcons();
void d2_HandleHoverAndScroll();
void d2_HandleInputKey();
int d2_DragNumberInput();
void d2_SetNumberFromDrag(D2InputIcon* icon, int32_t startValue, int32_t startY, int32_t currentY);
void d2_DragSlider();
void d2_UpdateInputFocus(int32_t object);
void d2_DropInputFocus();
void d2_SetHintText(const char* text);
int32_t d2_AddHotspot(int32_t x, int32_t y, int32_t w, int32_t h, int32_t id);
void d2_RemoveHotspot(int32_t slot);
void d2_ResetClick();
// The empty-value rule: an icon with flag 64 and a range of 0..0 holding 0
// becomes empty (-1) while no cursor symbol shows.
void d2_ApplyEmptyValue(D2InputIcon* icon);
// The click sound of a result: a toggle or any graphic but 1 "MausclickLinks_s_01",
// 1 "MausclickRechts_s_01". The last name played is kept for the tests.
void d2_PlayClickSound(int toggle, int32_t result);
extern const char* d2_LastClickSound;
