// Keyboard and mouse input.
#include "base/input.h"

#include <cstdlib>
#include <cstring>

#include "base/timebase.h"
#include "platform/dinput.h"
#include "platform/window.h"

// Turns buffered mouse and keyboard events into per-frame input state. in_Update drains the mouse
// into a working state, works out clicks, double clicks and drags, copies the result to
// in_MouseLive and queues it when a button or wheel flag changed. in_ReadMouse takes one queued
// state per call into in_Mouse, so a press and release from one update are still seen one after
// the other; it also reads the keyboard. Times are tb_RawCount ticks. in_Init must run first, as
// without devices no events are read.
InMouseState in_Mouse = {};
InMouseState in_MouseLive = {};
uint8_t in_Keys[256] = {};
uint32_t in_Key = 0;
// Scaled by 256: at 512 a device step of 3 moves the position by 6.
int32_t in_MouseSpeed = 512;
InMouseLimits in_MouseLimits = {0, 0, 790, 599};
uint8_t in_MouseAbsolute = 1;
uint8_t in_MouseSwap = 0;
uint8_t in_Frozen = 0;
// While set, the next left click is swallowed and the mark cleared.
uint8_t in_ClickTaken = 0;

namespace {
constexpr uint32_t kBuffer = 128;
constexpr int kQueuePlaces = 31;

PlWindow* g_window = nullptr;
PlInputDevice* g_mouse = nullptr;
PlInputDevice* g_keyboard = nullptr;
uint32_t g_flags = 0;
InMouseState g_work = {};

InMouseState g_queue[32];
int g_queueCount = 0;
bool g_queueFull = false; // the last place was taken: drop until read empty

uint32_t g_lPress = 0, g_rPress = 0, g_mPress = 0; // tick of the press, 0 for none
int32_t g_pressX = 0, g_pressY = 0;
// Tick of the last single click, -1 for none; 64 bits keep each 32-bit tick distinct from -1.
int64_t g_lastClick = -1;
// The left click of the last event was handled: a later run of the click
// logic in the same update must not take it for a second click.
bool g_clickHandled = false;
InMouseLimits g_savedLimits = {0, 0, 790, 599};

uint32_t g_repeatKey = 0;
uint32_t g_repeatMark = 0;
uint16_t g_charTable[256];

uint32_t now() { return tb_RawCount.load(); }

// Drops what belongs to one event only; held, moved and drag flags last beyond it.
void clearEventFlags(InMouseState& s) {
    g_clickHandled = false;
    s.lclick = s.lpressed = s.ldouble = 0;
    s.rclick = s.rpressed = 0;
    s.mclick = s.mpressed = 0;
    s.wheeldown = s.wheelup = 0;
}

// Up to 3 units each way still counts as standing still: a press at 100 becomes a drag at 104.
bool farFromPress(const InMouseState& s) { return std::abs(s.x - g_pressX) > 3 || std::abs(s.y - g_pressY) > 3; }

void enqueue(const InMouseState& s) {
    if (g_queueFull) return;
    g_queue[g_queueCount] = s;
    g_queue[g_queueCount].queued = 1;
    if (++g_queueCount >= kQueuePlaces) g_queueFull = true;
}

// Position and the pressed flags are left out, so plain movement does not fill the queue; a press
// shows in its held flag.
bool flagsDiffer(const InMouseState& a, const InMouseState& b) {
    return a.lclick != b.lclick || a.lheld != b.lheld || a.lmoved != b.lmoved || a.ldouble != b.ldouble ||
           a.rclick != b.rclick || a.rheld != b.rheld || a.rdrag != b.rdrag || a.mclick != b.mclick ||
           a.mheld != b.mheld || a.mdrag != b.mdrag || a.wheelup != b.wheelup || a.wheeldown != b.wheeldown;
}

// Runs after each button or wheel event and again at the end of in_Update, since a press can
// become a drag through time alone. A moved press must be marked before its release is judged.
void clickLogic() {
    if (in_Frozen) return;
    InMouseState& w = g_work;
    uint32_t t = now();
    // 1. A tracked left press that moved or lasted too long is no click.
    if (g_lPress && (t - g_lPress > 15 || farFromPress(w))) {
        w.lmoved = 1;
        g_lPress = 0;
        g_lastClick = -1;
    }
    bool newClick = w.lclick && !g_clickHandled;
    if (newClick && in_ClickTaken) {
        // 2. The interface took the press already.
        in_ClickTaken = 0;
        w.lheld = 0;
        g_lPress = 0;
        w.lclick = 0;
        g_lastClick = -1;
        w.lmoved = 0;
    } else {
        // 3.
        if (w.lheld && !g_lPress) {
            g_lPress = t;
            g_pressX = w.x;
            g_pressY = w.y;
        }
        // 4.
        if (g_lastClick >= 0 && (int64_t)t - g_lastClick > 40) {
            g_lastClick = -1;
            g_lPress = 0;
        }
        // 5.
        if (newClick) {
            g_clickHandled = true;
            // Clicks at ticks 100 and 130 are 30 apart, so the second becomes a double click; the
            // first was already reported as a single one. Forgetting it makes a third click start
            // anew.
            if (g_lastClick >= 0 && (int64_t)t - g_lastClick < 40) {
                w.ldouble = 1;
                w.lclick = 0;
                g_lastClick = -1;
                g_lPress = 0;
            } else {
                g_lPress = 0;
                g_lastClick = t;
                // The release that ends a drag is no click and cannot be the first half of a
                // double click.
                if (w.lmoved) {
                    w.lclick = 0;
                    g_lastClick = -1;
                }
                w.lmoved = 0;
            }
        }
    }
    // 6. Right button.
    if (w.rheld && !g_rPress) {
        g_rPress = t;
        g_pressX = w.x;
        g_pressY = w.y;
    }
    if (g_rPress && !w.rdrag && (t - g_rPress > 15 || farFromPress(w))) {
        w.rdrag = 1;
        g_rPress = 0;
    }
    if (w.rclick) {
        // The release ends a drag, so it is not passed on as a click.
        if (w.rdrag) {
            w.rclick = 0;
            w.rdrag = 0;
            w.lheld = 0;
            w.lmoved = 0;
        }
        g_rPress = 0;
    }
    // 7. Middle button: drags only.
    if (w.mheld && !g_mPress) {
        g_mPress = t;
        g_pressX = w.x;
        g_pressY = w.y;
    }
    if (g_mPress && !w.mdrag && (t - g_mPress > 15 || farFromPress(w))) {
        w.mdrag = 1;
        g_mPress = 0;
    }
    if (w.mclick) {
        // Cleared in every case, so a middle click is never reported; the release only ends the
        // drag.
        w.mclick = 0;
        w.mdrag = 0;
        g_mPress = 0;
    }
    // 8, 9.
    if (flagsDiffer(w, in_MouseLive)) enqueue(w);
    in_MouseLive = w;
}

// Must run before the click logic. Both sides were cleared for this event, so its click or press
// moves to the other button.
void swapStep() {
    if (!in_MouseSwap) return;
    std::swap(g_work.lclick, g_work.rclick);
    std::swap(g_work.lpressed, g_work.rpressed);
}

// The upper limit wins if the limits cross; the 16-bit range comes last so that the cast cannot
// change the value.
int16_t clamp16(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    if (v < -32768) v = -32768;
    if (v > 32767) v = 32767;
    return (int16_t)v;
}
} // namespace

