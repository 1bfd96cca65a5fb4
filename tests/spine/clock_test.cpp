// The single-player clock: seconds per call by speed, the stop at 23:00, the
// hand-over of its inputs, and whole records under a real timer thread.
#include <chrono>

#include "app/options.h"
#include "base/timebase.h"
#include "tests/spine/spine_fixture.h"
#include "world/gm_time.h"

namespace {

// Tests the local clock that main_ClockTick moves on. The main thread sets Jetzt and the speed,
// hands them over with main_PublishClockInputs, and only then does a tick see them;
// main_GetLocalClock copies the resulting record out. The first two tests call the tick by hand,
// and the last lets the timer thread run it while this thread reads and resets the record.
class GameClock : public SpineTest {};

// Flattens a record so that differences hold across midnight: day 3 at 23:59:40 plus 50 is day 4
// at 00:00:30.
int64_t seconds(const GameTime& t)
{
    return ((int64_t(t.tag) * 24 + t.stunde) * 60 + t.minute) * 60 + t.sekunde;
}

TEST_F(GameClock, SecondsPerCall)
{
    struct Row {
        const char* name;
        int speed;
        int localHour;
        int currentHour;
        bool tutorial;
        int added;
    };
    const Row rows[] = {
        {"speed 0", 0, 8, 8, false, 50},
        {"fast-forward speed 750", 750, 8, 8, false, 518},
        {"speed 100 truncates", 100, 8, 8, false, 112},
        {"the local clock at 23:00 stops", 0, 23, 8, false, 0},
        {"the current hour 23 stops it too", 0, 22, 23, false, 0},
        {"the tutorial runs on", 0, 23, 23, true, 50},
        {"past midnight into the next day", 0, 23, 23, true, 50},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        opt_Settings.speed = r.speed;
        main_Spine.modeByte = r.tutorial ? MODE_TUTORIAL : 0;
        // Starting at 59:40 makes the 50 seconds carry into the hour, and at hour 23 into the day.
        GameTime local = {3, uint16_t(r.localHour), 59, 40};
        main_SetLocalClock(&local);
        at(r.currentHour, 0, 0, &Jetzt);
        main_PublishClockInputs();
        main_ClockTick();
        GameTime after;
        main_GetLocalClock(&after);
        EXPECT_TRUE(gm_TimeValid(&after));
        EXPECT_EQ(seconds(after) - seconds(local), r.added);
    }
    opt_Settings.speed = 0;
}

TEST_F(GameClock, ReadsOnlyWhatTheMainThreadHandedOver)
{
    GameTime local;
    at(10, 0, 0, &local);
    main_SetLocalClock(&local);
    main_PublishClockInputs();
    at(23, 0, 0, &Jetzt);       // written, not yet handed over
    opt_Settings.speed = 750;
    main_ClockTick();
    GameTime t;
    main_GetLocalClock(&t);
    // 50 is the step of the old speed 0; with the new speed 750 it would be 518.
    EXPECT_EQ(seconds(t) - seconds(local), 50);
    main_PublishClockInputs();
    main_ClockTick();
    main_GetLocalClock(&t);
    EXPECT_EQ(seconds(t) - seconds(local), 50) << "the handed-over hour 23 stops it";
    opt_Settings.speed = 0;
}

TEST_F(GameClock, WholeRecordsUnderTheTimerThread)
{
    ASSERT_EQ(tb_Open(1, 0), 1);
    ASSERT_EQ(tb_OpenFunction(main_ClockTick, 1), 1);
    GameTime five;
    at(5, 0, 0, &five);
    main_SetLocalClock(&five);
    int64_t last = seconds(five);
    int advances = 0, torn = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        if (i % 2000 == 1999) {
            main_SetLocalClock(&five);
            // last goes back with the clock, or the jump to 5:00 would be counted as a torn read.
            last = seconds(five);
            main_PublishClockInputs();
            continue;
        }
        GameTime t;
        main_GetLocalClock(&t);
        const int64_t s = seconds(t);
        // 5:00 is 18000 seconds and a day is 86400, both multiples of 50, so a whole record at
        // speed 0 is one too. A mix of two records tends to break this or to run backwards.
        if (!gm_TimeValid(&t) || s % 50 != 0 || s < last)
            ++torn;
        advances += s > last ? 1 : 0;
        last = s;
    }
    tb_CloseFunction(main_ClockTick);
    tb_Close();
    EXPECT_EQ(torn, 0) << "a read saw fields of two records";
    EXPECT_GT(advances, 10) << "the timer thread moved the clock";
}

}  // namespace
