// Input icons, sliders and the number popup: the calls the objects and the
// redraw make of them. The records and their drawing come with the forms.
#pragma once
#include <cstdint>

struct D2Object;

// The icon that has the keyboard focus, -1 none.
extern int32_t d2_FocusIcon;

void d2_DrawInputIcon(D2Object* o);
void d2_DrawSlider(D2Object* o);
// The popup scale of the focused stepped number icon while the mouse drags.
void d2_DrawInputPopup();
// Drops the focus and the background reference of the icon and clears its record.
void d2_FreeInputIcon(D2Object* o);