// Returns 1 on success. A return of 0 can leave devices created, which in_Shutdown releases.
int in_Init(PlWindow* window, void*, uint32_t flags) {
    g_window = window;
    g_flags = flags;
    g_mouse = pl_InputCreate(PL_INPUT_MOUSE);
    if (!g_mouse) return 0;
    // A refused cooperation level does not stop the start.
    pl_InputSetCooperation(g_mouse, window, (flags & IN_MOUSE_SHARED) ? PL_COOP_NONEXCLUSIVE | PL_COOP_BACKGROUND
                                                                      : PL_COOP_EXCLUSIVE | PL_COOP_FOREGROUND);
    if (pl_InputSetBufferSize(g_mouse, kBuffer) != PL_INPUT_OK) return 0;
    pl_InputAcquire(g_mouse);
    g_work = {};
    g_work.x = 200;
    g_work.y = 200;
    in_Mouse = in_MouseLive = g_work;
    g_queueCount = 0;
    g_queueFull = false;
    g_lPress = g_rPress = g_mPress = 0;
    g_lastClick = -1;
    g_keyboard = pl_InputCreate(PL_INPUT_KEYBOARD);
    if (!g_keyboard) return 0;
    if (pl_InputSetCooperation(g_keyboard, window,
                               (flags & IN_KEYBOARD_EXCLUSIVE)
                                   ? PL_COOP_EXCLUSIVE | PL_COOP_FOREGROUND | PL_COOP_NOWINKEY
                                   : PL_COOP_NONEXCLUSIVE | PL_COOP_BACKGROUND) != PL_INPUT_OK ||
        pl_InputSetBufferSize(g_keyboard, kBuffer) != PL_INPUT_OK)
        return 0;
    pl_InputAcquire(g_keyboard);
    std::memset(in_Keys, 0, sizeof in_Keys);
    in_Key = 0;
    g_repeatKey = 0;
    for (int c = 0; c < 256; c++) {
        uint16_t k = pl_KeyForChar((uint8_t)c);
        // A key of 0x610 is stored as 0x410, so a lookup with alt alone finds it; shift is dropped
        // too. 0xFFFF stays and matches no key.
        if (k != 0xFFFF && (k & 0x600) == 0x600) k = (uint16_t)((k & 0xFF) | 0x400); // ctrl + alt: alt
        g_charTable[c] = k;
    }
    return 1;
}

