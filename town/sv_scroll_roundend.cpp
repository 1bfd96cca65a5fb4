// The scroll form that the morning and the day end write on.
#include "town/sv_scroll_roundend.h"

#include "units/d2.v1/d2_forms.h"

SvScroll sv_Scroll = {0, {-1, -1}};

int32_t sv_OpenScroll()
{
    if (sv_Scroll.form > 0)
        d2_CloseForm(sv_Scroll.form);
    sv_Scroll = SvScroll{0, {-1, -1}};
    const int32_t form = d2_LoadForm(0, 0, "misc\\scroll_perga");
    if (form <= 0)
        return -1;
    sv_Scroll.form = form;
    sv_Scroll.anim[0] = d2_GetWinObject(form, 0, 0);
    sv_Scroll.anim[1] = d2_GetWinObject(form, 0, 1);
    return form;
}
