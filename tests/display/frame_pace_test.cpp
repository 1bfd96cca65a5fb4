// The frame pacer: a paced run keeps the frame rate's rhythm, OST_UNPACED keeps it off.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/frame_pace.h"

namespace {

using Clock = std::chrono::steady_clock;

struct PaceGuard {
    ~PaceGuard() { pl_DisableFramePacing(); }
};

TEST(FramePacing, PacedFramesKeepTheTargetTime)
{
    PaceGuard guard;
    unsetenv("OST_UNPACED");
    ASSERT_TRUE(pl_EnableFramePacing());
    const double target = 1000.0 / PL_FRAME_RATE;
    std::vector<double> ms;
    auto last = Clock::now();
    const auto began = last;
    for (int i = 0; i < 300; ++i) {
        // Frames of uneven work, all shorter than the period.
        const auto busyUntil = Clock::now() + std::chrono::microseconds((i % 7) * 1000);
        while (Clock::now() < busyUntil) {
        }
        pl_FramePace();
        const auto now = Clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    const double total = std::chrono::duration<double, std::milli>(last - began).count();
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    // The pacer waits: no frame rate above the target. A machine busier than its
    // cores oversleeps every wait, so the upper bound holds only on one that is not.
    EXPECT_GT(total / 300, target * 0.8) << "mean frame time";
    EXPECT_GT(median, target * 0.8) << "median frame time";
    double load = 0;
    const unsigned cores = std::thread::hardware_concurrency();
    if (getloadavg(&load, 1) == 1 && cores > 0 && load < cores) {
        EXPECT_LT(total / 300, target * 1.2) << "mean frame time at load " << load;
        EXPECT_LT(median, target * 1.2) << "median frame time at load " << load;
    }
}

TEST(FramePacing, ALateFrameDoesNotCatchUp)
{
    PaceGuard guard;
    unsetenv("OST_UNPACED");
    ASSERT_TRUE(pl_EnableFramePacing());
    pl_FramePace();
    const auto stall = Clock::now() + std::chrono::milliseconds(100);
    while (Clock::now() < stall) {
    }
    pl_FramePace();  // far too late: no wait, and no burst of short frames after it
    const auto a = Clock::now();
    pl_FramePace();
    const double next = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    EXPECT_GT(next, 1000.0 / PL_FRAME_RATE * 0.5);
}

TEST(FramePacing, UnpacedSwitchAndDefaultOff)
{
    PaceGuard guard;
    EXPECT_FALSE(pl_FramePacing());  // a program that never turns it on runs unpaced
    setenv("OST_UNPACED", "1", 1);
    EXPECT_FALSE(pl_EnableFramePacing());
    const auto a = Clock::now();
    for (int i = 0; i < 20; ++i)
        pl_FramePace();
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    EXPECT_LT(took, 100.0);
    unsetenv("OST_UNPACED");
}

}  // namespace