void in_Shutdown() {
    g_window = nullptr;
    if (g_keyboard) { pl_InputUnacquire(g_keyboard); pl_InputRelease(g_keyboard); g_keyboard = nullptr; }
    if (g_mouse) { pl_InputUnacquire(g_mouse); pl_InputRelease(g_mouse); g_mouse = nullptr; }
}

int in_AcquireMouse(int flag) {
    if (!g_mouse) return 0;
    return (flag ? pl_InputAcquire(g_mouse) : pl_InputUnacquire(g_mouse)) == PL_INPUT_OK ? 1 : 0;
}

int in_AcquireKeyboard(int flag) {
    if (!g_keyboard) return 0;
    return (flag ? pl_InputAcquire(g_keyboard) : pl_InputUnacquire(g_keyboard)) == PL_INPUT_OK ? 1 : 0;
}

void in_Update() {
    InMouseState& w = g_work;
    w.dx = w.dy = w.dwheel = 0;
    if (!g_mouse) return;
    for (;;) {
        PlInputEvent e;
        uint32_t n = 1;
        int32_t r = pl_InputGetEvents(g_mouse, &e, &n);
        if (r < 0 || n == 0) break;
        // A click seen earlier in this loop is not lost here, as the click logic has already
        // passed it to the queue.
        clearEventFlags(w);
        // Events are still read while frozen, so that old ones are not acted on after the freeze
        // ends.
        if (in_Frozen) continue;
        int32_t v = (int32_t)e.data;
        bool down = (e.data & 0x80) != 0;
        switch (e.what) {
        case PL_MOUSE_X: {
            int32_t s = in_MouseSpeed * v / 256;
            w.x = (int16_t)(w.x + s);
            w.dx = (int16_t)s;
            break;
        }
        case PL_MOUSE_Y: {
            int32_t s = in_MouseSpeed * v / 256;
            w.y = (int16_t)(w.y + s);
            w.dy = (int16_t)s;
            break;
        }
        case PL_MOUSE_WHEEL: {
            // The shift rounds down, where the division for x and y rounds toward zero: at speed
            // 128 a step of -1 gives -1, not 0.
            int32_t s = (in_MouseSpeed * v) >> 8;
            if (s > 0) w.wheelup = 1;
            if (s < 0) w.wheeldown = 1;
            w.wheel = (int16_t)(w.wheel + s);
            w.dwheel = (int16_t)s;
            clickLogic();
            break;
        }
        case PL_MOUSE_BUTTON0:
            if (down) { w.lheld = 1; w.lclick = 0; if (!in_Mouse.rdrag) w.lpressed = 1; }
            else { w.lclick = 1; w.lheld = 0; }
            swapStep();
            clickLogic();
            break;
        case PL_MOUSE_BUTTON1:
            if (down) { w.rheld = 1; w.rclick = 0; w.rpressed = 1; }
            else { w.rclick = 1; w.rheld = 0; }
            swapStep();
            clickLogic();
            break;
        case PL_MOUSE_BUTTON2:
            if (down) { w.mheld = 1; w.mclick = 0; w.mpressed = 1; }
            else { w.mclick = 1; w.mheld = 0; }
            swapStep();
            clickLogic();
            break;
        default: break;
        }
    }
    const InMouseLimits& L = in_MouseLimits;
    w.x = clamp16(w.x, L.minX, L.maxX);
    w.y = clamp16(w.y, L.minY, L.maxY);
    if (g_flags & IN_FOLLOW_CURSOR) {
        int32_t cx = 0, cy = 0;
        pl_GetCursorPos(g_window, &cx, &cy);
        if (in_MouseAbsolute) {
            w.x = clamp16(cx, L.minX, L.maxX);
            w.y = clamp16(cy, L.minY, L.maxY);
        } else {
            // Adds the cursor's distance from the last read position, then puts it back there so
            // that a move counts once: with in_Mouse.x 200 and the cursor at 205, x grows by 5.
            w.x = (int16_t)(w.x + cx - in_Mouse.x);
            w.y = (int16_t)(w.y + cy - in_Mouse.y);
            pl_SetCursorPos(g_window, in_Mouse.x, in_Mouse.y);
        }
    }
    clickLogic();
}

