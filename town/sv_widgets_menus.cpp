// Button rows and value bars built from 2D objects, laid out by the widest
// caption measured in the row's font.
#include "town/sv_widgets_menus.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"

namespace {
constexpr int32_t kDown = 3, kUp = 4, kUpOffset = 42, kTextX = -19, kTextY = 25, kTextWidth = 48;
}

int sv_AddButtonRowList(int32_t window, int32_t y, int32_t* out, int count, const char* const* captions)
{
    const D2Window* w = d2_Win(window);
    if (count < 1 || !w || !captions)
        return 0;
    std::vector<std::string> texts;
    int32_t widest = 0;
    for (int i = 0; i < count; ++i) {
        char c[SV_CAPTION];
        std::snprintf(c, sizeof c, "%s", captions[i] ? captions[i] : "");
        texts.emplace_back(c);
        const int32_t tw = d2_TextWidth(c, SV_BUTTON_ROW_FONT);
        if (tw > widest)
            widest = tw;
    }
    const int32_t m = widest + 32, width = w->w;
    const int32_t c = width / (count + 1), d = m + 8;
    int32_t x, step;
    if (c >= m) {
        x = c - m / 2;
        step = c;
    } else {
        x = std::abs(width - count * d) / 2 + d / 2 - m / 2;
        step = d;
    }
    int made = 0;
    for (int i = 0; i < count; ++i, x += step) {
        const int32_t n = d2_WinAddTextButton(x, y, SV_BUTTON_ROW_GRAPHIC, texts[size_t(i)].c_str(), window);
        if (out)
            out[i] = n;
        if (n < 0)
            continue;
        d2_SetObjectFont(n, SV_BUTTON_ROW_FONT);
        if (D2Object* o = d2_Obj(n)) {
            o->w = m;
        }
        ++made;
    }
    return made;
}

int sv_AddButtonRow(int32_t window, int32_t y, int32_t* out, int count, ...)
{
    if (count < 1)
        return 0;
    std::vector<const char*> captions(static_cast<size_t>(count), nullptr);
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i)
        captions[size_t(i)] = va_arg(ap, const char*);
    va_end(ap);
    return sv_AddButtonRowList(window, y, out, count, captions.data());
}

int sv_ValueBar(int32_t x, int32_t y, int32_t w, int32_t s, int32_t v, int32_t* down, int32_t* up, int32_t* text)
{
    const int32_t a = d2_WinAddShape(x, y, kDown, w);
    const int32_t b = d2_WinAddShape(x, y + kUpOffset, kUp, w);
    char value[16];
    std::snprintf(value, sizeof value, "%d", v);
    const int32_t t = d2_WinAddText(x + kTextX, y + kTextY, value, w);
    if (a < 0 || b < 0 || t < 0) {
        for (int32_t n : {a, b, t})
            if (n >= 0)
                d2_DeleteObject(n);
        return 0;
    }
    for (int32_t n : {a, b})
        if (D2Object* o = d2_Obj(n))
            o->scrolls = s;
    d2_SetObjectFont(t, SV_BUTTON_ROW_FONT);
    if (D2Object* o = d2_Obj(t))
        o->w = kTextWidth;
    if (down)
        *down = a;
    if (up)
        *up = b;
    if (text)
        *text = t;
    return 1;
}

void sv_UpdateWidget(int32_t) {}
