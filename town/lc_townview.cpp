// The town view's turn loop. Until the scene view's interaction is built the
// turn is the frame step's own work: frames with the location flag word until
// the day's end or an unwind closes the loop.
#include "town/lc_townview.h"

#include "hud/hud_hooks.h"
#include "events/hooks/sv_event_view.h"
#include "town/sv_camera.h"

void lc_RunTownView()
{
    if (!hud_Hooks.frame)
        return;
    sv_EventView.turnFlag = 1;
    if (lc_TurnHooks.begin)
        lc_TurnHooks.begin();
    const void* self = reinterpret_cast<const void*>(&lc_RunTownView);
    sv_ResetTownCamera();
    while (hud_Hooks.frame(self, LC_TURN_FLAGS))
        sv_UpdateTownCamera();
    sv_EventView.turnFlag = 0;
    if (lc_TurnHooks.end)
        lc_TurnHooks.end();
}
