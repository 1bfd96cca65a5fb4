// The day end without a screen: the balance line, the counters rolled into the round
// totals on this machine, and the bankruptcy cutscene once they are.
#include <cstring>
#include <vector>

#include "app/spine_round.h"
#include "platform/bytes.h"
#include "world/hooks/cut_command_hooks.h"
#include "cutscenes/cut_roundend_hooks.h"
#include "tests/roundend/re_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_money.h"
#include "world/gm_digest.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Filled from inside the cutscene hook, so a test can look at the requests after main_DayEnd has
// returned; SetUp empties it for each test.
std::vector<std::vector<uint8_t>> s_cuts;
bool s_countersClearedFirst = false;

class DayEnd : public RoundEndTest {
protected:
    void SetUp() override
    {
        RoundEndTest::SetUp();
        s_cuts.clear();
        s_countersClearedFirst = false;
        // Stands in for the cutscene. It copies the request bytes and reads the first and last day
        // counter (0 and 16) at the moment of the call, which is what proves the order of roll-up
        // and cutscene.
        cut_RoundEndHooks.exec = [](const uint8_t* r) {
            s_cuts.emplace_back(r, r + CUT_REQUEST_BYTES);
            const SpielerExtra* x = gm_GetSpielerExtra(gm_SpielerAt(AktSpieler));
            s_countersClearedFirst = x && x->konten[0] == 0 && x->konten[16] == 0;
        };
    }
    void TearDown() override
    {
        // The hooks are global, so the defaults go back in before another test runs.
        cut_RoundEndHooks = CutRoundEndHooks{};
        RoundEndTest::TearDown();
    }
    SpielerExtra* extra() { return gm_GetSpielerExtra(&SpielerTab[town.spieler]); }
};

TEST_F(DayEnd, ADayWithoutCountersShowsNoBalanceLine)
{
    ASSERT_NE(extra(), nullptr);
    main_DayEnd();
    EXPECT_EQ(main_DayEndBalance.changeText, 8222);
    EXPECT_EQ(main_DayEndBalance.change, 0);
    EXPECT_TRUE(s_cuts.empty());
}

TEST_F(DayEnd, TheDaysCountersGoIntoTheRoundTotalsOnThisMachine)
{
    SpielerExtra* x = extra();
    ASSERT_NE(x, nullptr);
    // Day counters 1-6 at 0-5, round totals 1-5 at 6-10, day counters 7-12 at 11-16.
    for (int i = 0; i < 6; ++i)
        x->konten[i] = 10 * (i + 1);
    for (int i = 11; i < 17; ++i)
        x->konten[i] = 1;
    // A total that is not zero beforehand shows that the roll-up adds to it instead of overwriting
    // it.
    x->konten[6] = 5;
    const uint64_t before = gm_Digest();
    main_DayEnd();
    EXPECT_EQ(main_DayEndBalance.changeText, 8268);
    // Income 10 + 20 + 30 + 40, expenses counters 7, 8, 9, 10, 12, 6 and 11.
    EXPECT_EQ(main_DayEndBalance.change, 100 - (6 * 1 + 60));
    // Counters 1 and 2 share the first total: 5 + 10 + 20 = 35. Counters 3, 4 and 5 each go into a
    // total of their own.
    EXPECT_EQ(x->konten[6], 5 + 10 + 20);
    EXPECT_EQ(x->konten[7], 30);
    EXPECT_EQ(x->konten[8], 40);
    EXPECT_EQ(x->konten[9], 50);
    for (int i : {0, 1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16})
        EXPECT_EQ(x->konten[i], 0) << i;
    EXPECT_EQ(gm_Digest(), before) << "the counters are this machine's own";
}

TEST_F(DayEnd, APlayerWhoCannotPaySeesTheBankruptcyAfterTheRollUp)
{
    cmt_Wait(cm_RequestPay(-1, SpielerTab[town.spieler].id, 0, 50000000));
    // Without a counter to clear, the check on s_countersClearedFirst would pass even if the
    // cutscene came first.
    extra()->konten[0] = 7;
    main_DayEnd();
    ASSERT_EQ(s_cuts.size(), 1u);
    EXPECT_TRUE(s_countersClearedFirst);
    const uint8_t* c = s_cuts[0].data();
    // The player's id and a -1 stand twice in the request, at 12 and 16 and again at 128 and 132.
    EXPECT_EQ(by_GetI32(c + 8), 9);
    EXPECT_EQ(by_GetI32(c + 12), int32_t(SpielerTab[town.spieler].id));
    EXPECT_EQ(by_GetI32(c + 16), -1);
    EXPECT_EQ(c[124], 96);
    EXPECT_EQ(by_GetI32(c + 128), int32_t(SpielerTab[town.spieler].id));
    EXPECT_EQ(by_GetI32(c + 132), -1);
}

TEST(DayEndScroll, TheFramesRunZeroToEleven)
{
    // Each frame lasts six counts and twelve frames make a cycle: 71 / 6 gives 11, and 72 / 6
    // gives 12, which wraps to 0.
    EXPECT_EQ(sv_ScrollFrame(0), 0);
    EXPECT_EQ(sv_ScrollFrame(5), 0);
    EXPECT_EQ(sv_ScrollFrame(6), 1);
    EXPECT_EQ(sv_ScrollFrame(71), 11);
    EXPECT_EQ(sv_ScrollFrame(72), 0);
    EXPECT_EQ(sv_CloseScroll(), -1) << "no scroll open";
}

}  // namespace
