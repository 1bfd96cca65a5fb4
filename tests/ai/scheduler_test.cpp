// The scheduler's share of persons per call, its hours and the masters' start; the
// desire step; the scheduler block read back from bad bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ai/ai_data_file_init.h"
#include "ai/ai_planning.h"
#include "ai/ai_scheduler.h"
#include "ai/am_core_methods.h"
#include "ai/am_planner.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/command_layer.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_stadt.h"

namespace {

class AiScheduler : public ::testing::Test {
protected:
    TinyTown town;
    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        init_Spiel.gameMode = 0;
    }
    // One scheduler call at the time; the slots it stepped.
    int at(int tag, int stunde, int minute)
    {
        // The number of slots stepped follows from the gap between ai_Scheduler.last and this
        // time. Call lastAt first, or rely on the previous call, which moved that mark on.
        Jetzt = aif_Time(tag, stunde, minute);
        ai_Schedule();
        return ai_SteppedLastCall;
    }
    void lastAt(int tag, int stunde, int minute)
    {
        ai_Scheduler.last = aif_Time(tag, stunde, minute);
    }
};

TEST_F(AiScheduler, MinutesStepTwelvePointEightPersonsWithTheCarry)
{
    lastAt(1, 10, 0);
    // The 768 slots are spread over 60 minutes, 12.8 a minute. The first call steps 12 and carries
    // 0.8. The second has 13.6, steps 13 and carries 0.6, which puts the cursor at 12 + 13 = 25.
    EXPECT_EQ(at(1, 10, 1), 12);
    EXPECT_EQ(at(1, 10, 2), 13);    // 0.8 + 0.8 carried
    EXPECT_EQ(+ai_Scheduler.cursor, 25);
    EXPECT_NEAR(ai_Scheduler.carry, 0.6f, 1e-4);
    EXPECT_EQ(at(1, 11, 2), 768);   // an hour: every slot once, the cursor where it was
    EXPECT_EQ(+ai_Scheduler.cursor, 25);
}

TEST_F(AiScheduler, TheFirstCallOfADayStepsNobody)
{
    lastAt(1, 21, 30);
    // A cursor other than 0 shows that it is left alone and not reset. The night's gap is dropped:
    // the mark jumps to 8:00 of the new day and nothing is caught up.
    ai_Scheduler.cursor = 7;
    EXPECT_EQ(at(2, 8, 0), 0);
    EXPECT_EQ(+ai_Scheduler.cursor, 7);
    EXPECT_EQ(+ai_Scheduler.last.tag, 2);
    EXPECT_EQ(+ai_Scheduler.last.stunde, 8);
}

TEST_F(AiScheduler, AThreeHourJumpCatchesUpOneHourPerCall)
{
    lastAt(1, 10, 0);
    // One call makes up at most 60 minutes, so no slot is stepped twice in it. The clock stands
    // still at 13:00 while the mark moves to 11, 12 and 13, after which the gap is zero and nobody
    // is stepped.
    EXPECT_EQ(at(1, 13, 0), 768);
    EXPECT_EQ(+ai_Scheduler.last.stunde, 11);
    EXPECT_EQ(at(1, 13, 0), 768);
    EXPECT_EQ(+ai_Scheduler.last.stunde, 12);
    EXPECT_EQ(at(1, 13, 0), 768);   // 60 minutes behind: caught up to now
    EXPECT_EQ(+ai_Scheduler.last.stunde, 13);
    EXPECT_EQ(at(1, 13, 0), 0);
}

TEST_F(AiScheduler, HoursOfTheDay)
{
    // A computer person who would choose the placeholder method 2 when stepped.
    aif_Method(2, 0x1, amt_ScoreDesires, am_PlanDummyBeruf, am_ActDummyBeruf, {{4, 10.0f}});
    Spieler& p = aif_Person(3);
    // Method 2 is registered with desire 4, so that desire needs a value for the method to be
    // worth choosing.
    p.profil[4][2] = 100.0f;
    p.lebenMod = 100;
    // Each case lies ten minutes after the last call, which is 10 * 12.8 = 128 slots. At 6:10 and
    // 22:10 persons are stepped but choose no method, and at 5:30 and 23:00 nobody is stepped at
    // all.
    struct Case {
        int stunde, minute;
        int stepped;        // slots stepped
        bool character;     // the character step ran (a method was chosen)
    } cases[] = {
        {5, 30, 0, false}, {6, 10, 128, false}, {7, 0, 128, true}, {22, 10, 128, false}, {23, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stunde) + ":" + std::to_string(c.minute));
        if (c.minute >= 10)
            lastAt(1, c.stunde, c.minute - 10);
        else
            lastAt(1, c.stunde - 1, 50 + c.minute);
        // The person carries over from case to case, so the plan and the modifier are set back.
        // Otherwise a method chosen at 7:00 would still be there at 22:10.
        ai_PlanOf(&p).current = 0;
        p.lebenMod = 100;
        // The cursor starts on p, so he is the first of the 128 slots. From elsewhere the call
        // might not reach him, and his fields would say nothing about the hour.
        ai_Scheduler.cursor = p.index;
        const int n = at(1, c.stunde, c.minute);
        aif_Settle();
        EXPECT_EQ(n, c.stepped);
        EXPECT_EQ(ai_PlanOf(&p).current != 0, c.character);
        // The life modifier fades on every stepped call (100 -> 89).
        EXPECT_EQ(+p.lebenMod, n ? 89 : 100);
    }
}

