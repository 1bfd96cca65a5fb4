// Window and message pump over SDL2.
#include "platform/window.h"
#include "platform/dinput.h"
#include "platform/movie.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

struct PlWindow {
    SDL_Window* sdl = nullptr;
    uint32_t flags = 0;
    bool active = true;
};

namespace {
int g_videoState = 0; // 0 not tried, 1 up, -1 failed
std::vector<PlWindow*> g_windows;
std::deque<PlMessage> g_queue;
int32_t g_cursorCount = 0;

// Null when the id matches none of our windows, for instance for an event still queued in SDL
// after its window was destroyed. Window events are then dropped, while input messages go out with
// a null window.
PlWindow* findSdl(uint32_t id) {
    for (PlWindow* w : g_windows)
        if (SDL_GetWindowID(w->sdl) == id) return w;
    return nullptr;
}

void push(PlWindow* w, uint32_t type, uint32_t code, int32_t a, int32_t b) {
    g_queue.push_back({type, w, code, a, b});
}

// Turns one SDL event into messages and device input.
void translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: push(nullptr, PL_MSG_QUIT, 0, 0, 0); break;
    case SDL_WINDOWEVENT: {
        PlWindow* w = findSdl(e.window.windowID);
        if (!w) break;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) { w->active = true; push(w, PL_MSG_ACTIVATE, 0, 1, 0); }
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) { w->active = false; push(w, PL_MSG_ACTIVATE, 0, 0, 0); }
        else if (e.window.event == SDL_WINDOWEVENT_CLOSE) push(w, PL_MSG_CLOSE, 0, 0, 0);
        break;
    }
    case SDL_KEYDOWN: case SDL_KEYUP: {
        uint32_t scan = pl_ScanFromSdl(e.key.keysym.scancode);
        if (!scan) break;
        bool down = e.type == SDL_KEYDOWN;
        // Auto-repeat must not reach the device state, where a key goes down once. The message
        // below is still sent for repeats and carries the repeat flag in its last value.
        if (!e.key.repeat) pl_InputInject(PL_INPUT_KEYBOARD, scan, down ? 0x80 : 0);
        push(findSdl(e.key.windowID), down ? PL_MSG_KEYDOWN : PL_MSG_KEYUP, 0, (int32_t)scan, e.key.repeat);
        break;
    }
    case SDL_TEXTINPUT: {
        // UTF-8 to Windows-1252 for the Latin-1 range.
        const unsigned char* s = (const unsigned char*)e.text.text;
        while (*s) {
            uint32_t c = *s++;
            // Two-byte sequences cover the needed range: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            // Longer sequences fall to the next branch, which skips their continuation bytes, and
            // two-byte results of 256 or more are dropped below.
            if (c >= 0xC0 && c < 0xE0 && *s) c = ((c & 0x1F) << 6) | (*s++ & 0x3F);
            else if (c >= 0x80) { while (*s >= 0x80 && *s < 0xC0) s++; continue; }
            if (c < 256) push(findSdl(e.text.windowID), PL_MSG_CHAR, 0, (int32_t)c, 0);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        pl_InputInjectMouseMove(e.motion.xrel, e.motion.yrel);
        push(findSdl(e.motion.windowID), PL_MSG_MOUSEMOVE, 0, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: {
        // SDL counts left, middle, right, but messages and device input here use 0 left, 1 right,
        // 2 middle. Further buttons are ignored.
        int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
        if (b < 0) break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        pl_InputInjectMouseButton((uint32_t)b, down);
        push(findSdl(e.button.windowID), PL_MSG_MOUSEBUTTON, 0, b, down ? 1 : 0);
        break;
    }
    case SDL_MOUSEWHEEL:
        // Device input gets 120 units per wheel notch while the message keeps the plain notch
        // count: two notches towards the user give -240 and -2.
        pl_InputInjectWheel(e.wheel.y * 120);
        push(findSdl(e.wheel.windowID), PL_MSG_MOUSEWHEEL, 0, e.wheel.y, 0);
        break;
    default: break;
    }
}
} // namespace

