// Extraction, production and the deposit searches, and the production list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/types/ht_common.h"
#include "events/types/ht_production.h"
#include "tests/events_types/ht_env.h"
#include "tests/support/command_layer.h"
#include "world/cm_building.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Runs the handlers for production, extraction and deposit searches one call at a time. A test
// builds a request, lets make turn it into an event, sets the worker counts in param and state 1
// by hand, moves the clock and calls he_CallRun. Results are read from the event's data words and
// from the goods in the target object, and step() follows the run wherever message boxes or goods
// are checked. The shortage voices are checked by direct lookup, without an event.
class Production : public HtEnv {
public:
    // A production event of the joinery for a product, workers (2 of the first
    // profession and one of the second by default) at work.
    HeEvent* production(int prot, int first = 2, int second = 1)
    {
        HeRequest r = req(HE_PRODUKTION, spieler, HE_F_LOCAL, town.werkstatt->id);
        r.data[0] = uint8_t(prot);
        // Writes a 32-bit value at byte 4 * n, so word 4 fills bytes 16 to 19 and leaves the
        // product in byte 0 untouched.
        auto put = [&](int n, int32_t v) { std::memcpy(r.data + 4 * n, &v, 4); };
        put(4, town.werkstatt->id);
        put(5, lager->id);
        r.extra[0] = meister;
        HeEvent* e = make(r);
        // The worker counts belong to the event, not the request, so they can be set only after
        // make. A refused request comes back as null for the caller's ASSERT to catch.
        if (e) {
            e->param[0] = first;
            e->param[1] = second;
        }
        return e;
    }
    // Runs the handler once in state 1 at the given time after a start at 10:00.
    void runAt(HeEvent* e, int hour, int minute)
    {
        at(3, hour, minute);
        he_CallRun(e);
    }
    // Work still to be done, kept as a float in data word 2; it falls as workers work, so used
    // work is the value before a run minus the value after it.
    float left(const HeEvent* e) { return ht_DataFloat(e, 2); }
};

TEST_F(Production, WorkPerMinuteFollowsTheWorkerMix)
{
    // The same clock for two mixes: 2 + 1 workers work 3.6 units a minute for every 1.3 of
    // one worker of the first profession.
    gm_AddObjekt(lager->id, PW_HOLZ, 10);
    // Only the ratio of the two amounts is checked, so the length of the working time cancels out.
    // The expected 3.6 fits 2 * 1.3 plus 1.0 for the worker of the second profession.
    float used[2];
    const int mix[2][2] = {{2, 1}, {1, 0}};
    for (int k = 0; k < 2; ++k) {
        at(3, 10, 0);
        HeEvent* e = production(HTP_TISCH, mix[k][0], mix[k][1]);
        ASSERT_TRUE(e);
        e->state = 1;
        // Both times start at the present clock, so each mix is measured over the same stretch,
        // from 10:00 to 10:02.
        e->stepTime = e->runTime = Jetzt;
        const float before = left(e);
        runAt(e, 10, 2);    // one working minute between the loop's two passes
        used[k] = before - left(e);
        he_Free(e);
    }
    // Stops the test before the division if the single worker did nothing.
    ASSERT_GT(used[1], 0.0f);
    EXPECT_NEAR(used[0] / used[1], 3.6f / 1.3f, 1e-3);
}

TEST_F(Production, WorkersGoneEndsAtTheNextRun)
{
    HeEvent* e = production(HTP_TISCH, 0, 0);
    ASSERT_TRUE(e);
    // Kept while the event lives: the second run ends it, and from then on only a lookup by serial
    // can tell that it is gone.
    const int32_t serial = e->serial;
    e->state = 1;
    he_CallRun(e);
    EXPECT_EQ(e->state, 2);
    he_CallRun(e);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
}

