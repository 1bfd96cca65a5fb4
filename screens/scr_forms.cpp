/*
 * Wraps the d2 form and object calls so that a screen can work with plain numbers and text
 * identifiers. A form is opened, its windows are looked up by position, objects are added to them,
 * and scr_RunForm then drives frames until a choice is made and closes the form. Form numbers
 * start at 1, with 0 for failure, while most object helpers ignore negative numbers. Clicks are
 * read from the shared input state of the current frame, so they must be polled within the frame
 * loop.
 */
#include "screens/scr_forms.h"

#include "base/input.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"

int32_t scr_OpenForm(const char* name)
{
    const int32_t form = d2_LoadForm(0, 0, name);
    if (form < 1)
        return 0;
    d2_CenterForm(form);
    return form;
}

void scr_CloseForm(int32_t form)
{
    if (form >= 1)
        d2_CloseForm(form);
}

int32_t scr_FormWindow(int32_t form, int n)
{
    return d2_GetFormWindow(form, n);
}

void scr_Texts(int32_t window, std::initializer_list<int> ids)
{
    if (!d2_Win(window))
        return;
    // io_Text writes into the current window, so it is switched here and restored only if the
    // former one still exists.
    const int32_t saved = d2_CurrentWindow;
    d2_CurrentWindow = window;
    for (int id : ids)
        io_Text(id);
    if (d2_Win(saved))
        d2_CurrentWindow = saved;
}

int32_t scr_Button(int32_t window, int32_t x, int32_t y, int text)
{
    char label[128];
    io_FormatText(label, sizeof label, text);
    return d2_WinAddTextButton(x, y, 0, label, window);
}

int32_t scr_Slider(int32_t window, int32_t x, int32_t y, int32_t length, int32_t value, int32_t low, int32_t high,
                   int32_t graphic)
{
    // Adding the slider takes only the upper bound; the lower one is set by the value call after
    // it.
    const int32_t s = d2_WinAddSlider(x, y, length, value, high, graphic, 0, window);
    if (s >= 0)
        d2_SetObjectValue(s, low, high, value, 0);
    return s;
}

void scr_SetValue(int32_t slider, int32_t value, int32_t low, int32_t high)
{
    if (slider >= 0)
        d2_SetObjectValue(slider, low, high, value, 0);
}

int32_t scr_Shape(int32_t window, int32_t x, int32_t y, int32_t graphic)
{
    return d2_WinAddShape(x, y, graphic, window);
}

int32_t scr_TextAt(int32_t window, int32_t x, int32_t y, int32_t w, int32_t h, int text)
{
    // Returns the child window's number, not that of a text object.
    const int32_t child = d2_WinAddWindow(x, y, w, h, 16, window);
    scr_Texts(child, {text});
    return child;
}

void scr_Enable(int32_t object, bool on)
{
    if (object >= 0)
        d2_EnableObject(object, on ? 1 : 0);
}

void scr_Grey(int32_t object, bool grey)
{
    if (D2Object* o = object >= 0 ? d2_Obj(object) : nullptr)
        o->grey = grey ? 1 : 0;
}

void scr_ClearWindow(int32_t window)
{
    if (d2_Win(window))
        d2_ClearWindow(window, 1);
}

int32_t scr_Value(int32_t object)
{
    return d2_GetObjectValue(object);
}

bool scr_Clicked(int32_t object)
{
    return object >= 0 && d2_ClickedObject && d2_ClickedObject->number == object;
}

bool scr_RightClick()
{
    return in_Mouse.rclick != 0;
}

int scr_RunForm(int32_t form, const void* loop, uint32_t flags, const int32_t* buttons, int n)
{
    int clicked = -1;
    // The scope object lives as long as the loop and is released on each way out. A missing frame
    // hook or a frame returning false ends the loop with -1. The first button in the array that
    // matches wins, and a button click counts before a right click.
    for (const HudLoopScope leaving(loop); hud_Hooks.frame && hud_Hooks.frame(loop, flags);) {
        for (int i = 0; i < n && clicked < 0; ++i)
            if (scr_Clicked(buttons[i]))
                clicked = i;
        if (clicked >= 0 || scr_RightClick())
            break;
    }
    scr_CloseForm(form);
    return clicked;
}
