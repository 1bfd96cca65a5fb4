// Wealth raises titles: computer persons at once, humans by a morning event.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "politics/core/gs_crimes.h"
#include "tests/politics/crime_fixture.h"
#include "world/eval_price.h"
#include "world/gm_spieler.h"

namespace {

using Titles = CrimeTest;

TEST_F(Titles, TheThresholdMustBeExceeded)
{
    // One coin decides: 1600001 lifts title 3 to 4, while exactly 1600000 leaves it at 3.
    for (int32_t wealth : {1600001, 1600000}) {
        Spieler* p = Person(5);
        p->stand = 3;
        Money(p, wealth);
        gs_CheckTitelVergabe();
        Drain();
        EXPECT_EQ(+p->stand, wealth > 1600000 ? 4 : 3) << wealth;
    }
}

TEST_F(Titles, AHumansRaiseComesAsAMorningEventForHimAndTheOthers)
{
    Spieler* h = Person(6);
    h->stand = 2;
    Money(h, 700000);
    const Spieler* other = Person(7);
    // The clock stands at twenty past three in the afternoon, so the hour 7 expected below cannot
    // be taken from it.
    Jetzt = GameTime{3, 15, 20, 5};
    gs_CheckTitel(h->index);
    Drain();
    EXPECT_EQ(+h->stand, 2) << "the event raises him when it runs";
    ASSERT_EQ(events.size(), 2u);
    // Of the fields checked, only the receiver at offset 8 differs between the two events. The 3
    // at byte 88 is one above his title 2, and the id behind it is the raised person's in both.
    for (const auto& e : events) {
        EXPECT_EQ(e[4], 105);
        EXPECT_EQ(e[54], 9);
        EXPECT_EQ(e[88], 3);
        EXPECT_EQ(by_GetI32(e.data() + 89), +h->id);
        EXPECT_EQ(by_GetI32(e.data() + 40), 3);
        EXPECT_EQ(by_GetU16(e.data() + 44), 7);
        EXPECT_EQ(by_GetI32(e.data() + 46), 0);
    }
    EXPECT_EQ(by_GetI32(events[0].data() + 8), +h->id);
    EXPECT_EQ(by_GetI32(events[1].data() + 8), +other->id);
}

TEST_F(Titles, TitleNineAndTheStepFromOneWithoutTheHall)
{
    Spieler* top = Person(5);
    top->stand = 9;
    // Even this wealth gives no title above 9.
    Money(top, 2000000000);
    Spieler* one = Person(6);
    one->stand = 1;
    Money(one, 500000);
    gs_CheckTitelVergabe();
    Drain();
    EXPECT_EQ(+top->stand, 9);
    EXPECT_EQ(+one->stand, 1);
    // The step from 1 needs the town hall, so the check leaves title, mark and event queue alone.
    EXPECT_EQ(one->stateFlags & 0x4000u, 0u) << "no town hall with the object: no mark";
    EXPECT_TRUE(events.empty());
}

}  // namespace
