// The small steps every screen loop of the town view takes: a frame of the frame step,
// the request to end the loop, and whether a GUI object was clicked this frame.
#pragma once
#include <cstdint>

#include "hud/hud_hooks.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"

// One frame for the loop with the flag word: false when the loop ends (or no frame step).
inline bool lc_Frame(const void* loop, uint32_t flags)
{
    return hud_Hooks.frame && hud_Hooks.frame(loop, flags);
}
inline void lc_EndLoop()
{
    if (hud_Hooks.endLoop)
        hud_Hooks.endLoop();
}
// A loop left by a break, a return or a right click takes its entry off the loop
// stack; else the loop below it would find itself lower in the stack and end too.
inline void lc_LeaveLoop(const void* loop)
{
    if (hud_Hooks.leaveLoop)
        hud_Hooks.leaveLoop(loop);
}

inline bool lc_Clicked(int32_t object)
{
    return object >= 0 && d2_ClickedObject && d2_ClickedObject->number == object;
}
