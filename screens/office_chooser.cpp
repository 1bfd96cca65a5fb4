// The GUI pieces of the offices' person chooser and office lists.
#include "screens/office_chooser.h"

#include "base/input.h"
#include "hud/io_text.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"

// A null label is passed on as an empty string, so the caller may leave it out.
int32_t scr_GraphicButton(int32_t window, int32_t x, int32_t y, int32_t graphic, const char* label)
{
    return d2_WinAddTextButton(x, y, graphic, label ? label : "", window);
}

// The text's width is known only once the object exists, so it is placed at x first and then moved
// right by half the spare width: a text 120 wide in a width of 200 moves by 40. A text as wide as
// w or wider stays at x.
int32_t scr_Line(int32_t window, int32_t x, int32_t y, int32_t w, const char* text)
{
    const D2Window* win = d2_Win(window);
    const int32_t n = win ? d2_WinAddText(x, y, text, window) : -1;
    if (D2Object* o = d2_Obj(n); o && o->w < w)
        d2_SetObjectPos(o->x + (w - o->w) / 2, o->y, n);
    return n;
}

bool scr_ObjectBox(int32_t object, int32_t* x, int32_t* y, int32_t* w, int32_t* h)
{
    const D2Object* o = object >= 0 ? d2_Obj(object) : nullptr;
    if (!o || !o->inUse)
        return false;
    // Object positions include the window's place and scrolling, so both are taken out: with the
    // window at y 100, scrolled by 30, an object at y 150 gives 80. The results can go straight to
    // the d2_WinAdd calls; on false they are left unset.
    const int32_t wx = o->window ? o->window->x : 0, wy = o->window ? o->window->y - o->window->scrollY : 0;
    *x = o->x - wx, *y = o->y - wy, *w = o->w, *h = o->h;
    return true;
}

int32_t scr_ShapeOn(int32_t window, int32_t object, int32_t graphic)
{
    int32_t x, y, w, h;
    if (!scr_ObjectBox(object, &x, &y, &w, &h))
        return -1;
    // Placed on the object's top left corner first, because the shape's own size is needed for
    // centring. A shape larger than the object gets a negative shift and overhangs evenly on both
    // sides.
    const int32_t n = d2_WinAddShape(x, y, graphic, window);
    if (D2Object* o = d2_Obj(n))
        d2_SetObjectPos(o->x + (w - o->w) / 2, o->y + (h - o->h) / 2, n);
    return n;
}

void scr_CarryPerson(int32_t object, int person)
{
    if (D2Object* o = object >= 0 ? d2_Obj(object) : nullptr) {
        d2_SetObjectLink(object, D2L_PERSON, person);
        o->style |= D2S_LIGHT | D2S_LIGHTTEST;
    }
}

void scr_Highlight(int32_t object, bool on)
{
    if (D2Object* o = object >= 0 ? d2_Obj(object) : nullptr)
    {
        // The light style stays set when the highlight is turned off; the state alone switches
        // between lit and unlit.
        o->style |= D2S_LIGHT;
        o->state = on ? 1 : 0;
    }
}

void scr_ShowForm(int32_t form, bool show)
{
    if (form >= 1)
        d2_ShowForm(form, show ? 1 : 0);
}

void scr_Delete(int32_t object)
{
    if (object >= 0 && d2_Obj(object))
        d2_DeleteObject(object);
}

void scr_WindowString(int32_t window, const char* text)
{
    if (!d2_Win(window))
        return;
    d2_ClearWindow(window, 0);
    // io_Text writes into the current window, so that is switched for the call and put back
    // afterwards, provided the former window still exists.
    const int32_t saved = d2_CurrentWindow;
    d2_CurrentWindow = window;
    io_Text(text);
    if (d2_Win(saved))
        d2_CurrentWindow = saved;
}

int32_t scr_ClickedObject()
{
    return d2_ClickedObject ? d2_ClickedObject->number : -1;
}

bool scr_RightHeld()
{
    return in_Mouse.rheld != 0;
}

int32_t scr_ObjectUnderMouse()
{
    return d2_ObjectUnderMouse;
}

bool scr_Enabled(int32_t object)
{
    const D2Object* o = object >= 0 ? d2_Obj(object) : nullptr;
    return o && o->inUse && !o->disabled;
}

void scr_ScrollArrows(int32_t window)
{
    if (const D2Window* w = d2_Win(window))
        d2_WinAddScrollButtons(w->w - 20, 0, window, window, 0);
}

int32_t scr_ShapeCorner(int32_t window, int32_t object, int32_t graphic, int corner)
{
    int32_t x, y, w, h;
    if (!graphic || !scr_ObjectBox(object, &x, &y, &w, &h))
        return -1;
    const int32_t n = d2_WinAddShape(x, y, graphic, window);
    if (D2Object* o = d2_Obj(n)) {
        // Corners 2 and 3 shift to the right edge, odd corners to the bottom: corner 2 with an
        // object 100 wide and a shape 24 wide gives dx 76, dy 0.
        const int32_t dx = corner >= 2 ? w - o->w : 0, dy = corner % 2 ? h - o->h : 0;
        d2_SetObjectPos(o->x + dx, o->y + dy, n);
    }
    return n;
}

int32_t scr_ShapeBeside(int32_t window, int32_t object, int32_t graphic, int32_t gap, bool left)
{
    int32_t x, y, w, h;
    if (!graphic || !scr_ObjectBox(object, &x, &y, &w, &h))
        return -1;
    const int32_t n = d2_WinAddShape(x, y, graphic, window);
    if (D2Object* o = d2_Obj(n))
        d2_SetObjectPos(left ? o->x - gap - o->w : o->x + w + gap - o->w, o->y + (h - o->h) / 2, n);
    return n;
}

void scr_MoveBy(int32_t object, int32_t dx, int32_t dy)
{
    if (const D2Object* o = object >= 0 ? d2_Obj(object) : nullptr)
        d2_SetObjectPos(o->x + dx, o->y + dy, object);
}
