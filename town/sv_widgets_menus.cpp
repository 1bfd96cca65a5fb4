// Button rows and value bars built from 2D objects, laid out by the widest
// caption measured in the row's font.
#include "town/sv_widgets_menus.h"

#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "town/sv_location.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_beruf.h"
#include "world/gm_records.h"

namespace {
// Builds rows of text buttons, value bars and location frames out of 2D objects placed in a
// window. The button row calls all end in buttonRow, which measures the captions, picks a spacing
// and makes the buttons; the two pip bars end in pips, which turns a value into full and half
// pips. Those bars draw into d2_CurrentWindow, so the caller sets it first, while the rows and the
// frame take a window number. The list of hidden objects is the state kept between calls, filled
// and emptied by sv_HideGameWindows.
constexpr int32_t kDown = 3, kUp = 4, kUpOffset = 42, kTextX = -19, kTextY = 25, kTextWidth = 48;
constexpr int32_t kPipValue = 21, kPipGap = 2, kMargin = 24, kCorner = 1312, kNarrowFrame = 1851,
                  kKindEmblems = 1063, kNoPlace = 1092;

// Gives 0 while the graphics table is not loaded or when the number lies outside it;
// sv_FitWindowToShape uses that 0 as its sign to leave the window alone.
int32_t graphicWidth(int32_t graphic)
{
    if (!d2_State.entries || graphic < 0 || graphic >= d2_State.count)
        return 0;
    return d2_State.entries[graphic].width;
}

int32_t graphicHeight(int32_t graphic)
{
    if (!d2_State.entries || graphic < 0 || graphic >= d2_State.count)
        return 0;
    return d2_State.entries[graphic].height;
}

// n / 2 full pips of g from x, then a half pip (half) when n is odd.
int pips(int32_t window, int32_t x, int32_t y, int32_t value, int32_t full, int32_t half, int32_t step)
{
    if (value < 0)
        return 0;
    // A full pip stands for 42 points, the half pip for 21, and the remainder is dropped: 100
    // gives n = 4, two full pips; 70 gives n = 3, one full and one half; below 21 nothing is made.
    const int32_t n = value / kPipValue;
    int made = 0;
    int32_t at = x;
    for (int32_t i = 0; i < n / 2; ++i, at += step)
        made += d2_WinAddShape(at, y, full, window) >= 0 ? 1 : 0;
    if (n & 1)
        made += d2_WinAddShape(at, y, half, window) >= 0 ? 1 : 0;
    return made;
}

// Works in two passes, because the width and spacing of every button depend on the widest caption.
// The captions are measured in font but shown in buttonFont.
int buttonRow(int32_t window, int32_t y, int32_t* out, int count, const char* const* captions, int32_t font,
              int32_t graphic, int32_t buttonFont)
{
    const D2Window* w = d2_Win(window);
    if (count < 1 || !w || !captions)
        return 0;
    std::vector<std::string> texts;
    int32_t widest = 0;
    for (int i = 0; i < count; ++i) {
        char c[SV_CAPTION];
        // The cut to 63 characters comes before the measuring, so the width belongs to the text
        // the button gets. A null caption gives an empty one.
        std::snprintf(c, sizeof c, "%s", captions[i] ? captions[i] : "");
        texts.emplace_back(c);
        const int32_t tw = d2_TextWidth(c, font);
        if (tw > widest)
            widest = tw;
    }
    const int32_t m = widest + 32, width = w->w;
    const int32_t c = width / (count + 1), d = m + 8;
    int32_t x, step;
    // With enough room the button centres split the window into count + 1 equal parts. Width 640,
    // three buttons and a widest caption of 68 give m = 100 and c = 160, so x is 110, 270 and 430
    // and the centres lie at 160, 320 and 480.
    if (c >= m) {
        x = c - m / 2;
        step = c;
    } else {
        // Here equal parts would make the buttons overlap, so they stand 8 apart and the row is
        // centred. Width 400, three buttons and m = 110 give c = 100 and d = 118, a first x of 23
        // + 59 - 55 = 27 and a last right edge of 373.
        x = std::abs(width - count * d) / 2 + d / 2 - m / 2;
        step = d;
    }
    int made = 0;
    for (int i = 0; i < count; ++i, x += step) {
        const int32_t n = d2_WinAddTextButton(x, y, graphic, texts[size_t(i)].c_str(), window);
        // A failed button still stores its negative result, so out keeps the caption order; its
        // place in the row stays empty and it is not counted.
        if (out)
            out[i] = n;
        if (n < 0)
            continue;
        d2_SetObjectFont(n, buttonFont);
        if (D2Object* o = d2_Obj(n)) {
            o->w = m;
        }
        ++made;
    }
    return made;
}

// The caller must pass at least count arguments of type const char*. Only the pointers are copied,
// so the strings have to live until the row is made.
std::vector<const char*> captionsOf(int count, va_list ap)
{
    std::vector<const char*> captions(static_cast<size_t>(count), nullptr);
    for (int i = 0; i < count; ++i)
        captions[size_t(i)] = va_arg(ap, const char*);
    return captions;
}

// The current building goes before the current site; -1 when neither is set.
int32_t placeKind()
{
    const GebaeudeInst* g = sv_CurBuilding ? sv_CurBuilding : sv_CurSite;
    return g ? g->prot : -1;
}

}  // namespace

