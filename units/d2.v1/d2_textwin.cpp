// Text windows: no layout yet, the window text stays undrawn.
#include "units/d2.v1/d2_textwin.h"

int32_t d2_Measuring = 0;

void d2_LayoutWindowText(GfxSurface*, int32_t) {}