TEST_F(AiScheduler, MastersAreEvaluatedFromHalfPastSix)
{
    ASSERT_NE(town.meister, 0xFFFF);
    Spieler& m = SpielerTab[town.meister];
    GebaeudeInst* work = gm_Arbeitsplatz(&m);
    ASSERT_TRUE(work);
    work->besitzer = town.spieler;
    m.status = 1;
    m.plan[0] = 0;
    // 6:29 and 6:30 mark the limit. 5:59 and 12:00 guard against comparing the minute alone: 59 is
    // above 30 but too early, 0 is below 30 but late enough.
    for (auto [stunde, minute, evaluated] : {std::tuple{6, 29, 0}, {6, 30, 1}, {5, 59, 0}, {12, 0, 1}}) {
        Jetzt = aif_Time(1, stunde, minute);
        ai_MastersEvaluated = 0;
        ai_EvaluateMaster(&m);
        EXPECT_EQ(ai_MastersEvaluated, evaluated) << stunde << ":" << minute;
    }
    // The clock still shows 12:00 from the last pass, an hour at which he was evaluated, so only
    // the cleared bit can hold him back.
    m.status = 0;       // AI flag bit 0 clear: never evaluated
    ai_MastersEvaluated = 0;
    ai_EvaluateMaster(&m);
    EXPECT_EQ(ai_MastersEvaluated, 0);
}

TEST_F(AiScheduler, ABadBlockIsClampedAndLogged)
{
    struct Case {
        int32_t cursor;
        float carry;
        int32_t wantCursor;
    } cases[] = {
        {900, 0.25f, 900 % 768},
        {-3, 0.25f, 0},
        {5, std::numeric_limits<float>::quiet_NaN(), 5},
        {5, 7.0f, 5},
    };
    for (const Case& c : cases) {
        // The log is emptied first, so the word found below comes from this case and not from an
        // earlier one.
        cmt_TakeLog();
        ai_Scheduler.cursor = c.cursor;
        ai_Scheduler.carry = c.carry;
        ai_Scheduler.last = aif_Time(1, 8, 0);
        EXPECT_FALSE(ai_SanitiseScheduler());
        EXPECT_EQ(+ai_Scheduler.cursor, c.wantCursor);
        // The replacement value is left open and only its range is fixed. A NaN that slipped
        // through would fail here, since comparisons with NaN are false.
        EXPECT_TRUE(+ai_Scheduler.carry >= 0.0f && +ai_Scheduler.carry < 1.0f);
        EXPECT_TRUE(cmt_LogHas("clamped"));
    }
    // Cursor and carry were already mended in the loop, so the hour of 40 is the only fault left
    // to report.
    ai_Scheduler.last.stunde = 40;
    EXPECT_FALSE(ai_SanitiseScheduler());
    ai_Scheduler.cursor = 17;
    ai_Scheduler.carry = 0.5f;
    // The time is not set again after the hour of 40. A true result here therefore also shows that
    // the call above repaired it, not just noticed it.
    EXPECT_TRUE(ai_SanitiseScheduler());
}

// ---- Desires ----------------------------------------------------------------------

class AiDesires : public AiScheduler {};

// Fills one row of the profile: rise, decay and current value. Decay is a part of the value and
// not a fixed amount, so in the general rule 100 with rise 20 and decay 0.5 becomes 100 + 20 - 50
// = 70.
void desire(Spieler& p, int d, float rise, float decay, float value)
{
    p.profil[d][0] = rise;
    p.profil[d][1] = decay;
    p.profil[d][2] = value;
}