int sv_AddButtonRowList(int32_t window, int32_t y, int32_t* out, int count, const char* const* captions)
{
    return buttonRow(window, y, out, count, captions, SV_BUTTON_ROW_FONT, SV_BUTTON_ROW_GRAPHIC, SV_BUTTON_ROW_FONT);
}

int sv_AddButtonRowLargeList(int32_t window, int32_t y, int32_t* out, int count, const char* const* captions)
{
    const D2Window* w = d2_Win(window);
    return w ? buttonRow(window, y, out, count, captions, w->font, SV_LARGE_ROW_GRAPHIC, SV_LARGE_ROW_FONT) : 0;
}

int sv_AddButtonRow(int32_t window, int32_t y, int32_t* out, int count, ...)
{
    // Checked before captionsOf, where a negative count would turn into a huge vector size.
    if (count < 1)
        return 0;
    va_list ap;
    va_start(ap, count);
    const std::vector<const char*> captions = captionsOf(count, ap);
    va_end(ap);
    return sv_AddButtonRowList(window, y, out, count, captions.data());
}

int sv_AddButtonRowLarge(int32_t window, int32_t y, int32_t* out, int count, ...)
{
    if (count < 1)
        return 0;
    va_list ap;
    va_start(ap, count);
    const std::vector<const char*> captions = captionsOf(count, ap);
    va_end(ap);
    return sv_AddButtonRowLargeList(window, y, out, count, captions.data());
}

void sv_AddLocationFrame(int32_t w, int32_t a, int32_t b)
{
    D2Window* win = d2_Win(w);
    if (!win)
        return;
    const int32_t kind = placeKind();
    // The emblems follow each other by kind: kind 5 gives graphic 1068. Without a place the corner
    // graphic stands in.
    const int32_t kindEmblem = kind >= 0 ? kKindEmblems + kind : kCorner;
    d2_WinAddShape(599, 9, kCorner, w);
    d2_WinAddShape(11, 9, b ? b : kindEmblem, w);
    if (kind >= 0 && a == kNarrowFrame) {
        d2_WinAddShape(491, 9, kCorner, w);
        d2_WinAddShape(491, 9, kindEmblem, w);
    } else {
        d2_WinAddShape(599, 9, kind >= 0 ? kindEmblem : kNoPlace, w);
    }
    // Four successive graphics make a frame: the top, the bottom, the left and the right side. The
    // narrow frame keeps this order and differs only in its positions.
    if (a == kNarrowFrame) {
        d2_WinAddShape(0, 0, kNarrowFrame, w);
        d2_WinAddShape(0, 67, kNarrowFrame + 2, w);
        d2_WinAddShape(503, 67, kNarrowFrame + 3, w);
        d2_WinAddShape(0, 424, kNarrowFrame + 1, w);
    } else {
        d2_WinAddShape(0, 0, a, w);
        d2_WinAddShape(0, 400, a + 1, w);
        d2_WinAddShape(0, 77, a + 2, w);
        d2_WinAddShape(583, 77, a + 3, w);
    }
    win->marginLeft = win->marginRight = win->marginTop = win->marginBottom = kMargin;
}

