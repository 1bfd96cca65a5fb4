// The 2D interface's screen surface over the frame the display draws into, and the
// texture limits of the display's device (the drawing library's).
#pragma once
#include <cstdint>

struct GfxSurface;

enum : int32_t { GFX_SCREEN_MADE = 0, GFX_SCREEN_NO_FRAME = 1, GFX_SCREEN_FAILED = 2 };
// The screen surface over the frame; out is null unless it was made.
int32_t gfx_CreateScreen(GfxSurface** out);
// The screen surface takes the frame again after a reset (nothing without a device).
void gfx_ReattachScreen(GfxSurface* screen);
// gfx_Caps from the display's device; unchanged without one.
void gfx_ReadDeviceCaps();
