// Stand-ins for the GUI steps until the GUI objects land.
#include "hud/d2_gui_pending.h"

D2GuiState d2_Gui = {0, 0, 0, 0, 0, 1.0f, 320, 240, 640, 480};
int32_t d2_MouseX = 0, d2_MouseY = 0;

namespace {
enum { kForms = 64 };
int8_t s_shown[kForms];
}

void d2_HandleInput() {}
void d2_RedrawAll(int) {}
void d2_SetHintText(const char*) {}

int d2_SetCursorAnimation(int32_t, int32_t)
{
    return 0;
}

void d2_ShowForm(int form, int on)
{
    if (form > 0)
        s_shown[form % kForms] = on ? 1 : 0;
}

void d2_CloseForm(int form)
{
    if (form > 0)
        s_shown[form % kForms] = 0;
}

int d2_FormShown(int form)
{
    return form > 0 ? s_shown[form % kForms] : 0;
}
