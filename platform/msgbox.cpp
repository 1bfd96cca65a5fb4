// Message boxes through SDL2, or logged when there is no display.
#include "platform/msgbox.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Asks the user a question in a box, or settles it without one. box_Show goes to an installed hook
// first, and only without one works out the default answer, which serves as the result both when
// no display is found and when SDL fails to show the box. SDL's entry point is looked up on the
// first real box and kept for the process. The hook is a plain shared pointer without a lock.
BoxHook g_hook = nullptr;

using ShowBox = int (*)(const SDL_MessageBoxData*, int*);

// SDL's message box, found when a box is first shown: a program that draws has SDL loaded
// already, and one that does not (the server, tools) loads it only for a box, so that it
// need not map SDL and all it pulls in at its start. Null when SDL cannot be had.
ShowBox showBox()
{
    // The static initialiser runs once, so a failed look-up is remembered too and later boxes go
    // straight to the default answer.
    static ShowBox show = [] {
        void* f = dlsym(RTLD_DEFAULT, "SDL_ShowMessageBox");
        if (!f)
            if (void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL))
                f = dlsym(lib, "SDL_ShowMessageBox");
        return reinterpret_cast<ShowBox>(f);
    }();
    return show;
}

// Windows-1252 to UTF-8 for SDL.
std::string toUtf8(const char* s)
{
    // The five codes that Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to
    // themselves.
    static const unsigned short k80[32] = {
        0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
        0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : ""); *p; p++) {
        unsigned c = *p;
        if (c >= 0x80 && c < 0xA0)
            c = k80[c - 0x80];
        // Table values need up to three bytes: 0x80 becomes 0x20AC and goes out as E2 82 AC. From
        // 0xA0 up the byte is already the code point, so 0xE9 goes out as C3 A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

int box_DefaultAnswer(unsigned style)
{
    if (style & BOX_YESNO)
        return (style & BOX_DEFAULT2) ? BOX_ANSWER_NO : BOX_ANSWER_YES;
    return BOX_ANSWER_OK;
}

bool box_Headless()
{
    const char* drv = std::getenv("SDL_VIDEODRIVER");
    if (drv && (!std::strcmp(drv, "offscreen") || !std::strcmp(drv, "dummy") || !std::strcmp(drv, "evdev")))
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    return !(x && *x) && !(w && *w);
}

void box_SetHook(BoxHook hook)
{
    g_hook = hook;
}

int box_Show(void* owner, const char* text, const char* caption, unsigned style)
{
    (void)owner;
    if (g_hook)
        return g_hook(text, caption, style);
    int def = box_DefaultAnswer(style);
    if (box_Headless()) {
        std::fprintf(stderr, "[box] %s: %s -> %s\n", caption ? caption : "", text ? text : "",
                     def == BOX_ANSWER_YES ? "Yes" : def == BOX_ANSWER_NO ? "No" : "OK");
        std::fflush(stderr);
        return def;
    }
    std::string t = toUtf8(text), c = toUtf8(caption);
    SDL_MessageBoxButtonData buttons[2];
    int n = 0;
    if (style & BOX_YESNO) {
        buttons[0] = {0, BOX_ANSWER_YES, "Yes"};
        buttons[1] = {0, BOX_ANSWER_NO, "No"};
        buttons[(style & BOX_DEFAULT2) ? 1 : 0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape means No whichever button is the default. The flag is or-ed in because this
        // button may already hold the Return flag from the line above.
        buttons[1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        n = 2;
    } else {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, BOX_ANSWER_OK, "OK"};
        n = 1;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (style & BOX_ICON_ERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if (style & (BOX_ICON_WARNING | BOX_ICON_QUESTION))
        flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data = {};
    data.flags = flags;
    data.window = nullptr;
    data.title = c.c_str();
    data.message = t.c_str();
    data.numbuttons = n;
    data.buttons = buttons;
    int answer = def;
    ShowBox show = showBox();
    // SDL reports -1 when the box is closed without a button, which is treated like a failure and
    // gives the default.
    if (!show || show(&data, &answer) != 0 || answer < 0) {
        std::fprintf(stderr, "[box] %s: %s -> default\n", caption ? caption : "", text ? text : "");
        return def;
    }
    return answer;
}
