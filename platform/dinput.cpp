// Buffered keyboard and mouse devices.
#include "platform/dinput.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

// Hands each injected input event to the acquired devices of its kind, which sit in one global
// list, and each device queues its own copy until a reader drains it. A device records events only
// once it has been created, given a buffer size and acquired; unacquiring discards what it holds.
// Keyboards also keep a table of held keys that can be read apart from the queue. Two lookups
// stand beside this: SDL scan codes to set-1 style key codes, and characters to the key and
// modifiers that type them.
struct PlInputDevice {
    PlInputKind kind;
    bool acquired = false;
    // Zero until a buffer size is set; until then each event for an acquired device is dropped and
    // flagged as overflow.
    uint32_t capacity = 0;
    // Stays set after a dropped event until the next read of the acquired device or an unacquire.
    bool overflow = false;
    std::deque<PlInputEvent> events;
    // Indexed by scan code: 0x80 while down, else 0.
    uint8_t keys[256] = {};
};

namespace {
std::vector<PlInputDevice*> g_devices;
// Shared by all devices and both kinds, and advanced even when no device takes the event, so a
// reader of one device can see gaps.
uint32_t g_sequence = 0;

uint32_t nowMs() {
    using namespace std::chrono;
    // The steady clock ignores changes to the system time. The cast wraps after about 49.7 days,
    // so compare times by unsigned difference.
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

PlInputDevice* pl_InputCreate(PlInputKind kind) {
    if (kind != PL_INPUT_KEYBOARD && kind != PL_INPUT_MOUSE) return nullptr;
    PlInputDevice* d = new PlInputDevice;
    d->kind = kind;
    g_devices.push_back(d);
    return d;
}

void pl_InputRelease(PlInputDevice* d) {
    // Searching by address first makes null or an unlisted pointer a no-op, without dereferencing
    // it.
    auto it = std::find(g_devices.begin(), g_devices.end(), d);
    if (it == g_devices.end()) return;
    g_devices.erase(it);
    delete d;
}

int32_t pl_InputSetCooperation(PlInputDevice* d, PlWindow*, uint32_t flags) {
    if (!d) return PL_INPUT_INVALID;
    bool excl = flags & PL_COOP_EXCLUSIVE, shared = flags & PL_COOP_NONEXCLUSIVE;
    bool fg = flags & PL_COOP_FOREGROUND, bg = flags & PL_COOP_BACKGROUND;
    // Exactly one flag of each pair must be given: equal values mean both or neither. Exclusive
    // with foreground passes; exclusive alone fails because fg and bg are both false. The choice
    // is only checked, not stored.
    if (excl == shared || fg == bg) return PL_INPUT_INVALID;
    return PL_INPUT_OK;
}

int32_t pl_InputSetBufferSize(PlInputDevice* d, uint32_t n) {
    if (!d) return PL_INPUT_INVALID;
    // Shrinking discards the oldest events without setting overflow: with 8 queued and n = 5, the
    // first three go.
    d->capacity = n;
    while (d->events.size() > n) d->events.pop_front();
    return PL_INPUT_OK;
}

int32_t pl_InputAcquire(PlInputDevice* d) {
    if (!d) return PL_INPUT_INVALID;
    d->acquired = true;
    return PL_INPUT_OK;
}

int32_t pl_InputUnacquire(PlInputDevice* d) {
    if (!d) return PL_INPUT_INVALID;
    d->acquired = false;
    // The next acquire starts with an empty queue and no key held, so a key released in the
    // meantime cannot appear stuck. The capacity is kept.
    d->events.clear();
    d->overflow = false;
    std::memset(d->keys, 0, sizeof d->keys);
    return PL_INPUT_OK;
}

bool pl_InputAcquired(const PlInputDevice* d) { return d && d->acquired; }

int32_t pl_InputGetEvents(PlInputDevice* d, PlInputEvent* out, uint32_t* count) {
    if (!d || !count) return PL_INPUT_INVALID;
    if (!d->acquired) { *count = 0; return PL_INPUT_NOTACQUIRED; }
    // On entry *count is the most the caller accepts, on return the number removed. With 10 queued
    // and *count = 4, the four oldest go and six remain.
    uint32_t n = std::min<uint32_t>(*count, (uint32_t)d->events.size());
    for (uint32_t i = 0; i < n; i++) {
        // A null out still removes the events, which flushes the queue.
        if (out) out[i] = d->events.front();
        d->events.pop_front();
    }
    *count = n;
    // Overflow is reported once, alongside events that are still delivered; even a read of zero
    // events clears it.
    int32_t r = d->overflow ? PL_INPUT_BUFFEROVERFLOW : PL_INPUT_OK;
    d->overflow = false;
    return r;
}

int32_t pl_InputKeyState(PlInputDevice* d, uint8_t state[256]) {
    if (!d || !state) return PL_INPUT_INVALID;
    if (!d->acquired) return PL_INPUT_NOTACQUIRED;
    std::memcpy(state, d->keys, 256);
    return PL_INPUT_OK;
}

void pl_InputInject(PlInputKind kind, uint32_t what, uint32_t data) {
    // Stamped once before the loop, so every receiving device sees the same time and sequence
    // number.
    PlInputEvent e{what, data, nowMs(), ++g_sequence};
    for (PlInputDevice* d : g_devices) {
        if (d->kind != kind || !d->acquired) continue;
        // Done before the capacity check, so the key table stays right even when the event is
        // dropped.
        if (kind == PL_INPUT_KEYBOARD && what < 256) d->keys[what] = (data & 0x80) ? 0x80 : 0;
        // A full queue keeps its older events and loses the new one.
        if (d->events.size() >= d->capacity) { d->overflow = true; continue; }
        d->events.push_back(e);
    }
}

void pl_InputInjectKey(uint32_t scan, bool down) { pl_InputInject(PL_INPUT_KEYBOARD, scan & 0xFF, down ? 0x80 : 0); }
void pl_InputInjectMouseMove(int32_t dx, int32_t dy) {
    // Each axis is its own event, x first, and a zero delta sends none. Negative values travel as
    // two's complement: -3 becomes 0xFFFFFFFD, and casting to int32_t restores it.
    if (dx) pl_InputInject(PL_INPUT_MOUSE, PL_MOUSE_X, (uint32_t)dx);
    if (dy) pl_InputInject(PL_INPUT_MOUSE, PL_MOUSE_Y, (uint32_t)dy);
}
void pl_InputInjectMouseButton(uint32_t button, bool down) {
    if (button < 3) pl_InputInject(PL_INPUT_MOUSE, PL_MOUSE_BUTTON0 + button, down ? 0x80 : 0);
}
void pl_InputInjectWheel(int32_t amount) {
    if (amount) pl_InputInject(PL_INPUT_MOUSE, PL_MOUSE_WHEEL, (uint32_t)amount);
}

// ---------------------------------------------------------------------------
// Scan codes

uint32_t pl_ScanFromSdl(int32_t s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
        // Set-1 codes of A..Z by their position on the keyboard.
        static const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
        return letters[s - SDL_SCANCODE_A];
    }
    // SDL places 0 after 9, so one offset covers the row: 1 gives 2, 9 gives 10 and 0 gives 11.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) return 2 + (uint32_t)(s - SDL_SCANCODE_1);
    // F1 to F10 give 59 to 68; F11 and F12 do not continue that run and are handled in the switch.
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return 59 + (uint32_t)(s - SDL_SCANCODE_F1);
    switch (s) {
    case SDL_SCANCODE_ESCAPE: return 1;
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_BACKSPACE: return 14;
    case SDL_SCANCODE_TAB: return 15;
    case SDL_SCANCODE_LEFTBRACKET: return 26;
    case SDL_SCANCODE_RIGHTBRACKET: return 27;
    case SDL_SCANCODE_RETURN: return 28;
    case SDL_SCANCODE_LCTRL: return 29;
    case SDL_SCANCODE_SEMICOLON: return 39;
    case SDL_SCANCODE_APOSTROPHE: return 40;
    case SDL_SCANCODE_GRAVE: return 41;
    case SDL_SCANCODE_LSHIFT: return 42;
    case SDL_SCANCODE_BACKSLASH: return 43;
    case SDL_SCANCODE_COMMA: return 51;
    case SDL_SCANCODE_PERIOD: return 52;
    case SDL_SCANCODE_SLASH: return 53;
    case SDL_SCANCODE_RSHIFT: return 54;
    case SDL_SCANCODE_KP_MULTIPLY: return 55;
    case SDL_SCANCODE_LALT: return 56;
    case SDL_SCANCODE_SPACE: return 57;
    case SDL_SCANCODE_CAPSLOCK: return 58;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
    case SDL_SCANCODE_SCROLLLOCK: return 70;
    case SDL_SCANCODE_KP_7: return 71;
    case SDL_SCANCODE_KP_8: return 72;
    case SDL_SCANCODE_KP_9: return 73;
    case SDL_SCANCODE_KP_MINUS: return 74;
    case SDL_SCANCODE_KP_4: return 75;
    case SDL_SCANCODE_KP_5: return 76;
    case SDL_SCANCODE_KP_6: return 77;
    case SDL_SCANCODE_KP_PLUS: return 78;
    case SDL_SCANCODE_KP_1: return 79;
    case SDL_SCANCODE_KP_2: return 80;
    case SDL_SCANCODE_KP_3: return 81;
    case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_KP_PERIOD: return 83;
    case SDL_SCANCODE_NONUSBACKSLASH: return 86;
    case SDL_SCANCODE_F11: return 87;
    case SDL_SCANCODE_F12: return 88;
    // From here on, several codes are a base key's code plus 128: keypad Enter is 28 + 128 = 156,
    // right Ctrl 29 + 128 = 157.
    case SDL_SCANCODE_KP_ENTER: return 156;
    case SDL_SCANCODE_RCTRL: return 157;
    case SDL_SCANCODE_KP_DIVIDE: return 181;
    case SDL_SCANCODE_PRINTSCREEN: return 183;
    case SDL_SCANCODE_RALT: return 184;
    case SDL_SCANCODE_PAUSE: return 197;
    case SDL_SCANCODE_HOME: return 199;
    case SDL_SCANCODE_UP: return 200;
    case SDL_SCANCODE_PAGEUP: return 201;
    case SDL_SCANCODE_LEFT: return 203;
    case SDL_SCANCODE_RIGHT: return 205;
    case SDL_SCANCODE_END: return 207;
    case SDL_SCANCODE_DOWN: return 208;
    case SDL_SCANCODE_PAGEDOWN: return 209;
    case SDL_SCANCODE_INSERT: return 210;
    case SDL_SCANCODE_DELETE: return 211;
    case SDL_SCANCODE_LGUI: return 219;
    case SDL_SCANCODE_RGUI: return 220;
    case SDL_SCANCODE_APPLICATION: return 221;
    // Zero means the key has no code here.
    default: return 0;
    }
}

// German layout: per scan code the characters unshifted, shifted and with
// AltGr (stored as alt), in Windows-1252.
namespace {
// An empty string means that the key types nothing at that level; only the first byte is used.
struct KeyChars { uint8_t scan; const char* plain; const char* shift; const char* altgr; };
const KeyChars kLayout[] = {
    {2, "1", "!", ""}, {3, "2", "\"", "\xB2"}, {4, "3", "\xA7", "\xB3"}, {5, "4", "$", ""},
    {6, "5", "%", ""}, {7, "6", "&", ""}, {8, "7", "/", "{"}, {9, "8", "(", "["},
    {10, "9", ")", "]"}, {11, "0", "=", "}"}, {12, "\xDF", "?", "\\"}, {13, "\xB4", "`", ""},
    {16, "q", "Q", "@"}, {17, "w", "W", ""}, {18, "e", "E", "\x80"}, {19, "r", "R", ""},
    {20, "t", "T", ""}, {21, "z", "Z", ""}, {22, "u", "U", ""}, {23, "i", "I", ""},
    {24, "o", "O", ""}, {25, "p", "P", ""}, {26, "\xFC", "\xDC", ""}, {27, "+", "*", "~"},
    {30, "a", "A", ""}, {31, "s", "S", ""}, {32, "d", "D", ""}, {33, "f", "F", ""},
    {34, "g", "G", ""}, {35, "h", "H", ""}, {36, "j", "J", ""}, {37, "k", "K", ""},
    {38, "l", "L", ""}, {39, "\xF6", "\xD6", ""}, {40, "\xE4", "\xC4", ""}, {41, "^", "\xB0", ""},
    {43, "#", "'", ""}, {44, "y", "Y", ""}, {45, "x", "X", ""}, {46, "c", "C", ""},
    {47, "v", "V", ""}, {48, "b", "B", ""}, {49, "n", "N", ""}, {50, "m", "M", "\xB5"},
    {51, ",", ";", ""}, {52, ".", ":", ""}, {53, "-", "_", ""}, {57, " ", " ", ""},
    {86, "<", ">", "|"}, {55, "*", "", ""}, {14, "\b", "\b", ""}, {15, "\t", "", ""},
    {28, "\r", "", ""}, {1, "\x1B", "", ""},
};
} // namespace

// The low byte of the result is the scan code; 0x100 adds shift, 0x200 ctrl and 0x400 AltGr, and
// 0xFFFF means no key. 'A' gives 30 | 0x100 = 0x11E. '*' gives 55, because the plain pass finds
// that key before the shift pass reaches 27.
uint16_t pl_KeyForChar(uint8_t ch) {
    // The first key (in table order: plain, then shift, then AltGr) that
    // types the character.
    for (int pass = 0; pass < 3; pass++)
        for (const KeyChars& k : kLayout) {
            const char* s = pass == 0 ? k.plain : pass == 1 ? k.shift : k.altgr;
            // The s[0] test skips empty levels, so character 0 matches nothing. The cast is needed
            // where char is signed, or bytes such as 0xFC would never equal ch.
            if (s[0] && (uint8_t)s[0] == ch) return (uint16_t)(k.scan | (pass == 0 ? 0 : pass == 1 ? 0x100 : 0x400));
        }
    // Reached only when the table has no match, so 8, 9 and 13 stay Backspace, Tab and Enter.
    // Character 3 looks up 'c', scan 46, and gives 0x22E. The recursion ends after one step, since
    // letters lie above 26.
    if (ch >= 1 && ch <= 26) { // control characters: ctrl + letter
        uint16_t k = pl_KeyForChar((uint8_t)('a' + ch - 1));
        if (k != 0xFFFF) return (uint16_t)((k & 0xFF) | 0x200);
    }
    return 0xFFFF;
}
