// The time commands that frames with the running clock put, fed to a second
// model by the lockstep harness, end with an equal digest.
#include <vector>

#include "base/timebase.h"
#include "tests/spine/spine_fixture.h"
#include "tests/support/lockstep.h"
#include "tests/support/tiny_town.h"
#include "world/cm_exec.h"
#include "world/cm_session.h"
#include "world/gm_time.h"

namespace {

// Adds nothing to SpineTest; it only gives these tests a suite name of their own.
class SpineLockstep : public SpineTest {};

std::vector<cm_Command> s_stream;

// Takes the place of cm_ExSetTime while the frames run. The record is copied before it is
// executed, so the stream holds the command as it arrived, and the call is then passed on so that
// the clock still moves.
int recordTime(cm_Command* record, cm_CmdStatus* status)
{
    s_stream.push_back(*record);
    return cm_ExSetTime(record, status);
}

void buildTown()
{
    TinyTown town;
    ASSERT_TRUE(tt_OpenModel());
    ASSERT_TRUE(tt_Build(&town, 11));
}

TEST_F(SpineLockstep, TimeCommandsOfTheRunningClock)
{
    buildTown();
    const GameTime start = Jetzt;
    main_SetLocalClock(&start);
    s_stream.clear();
    // Set only after the town is built, so the stream holds time commands alone; the second model
    // gets its town by running buildTown itself.
    cm_SetExecutor(CM_SET_TIME, recordTime);
    main_Spine.turnActive = 1;
    for (int frame = 0; frame < 120; ++frame) {
        // Frames 0, 3, ... 117 tick the clock, 40 seconds in 120 frames.
        if (frame % 3 == 0)
            main_ClockTick();               // the timer thread's second
        tb_Tick.fetch_add(5);
        MASTER(nullptr, 0x20007);
    }
    cm_SetExecutor(CM_SET_TIME, cm_ExSetTime);
    // Time and digest are taken now, because the loop-back run below leaves Jetzt at the second
    // model's time.
    const GameTime reached = Jetzt;
    const uint64_t here = lks_Digest();
    EXPECT_GE(s_stream.size(), 30u);
    EXPECT_GT(gm_DiffMinutes(&start, &reached), 30) << "the clock ran";

    const uint64_t there = lks_RunLoopBack(buildTown, s_stream);
    EXPECT_EQ(gm_CompareTime(&Jetzt, &reached), 0) << "the second model reached another time";
    EXPECT_EQ(here, there) << "the models differ after the same time commands";
}

}  // namespace
