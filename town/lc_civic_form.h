// The form loop the civic screens share: a form loaded and centred, frames until a
// right click, its close button or an end request, and the camera view restored.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "base/input.h"
#include "hud/io_text.h"
#include "town/lc_loop.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"

enum : uint32_t { LC_FORM_FLAGS = 0x677c7 };

void lc_PutI32(uint8_t* at, int32_t v);
// Steps frames until the command of the slot is no longer pending.
void lc_WaitCommand(int slot);
// A yes/no question form with the text in its first window: true on yes; no or a
// right click request one unwind level.
bool lc_AskForm(const char* form, int text, std::initializer_list<IoArg> args);

struct LcForm {
    int32_t form = -1;
    explicit LcForm(const char* name)
    {
        form = d2_LoadForm(0, 0, name);
        if (form >= 1)
            d2_CenterForm(form);
    }
    ~LcForm()
    {
        if (form >= 1)
            d2_CloseForm(form);
    }
    bool ok() const { return form >= 1; }
    // Makes window n current (the form's only window without it); false without any.
    bool window(int n) const
    {
        int32_t w = d2_GetFormWindow(form, n);
        if (!d2_Win(w))
            w = d2_GetFormWindow(form, 0);
        if (!d2_Win(w))
            return false;
        d2_CurrentWindow = w;
        return true;
    }
    int32_t object(int w, int n) const { return d2_GetWinObject(form, w, n); }
};

// One frame of a form loop: false once the loop ends or a right click came.
inline bool lc_FormFrame(const void* loop)
{
    if (!lc_Frame(loop, LC_FORM_FLAGS))
        return false;
    if (!in_Mouse.rclick)
        return true;
    lc_LeaveLoop(loop);
    return false;
}
// The clicked GUI object's graphic, -1 none.
inline int32_t lc_ClickedGraphic()
{
    return d2_ClickedObject ? d2_ClickedObject->graphic : -1;
}
