// Message boxes over the platform's box until their forms exist.
#include "hud/hud_box.h"

#include <cstdio>

#include "platform/msgbox.h"

namespace {
int s_nextForm = 1;
}

void hud_MasterMessageBox(int text, uint32_t)
{
    char line[32];
    std::snprintf(line, sizeof line, "[text %d]", text);
    box_Show(nullptr, line, "Ostrand", BOX_OK);
}

int hud_WaitBox(int, int)
{
    return s_nextForm++;
}
