// Drawing of one object by its type (the frame redraw calls it).
#pragma once

struct D2Object;
struct GfxSurface;

// Draws the object with the clip already set.
void d2_DrawObject(D2Object* o, GfxSurface* surface);
