// Screen widgets the menus use: a row of evenly spaced text buttons, the
// value bar (two stepper buttons and a value text) and the widget picture of
// a window (nothing to draw until the widgets' pictures exist).
#pragma once
#include <cstdint>

enum { SV_BUTTON_ROW_GRAPHIC = 197, SV_BUTTON_ROW_FONT = 84, SV_CAPTION = 64, SV_LARGE_ROW_GRAPHIC = 191,
       SV_LARGE_ROW_FONT = 83 };

// count text buttons from the captions (const char*) in window at height y;
// their objects in out, caption order. The number of buttons made; none for
// count < 1.
int sv_AddButtonRow(int32_t window, int32_t y, int32_t* out, int count, ...);
int sv_AddButtonRowList(int32_t window, int32_t y, int32_t* out, int count, const char* const* captions);
// Two stepper buttons (graphics 3 and 4) at (x, y) and (x, y + 42) and the
// value text at (x - 19, y + 25) in window w, stepping window s from v; 1, or
// 0 when a part could not be made (nothing is left behind then).
int sv_ValueBar(int32_t x, int32_t y, int32_t w, int32_t s, int32_t v, int32_t* down, int32_t* up, int32_t* text);
// Refreshes a window's widget picture.
void sv_UpdateWidget(int32_t window);

struct Spieler;

// The same row measured in the window's own font, as shape type 191 buttons in font 83.
int sv_AddButtonRowLarge(int32_t window, int32_t y, int32_t* out, int count, ...);
int sv_AddButtonRowLargeList(int32_t window, int32_t y, int32_t* out, int count, const char* const* captions);
// The frame pieces, the corner and the two emblems of a location window; b 0: the
// emblem of the shown place's kind. The window's margins become 24.
void sv_AddLocationFrame(int32_t window, int32_t frame, int32_t emblem);
// A window with a background graphic takes its size; margins 24, 24, 27, 11.
void sv_FitWindowToShape(int32_t window);
// Pips of graphic g in the current window from (x, y): n = v / 21, n / 2 full
// pips p = width of g + 2 apart, then one half pip (g + 1) when n is odd. The
// number of pips made.
int sv_DrawBar(int32_t x, int32_t y, int32_t value, int32_t graphic);
// The person's current attribute i against his stored one, in the current window:
// equal within 1 %: the stored in g, g + 1; a loss: the stored in g + 2, g + 3 under the
// current in g, g + 1; a gain: the current in g + 4, g + 5 under the stored. Pips made.
int sv_CompareBar(int32_t x, int32_t y, const Spieler* person, int attribute, int32_t graphic);
// 1 hides every visible object of every open form (remembered), 0 shows them again.
void sv_HideGameWindows(int hide);
