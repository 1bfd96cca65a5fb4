// Message boxes over the platform's box until their forms exist.
#include "hud/hud_box.h"

#include <cstdio>

#include "base/texts.h"
#include "platform/msgbox.h"

namespace {
int s_nextForm = 1;
}

void hud_MasterMessageBox(int text, uint32_t)
{
    char line[32];
    const char* shown = line;
    if (text >= 0 && text < TXT_MAX_TEXTS && txt_Text[text] && txt_Text[text][0])
        shown = txt_Text[text];
    else
        std::snprintf(line, sizeof line, "[text %d]", text);
    box_Show(nullptr, shown, "Ostrand", BOX_OK);
}

int hud_WaitBox(int, int)
{
    return s_nextForm++;
}
