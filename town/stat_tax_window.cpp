// The tax window: 17 lines of round number and income tax, modal on the frame step.
#include "town/stat_tax_window.h"

#include <cstdint>

#include "base/error.h"
#include "base/input.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/stat_tax.h"

namespace {

constexpr uint32_t kLoopFlags = 0x677c7;
constexpr uint32_t kKeyEscape = 1;
// Only its address is used, as the key of this loop for the frame step.
const char s_loop = 0;

}  // namespace

void stat_ShowTaxWindow()
{
    // The window is modal, so without a frame step nothing could ever close it; the check comes
    // before the form is loaded.
    if (!hud_Hooks.frame) {
        err_Message("stat_ShowTaxWindow: no frame step, no window shown");
        return;
    }
    const int32_t form = d2_LoadForm(0, 0, "misc\\statistics_taxes");
    if (form < 1) {
        err_Message("stat_ShowTaxWindow: form misc\\statistics_taxes not loaded, no window shown");
        return;
    }
    d2_CenterForm(form);
    // The lines go to the text window: the form's second window, else its only one.
    int32_t text = d2_GetFormWindow(form, 1);
    if (!d2_Win(text))
        text = d2_GetFormWindow(form, 0);
    int32_t rounds[STAT_STEUER_RUNDEN], amounts[STAT_STEUER_RUNDEN];
    stat_TaxWindowLines(rounds, amounts);
    // io_Text writes into the current window, which is switched for the lines and put back at the
    // end.
    const int32_t saved = d2_CurrentWindow;
    if (d2_Win(text)) {
        d2_CurrentWindow = text;
        for (int i = 0; i < STAT_STEUER_RUNDEN; ++i)
            io_Text("Runde %i:   %T$N", {int(rounds[i]), int(amounts[i])});
    }
    const D2Form* f = d2_Form(form);
    // Set once by the closing input, so endLoop is called a single time. With that hook the frame
    // step ends the loop; without it the loop breaks after one more frame.
    bool ending = false;
    while (hud_Hooks.frame(&s_loop, kLoopFlags)) {
        if (ending && !hud_Hooks.endLoop)
            break;
        const bool onWindow = d2_ClickedObject && d2_ClickedObject->form == f;
        if (!ending && (onWindow || in_Key == kKeyEscape || in_Mouse.rclick)) {
            ending = true;
            if (hud_Hooks.endLoop)
                hud_Hooks.endLoop();
        }
    }
    d2_CloseForm(form);
    // The earlier window may have gone while the loop ran, so it is checked before it becomes
    // current again.
    if (d2_Win(saved))
        d2_CurrentWindow = saved;
}
