// One frame: which steps a flag word runs, the command-step gate, the end of
// the day at 23:00 and the network save request.
#include <cstring>

#include "app/spine_pending.h"
#include "base/timebase.h"
#include "platform/window.h"
#include "tests/spine/spine_fixture.h"
#include "tests/support/command_layer.h"
#include "town/lc_townview.h"
#include "town/sv_weather.h"
#include "world/cm_session.h"
#include "world/gm_time.h"

namespace {

// Runs single frames through MASTER and checks which steps they took and what state they left. The
// first argument is the loop the frame belongs to, or null, and the flag word selects the steps;
// the result is 1 while the loop goes on and 0 when it ends. takeSteps hands out the recorded
// steps as text and empties the record, count tells how often a numbered step ran, and s_boxes
// counts message boxes. Ticks, clock inputs and window messages are set by hand before a frame, so
// each frame's effect can be told apart.
class FrameStep : public SpineTest {};

TEST_F(FrameStep, FlagWordsSelectTheSteps)
{
    struct Row {
        uint32_t flags;
        const char* steps;
    };
    // The texts are compared whole, so the order of the steps counts as much as their presence.
    const Row rows[] = {
        {0x20007, "2:reset mouse 3 7:events 7:time 7:cutscenes 8 12:collect 13 14 19:cursor 26:system keys"},
        {0x24087, "2:reset mouse 3 7:events 7:time 7:cutscenes 8 12:collect 13 14 15 19:cursor 21:status 21 24 "
                  "26:system keys"},
        {0x67fff, "2:reset mouse 3 5 7:events 7:time 7:cutscenes 8 10 12:collect 13 14 15 19:cursor "
                  "19:objects 19:mouse 20 21:cursor text 21:status 21 24 26:system keys"},
        // A wait's frame: no scene, no requests, no side effects, turn over.
        {0x24087 | 0x310000, "3 7:events 8 13 15 21:status 21 24"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.flags);
        main_ResetFrameState();
        main_Spine.turnActive = (r.flags & MF_NO_SIDE_EFFECTS) ? 0 : 1;
        sv_WeatherPlan.lastStepHour = -1;
        // Throws away what was recorded so far, so the comparison sees this row's frame alone.
        takeSteps();
        MASTER((r.flags & MF_NO_SIDE_EFFECTS) ? nullptr : spt_Loop(1), r.flags);
        EXPECT_EQ(takeSteps(), r.steps);
    }
}

TEST_F(FrameStep, CommandStepsAtLeastEightTicksApart)
{
    struct Row {
        uint32_t tick;
        int steps;      // command steps so far
    };
    // The distance is measured from the last command step, not the last frame: 107 is 7 after 100
    // and waits, 108 is 8 after and runs, 110 waits again, and 116 is 8 after 108.
    const Row rows[] = {{100, 1}, {101, 1}, {107, 1}, {108, 2}, {110, 2}, {116, 3}};
    for (const Row& r : rows) {
        tb_Tick.store(r.tick);
        MASTER(nullptr, 0x20007);
        EXPECT_EQ(count(8), r.steps) << "tick " << r.tick;
    }
}

TEST_F(FrameStep, TheDayEndsAtTwentyThree)
{
    for (bool tutorial : {false, true}) {
        SCOPED_TRACE(tutorial ? "tutorial" : "single player");
        // Called by hand so that both modes start fresh. The framework has already run SetUp once
        // and runs TearDown again at the end, so both must bear being repeated.
        SetUp();
        main_Spine.modeByte = tutorial ? MODE_TUTORIAL : 0;
        // Registered so that the pause can be queried further down; the two ticks that move the
        // clock are direct calls.
        ASSERT_EQ(tb_OpenFunction(main_ClockTick, 71), 1);
        GameTime local;
        at(22, 59, 30, &local);
        main_SetLocalClock(&local);
        at(22, 59, 0, &Jetzt);
        main_PublishClockInputs();
        main_ClockTick();
        main_ClockTick();
        main_GetLocalClock(&local);
        EXPECT_EQ(local.stunde, 23);
        // 22:59:30 plus 50 seconds is 23:00:20. The second tick adds nothing in single player, but
        // brings the tutorial to 23:01:10, 70 seconds past the hour.
        EXPECT_EQ(local.minute * 60 + local.sekunde, tutorial ? 70 : 20) << "the clock stops at 23:00";

        ASSERT_EQ(MASTER(main_Session, 0x20007), 1);
        main_Spine.turnActive = 1;
        tb_Tick.store(200);
        // The time command runs; a frame without side effects shows no box.
        MASTER(nullptr, 0x20007 | MF_NO_SIDE_EFFECTS);
        EXPECT_EQ(Jetzt.stunde, 23);
        EXPECT_EQ(s_boxes, 0);
        EXPECT_EQ(MASTER(lc_RunTownView, 0x67fff), 1);
        EXPECT_EQ(s_boxes, tutorial ? 0 : 1);
        EXPECT_EQ(main_Spine.roundOver, tutorial ? 0 : 1);
        EXPECT_EQ(tb_IsFunctionPaused(main_ClockTick), tutorial ? 0 : 1);
        // The frame that shows the box still returns 1; the town view ends with the frame after
        // it.
        EXPECT_EQ(MASTER(lc_RunTownView, 0x67fff), tutorial ? 1 : 0) << "the turn ends";
        if (!tutorial) {
            main_Spine.turnActive = 0;
            EXPECT_EQ(MASTER(main_Session, 0x20007), 1) << "the session loop goes on";
            EXPECT_EQ(MASTER(main_Session, 0x20007), 1);
            EXPECT_EQ(s_boxes, 1) << "the box shows once";
        }
        TearDown();
    }
}

TEST_F(FrameStep, NetworkSaveRequestSavesOnce)
{
    struct Row {
        int32_t slot;
        const char* name;
    };
    // Slots 0 and 1 have save names of their own, while slot 5 appears as a number in the name.
    const Row rows[] = {{5, "ZELME_SAVEGAME_5"}, {1, "QUICKSAVE"}, {0, "AUTOSAVE"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cm_Command save = cmt_Record(CM_SYS_MESSAGE);
        cm_SetU8(&save, 16, 15);
        // The slot takes the four bytes from 17 to 20, so the text that follows starts at 21.
        cm_SetI32(&save, 17, r.slot);
        std::strcpy(reinterpret_cast<char*>(cm_Bytes(&save, 21)), "Abend in der Stadt");
        ASSERT_EQ(cmt_Run(save), CM_SUCCESS);
        takeSteps();
        // The request must outlive this frame, because the ordinary frames below are the ones to
        // carry it out.
        MASTER(nullptr, 0x24087 | MF_NO_REQUESTS);
        EXPECT_EQ(count(32), 0) << "a wait takes no save request";
        // Several frames follow one request: the first to take it has to clear it, or the save
        // would repeat.
        for (int i = 0; i < 4; ++i)
            MASTER(nullptr, 0x24087);
        EXPECT_EQ(count(32, r.name), 1);
        EXPECT_EQ(count(32), 1);
    }
}

TEST_F(FrameStep, CommandHooksReachTheSpine)
{
    // System message 2 asks for the round end; the next frame ends the day.
    cm_Command roundEnd = cmt_Record(CM_SYS_MESSAGE);
    cm_SetU8(&roundEnd, 16, 2);
    ASSERT_EQ(cmt_Run(roundEnd), CM_SUCCESS);
    EXPECT_EQ(main_Spine.roundEndRequested, 1);
    MASTER(nullptr, 0x24087);
    EXPECT_EQ(s_boxes, 1);
    EXPECT_EQ(main_Spine.roundOver, 1);

    // System message 3 sets the clock, whole.
    const GameTime set = {2, 14, 30, 10};
    cm_Command time = cmt_Record(CM_SYS_MESSAGE);
    cm_SetU8(&time, 16, 3);
    // Copied as bytes, since offset 17 is not aligned for the fields of a GameTime.
    std::memcpy(cm_Bytes(&time, 17), &set, sizeof set);
    ASSERT_EQ(cmt_Run(time), CM_SUCCESS);
    GameTime local;
    main_GetLocalClock(&local);
    EXPECT_EQ(gm_CompareTime(&local, &set), 0);

    // The return-to-session command unwinds every loop above the session loop.
    main_ResetFrameState();
    // Clears the ended round from the first part, which would otherwise still be set for the loops
    // below.
    main_Spine = SpineState{};
    MASTER(main_Session, 0);
    MASTER(lc_RunTownView, 0);
    MASTER(spt_Loop(3), 0);
    ASSERT_EQ(cmt_Run(cmt_Record(CM_RETURN_TO_SESSION)), CM_SUCCESS);
    // Three loops are running: session, town view and loop 3. The two above the session are
    // unwound, and the session itself is not told to stop.
    EXPECT_EQ(main_Master.unwindCount, 2);
    EXPECT_EQ(main_Spine.sessionStop, 0);
}

TEST_F(FrameStep, WindowMessages)
{
    // An inactive window: the frame presents nothing.
    pl_PostMessage(nullptr, PL_MSG_ACTIVATE, 0, 0, 0);
    // Posting only queues the message; the frame has to fetch it before it decides whether to
    // present.
    MASTER(nullptr, 0x24087);
    EXPECT_EQ(main_AppActive, 0);
    EXPECT_EQ(count(21) + count(24), 0);
    pl_PostMessage(nullptr, PL_MSG_ACTIVATE, 0, 1, 0);
    MASTER(nullptr, 0x24087);
    EXPECT_EQ(count(24), 1);
    pl_PostMessage(nullptr, PL_MSG_QUIT, 0, 0, 0);
    EXPECT_EQ(main_PumpMessages(), 1);
    EXPECT_EQ(main_QuitRequested, 1);
    // This global outlives the test, and a quit request left in it could reach tests run later in
    // the same process.
    main_QuitRequested = 0;
}

}  // namespace
