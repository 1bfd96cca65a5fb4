// Periodic and one-shot timer events on a thread of their own, and a
// millisecond clock.
#pragma once
#include <cstdint>

typedef void (*TmrProc)(void* user);

struct TmrCaps {
    uint32_t minPeriod;   // ms
    uint32_t maxPeriod;   // ms
};

void tmr_GetCaps(TmrCaps* caps);
// Raised resolution requests; kept as a count (deadlines are absolute anyway).
int tmr_BeginPeriod(uint32_t ms);
int tmr_EndPeriod(uint32_t ms);
// Starts an event: proc runs on the timer's own thread every period ms
// (absolute deadlines, so it does not drift), or once when oneShot is set.
// Returns the timer id (> 0), or 0 on failure.
int tmr_SetEvent(uint32_t periodMs, uint32_t resolutionMs, TmrProc proc, void* user, int oneShot);
// Stops the event and waits for a running call of its procedure to end
// (unless called from that procedure). 1 when the id was known.
int tmr_KillEvent(int id);
// Milliseconds of a monotonic clock, wrapping at 2^32.
uint32_t tmr_Milliseconds();
