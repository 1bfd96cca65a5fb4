// The town statistics' message boxes: a text formatted with the texts of its
// arguments, or the argument texts joined, sent as a box to a human player.
#include <cstring>

#include "events/core/he_msgbox.h"
#include "world/hooks/he_town_hooks.h"
#include "hud/io_text.h"

namespace {

void townBox(int32_t to, int textId, const int* argIds, int argCount, int category)
{
    char text[HE_BOX_TEXT_MAX];
    text[0] = 0;
    if (textId >= 0) {
        IoArg args[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const int n = argCount < 8 ? (argCount > 0 ? argCount : 0) : 8;
        for (int i = 0; i < n; ++i)
            args[i] = io_Id(argIds[i]);
        if (io_FormatTextArgs(text, sizeof text, textId, args, n) < 0)
            return;
    } else {
        size_t used = 0;
        for (int i = 0; i < argCount; ++i) {
            char part[HE_BOX_TEXT_MAX];
            if (io_FormatText(part, sizeof part, argIds[i]) < 0)
                continue;
            const size_t len = std::strlen(part);
            if (used + len >= sizeof text)
                break;
            std::memcpy(text + used, part, len + 1);
            used += len;
        }
    }
    if (text[0])
        he_MessageBox(to, -1, text, 0, category, nullptr);
}

}  // namespace

void he_InstallTownHooks()
{
    he_TownHooks.messageBox = townBox;
}