TEST_F(Production, RefusedGoodsCommandByReason)
{
    struct Case {
        int reason;
        bool box;
    } cases[] = {{8, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        HeEvent* e = production(HTP_TISCH);
        ASSERT_TRUE(e);
        e->state = 1;
        // The master works here and is at work; the owner is this machine's human.
        SpielerTab[town.meister].hEvent = he_Handle(e);
        SpielerTab[town.meister].hArbeit = gm_HandleOfGebaeude(town.werkstatt);
        // The smoke request serves only to get a real status slot. Its entry is then filled by
        // hand with state 2 and the reason in kind, and word 6 of the event is pointed at it.
        const int slot = cm_RequestStartSmoke(-5);
        cm_CmdStatus* st = cm_StatusEntry(slot);
        ASSERT_TRUE(st);
        st->state = 2;
        st->kind = uint8_t(c.reason);
        he_SetDataWord(e, 6, slot);
        // The expected retry time is worked out before the run, because the run itself moves
        // runTime.
        GameTime due = e->runTime;
        gm_AddTime(&due, 0, 5, 0);
        // Boxes are counted as a difference, so one left from the case before does not count for
        // this one.
        const int boxesBefore = count(HE_MESSAGEBOX);
        he_CallRun(e);
        step();
        // The slot is given up after one reading, and word 7 remembers whether a box was put up
        // for it.
        EXPECT_EQ(he_DataWord(e, 6), -1);
        EXPECT_EQ(gm_CompareTime(&e->runTime, &due), 0);
        EXPECT_EQ(he_DataWord(e, 7), c.box ? 1 : 0);
        EXPECT_EQ(count(HE_MESSAGEBOX) - boxesBefore, c.box ? 1 : 0);
        // The master's link is cleared before the event is freed, so he keeps no handle to a freed
        // event.
        SpielerTab[town.meister].hEvent = 0;
        he_Free(e);
    }
}

TEST_F(Production, ShortageVoicesByCategory)
{
    EXPECT_STREQ(he_ShortageVoice(7, false), "_NACHRICHTEN_ROHSTOFFMANGEL_HS_01");
    EXPECT_STREQ(he_ShortageVoice(18, false), "_NACHRICHTEN_ROHSTOFFMANGEL_HS_13");
    EXPECT_STREQ(he_ShortageVoice(31, false), "_NACHRICHTEN_ROHSTOFFMANGEL_HS_20");
    EXPECT_STREQ(he_ShortageVoice(30, true), "_NACHRICHTEN_DOMIZIL_02");
    EXPECT_STREQ(he_ShortageVoice(30, false), "");
    EXPECT_STREQ(he_ShortageVoice(9, false), "");
}

TEST_F(Production, ShortageBoxWithdrawnWhenIngredientsAreBack)
{
    // Removes whatever wood the store was set up with, so that the shortage is certain.
    gm_DelObjektByProt(gm_ListOf(lager), PW_HOLZ);
    HeEvent* e = production(HTP_TISCH);
    ASSERT_TRUE(e);
    e->state = 1;
    // No wood: the shortage message.
    runAt(e, 10, 2);

    step();
    ASSERT_EQ(he_DataWord(e, 7), 1);
    ASSERT_EQ(count(HE_MESSAGEBOX), 1);
    // Wood back: the box goes, production goes on.
    gm_AddObjekt(lager->id, PW_HOLZ, 10);
    runAt(e, 10, 20);
    EXPECT_EQ(he_DataWord(e, 7), 0);
    EXPECT_EQ(count(HE_MESSAGEBOX), 0);
}

TEST_F(Production, MinuteCounterWraps)
{
    gm_AddObjekt(lager->id, PW_HOLZ, 10);
    HeEvent* e = production(HTP_TISCH);
    ASSERT_TRUE(e);
    e->state = 1;
    e->data[36] = 59;
    e->stepTime = e->runTime = Jetzt;
    runAt(e, 13, 20);   // 200 working minutes
    // The counter is a single byte: 59 + 200 = 259, which wraps to 3.
    EXPECT_EQ(e->data[36], uint8_t(59 + 200 - 256));
}

TEST_F(Production, WorkAmountZeroCountsAsOne)
{
    gm_AddObjekt(lager->id, PW_HOLZ, 10);
    HeEvent* e = production(HTP_NULLARBEIT);
    ASSERT_TRUE(e);
    EXPECT_TRUE(cmt_LogHas("has no work amount"));
    EXPECT_FLOAT_EQ(ht_DataFloat(e, 2), 1.0f);
    e->state = 1;
    runAt(e, 11, 0);    // ends: the loop over units stops
    EXPECT_GT(ht_DataFloat(e, 2), 0.0f);

    HeRequest r = req(HE_ABBAU, spieler, HE_F_LOCAL, town.werkstatt->id);
    r.data[0] = HTP_NULLARBEIT;
    HeEvent* a = make(r);
    ASSERT_TRUE(a);
    // Extraction keeps its amount as an integer in word 1, where production has a float in word 2;
    // both replace 0 by 1.
    EXPECT_EQ(he_DataWord(a, 1), 1);
}

TEST_F(Production, ExtractionExhaustedDepositEnds)
{
    HeRequest r = req(HE_ABBAU, spieler, HE_F_LOCAL, town.werkstatt->id);
    r.data[0] = HTP_ERZ;
    // No ore is put into the new source, so the first run already finds the deposit exhausted.
    ObjektInst* source = gm_NewObjekt(town.werkstatt->id, PW_WERKSTATT, 1);
    ASSERT_TRUE(source);
    auto put = [&](int n, int32_t v) { std::memcpy(r.data + 4 * n, &v, 4); };
    // The word layout differs from production: building in 3, source in 4, store in 5.
    put(3, town.werkstatt->id);
    put(4, source->id);
    put(5, lager->id);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    const int32_t serial = e->serial;
    e->param[0] = 1;
    e->state = 1;
    at(3, 12, 0);
    he_CallRun(e);
    step();
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_EQ(count(HE_MESSAGEBOX), 1);
}

// ---- Deposit search -------------------------------------------------------------------

class DepositSearch : public HtEnv {};

TEST_F(DepositSearch, TwoSearchersFindBetween400And798)
{
    ObjektInst* target = gm_NewObjekt(town.werkstatt->id, PW_WERKSTATT, 1);
    ASSERT_TRUE(target);
    // Starting values that the first find replaces: low far above the expected range, high at its
    // bottom.
    int32_t low = 1 << 30, high = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        HeRequest r = req(HE_VORKOMMEN_SUCHEN, spieler, HE_F_LOCAL, town.werkstatt->id);
        r.data[0] = HTP_ERZ;
        auto put = [&](int n, int32_t v) { std::memcpy(r.data + 4 * n, &v, 4); };
        put(1, town.werkstatt->id);
        put(2, target->id);
        HeEvent* e = make(r);
        ASSERT_TRUE(e);
        e->param[0] = 1;
        e->param[1] = 1;
        e->state = 1;
        // The target keeps the ore of all earlier seeds, so each find is the growth during its own
        // run.
        const int32_t before = ht_AmountIn(target->id, HTP_ERZ);
        // Seeded after make, directly before the run, so draws made while creating the event
        // cannot shift the result.
        rnd_Seed(seed);
        he_CallRun(e);
        step();
        const int32_t found = ht_AmountIn(target->id, HTP_ERZ) - before;
        low = found < low ? found : low;
        high = found > high ? found : high;
    }
    EXPECT_GE(low, 400);
    EXPECT_LE(high, 798);
    // The range alone would also pass with a constant find; this shows that the amount varies with
    // the seed.
    EXPECT_LT(low, high);
}

