/*
 * Sleeps each present to a fixed schedule on the steady clock and counts presented frames that
 * were never waited for. pl_EnableFramePacing sets the first deadline, which pl_FramePace then
 * moves on. The counting works whether or not pacing is on, through two flags that a finish
 * clears; neither part takes a lock.
 */
#include "platform/frame_pace.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
bool s_on = false;
Clock::time_point s_next;
constexpr auto kPeriod = std::chrono::nanoseconds(1000000000 / PL_FRAME_RATE);
bool s_drawn = false;      // work handed over since the last wait
bool s_open = false;       // a presented frame not yet waited for
uint32_t s_unfinished = 0;
}

void pl_FrameDrawn() { s_drawn = true; }

void pl_FramePresented()
{
    // The frame before is still open: nothing waited for it.
    if (s_open)
        s_unfinished++;
    s_open = true;
    s_drawn = false;
}

void pl_FramesFinished() { s_open = s_drawn = false; }

uint32_t pl_UnfinishedFrames() { return s_unfinished + (s_open || s_drawn ? 1u : 0u); }

bool pl_EnableFramePacing()
{
    const char* off = std::getenv("OST_UNPACED");
    s_on = !(off && *off && *off != '0');
    s_next = Clock::now() + kPeriod;
    return s_on;
}

void pl_DisableFramePacing() { s_on = false; }

bool pl_FramePacing() { return s_on; }

void pl_FramePace()
{
    if (!s_on)
        return;
    const auto now = Clock::now();
    if (now < s_next) {
        std::this_thread::sleep_until(s_next);
        s_next += kPeriod;
    } else if (now - s_next < kPeriod) {
        s_next += kPeriod;  // a little late: the next frame keeps the rhythm
    } else {
        s_next = now + kPeriod;
    }
}
