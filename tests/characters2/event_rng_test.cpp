// The random events' generator: its sequence from seed 0, n 0 and 1, and that
// its draws leave the general generator's stream alone.
#include <gtest/gtest.h>

#include "base/random.h"

namespace {

TEST(EventRng, FromSeedZeroAndAtItsEdges)
{
    rnd_SetEventSeed(0);
    EXPECT_EQ(rnd_EventInt(1000), 0u);
    EXPECT_EQ(rnd_EventInt(1000), 469u);
    EXPECT_EQ(rnd_EventInt(1000), 989u);
    // n 0 and n 1 both return 0, so the result cannot tell whether a draw was made. The seed can:
    // it stays for n 0 and moves for n 1.
    const uint32_t seed = rnd_GetEventSeed();
    EXPECT_EQ(rnd_EventInt(0), 0u);
    EXPECT_EQ(rnd_GetEventSeed(), seed) << "n 0 draws nothing";
    EXPECT_EQ(rnd_EventInt(1), 0u);
    EXPECT_NE(rnd_GetEventSeed(), seed) << "n 1 still draws";
    rnd_SetEventSeed(0xFFFFFFFFu);
    EXPECT_LT(rnd_EventInt(0xFFFFFFFFu), 0x7FFFu) << "unsigned throughout, below 32767";
}

TEST(EventRng, DrawsLeaveTheGeneralStreamAlone)
{
    rnd_Seed(77);
    // The first two draws from seed 77 are the reference. After reseeding, the first must match
    // with the event seed set, the second after ten event draws in between.
    const int a = rnd_Int(1000), b = rnd_Int(1000);
    rnd_Seed(77);
    rnd_SetEventSeed(5);
    EXPECT_EQ(rnd_Int(1000), a);
    for (int i = 0; i < 10; i++) rnd_EventInt(100);
    EXPECT_EQ(rnd_Int(1000), b);
    rnd_SetEventSeed(5);
    const uint32_t first = rnd_EventInt(100);
    rnd_SetEventSeed(5);
    rnd_Int(1000);
    EXPECT_EQ(rnd_EventInt(100), first) << "and the general draws leave the event stream alone";
}

}  // namespace
