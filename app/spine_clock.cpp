// The single-player clock. main_ClockTick runs on the time base's timer
// thread; the clock record and what the tick reads of the main thread's state
// (the current hour, the speed setting, the tutorial bit) are handed over
// whole under one short lock.
#include <mutex>

#include "app/options.h"
#include "app/spine.h"
#include "world/gm_time.h"

namespace {

struct ClockInputs {
    int hour;           // hour of the current game time
    int speed;          // [Game] speed
    bool tutorial;
};

std::mutex s_lock;
GameTime s_clock = {0, 0, 0, 0};
ClockInputs s_inputs = {0, 0, false};

}  // namespace

void main_GetLocalClock(GameTime* out)
{
    std::lock_guard<std::mutex> g(s_lock);
    *out = s_clock;
}

void main_SetLocalClock(const GameTime* time)
{
    if (!time)
        return;
    std::lock_guard<std::mutex> g(s_lock);
    s_clock = *time;
}

void main_PublishClockInputs()
{
    const ClockInputs in = {int(Jetzt.stunde), opt_Settings.speed,
                            (main_Spine.modeByte & MODE_TUTORIAL) != 0};
    std::lock_guard<std::mutex> g(s_lock);
    s_inputs = in;
}

void main_ClockTick()
{
    std::lock_guard<std::mutex> g(s_lock);
    if ((s_clock.stunde >= 23 || s_inputs.hour >= 23) && !s_inputs.tutorial)
        return;
    const int seconds = int((float(s_inputs.speed) * 0.00625f + 0.5f) * 100.0f);
    GameTime t = s_clock;
    gm_AddTime(&t, seconds / 3600, seconds % 3600 / 60, seconds % 60);
    s_clock = t;
}
