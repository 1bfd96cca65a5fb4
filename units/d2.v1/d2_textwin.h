// Text windows: the layout of a window's text with its codes, as far as the
// window drawing calls it. The layout itself comes with the forms.
#pragma once
#include <cstdint>

struct GfxSurface;

// While set, layouts compute sizes and place objects without drawing.
extern int32_t d2_Measuring;

void d2_LayoutWindowText(GfxSurface* surface, int32_t window);