// The first result is kept, so a failed start is not retried until pl_VideoShutdown resets the
// state. Other functions call this on demand, and repeated calls add no further SDL subsystem
// reference.
bool pl_VideoInit() {
    if (g_videoState == 0) {
        // Window surfaces (movies) are plain memory, not a hidden GL renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        g_videoState = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
    }
    return g_videoState == 1;
}

// Windows go first, while SDL video is still up. pl_DestroyWindow removes the window from the
// list, which ends the loop, and the destroy messages it posts are thrown away by the final clear.
void pl_VideoShutdown() {
    while (!g_windows.empty()) pl_DestroyWindow(g_windows.back());
    if (g_videoState == 1) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoState = 0;
    g_queue.clear();
}

// Starts video if needed, since the driver name is known only afterwards. A failed start counts as
// headless.
bool pl_VideoHeadless() {
    if (!pl_VideoInit()) return true;
    const char* d = SDL_GetCurrentVideoDriver();
    return !d || !std::strcmp(d, "offscreen") || !std::strcmp(d, "dummy");
}

PlWindow* pl_CreateWindow(const char* title, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags) {
    if (!pl_VideoInit() || w <= 0 || h <= 0) return nullptr;
    uint32_t sf = 0;
    if (flags & PL_WINDOW_OPENGL) {
        sf |= SDL_WINDOW_OPENGL;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // Depth and stencil of the window's own framebuffer: the device draws
        // its back buffer there.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    // Desktop fullscreen keeps the current display mode, unlike pl_SetFullscreen, which picks a
    // mode near the requested size.
    if (flags & PL_WINDOW_FULLSCREEN) sf |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (flags & PL_WINDOW_HIDDEN) sf |= SDL_WINDOW_HIDDEN;
    if (flags & PL_WINDOW_TOPMOST) sf |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (flags & PL_WINDOW_POPUP) sf |= SDL_WINDOW_BORDERLESS;
    // A negative coordinate centres the window on that axis, so x = -1, y = 40 centres it
    // horizontally only.
    int px = x < 0 ? (int)SDL_WINDOWPOS_CENTERED : x, py = y < 0 ? (int)SDL_WINDOWPOS_CENTERED : y;
    SDL_Window* s = SDL_CreateWindow(title ? title : "", px, py, w, h, sf);
    if (!s && (flags & PL_WINDOW_OPENGL)) {
        // Without a depth and stencil framebuffer the device draws into one
        // of its own and copies it at present.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        s = SDL_CreateWindow(title ? title : "", px, py, w, h, sf);
    }
    if (!s) return nullptr;
    PlWindow* win = new PlWindow;
    win->sdl = s;
    win->flags = flags;
    g_windows.push_back(win);
    return win;
}

// A pointer not in the list is ignored, so a second call does nothing. Pending messages are
// dropped before the destroy message is posted, which leaves that one as the last for this window.
// Its receiver may compare the pointer but must not dereference it.
void pl_DestroyWindow(PlWindow* w) {
    auto it = std::find(g_windows.begin(), g_windows.end(), w);
    if (it == g_windows.end()) return;
    g_windows.erase(it);
    pl_DropMessages(w);
    SDL_DestroyWindow(w->sdl);
    // The destroy message names a window that no longer exists.
    push(w, PL_MSG_DESTROY, 0, 0, 0);
    delete w;
}

int32_t pl_WindowCount() { return (int32_t)g_windows.size(); }

// Looks the address up without reading through it, so the functions here can test a pointer whose
// window is already gone.
bool pl_IsWindow(const PlWindow* w) {
    return w && std::find(g_windows.begin(), g_windows.end(), w) != g_windows.end();
}

void pl_ShowWindow(PlWindow* w, bool show) {
    if (!pl_IsWindow(w)) return;
    if (show) SDL_ShowWindow(w->sdl);
    else SDL_HideWindow(w->sdl);
}
void pl_RaiseWindow(PlWindow* w) { if (pl_IsWindow(w)) SDL_RaiseWindow(w->sdl); }
void pl_SetWindowSize(PlWindow* w, int32_t width, int32_t height) {
    if (pl_IsWindow(w) && width > 0 && height > 0) SDL_SetWindowSize(w->sdl, width, height);
}
void pl_GetClientSize(const PlWindow* w, int32_t* width, int32_t* height) {
    int a = 0, b = 0;
    if (pl_IsWindow(w)) SDL_GetWindowSize(w->sdl, &a, &b);
    if (width) *width = a;
    if (height) *height = b;
}
void pl_GetDesktopSize(int32_t* width, int32_t* height) {
    SDL_DisplayMode m{};
    if (!pl_VideoInit() || SDL_GetDesktopDisplayMode(0, &m) != 0) { m.w = 1024; m.h = 768; }
    if (width) *width = m.w;
    if (height) *height = m.h;
}
// Turning fullscreen off ignores the size. Turning it on asks SDL for the closest mode on the
// window's display, or on display 0 if that is unknown; when no mode fits, the window's display
// mode is left as it was.
bool pl_SetFullscreen(PlWindow* w, bool on, int32_t width, int32_t height) {
    if (!pl_IsWindow(w)) return false;
    if (!on) return SDL_SetWindowFullscreen(w->sdl, 0) == 0;
    SDL_DisplayMode want{}, got{};
    want.w = width;
    want.h = height;
    int display = SDL_GetWindowDisplayIndex(w->sdl);
    if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &got)) SDL_SetWindowDisplayMode(w->sdl, &got);
    return SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) == 0;
}