TEST_F(DepositSearch, NewDepositsUseOnlyTheDepositOfAmountOne)
{
    ObjektInst* source = gm_NewObjekt(town.werkstatt->id, PW_WERKSTATT, 1);
    ObjektInst* target = gm_NewObjekt(town.werkstatt->id, PW_WERKSTATT, 1);
    ASSERT_TRUE(source && target);
    // Two deposits that differ in amount: the one of 3 must stay as it is, while the one of 1
    // rises to 2 and supplies the target with at least 30.
    gm_AddObjekt(source->id, HTP_ADER, 3);
    gm_AddObjekt(source->id, HTP_ADER2, 1);
    HeRequest r = req(HE_NEUE_VORKOMMEN_SUCHEN, spieler, HE_F_LOCAL, town.werkstatt->id);
    auto put = [&](int n, int32_t v) { std::memcpy(r.data + 4 * n, &v, 4); };
    put(0, town.werkstatt->id);
    put(1, source->id);
    put(2, target->id);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    e->param[0] = 1;
    e->state = 1;
    he_CallRun(e);
    step();
    EXPECT_EQ(ht_AmountIn(source->id, HTP_ADER), 3);
    EXPECT_EQ(ht_AmountIn(source->id, HTP_ADER2), 2);
    EXPECT_EQ(ht_AmountIn(target->id, HTP_ADER), 0);
    EXPECT_GE(ht_AmountIn(target->id, HTP_ADER2), 30);
}

}  // namespace
