// The message filter: categories of message boxes switched off on this
// machine, kept as [Game] message_filter_mask of game.INI.
#include "app/options.h"

#include <string>

#include "app/spine.h"
#include "base/input.h"
#include "platform/profile.h"
#include "world/cm_hooks.h"

int32_t msg_FilterMask = 0;

namespace {

std::string s_ini;

int bitOf(int category)
{
    return category >= MSG_FIRST_CATEGORY && category <= MSG_LAST_CATEGORY ? 1 << (category - MSG_FIRST_CATEGORY)
                                                                            : 0;
}

constexpr uint32_t kFilterMenuFlags = 0x677c7;
constexpr uint32_t kEscape = 1;   // scan code

}  // namespace

void msg_ReadFilterMask(const char* iniPath)
{
    s_ini = iniPath ? iniPath : "";
    msg_FilterMask = s_ini.empty() ? 0 : prof_GetInt(s_ini.c_str(), "Game", "message_filter_mask", 0);
    cm_Hook.isCategoryFiltered = msg_IsCategoryFiltered;
}

void msg_WriteFilterMask()
{
    if (!s_ini.empty())
        prof_WriteString(s_ini.c_str(), "Game", "message_filter_mask", std::to_string(msg_FilterMask).c_str());
}

int msg_IsCategoryFiltered(int category)
{
    const int bit = bitOf(category);
    return bit && (msg_FilterMask & bit) ? 1 : 0;
}

void msg_SetCategoryFiltered(int category, int on)
{
    const int bit = bitOf(category);
    if (!bit)
        return;
    if (on)
        msg_FilterMask |= bit;
    else
        msg_FilterMask &= ~bit;
}

void msg_FilterMenu()
{
    // One toggle per category, on while it is shown; the form's toggles are
    // not built yet, so they keep the state they open with.
    int shown[MSG_LAST_CATEGORY - MSG_FIRST_CATEGORY + 1];
    for (int c = MSG_FIRST_CATEGORY; c <= MSG_LAST_CATEGORY; ++c)
        shown[c - MSG_FIRST_CATEGORY] = msg_IsCategoryFiltered(c) ? 0 : 1;
    while (MASTER(msg_FilterMenu, kFilterMenuFlags)) {
        if (in_Key == kEscape || in_Mouse.rclick)
            main_Master.unwindCount = 1;
    }
    for (int c = MSG_FIRST_CATEGORY; c <= MSG_LAST_CATEGORY; ++c)
        msg_SetCategoryFiltered(c, shown[c - MSG_FIRST_CATEGORY] ? 0 : 1);
}
