/*
 * Gives menu screens a way to lay out a window's text without drawing it and to list or count the
 * objects the window then holds. A window number that is not found gives no layout, an empty list
 * or zero.
 */
#include "app/menus_windows.h"

#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_textwin.h"
#include "units/d2.v1/d2_windows.h"

void menu_LayOutWindow(int32_t window)
{
    if (!d2_Win(window))
        return;
    // The old value is put back, not 0, so a caller already measuring stays in that mode.
    const int32_t measuring = d2_Measuring;
    d2_Measuring = 1;
    d2_LayoutWindowText(d2_State.screen, window);
    d2_Measuring = measuring;
}

std::vector<int32_t> menu_WindowObjects(int32_t window, int32_t type, int32_t from)
{
    std::vector<int32_t> out;
    const D2Window* w = d2_Win(window);
    for (int32_t i = from < 0 ? 0 : from; w && i < w->objectCount; ++i) {
        const D2Object* o = d2_Obj(w->objects[i]);
        if (o && o->inUse && (type < 0 || o->type == type))
            out.push_back(o->number);
    }
    return out;
}

int32_t menu_WindowObjectCount(int32_t window)
{
    const D2Window* w = d2_Win(window);
    return w ? w->objectCount : 0;
}
