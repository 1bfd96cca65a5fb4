// Fades: alpha over time-base events, the step limit after a stall, removal
// by handle, the table of 32.
#include <gtest/gtest.h>

#include "base/timebase.h"
#include "tests/d2/d2_env.h"
#include "units/d2.v1/d2_fade.h"

namespace {

class D2Fades : public D2Env {
protected:
    void SetUp() override {
        D2Env::SetUp();
        tb_RawCount.store(1000);
    }
    void TearDown() override {
        d2_RemoveAllFades();
        D2Env::TearDown();
    }
    // Steps the fade once at the given event count and returns its alpha (-1 when gone).
    float stepAt(D2Fade f, uint32_t events) {
        tb_RawCount.store(1000 + events);
        d2_StepFade(f, nullptr);
        const FadeInfo* i = d2_GetFade(f);
        return i ? i->alpha : -1.0f;
    }
};

TEST_F(D2Fades, AlphaOverTime) {
    D2Fade in = d2_AddFade(0, 0, 640, 480, "BLACK", 90, FADE_IN);
    ASSERT_NE(in, 0);
    EXPECT_EQ(d2_GetFade(in)->texture, nullptr) << "no texture table here: the fade only counts time";
    for (uint32_t e = 1; e < 45; e++) stepAt(in, e);
    EXPECT_FLOAT_EQ(stepAt(in, 45), 0.5f);
    for (uint32_t e = 46; e < 90; e++) stepAt(in, e);
    EXPECT_EQ(d2_GetFade(in)->flags & FADE_DONE, 0u);
    EXPECT_FLOAT_EQ(stepAt(in, 90), 1.0f);
    EXPECT_NE(d2_GetFade(in)->flags & FADE_DONE, 0u);
    EXPECT_FLOAT_EQ(stepAt(in, 200), 1.0f) << "a finished fade without flag 8 stays at its end";

    // Stalled for 20 events: the step draws 3 events after the previous one, then catches up.
    tb_RawCount.store(1000);
    D2Fade out = d2_AddFade(0, 0, 10, 10, nullptr, 100, FADE_OUT);
    for (uint32_t e = 1; e < 10; e++) stepAt(out, e);
    EXPECT_FLOAT_EQ(stepAt(out, 10), 0.9f);
    EXPECT_FLOAT_EQ(stepAt(out, 30), 0.87f) << "10 + 3 events";
    EXPECT_FLOAT_EQ(stepAt(out, 31), 0.69f);

    // Duration 0: the start value, then the end value once an event has passed.
    tb_RawCount.store(1000);
    D2Fade zero = d2_AddFade(0, 0, 10, 10, nullptr, 0, FADE_IN);
    EXPECT_FLOAT_EQ(stepAt(zero, 0), 0.0f);
    EXPECT_FLOAT_EQ(stepAt(zero, 1), 1.0f);
}

TEST_F(D2Fades, SelfRemovalHandlesAndTheCap) {
    D2Fade f = d2_AddFade(0, 0, 10, 10, nullptr, 30, FADE_OUT | FADE_REMOVE);
    ASSERT_NE(f, 0);
    for (uint32_t e = 1; e < 30; e++) stepAt(f, e);
    EXPECT_FLOAT_EQ(stepAt(f, 30), 0.0f);
    EXPECT_NE(d2_GetFade(f), nullptr) << "reached 0 in this step";
    EXPECT_FLOAT_EQ(stepAt(f, 31), -1.0f) << "removed by the next step";
    // The stale handle names nothing, even once its slot is taken again.
    D2Fade g = d2_AddFade(0, 0, 10, 10, nullptr, 30, FADE_IN);
    EXPECT_NE(g, f);
    d2_RemoveFade(f);
    d2_StepFade(f, nullptr);
    EXPECT_NE(d2_GetFade(g), nullptr);
    d2_RemoveFade(g);
    EXPECT_EQ(d2_GetFade(g), nullptr);

    std::vector<D2Fade> all;
    for (int i = 0; i < D2_FADES; i++) all.push_back(d2_AddFade(0, 0, 1, 1, nullptr, 10, i % 2 ? FADE_IN : FADE_OUT | FADE_REMOVE));
    EXPECT_EQ(d2_CountFades(), 32);
    EXPECT_EQ(d2_AddFade(0, 0, 1, 1, nullptr, 10, FADE_IN), 0) << "a 33rd fade";
    // Frames without the interface: flag 8 fades go, the others finish.
    d2_ExpireFades();
    EXPECT_EQ(d2_CountFades(), 16);
    EXPECT_NE(d2_GetFade(all[1])->flags & FADE_DONE, 0u);
    EXPECT_EQ(d2_GetFade(all[0]), nullptr);
    d2_UpdateFades();
    d2_RemoveAllFades();
    EXPECT_EQ(d2_CountFades(), 0);
}

} // namespace
