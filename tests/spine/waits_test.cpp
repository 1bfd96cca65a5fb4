// Network waits: the box after 1500 ms, single player, a lost connection.
#include "app/spine_waits.h"
#include "base/timebase.h"
#include "hud/d2_gui_pending.h"
#include "tests/spine/spine_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "town/sv_frame.h"
#include "units/net/tcpstream.h"
#include "world/cm_queue.h"

namespace {

// Shared by the two hooks below and the tests, since the hooks are plain functions. A test that
// uses clock100 has to set s_duration itself, as SetUp leaves it alone.
int s_frames, s_shownFrames;
uint32_t s_ms, s_duration;

bool anyFormShown()
{
    for (int f = 1; f < 64; ++f)
        if (d2_FormShown(f))
            return true;
    return false;
}

// Counts the wait's frames and those with the box shown; ends a runaway wait.
void frameHook(int step, const char*)
{
    if (step != 13)     // once a frame
        return;
    ++s_frames;
    s_shownFrames += anyFormShown() ? 1 : 0;
    if (s_frames > 5000) {
        ADD_FAILURE() << "the wait does not end";
        cm_SetAllStates(CM_FAILURE);
    }
}

// 100 ms a call; when the wait has lasted its time the command step may run.
uint32_t clock100()
{
    // Returns the time before moving it on, so a wait reads 0, 100, 200 and so on. With a duration
    // of 1400 the fifteenth call returns 1400 and sets the tick to 5000.
    const uint32_t now = s_ms;
    s_ms += 100;
    if (now >= s_duration)
        tb_Tick.store(5000);
    return now;
}

class NetworkWaits : public SpineTest {
protected:
    void SetUp() override
    {
        SpineTest::SetUp();
        s_frames = s_shownFrames = 0;
        s_ms = 0;
        // Set after the base SetUp, which installs its own recorder; in this suite s_steps
        // therefore stays empty.
        main_StepHook = frameHook;
    }
    void TearDown() override
    {
        main_SetSyncClock(nullptr);
        SpineTest::TearDown();
    }
};

// The tick is 100 and nothing holds the command step back, so it is due in the first frame and the
// wait ends there.
TEST_F(NetworkWaits, SinglePlayerNeverShowsTheBox)
{
    sv_NetworkSync(0x20007);
    EXPECT_EQ(s_frames, 1) << "done after the next command step";
    EXPECT_EQ(s_shownFrames, 0);
    EXPECT_FALSE(anyFormShown()) << "the box is closed";
}

TEST_F(NetworkWaits, TheBoxShowsAfter1500Ms)
{
    struct Row {
        uint32_t duration;
        int shownFrames;
    };
    // One duration lies on each side of the 1500 ms limit: at 1400 the wait ends before the box is
    // due, at 1600 the box is up for a single frame.
    for (const Row& r : {Row{1400, 0}, Row{1600, 1}}) {
        SCOPED_TRACE(r.duration);
        s_frames = s_shownFrames = 0;
        s_ms = 0;
        s_duration = r.duration;
        // The row before left the tick at 5000, which would let the command step run at once.
        tb_Tick.store(100);
        // The step waits for tick 1000 while the tick stays at 100, until clock100 jumps to 5000.
        main_Master.nextCommandTick = 1000;     // hold the command step off
        main_SetSyncClock(clock100);
        sv_NetworkSync(0x20007);
        EXPECT_EQ(s_shownFrames, r.shownFrames);
        EXPECT_GE(s_frames, 14);
        EXPECT_FALSE(anyFormShown());
    }
}

TEST_F(NetworkWaits, StatusLineLabels)
{
    // The two calls differ in what they leave behind: main_SyncWaitFlags empties the status line,
    // main_SyncWait keeps its text.
    main_SyncWaitFlags(0x20007, "Warte auf Mitspieler");
    EXPECT_STREQ(sv_GetStatusText(), "") << "emptied afterwards";
    // Moves the tick on so that a command step is due again for the second wait.
    tb_Tick.store(200);
    main_SyncWait("Warte auf Mitspieler");
    EXPECT_STREQ(sv_GetStatusText(), "Warte auf Mitspieler") << "kept afterwards";
}

TEST_F(NetworkWaits, LostConnectionEndsEveryWait)
{
    ASSERT_TRUE(lks_ServerOpen());
    ASSERT_TRUE(lks_Connect());
    main_InstallCommandHooks();
    lks_ServerClose();
    // Runs the three kinds of wait one after the other on the same lost connection. s_frames is
    // not reset between them, so the limit of 5000 holds for all three together.
    for (int wait = 0; wait < 3; ++wait) {
        SCOPED_TRACE(wait);
        tb_Tick.fetch_add(8);
        if (wait == 0)
            sv_NetworkSync(0x20007);
        else if (wait == 1)
            main_SyncWaitFlags(0x20007, "Warte");
        else
            main_SyncWait("Warte");
        EXPECT_LT(s_frames, 5000);
    }
    EXPECT_TRUE(cm_IsConnectionLost());
    EXPECT_EQ(main_Spine.sessionStop, 1) << "a lost connection ends the session";
    // Closes the network and goes back to the state without a connection, which is global and
    // would reach the tests that follow.
    nt_Close();
    cm_SetNoConnection();
}

}  // namespace