// In absolute mode position and wheel come straight from the live state; buttons come from the
// queue, and an empty queue leaves held and drag flags as they were.
void in_ReadMouse() {
    if (in_MouseAbsolute) {
        in_Mouse.x = in_MouseLive.x;
        in_Mouse.y = in_MouseLive.y;
        in_Mouse.wheel = in_MouseLive.wheel;
    }
    // One frame each: the double click and the wheel too, so that an idle
    // mouse does not repeat them.
    in_Mouse.lclick = in_Mouse.lpressed = 0;
    in_Mouse.rclick = in_Mouse.rpressed = 0;
    in_Mouse.mclick = in_Mouse.mpressed = 0;
    in_Mouse.ldouble = in_Mouse.wheelup = in_Mouse.wheeldown = 0;
    if (g_queueCount > 0) {
        InMouseState s = g_queue[0];
        std::memmove(&g_queue[0], &g_queue[1], (size_t)(g_queueCount - 1) * sizeof(InMouseState));
        g_queueCount--;
        if (g_queueCount == 0) g_queueFull = false;
        s.queued = 0;
        // A press and its release read in one update (a quick click within a frame): the
        // interface takes the press only when its frame is shown, after the release was
        // queued. The taken press's release is then no click, as in step 2 of the click
        // logic, and the mark does not stay to swallow the next click.
        if (s.lclick && in_ClickTaken) {
            in_ClickTaken = 0;
            s.lclick = 0;
            s.lheld = 0;
            s.lmoved = 0;
            g_lastClick = -1;
            g_lPress = 0;
        }
        in_Mouse.dx = s.dx;
        in_Mouse.dy = s.dy;
        in_Mouse.dwheel = s.dwheel;
        in_Mouse.lclick = s.lclick; in_Mouse.lheld = s.lheld; in_Mouse.lmoved = s.lmoved;
        in_Mouse.lpressed = s.lpressed; in_Mouse.ldouble = s.ldouble;
        in_Mouse.rclick = s.rclick; in_Mouse.rheld = s.rheld; in_Mouse.rdrag = s.rdrag; in_Mouse.rpressed = s.rpressed;
        in_Mouse.mclick = s.mclick; in_Mouse.mheld = s.mheld; in_Mouse.mdrag = s.mdrag; in_Mouse.mpressed = s.mpressed;
        in_Mouse.wheeldown = s.wheeldown; in_Mouse.wheelup = s.wheelup;
    }
    in_ReadKeyboard();
}

// in_Key is set for one read, on a press or a repeat, while the result is the key being held for
// repeat, 0 for none. The last of several presses counts.
uint32_t in_ReadKeyboard() {
    in_Key = 0;
    bool pressed = false;
    if (g_keyboard) {
        for (;;) {
            PlInputEvent e;
            uint32_t n = 1;
            int32_t r = pl_InputGetEvents(g_keyboard, &e, &n);
            if (r < 0 || n == 0) break;
            if (in_Frozen || e.what > 255) continue;
            if (e.data & 0x80) {
                in_Keys[e.what] = 1;
                in_Key = e.what;
                pressed = true;
            } else {
                in_Keys[e.what] = 0;
            }
        }
    }
    uint32_t t = now();
    if (pressed) {
        g_repeatKey = in_Key;
        // A press at tick 100 sets the mark to 109, so the first repeat comes at 115 at the
        // earliest and the next at 121. The comparison is signed because the mark lies ahead: at
        // 101 the difference is -8.
        g_repeatMark = t + 9;
    } else if (g_repeatKey && in_Keys[g_repeatKey]) {
        if ((int32_t)(t - g_repeatMark) > 5) {
            in_Key = g_repeatKey;
            g_repeatMark = t;
        }
    } else {
        g_repeatKey = 0;
    }
    return g_repeatKey;
}

