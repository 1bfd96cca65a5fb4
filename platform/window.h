// The program window and its message pump over SDL2. With
// SDL_VIDEODRIVER=offscreen the same code runs without a display.
#pragma once
#include <cstdint>

struct PlWindow;

enum : uint32_t {
    PL_WINDOW_OPENGL = 0x1,      // the device draws into it through OpenGL
    PL_WINDOW_FULLSCREEN = 0x2,  // full screen (desktop size)
    PL_WINDOW_HIDDEN = 0x4,
    PL_WINDOW_TOPMOST = 0x8,
    PL_WINDOW_POPUP = 0x10,      // no border
};

// Messages the game handles.
enum PlMessageType : uint32_t {
    PL_MSG_NONE = 0,
    PL_MSG_ACTIVATE,     // a: 1 gained focus, 0 lost it
    PL_MSG_CLOSE,        // the user asked to close the window
    PL_MSG_DESTROY,      // the window was destroyed
    PL_MSG_QUIT,         // the program should end
    PL_MSG_KEYDOWN,      // a: set-1 scan code (extended keys + 128), b: repeat flag
    PL_MSG_KEYUP,        // a: scan code
    PL_MSG_CHAR,         // a: character (Windows-1252)
    PL_MSG_MOUSEMOVE,    // a: x, b: y (client coordinates)
    PL_MSG_MOUSEBUTTON,  // a: button 0 left, 1 right, 2 middle; b: 1 down, 0 up
    PL_MSG_MOUSEWHEEL,   // a: steps (positive away from the user)
    PL_MSG_USER,         // posted by the program: code, a, b
};
struct PlMessage {
    uint32_t type;
    PlWindow* window;
    uint32_t code;
    int32_t a, b;
};

bool pl_VideoInit();      // SDL video (once; later calls return the first result)
void pl_VideoShutdown();
bool pl_VideoHeadless();  // true under the offscreen or dummy driver

// x, y < 0: centred. Null on failure.
PlWindow* pl_CreateWindow(const char* title, int32_t x, int32_t y, int32_t w, int32_t h,
                          uint32_t flags);
void pl_DestroyWindow(PlWindow* w);
int32_t pl_WindowCount();
// True while the window exists (a destroyed one is no longer valid).
bool pl_IsWindow(const PlWindow* w);
void pl_ShowWindow(PlWindow* w, bool show);
void pl_RaiseWindow(PlWindow* w);
void pl_SetWindowSize(PlWindow* w, int32_t width, int32_t height);
void pl_GetClientSize(const PlWindow* w, int32_t* width, int32_t* height);
void pl_GetDesktopSize(int32_t* width, int32_t* height);
// Full screen in the display mode nearest to width x height, or back to a window.
bool pl_SetFullscreen(PlWindow* w, bool on, int32_t width, int32_t height);
void pl_SetWindowTitle(PlWindow* w, const char* title);
uint32_t pl_WindowFlags(const PlWindow* w);
bool pl_WindowActive(const PlWindow* w);

// Takes the next message of any window into out; false when none waits.
// SDL's events are read and turned into messages (keys and mouse also go to
// the buffered input devices, platform/dinput.h).
bool pl_PeekMessage(PlMessage* out);
// Puts a message behind the waiting ones.
void pl_PostMessage(PlWindow* w, uint32_t type, uint32_t code, int32_t a, int32_t b);
// Drops every waiting message of a window.
void pl_DropMessages(PlWindow* w);
void pl_Sleep(uint32_t ms);

// The cursor, in client coordinates of the window.
void pl_GetCursorPos(const PlWindow* w, int32_t* x, int32_t* y);
void pl_SetCursorPos(PlWindow* w, int32_t x, int32_t y);
// Show count as the game keeps it: shown while >= 0; returns the new count.
int32_t pl_ShowCursor(bool show);

// For the other stand-ins (device, movie): the SDL window behind it.
struct SDL_Window;
SDL_Window* pl_WindowSdl(const PlWindow* w);
