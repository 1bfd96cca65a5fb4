// The message filter: categories of message boxes switched off on this
// machine, kept as [Game] message_filter_mask of game.INI.
#include "app/options.h"

#include <string>

#include "app/spine.h"
#include "base/error.h"
#include "base/input.h"
#include "base/texts.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "platform/profile.h"
#include "world/cm_hooks.h"

int32_t msg_FilterMask = 0;

namespace {

std::string s_ini;

// Maps a category to its mask bit, with the first category at bit 0. A category outside the range
// gives 0, so it is not reported as filtered and setting it changes nothing.
int bitOf(int category)
{
    return category >= MSG_FIRST_CATEGORY && category <= MSG_LAST_CATEGORY ? 1 << (category - MSG_FIRST_CATEGORY)
                                                                            : 0;
}

constexpr uint32_t kFilterMenuFlags = 0x677c7;
constexpr int kCategories = MSG_LAST_CATEGORY - MSG_FIRST_CATEGORY + 1;
constexpr int32_t kToggleFont = 85, kToggleWidth = 120, kToggleHeight = 30;
constexpr uint32_t kToggleStyle = 3;
constexpr uint32_t kEscape = 1;   // scan code

}  // namespace

void msg_ReadFilterMask(const char* iniPath)
{
    // The path is kept for msg_WriteFilterMask(). A null or empty path reads and writes nothing
    // and leaves the mask at 0, so no category is filtered.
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
    const int32_t form = d2_LoadForm(0, 0, "menu\\messagefilter");
    if (form <= 0) {
        err_LogText("msg_FilterMenu(): no form menu\\messagefilter");
        return;
    }
    d2_CenterForm(form);
    int32_t toggles[kCategories];
    // -1 marks a category without a button, so the loop after the screen leaves its bit as it was.
    for (int32_t& t : toggles)
        t = -1;
    if (d2_SetForm(form, 2)) {
        const int32_t window = d2_CurrentWindow;
        for (int c = MSG_FIRST_CATEGORY; c <= MSG_LAST_CATEGORY; ++c) {
            const int i = c - MSG_FIRST_CATEGORY;
            // The category number is also the graphic number. Buttons stand 28 apart from y 10, so
            // index 2 is at 10 + 28 * 2 = 66.
            const int32_t t = d2_WinAddShape(8, 10 + 28 * i, c, window);
            toggles[i] = t;
            if (t < 0)
                continue;
            D2Object& o = d2_Objects[t];
            o.toggle = 1;
            d2_SetObjectFont(t, kToggleFont);
            d2_SetButtonText(t, main_Text(txt_FindLabel(d2_State.entries[c].name)));
            o.w = kToggleWidth;
            o.h = kToggleHeight;
            o.style = kToggleStyle;
            // A set toggle means the category is shown, the reverse of the mask bit. The loop
            // after the screen inverts it again, and both places have to agree.
            d2_SetObjectValue(t, msg_IsCategoryFiltered(c) ? 0 : 1, 0, 0, 0);
        }
    }
    // No confirm button: a right click or Escape ends the screen and stores the toggles.
    while (MASTER(msg_FilterMenu, kFilterMenuFlags)) {
        if (in_Key == kEscape || in_Mouse.rclick)
            main_Master.unwindCount = 1;
    }
    // Changes only the mask in memory; the INI gets it when msg_WriteFilterMask() is called.
    for (int c = MSG_FIRST_CATEGORY; c <= MSG_LAST_CATEGORY; ++c) {
        const int32_t t = toggles[c - MSG_FIRST_CATEGORY];
        if (t >= 0)
            msg_SetCategoryFiltered(c, d2_GetObjectValue(t) ? 0 : 1);
    }
    d2_CloseForm(form);
}