// A value of 0 gives one-to-one movement, 256 the starting speed of 512.
void in_SetMouseSpeed(int32_t value) { in_MouseSpeed = value + 256; }

// Sets the three copies alike, or the next in_Update would bring back the old position. In
// relative mode the system cursor must follow, since in_Update measures from in_Mouse.
void in_SetMousePos(int32_t x, int32_t y) {
    for (InMouseState* s : {&in_Mouse, &in_MouseLive, &g_work}) {
        s->x = (int16_t)x;
        s->y = (int16_t)y;
    }
    if (!in_MouseAbsolute) pl_SetCursorPos(g_window, x, y);
}

bool in_WarpCursor(int32_t x, int32_t y) {
    if (!(g_flags & IN_FOLLOW_CURSOR) || !g_window) return false;
    pl_SetCursorPos(g_window, x, y);
    return true;
}

// 0 saves the limits and widens them, 1 brings them back. The calls must alternate: a second 0 in
// a row would save the wide limits over the real ones.
void in_SetMouseLimits(int flag) {
    if (flag == 0) {
        g_savedLimits = in_MouseLimits;
        in_MouseLimits = {-32000, -32000, 32000, 32000};
    } else if (flag == 1) {
        in_MouseLimits = g_savedLimits;
    }
}

// in_MouseLive and g_work are cleared together, so that the click logic does not take the reset
// for a change and queue it.
void in_ResetMouse() {
    for (InMouseState* s : {&in_Mouse, &in_MouseLive, &g_work}) {
        s->lheld = s->lmoved = s->lpressed = 0;
        s->rclick = s->rheld = s->rdrag = s->rpressed = 0;
    }
    // The presses and the last click go too: a click of the old screen does not
    // pair with the next one into a double click.
    g_lastClick = -1;
    g_lPress = g_rPress = g_mPress = 0;
}

void in_ResetRightButton() {
    for (InMouseState* s : {&in_Mouse, &in_MouseLive, &g_work}) s->rclick = s->rheld = s->rdrag = s->rpressed = 0;
}

void in_ResetButtonsByMask(uint32_t mask) {
    // Bits 0 to 2 are left pressed, click and held, bits 3 to 5 the same for the right. Swapped
    // buttons exchange the groups: mask 2 becomes 16.
    if (in_MouseSwap) mask = ((mask & 7) << 3) | ((mask >> 3) & 7) | (mask & ~63u);
    for (InMouseState* s : {&in_Mouse, &in_MouseLive}) {
        if (mask & 1) s->lpressed = 0;
        if (mask & 2) s->lclick = 0;
        if (mask & 4) s->lheld = 0;
        if (mask & 8) s->rpressed = 0;
        if (mask & 16) s->rclick = 0;
        if (mask & 32) s->rheld = 0;
    }
}

uint8_t in_ScanCodeToChar(int shift, int ctrl, int alt, uint32_t scan) {
    switch (scan) {
    case 71: return '7';
    case 72: return '8';
    case 73: return '9';
    case 75: return '4';
    case 76: return '5';
    case 77: return '6';
    case 79: return '1';
    case 80: return '2';
    case 81: return '3';
    case 82: return '0';
    case 74: return '-';
    case 78: return '+';
    default: break;
    }
    if (scan >= 128) return 0;
    // Built like the table entries: code 30 with shift is 0x11E. If several characters share a
    // key, the lowest is returned; 0 means none.
    uint16_t key = (uint16_t)(scan | (shift ? 0x100 : 0) | (ctrl ? 0x200 : 0) | (alt ? 0x400 : 0));
    for (int c = 0; c < 256; c++)
        if (g_charTable[c] == key) return (uint8_t)c;
    return 0;
}