TEST_F(AiDesires, TheRules)
{
    Spieler& p = aif_Person(4);
    gm_SetU8(&p, SP_HAUPTWUNSCH, 5);
    desire(p, 0, 10.0f, 0.0f, 50.0f);      // APS
    desire(p, 1, 10.0f, 0.0f, 50.0f);      // UNVERSEHRTHEIT: always 0
    desire(p, 2, 10.0f, 0.0f, 50.0f);      // WOHNUNG
    desire(p, 3, 10.0f, 0.5f, 100.0f);     // GELD: rise x 2 + 100 - 50
    desire(p, 4, 10.0f, 0.0f, 995.0f);     // general: clamped at 1000
    desire(p, 5, 99.0f, 0.0f, 40.0f);      // dominant: unchanged
    desire(p, 13, 20.0f, 0.5f, 100.0f);    // inertia: 100 + 20 - 50
    float two = 2.0f;
    std::memcpy(reinterpret_cast<uint8_t*>(&p) + AI_SP_GELD_FAKTOR, &two, 4);
    // Seven points are one above the limit of six, which sets desire 0 to 0 while it isn't
    // dominant. With six, as for the second person below, it simply rises from 50 to 60.
    gm_SetI32(&p, SP_AKTIONSPUNKTE, 7);
    ai_UpdateDesireValues(&p);
    EXPECT_EQ(+p.profil[0][2], 0.0f);
    EXPECT_EQ(+p.profil[1][2], 0.0f);
    EXPECT_EQ(+p.profil[2][2], 60.0f);
    EXPECT_EQ(+p.profil[3][2], 70.0f);
    EXPECT_EQ(+p.profil[4][2], 1000.0f);
    // The dominant desire keeps its 40 in spite of a rise of 99. Its weight factor is at most 2,
    // so it can reach no more than 80 against the 1000 of desire 4.
    EXPECT_EQ(+p.profil[5][2], 40.0f);
    // BERUF (1000) outweighs the dominant desire: it takes over, inertia 0.
    EXPECT_EQ(gm_GetU8(&p, SP_HAUPTWUNSCH), 4);
    EXPECT_EQ(+p.profil[13][2], 0.0f);

    // Six points: the general rule; a residence or kind 3: no WOHNUNG.
    Spieler& q = aif_Person(3);
    gm_SetU8(&q, SP_HAUPTWUNSCH, 12);
    desire(q, 0, 10.0f, 0.0f, 50.0f);
    desire(q, 2, 10.0f, 0.0f, 50.0f);
    gm_SetI32(&q, SP_AKTIONSPUNKTE, 6);
    ai_UpdateDesireValues(&q);
    EXPECT_EQ(+q.profil[0][2], 60.0f);
    EXPECT_EQ(+q.profil[2][2], 0.0f);
}

TEST_F(AiDesires, APSAboveSixPointsStaysWhenDominant)
{
    Spieler& p = aif_Person(4);
    desire(p, 0, 10.0f, 0.0f, 50.0f);
    gm_SetU8(&p, SP_HAUPTWUNSCH, 0);
    // Twenty points would clear desire 0 in any other position. As the dominant one it is neither
    // cleared nor raised and stays at 50.
    gm_SetI32(&p, SP_AKTIONSPUNKTE, 20);
    ai_UpdateDesireValues(&p);
    EXPECT_EQ(+p.profil[0][2], 50.0f);
    EXPECT_EQ(gm_GetU8(&p, SP_HAUPTWUNSCH), 0);
}

TEST_F(AiDesires, TiesGoToTheHigherIndexAndAFullDesireLosesFifty)
{
    Spieler& p = aif_Person(4);
    gm_SetU8(&p, SP_HAUPTWUNSCH, 2);
    desire(p, 2, 0.0f, 0.0f, 1000.0f);
    desire(p, 13, 500.0f, 0.0f, 500.0f);   // inertia 1000: weight 1000 x 0 = 0
    // Without a residence desire 2 keeps its value. With one it would be cleared and the loss of
    // fifty could not be seen.
    p.hWohnung = 0;
    desire(p, 6, 0.0f, 0.0f, 300.0f);
    desire(p, 9, 0.0f, 0.0f, 300.0f);
    ai_UpdateDesireValues(&p);
    // The inertia rises to 500 + 500 = 1000, so the factor 2 - 1000 * 0.002 is 0 and the dominant
    // 1000 counts for nothing. That leaves 6 and 9 level at 300, and the higher index wins.
    EXPECT_EQ(gm_GetU8(&p, SP_HAUPTWUNSCH), 9);
    EXPECT_EQ(+p.profil[2][2], 950.0f);
    EXPECT_EQ(+p.profil[13][2], 0.0f);

    // Weighted dominant: 400 x (2 - 100 x 0.002) = 720 beats 700.
    gm_SetU8(&p, SP_HAUPTWUNSCH, 9);
    desire(p, 9, 0.0f, 0.0f, 400.0f);
    desire(p, 13, 0.0f, 0.0f, 100.0f);
    desire(p, 6, 0.0f, 0.0f, 700.0f);
    // Desire 2 still holds 950 from the first part and would beat both 720 and 700, so it has to
    // be cleared.
    desire(p, 2, 0.0f, 0.0f, 0.0f);
    ai_UpdateDesireValues(&p);
    EXPECT_EQ(gm_GetU8(&p, SP_HAUPTWUNSCH), 9);
    // The inertia is set to 0 only when another desire takes over. Here the dominant one holds its
    // place, so the 100 remains.
    EXPECT_EQ(+p.profil[13][2], 100.0f);
}

}  // namespace
