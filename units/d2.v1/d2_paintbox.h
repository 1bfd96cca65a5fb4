// Paintbox drawing: points and lines with a pen of 1, 5 or 13 pixels on the
// 32-bit surface of the current window (a window made with flag 65536).
#pragma once
#include <cstdint>

// 0 one pixel, 1 a diamond of 5, 2 a diamond of 13; other values draw nothing.
extern uint8_t d2_PenWidth;

void d2_Plot(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
void d2_DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b);
void d2_ClearPaintbox();
void d2_ClearPaintboxRect(int32_t x, int32_t y, int32_t w, int32_t h);
