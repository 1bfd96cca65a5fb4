// Buffered keyboard and mouse devices (128 events each), fed from SDL
// events by the message pump or by events a test injects. Keys are PC
// set-1 scan codes; extended keys (E0 prefix) carry 0x80 (cursor up 200).
#pragma once
#include <cstdint>

struct PlWindow;

enum PlInputKind : uint32_t { PL_INPUT_KEYBOARD = 0, PL_INPUT_MOUSE = 1 };

// What an event is about. Keyboard: the scan code. Mouse:
enum : uint32_t {
    PL_MOUSE_X = 0,        // data: signed relative movement
    PL_MOUSE_Y = 4,
    PL_MOUSE_WHEEL = 8,    // data: signed, 120 a notch
    PL_MOUSE_BUTTON0 = 12, // data: 0x80 down, 0 up (left)
    PL_MOUSE_BUTTON1 = 13, // right
    PL_MOUSE_BUTTON2 = 14, // middle
};
struct PlInputEvent {
    uint32_t what;
    uint32_t data;
    uint32_t time;     // milliseconds
    uint32_t sequence;
};

enum : int32_t {
    PL_INPUT_OK = 0,
    PL_INPUT_BUFFEROVERFLOW = 1, // events were lost (the oldest kept)
    PL_INPUT_NOTACQUIRED = -1,
    PL_INPUT_INVALID = -2,
};

// Cooperation flags.
enum : uint32_t {
    PL_COOP_EXCLUSIVE = 0x1, PL_COOP_NONEXCLUSIVE = 0x2,
    PL_COOP_FOREGROUND = 0x4, PL_COOP_BACKGROUND = 0x8, PL_COOP_NOWINKEY = 0x10,
};

struct PlInputDevice;

// Creates the system keyboard or mouse; null for an unknown kind.
PlInputDevice* pl_InputCreate(PlInputKind kind);
void pl_InputRelease(PlInputDevice* d);
int32_t pl_InputSetCooperation(PlInputDevice* d, PlWindow* w, uint32_t flags);
int32_t pl_InputSetBufferSize(PlInputDevice* d, uint32_t events);
int32_t pl_InputAcquire(PlInputDevice* d);
int32_t pl_InputUnacquire(PlInputDevice* d);
bool pl_InputAcquired(const PlInputDevice* d);
// Takes up to *count events, oldest first; *count becomes the number given.
int32_t pl_InputGetEvents(PlInputDevice* d, PlInputEvent* out, uint32_t* count);
// The held state of every key (256 bytes, 0x80 while down).
int32_t pl_InputKeyState(PlInputDevice* d, uint8_t state[256]);

// Puts an event into the buffer of every acquired device of that kind
// (tests and the message pump). Events while no device is acquired are lost.
void pl_InputInject(PlInputKind kind, uint32_t what, uint32_t data);
// Typing help for tests: key down and up of one scan code.
void pl_InputInjectKey(uint32_t scan, bool down);
void pl_InputInjectMouseMove(int32_t dx, int32_t dy);
void pl_InputInjectMouseButton(uint32_t button, bool down);
void pl_InputInjectWheel(int32_t amount);

// The scan code of an SDL scancode (0 when the key has none).
uint32_t pl_ScanFromSdl(int32_t sdlScancode);
// The key that types a Windows-1252 character on the German keyboard
// layout: scan code in the low byte, shift state in the high byte (bit 0
// shift, bit 1 ctrl, bit 2 alt), 0xFFFF when no key types it.
uint16_t pl_KeyForChar(uint8_t ch);
