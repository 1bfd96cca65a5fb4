/*
 * Checks the game clock's arithmetic: adding amounts with carry and borrow, ordering and
 * differences, conversion to a calendar date, and counting the minutes that fall in working hours.
 * Times are built field by field and passed to the gm_ functions, mostly in tables of start,
 * amounts and expected result. The time mode is global and outlives a test, so whoever changes it
 * must put it back to 0.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests/support/command_layer.h"
#include "world/gm_time.h"

namespace {

// Fields are stored unchecked, so impossible times such as hour 24 or second -1 can be built for
// the refusal cases.
GameTime at(int day, int hour, int minute = 0, int second = 0)
{
    GameTime t;
    t.tag = day;
    t.stunde = static_cast<uint16_t>(hour);
    t.minute = minute;
    t.sekunde = second;
    return t;
}

TEST(CmdGameTime, AddTimeNormalises)
{
    // Second row: 2 - 25 = -23 hours, which borrows one day and leaves hour 1 of day 2.
    struct Case {
        GameTime start;
        int h, m, s;
        GameTime want;
    } cases[] = {
        {at(5, 23, 59, 30), 0, 0, 90, at(6, 0, 1, 0)},
        {at(3, 2), -25, 0, 0, at(2, 1)},
        {at(0, 10), 48, 0, 0, at(2, 10)},
        {at(1, 0), -1, 0, 0, at(0, 23)},
        {at(0, 22, 30), 0, 150, 0, at(1, 1, 0)},
    };
    for (const Case& c : cases) {
        GameTime t = c.start;
        gm_AddTime(&t, c.h, c.m, c.s);
        EXPECT_EQ(gm_CompareTime(&t, &c.want), 0)
            << t.tag << " " << t.stunde << ":" << t.minute << ":" << t.sekunde;
    }
    GameTime t = at(0, 1);
    gm_AddTimeFwd(&t, 99, 1, 0, 0);
    EXPECT_EQ(+t.stunde, 2);
}

TEST(CmdGameTime, CompareDiffAndDate)
{
    GameTime a = at(1, 10, 0, 0), b = at(1, 10, 0, 1), c = at(0, 23, 59, 59);
    EXPECT_EQ(gm_CompareTime(&b, &a), 1);
    EXPECT_EQ(gm_CompareTime(&a, &b), -1);
    EXPECT_EQ(gm_CompareTime(&a, &a), 0);
    // The day outranks the clock time: 23:59:59 on day 0 is still before 10:00 on day 1.
    EXPECT_EQ(gm_CompareTime(&c, &a), -1);
    GameTime d1 = at(1, 23, 50), d2 = at(2, 0, 10);
    EXPECT_EQ(gm_DiffMinutes(&d1, &d2), 20);

    // Each day counts as a year from 1400, so day 5 is in 1405.
    GameTime t = at(5, 13, 7, 9);
    Datum d;
    gm_TimeToDate(&t, &d);
    EXPECT_EQ(d.tag, 1);
    EXPECT_EQ(d.monat, 4);
    EXPECT_EQ(d.jahr, 1405);
    EXPECT_EQ(d.stunde, 13);
    EXPECT_EQ(d.minute, 7);
    EXPECT_EQ(gm_GetJahreszeit(&t), 1);
    EXPECT_EQ(gm_GetJahreszeit2(&d), 1);
    GameTime s;
    // Only the low byte of the hour counts: 0x10f becomes 15.
    gm_SetTime(&s, 0x10f, 30, 0);
    EXPECT_EQ(+s.stunde, 0x0f);
}

TEST(CmdGameTime, WorkingMinutes)
{
    // The sums fit a working day from 8 to 20: 19 to 20 and 8 to 9 give 120. A reversed span gives
    // 0.
    GameTime a = at(0, 19), b = at(1, 9);
    EXPECT_EQ(gm_AddArbeitszeit(&a, &b, nullptr), 120);
    EXPECT_EQ(gm_AddArbeitszeit(&b, &a, nullptr), 0);
    GameTime c = at(0, 10), d = at(2, 9);    // 600 + 720 + 60
    EXPECT_EQ(gm_AddArbeitszeit(&c, &d, nullptr), 1380);
    GameTime w1 = at(0, 23, 30), w2 = at(1, 5), w3 = at(0, 22), w4 = at(1, 7);
    EXPECT_EQ(gm_AddWerkzeit(&w1, &w2), 0);
    EXPECT_EQ(gm_AddWerkzeit(&w3, &w4), 120);
    // In this mode the night counts too: 19:00 to 9:00 is 14 hours, 840 minutes.
    gm_SetTimeGameMode(0x80);
    EXPECT_EQ(gm_AddArbeitszeit(&a, &b, nullptr), 840);
    gm_SetTimeGameMode(0);
    GameTime neg = at(-1, 10), negEnd = at(-1, 12);    // a negative day keeps a valid season
    EXPECT_EQ(gm_AddArbeitszeit(&neg, &negEnd, nullptr), 120);
}

// Times that do not exist are refused by the helpers that take them in, and no
// amount overflows the arithmetic: sums carry in 64 bits (an hour never wraps
// in 16), negative sums borrow, results beyond the day range are refused.
TEST(CmdGameTime, InvalidTimesAndHugeAmounts)
{
    cmt_Open();
    // INT_MAX seconds are 24855 days and 11647 seconds, hence 3:14:07.
    struct Case {
        const char* name;
        GameTime start;
        int h, m, s;
        GameTime want;   // start when refused
    } cases[] = {
        {"hour 24", at(1, 24), 0, 0, 1, at(1, 24)},
        {"minute 60", at(1, 2, 60), 0, 0, 1, at(1, 2, 60)},
        {"second -1", at(1, 2, 3, -1), 0, 0, 1, at(1, 2, 3, -1)},
        {"day out of range", at(INT_MAX, 0), 0, 0, 1, at(INT_MAX, 0)},
        {"hours to beyond the day range", at(0, 0), INT_MAX, 0, 0, at(0, 0)},
        {"minutes to beyond the day range", at(0, 10), 0, INT_MAX, 0, at(0, 10)},
        {"days back beyond the range", at(0, 0), INT_MIN, 0, 0, at(0, 0)},
        {"seconds of 24855 days", at(0, 0), 0, 0, INT_MAX, at(24855, 3, 14, 7)},
        {"negative minutes borrow", at(0, 10), 0, -30, 0, at(0, 9, 30)},
        {"a second back over midnight", at(0, 0), 0, 0, -1, at(-1, 23, 59, 59)},
    };
    for (const Case& c : cases) {
        GameTime t = c.start;
        cmt_TakeLog();
        gm_AddTime(&t, c.h, c.m, c.s);
        // A row expects refusal when start and want are identical, so an accepted row must change
        // the time.
        bool refused = std::memcmp(&c.start, &c.want, sizeof t) == 0;
        EXPECT_EQ(std::memcmp(&t, &c.want, sizeof t), 0)
            << c.name << ": " << t.tag << " " << t.stunde << ":" << t.minute << ":" << t.sekunde;
        EXPECT_EQ(cmt_LogHas("gm_AddTime()"), refused) << c.name;
    }
    EXPECT_FALSE(gm_TimeValid(nullptr));
    // Index 9 is the last row, on day -1; inserting rows before it shifts the index.
    EXPECT_TRUE(gm_TimeValid(&cases[9].want));
    GameTime s = at(4, 5, 6, 7);
    gm_SetTime(&s, 0xff, 0, 0);          // hour 255 does not exist
    gm_SetTime(&s, 1, 60, 0);
    EXPECT_EQ(+s.stunde, 5);
    EXPECT_EQ(+s.minute, 6);

    // Garbage read from a record still gives a bounded answer.
    GameTime lo = at(INT_MIN, 0), hi = at(INT_MAX, 23, 59);
    // Differences too large for an int stop at its limits instead of wrapping.
    EXPECT_EQ(gm_DiffMinutes(&lo, &hi), INT_MAX);
    EXPECT_EQ(gm_DiffMinutes(&hi, &lo), INT_MIN);
    GameTime nearEnd = at(INT_MAX - 1, 19), bad = at(0, 10, INT_MAX);
    EXPECT_EQ(gm_AddArbeitszeit(&nearEnd, &hi, nullptr), 60 + 720);
    EXPECT_EQ(gm_AddWerkzeit(&lo, &hi), INT_MAX);
    EXPECT_EQ(gm_AddWerkzeit(&bad, &bad), 0);
    Datum d;
    gm_TimeToDate(&hi, &d);
    // The sum is unsigned to avoid signed overflow; its low 16 bits give 1399.
    EXPECT_EQ(d.jahr, static_cast<int16_t>(static_cast<uint32_t>(INT_MAX) + 1400u));
}

}  // namespace
