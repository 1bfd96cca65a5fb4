// Keyboard and mouse input over buffered device data: one mouse state a
// frame (position, wheel, held buttons and one-frame events: presses,
// clicks, double clicks, drags) and the keys with auto-repeat. Time is
// counted in the time base's raw events (tb_RawCount). Main thread only.
#pragma once
#include <cstdint>

struct PlWindow;

struct InMouseState {
    int16_t x, y;
    int16_t wheel;
    int16_t dx, dy, dwheel;
    uint32_t lclick, lheld, lmoved, lpressed, ldouble;
    uint32_t rclick, rheld, rdrag, rpressed;
    uint32_t mclick, mheld, mdrag, mpressed;
    uint32_t wheeldown, wheelup;
    uint32_t queued;
};

struct InMouseLimits {
    int32_t minX, minY, maxX, maxY;
};

// Init flags.
enum : uint32_t {
    IN_KEYBOARD_EXCLUSIVE = 1, // keyboard exclusively in the foreground, no Windows key
    IN_MOUSE_SHARED = 2,       // mouse shared, also in the background
    IN_FOLLOW_CURSOR = 4,      // the position follows the system cursor
};

extern InMouseState in_Mouse;      // delivered once a frame by in_ReadMouse
extern InMouseState in_MouseLive;  // after the last processed event
extern uint8_t in_Keys[256];       // 1 while the key with that scan code is down
extern uint32_t in_Key;            // scan code pressed in this read, 0 for none
extern int32_t in_MouseSpeed;      // 256 + the speed value
extern InMouseLimits in_MouseLimits;
extern uint8_t in_MouseAbsolute;
extern uint8_t in_MouseSwap;
extern uint8_t in_Frozen;          // events are ignored (while the outro plays)
// Set by the 2D interface when it has acted on a press: the release that
// follows is no click.
extern uint8_t in_ClickTaken;

int in_Init(PlWindow* window, void* instance, uint32_t flags);
void in_Shutdown();
int in_AcquireMouse(int flag);
int in_AcquireKeyboard(int flag);
void in_Update();
void in_ReadMouse();
uint32_t in_ReadKeyboard();
void in_SetMouseSpeed(int32_t value);
void in_SetMousePos(int32_t x, int32_t y);
// Where the position follows the system cursor (a window): moves that cursor to
// the point and returns true; otherwise false and nothing moves.
bool in_WarpCursor(int32_t x, int32_t y);
void in_SetMouseLimits(int flag);
void in_ResetMouse();
void in_ResetRightButton();
void in_ResetButtonsByMask(uint32_t mask);
// The character a key types, 0 if none.
uint8_t in_ScanCodeToChar(int shift, int ctrl, int alt, uint32_t scan);
