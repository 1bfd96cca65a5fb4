// Screen widgets the menus use: a row of evenly spaced text buttons, the
// value bar (two stepper buttons and a value text) and the widget picture of
// a window (nothing to draw until the widgets' pictures exist).
#pragma once
#include <cstdint>

enum { SV_BUTTON_ROW_GRAPHIC = 197, SV_BUTTON_ROW_FONT = 84, SV_CAPTION = 64 };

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
