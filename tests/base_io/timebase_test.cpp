/*
 * Exercises the periodic time base, partly by calling tb_TimerProc by hand so that ticks can be
 * counted exactly, and partly with a running timer. Registered procedures append their letter and
 * the tick they saw to g_calls, which the tests compare with the expected order. The counters and
 * the procedure table are global, so the fixture zeroes the counters before a test and unregisters
 * the procedures after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/timebase.h"
#include "tests/base_io/log_capture.h"
#include "tests/support/wait_until.h"

namespace {

std::vector<std::pair<char, uint32_t>> g_calls;
void procA() { g_calls.push_back({'a', tb_Tick.load()}); }
void procB() { g_calls.push_back({'b', tb_Tick.load()}); }

struct TimeBase : ::testing::Test {
    void SetUp() override {
        tb_Tick = 0;
        tb_RawCount = 0;
        tb_ThirdTick = 0;
        tb_Pause = 0;
        g_calls.clear();
        logcap_Open();
        logcap_Take();
    }
    void TearDown() override {
        // One procedure can occupy several slots, as in the test that fills the table, so closing
        // repeats until 0 reports that none is left.
        while (tb_CloseFunction(procA)) {}
        while (tb_CloseFunction(procB)) {}
    }
};

}  // namespace

TEST_F(TimeBase, DividersSeeTheTickBeforeItAdvances) {
    ASSERT_EQ(tb_OpenFunction(procA, 1), 1);
    ASSERT_EQ(tb_OpenFunction(procB, 3), 1);
    for (int i = 0; i < 6; ++i) tb_TimerProc();
    // With divider 3, procB runs at ticks 0 and 3 of the six. The first calls see 0, so the tick
    // advances after the procedures have run.
    std::vector<std::pair<char, uint32_t>> want = {{'a', 0}, {'b', 0}, {'a', 1}, {'a', 2},
                                                   {'a', 3}, {'b', 3}, {'a', 4}, {'a', 5}};
    EXPECT_EQ(g_calls, want);
    EXPECT_EQ(tb_Tick.load(), 6u);
    EXPECT_EQ(tb_ThirdTick.load(), 2u);
}

TEST_F(TimeBase, PauseOfOneProcedureAndOfTheWholeBase) {
    tb_OpenFunction(procA, 1);
    tb_OpenFunction(procB, 1);
    EXPECT_EQ(tb_PauseFunction(procA, 1), 1);
    EXPECT_EQ(tb_IsFunctionPaused(procA), 1);
    EXPECT_EQ(tb_IsFunctionPaused(procB), 0);
    tb_TimerProc();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].first, 'b');
    EXPECT_EQ(tb_Tick.load(), 1u);

    tb_Pause = 1;
    tb_TimerProc();
    tb_TimerProc();
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(tb_Tick.load(), 1u);
    EXPECT_EQ(tb_ThirdTick.load(), 1u);
    // The raw count goes on during the pause: one call before it and two within it make 3.
    EXPECT_EQ(tb_RawCount.load(), 3u);
}

TEST_F(TimeBase, ThirtyThirdRegistrationIsRefused) {
    for (int i = 0; i < TB_MAX_PROCS; ++i) ASSERT_EQ(tb_OpenFunction(i % 2 ? procA : procB, 1), 1);
    EXPECT_EQ(tb_OpenFunction(procA, 1), 0);
    EXPECT_TRUE(logcap_Has("tb_OpenFunction: Too many TimeBaseProcs!"));
    tb_TimerProc();
    EXPECT_EQ(g_calls.size(), 32u);  // the 32 registered are untouched
}

TEST_F(TimeBase, UnknownProceduresAndBadPeriod) {
    EXPECT_EQ(tb_CloseFunction(procA), 0);
    EXPECT_EQ(tb_PauseFunction(procA, 1), 0);
    EXPECT_EQ(tb_IsFunctionPaused(procA), 0);
    EXPECT_EQ(tb_Open(0, 0), 0);
    tb_Close();
}

TEST_F(TimeBase, RunningTimerAdvancesTheTick) {
    ASSERT_EQ(tb_Open(1, 0), 1);
    bool ticked = tst_WaitUntil([] { return tb_Tick.load() >= 3; });
    tb_Close();
    // Asserted after tb_Close, because a failed ASSERT leaves the test at once and would skip the
    // close.
    ASSERT_TRUE(ticked) << "the timer stopped at tick " << tb_Tick.load();
    uint32_t t = tb_Tick.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(tb_Tick.load(), t);  // stopped for good
}

TEST_F(TimeBase, OneShotTimerRestartsItselfAndStops) {
    ASSERT_EQ(tb_Open(1, 1), 1);
    bool ticked = tst_WaitUntil([] { return tb_Tick.load() >= 3; });
    tb_Close();
    ASSERT_TRUE(ticked) << "the timer stopped at tick " << tb_Tick.load();
    uint32_t t = tb_Tick.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(tb_Tick.load(), t);
}
