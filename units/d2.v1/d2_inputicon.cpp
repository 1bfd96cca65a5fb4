// Input icons: nothing to draw or free until icon records exist.
#include "units/d2.v1/d2_inputicon.h"

#include "units/d2.v1/d2_objects.h"

int32_t d2_FocusIcon = -1;

void d2_DrawInputIcon(D2Object*) {}

void d2_DrawSlider(D2Object*) {}

void d2_DrawInputPopup() {}

void d2_FreeInputIcon(D2Object* o) {
    if (o && d2_FocusIcon == o->sub) d2_FocusIcon = -1;
}
