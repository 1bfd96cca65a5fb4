// Message boxes: modal loops on the frame step over a small form with the
// message written by the text language; its clickable blocks are the
// buttons, the chosen one's number + 1 the answer. The wait box shows a
// text without waiting.
#pragma once
#include <cstdint>

#include "hud/io_text.h"

// Box flags.
enum : uint32_t {
    HUD_BOX_AUTOSIZE = 0x2,     // form "misc\Messagebox_Autosize"
    HUD_BOX_AUTOCLOSE = 0x4,    // closes by itself 500 ticks after it opened
    HUD_BOX_OWN_FLAGS = 0x8,    // the loop runs with the flag word 0x717c6
    HUD_BOX_BIG = 0x10,         // form "misc\Messagebox_BIG"
    HUD_BOX_VERY_BIG = 0x20,    // form "misc\Messagebox_VERY_BIG"
    HUD_BOX_FRONT = 0x40,       // the form raised to the top every frame
    HUD_BOX_PROGRESS = 0x80,    // a countdown bar of the ticks since it opened, 0 .. 500
    HUD_BOX_PLAIN = 0x100,      // form "misc\Messagebox_NONE_PERGA", message in its window 1
};
enum : uint32_t { HUD_BOX_TICKS = 500, HUD_BOX_LOOP_FLAGS = 0x717c6 };

// 0 closed without a choice (or a box of this kind is open, or its form is
// missing); n + 1 for the n-th clickable block. The arguments are those of the
// message's codes.
int hud_MessageBox(IoTextRef message, uint32_t flags, std::initializer_list<IoArg> args = {});
// The green note box: title (0 for none) in window 1, message in window 2,
// the current widget in window 0.
int hud_NoteBox(IoTextRef title, IoTextRef message, uint32_t flags);
// The box the frame step opens: 1 when a block was clicked, else 0.
int hud_MasterMessageBox(IoTextRef message, uint32_t flags);
// Loads, centres and writes the box, runs one frame and returns its form
// number (-1 when the form is missing); the caller closes it with d2_CloseForm.
int hud_WaitBox(IoTextRef message, uint32_t flags);

// The countdown bar's slider graphic (131).
extern int32_t hud_BoxBarGraphic;

// Which boxes are open (for the tests).
int hud_BoxOpen(int kind);
enum { HUD_KIND_MESSAGE = 0, HUD_KIND_NOTE = 1, HUD_KIND_MASTER = 2 };
