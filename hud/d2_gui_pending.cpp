// Stand-ins for the GUI steps not built yet.
#include "hud/d2_gui_pending.h"

D2GuiState d2_Gui = {0, 0, 0, 0, 0};

namespace {
enum { kForms = 64 };
// Forms share 64 slots by their number modulo 64, so forms 70 and 6 report the same state; numbers
// of 0 or below are ignored.
int8_t s_shown[kForms];
}

void d2_HandleInput() {}
void d2_SetHintText(const char*) {}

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