void pl_SetWindowTitle(PlWindow* w, const char* title) {
    if (pl_IsWindow(w)) SDL_SetWindowTitle(w->sdl, title ? title : "");
}
uint32_t pl_WindowFlags(const PlWindow* w) { return pl_IsWindow(w) ? w->flags : 0; }
bool pl_WindowActive(const PlWindow* w) { return pl_IsWindow(w) && w->active; }

// Drains all SDL events into the queue but hands out one message per call, so callers loop until
// it returns false. It also drives movies, which get a step here even when no message is waiting.
// A null out discards the message.
bool pl_PeekMessage(PlMessage* out) {
    pl_MovieStepAll(); // running movies draw their due frames
    if (g_videoState == 1) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) translate(e);
    }
    if (g_queue.empty()) return false;
    if (out) *out = g_queue.front();
    g_queue.pop_front();
    return true;
}

void pl_PostMessage(PlWindow* w, uint32_t type, uint32_t code, int32_t a, int32_t b) { push(w, type, code, a, b); }

// Matches the window pointer exactly, so passing null removes the messages that belong to no
// window, a quit message among them.
void pl_DropMessages(PlWindow* w) {
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), [w](const PlMessage& m) { return m.window == w; }),
                  g_queue.end());
}

void pl_Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void pl_GetCursorPos(const PlWindow* w, int32_t* x, int32_t* y) {
    int a = 0, b = 0;
    if (g_videoState == 1) {
        SDL_GetMouseState(&a, &b);
        SDL_Window* focus = SDL_GetMouseFocus();
        // SDL reports the position relative to the window under the mouse, so it is shifted by the
        // distance between the two windows. With that window at x = 100, w at x = 300 and a
        // reported 50, the result is 50 + 100 - 300 = -150, left of w.
        if (pl_IsWindow(w) && focus && focus != w->sdl) {
            int fx, fy, wx, wy;
            SDL_GetWindowPosition(focus, &fx, &fy);
            SDL_GetWindowPosition(w->sdl, &wx, &wy);
            a += fx - wx;
            b += fy - wy;
        }
    }
    if (x) *x = a;
    if (y) *y = b;
}

void pl_SetCursorPos(PlWindow* w, int32_t x, int32_t y) {
    if (pl_IsWindow(w)) SDL_WarpMouseInWindow(w->sdl, x, y);
}

// Calls nest through a counter that starts at 0, and the cursor shows while it is 0 or more. After
// two hides it is -2, so one show gives -1 and the cursor stays hidden until a second. The count
// also changes while video is down.
int32_t pl_ShowCursor(bool show) {
    g_cursorCount += show ? 1 : -1;
    if (g_videoState == 1) SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_cursorCount;
}

SDL_Window* pl_WindowSdl(const PlWindow* w) { return pl_IsWindow(w) ? w->sdl : nullptr; }