void sv_FitWindowToShape(int32_t w)
{
    D2Window* win = d2_Win(w);
    const D2Object* o = win ? d2_Obj(win->object) : nullptr;
    // Without a usable background graphic the window keeps its size and margins instead of
    // shrinking to nothing.
    if (!o || o->graphic <= 0 || graphicWidth(o->graphic) <= 0)
        return;
    win->w = graphicWidth(o->graphic);
    win->h = graphicHeight(o->graphic);
    win->marginLeft = 24;
    win->marginRight = 24;
    win->marginTop = 27;
    win->marginBottom = 11;
}

int sv_DrawBar(int32_t x, int32_t y, int32_t value, int32_t graphic)
{
    const int32_t window = d2_CurrentWindow;
    if (!d2_Win(window))
        return 0;
    return pips(window, x, y, value, graphic, graphic + 1, graphicWidth(graphic) + kPipGap);
}

int sv_CompareBar(int32_t x, int32_t y, const Spieler* p, int i, int32_t g)
{
    const int32_t window = d2_CurrentWindow;
    if (!p || i < 0 || i >= 5 || !d2_Win(window))
        return 0;
    const int32_t e = gm_GetAttribut252(p, i), f = p->attribut[i];
    // The spacing comes from g for both bars, so their pips line up whichever graphics they use.
    const int32_t step = graphicWidth(g) + kPipGap, top = e > f ? e : f;
    // Both 0 counts as equal: nothing to divide by.
    if (top == 0 || std::abs(e - f) <= 0.01 * top)
        return pips(window, x, y, f, g, g + 1, step);
    // For e = 60 and f = 100 the stored bar gets 100 / 21 = 4, two full pips, and the current one
    // 60 / 21 = 2, one full pip; the result is 3.
    if (e < f)
        return pips(window, x, y, f, g + 2, g + 3, step) + pips(window, x, y, e, g, g + 1, step);
    return pips(window, x, y, e, g + 4, g + 5, step) + pips(window, x, y, f, g, g + 1, step);
}

namespace {
int32_t s_hidden[D2_OBJECTS];
int s_hiddenCount;
}  // namespace

// Only objects hidden here are recorded, so those that were hidden before stay hidden on showing.
// A second hide without a show between adds newly visible objects to the list.
void sv_HideGameWindows(int hide)
{
    if (!hide) {
        for (int i = 0; i < s_hiddenCount; ++i)
            d2_ShowObject(s_hidden[i], 1);
        s_hiddenCount = 0;
        return;
    }
    for (int n = 0; n < D2_OBJECTS && s_hiddenCount < D2_OBJECTS; ++n) {
        const D2Object* o = d2_Obj(n);
        if (!o || !o->inUse || o->hidden || !o->form || !o->form->inUse)
            continue;
        d2_ShowObject(n, 0);
        s_hidden[s_hiddenCount++] = n;
    }
}

int sv_ValueBar(int32_t x, int32_t y, int32_t w, int32_t s, int32_t v, int32_t* down, int32_t* up, int32_t* text)
{
    const int32_t a = d2_WinAddShape(x, y, kDown, w);
    const int32_t b = d2_WinAddShape(x, y + kUpOffset, kUp, w);
    char value[16];
    std::snprintf(value, sizeof value, "%d", v);
    const int32_t t = d2_WinAddText(x + kTextX, y + kTextY, value, w);
    // All parts or none: whatever was made is deleted again, and the out pointers stay unwritten.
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
