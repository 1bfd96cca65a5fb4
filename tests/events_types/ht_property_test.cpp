// Property events: repair steps, the sale's checks and the offers' answers; upgrades,
// room upgrades and demolition; healing and the takeover of a sold building.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "world/cm_building.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Puts repairs, sales, purchase offers, upgrades, demolition, healing and takeovers through their
// handlers by hand. A test packs 32-bit words into a request, makes the event, sets the clock and
// calls he_CallRun; step() then comes before checks of the buildings, objects and marks changed by
// commands. Where the number of commands matters, recording is switched on around the run and the
// stream is counted by type. Several handlers need two runs to finish, one that reaches state 1
// and one that frees the event, seen as type 0.
class PropertyEnv : public HtEnv {
public:
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    HeEvent* repair(int32_t points, int32_t mpp)
    {
        HeRequest r = req(HE_REPARATUR, spieler, HE_F_LOCAL, town.werkstatt->id);
        word(&r, 0, town.karren->id);
        word(&r, 1, points);
        word(&r, 3, mpp);
        return make(r);
    }
    // Unlike the repair, a sale is made as a network event with building -1; the building for sale
    // stands in word 0.
    HeEvent* sale(GebaeudeInst* g, int32_t price)
    {
        HeRequest r = req(HE_GEB_VERKAUFEN, spieler, HE_F_NETWORK, -1);
        word(&r, 0, g->id);
        word(&r, 1, price);
        return make(r);
    }
    // One check of a sale at the given clock: whether it found a buyer.
    bool check(HeEvent* e, int day, int hour)
    {
        at(day, hour, 0);
        const int before = count(HE_INIT_BETRIEB);
        he_CallRun(e);
        step();
        // A buyer shows in one of three ways: a takeover event has appeared, the sale has been
        // freed, or its state is -1. The count is taken before the run so that older takeovers do
        // not matter.
        return count(HE_INIT_BETRIEB) > before || e->type == 0 || e->state == -1;
    }
    int executed(int type)
    {
        int n = 0;
        for (const HtExecuted& x : ht_Stream())
            n += x.record.type == type;
        return n;
    }
    // Drops the const of the prototype table so a test can change an entry. The change applies to
    // every building of that prototype and lasts beyond the statement.
    static GebaeudeProt* prot(int n) { return const_cast<GebaeudeProt*>(gm_GebProt(n)); }
};

// The three empty classes only give the tests their own suite names over the same helpers.
class RepairAndSale : public PropertyEnv {};
class UpgradeEvents : public PropertyEnv {};
class HealAndTakeover : public PropertyEnv {};

TEST_F(RepairAndSale, RepairSteps)
{
    struct Case {
        // Gain is elapsed minutes divided by minutes per point, rounded down: 100 / 4 = 25 and 9 /
        // 5 = 1. A rate of 0 counts as 1, so 9 minutes give 9.
        int32_t mpp;
        int minutes;
        int gain;
    } cases[] = {{4, 100, 25}, {5, 9, 1}, {0, 9, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpp);
        town.karren->zustand = 0;
        // A leftover repair mark would make the next request return null.
        town.karren->flags = 0;
        at(3, 10, 0);
        HeEvent* e = repair(100, c.mpp);
        ASSERT_TRUE(e);
        step();
        EXPECT_TRUE(town.karren->flags & HT_OBJ_REPAIR);
        // Word 2 is the target condition: 0 at the start plus 100 points.
        EXPECT_EQ(he_DataWord(e, 2), 100);
        at(3, 10, c.minutes);
        he_CallRun(e);
        step();
        EXPECT_EQ(+town.karren->zustand, c.gain);
        // Finished: the condition set to the target, the mark cleared.
        town.karren->zustand = 100;
        he_CallRun(e);
        EXPECT_EQ(e->state, 1);
        he_CallRun(e);
        EXPECT_EQ(e->type, 0);
        step();
        EXPECT_FALSE(town.karren->flags & HT_OBJ_REPAIR);
    }
}

TEST_F(RepairAndSale, SecondRepairAndDamagedDataEnd)
{
    // The mark alone blocks a second repair; no repair event exists here.
    town.karren->flags = HT_OBJ_REPAIR;
    EXPECT_EQ(repair(10, 4), nullptr) << "a repair already runs";
    town.karren->flags = 0;
    // Takes the log so far out of the way, so the search below sees only what the refused request
    // wrote.
    cmt_TakeLog();
    EXPECT_EQ(repair(-5, 4), nullptr);
    EXPECT_NE(cmt_TakeLog().find("negative"), std::string::npos);
    EXPECT_EQ(repair(5, -1), nullptr);
    EXPECT_NE(cmt_TakeLog().find("negative"), std::string::npos);
}

TEST_F(RepairAndSale, NoBuyerInTheFirstTwoChecks)
{
    // A price of 0 sells at the first check that may sell.
    HeEvent* e = sale(town.schmiede, 0);
    ASSERT_TRUE(e);
    step();
    EXPECT_TRUE(town.schmiede->flagWort & HT_GEB_FOR_SALE);
    EXPECT_FALSE(check(e, 3, 15));
    // Word 3 counts the checks made. The first two find no buyer even at a price of 0.
    EXPECT_EQ(he_DataWord(e, 3), 1);
    EXPECT_FALSE(check(e, 3, 20));
    EXPECT_EQ(he_DataWord(e, 3), 2);
    bool sold = false;
    // Up to five more checks, at 1, 5, 9, 13 and 17 o'clock, leaving room for chance before the
    // sale.
    for (int i = 0; i < 5 && !sold; ++i)
        sold = check(e, 4, 1 + 4 * i);
    EXPECT_TRUE(sold);
}

TEST_F(RepairAndSale, DearBuildingNeverSells)
{
    const float v = eval_GebaeudeWert(town.schmiede, town.schmiede->zustand);
    // One above twice the value plus 512: a building worth 1000 is offered at 2513.
    HeEvent* e = sale(town.schmiede, int32_t(2.0f * v + 512.0f) + 1);
    ASSERT_TRUE(e);
    step();
    for (int i = 0; i < 60; ++i) {
        // Five checks a day at four-hour steps, from day 3 to day 14; the first sale stops the
        // test.
        ASSERT_FALSE(check(e, 3 + i / 5, 1 + 4 * (i % 5))) << "check " << i;
    }
    EXPECT_EQ(he_DataWord(e, 3), 60);
    // A town hall is never put on sale.
    EXPECT_EQ(sale(town.rathaus, 10), nullptr);
}

TEST_F(RepairAndSale, ComputerOwnerAnswers)
{
    const float v = 1000.0f, f = 1.6f;
    // The owner's limit is (1.5 - 0.01 * favour) * factor * value. With 1.6 * 1000 = 1600, favour
    // 100 gives 800, favour 50 gives 1600 and favour 0 gives 2400; the offers lie one to either
    // side.
    struct Case {
        float favour;
        int32_t offer;
        bool accept;
    } cases[] = {{100, 801, true}, {100, 799, false}, {0, 2401, true}, {0, 2399, false}, {50, 1601, true}};
    for (const Case& c : cases)
        EXPECT_EQ(ht_AcceptsOffer(v, f, c.favour, c.offer), c.accept) << c.favour << " " << c.offer;

    // Through the event: the rival's smithy for the player, above his answer.
    Spieler& owner = SpielerTab[town.rivale];
    const float fav = gm_GetFavour(town.spieler, town.rivale, 1);
    const float fv = ht_OfferFactor(town.schmiede, &owner) *
                     eval_GebaeudeWert(town.schmiede, town.schmiede->zustand);
    // The same limit from the real building and favour, with 10 added so that cutting to a whole
    // number cannot push the offer below it.
    const int32_t offer = int32_t((1.5f - 0.01f * fav) * fv) + 10;
    HeRequest r = req(HE_GEB_KAUFANGEBOT, rivale, HE_F_LOCAL | HE_F_LISTED, -1);
    word(&r, 0, town.schmiede->id);
    word(&r, 1, offer);
    word(&r, 2, spieler);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    step();
    EXPECT_TRUE(town.schmiede->flagWort & HT_GEB_OFFER);
    // A run before the offer's time must leave the event alive; only the one at 11:00 settles it.
    he_CallRun(e);
    EXPECT_NE(e->type, 0) << "the owner answers once the offer's time has come";
    at(3, 11, 0);
    he_CallRun(e);
    EXPECT_EQ(e->type, 0);
    step();
    EXPECT_EQ(+town.schmiede->besitzer, town.spieler);
    EXPECT_FALSE(town.schmiede->flagWort & (HT_GEB_OFFER | HT_GEB_FOR_SALE));
}

TEST_F(RepairAndSale, UnansweredOfferStays)
{
    HeRequest r = req(HE_GEB_KAUFANGEBOT, spieler, HE_F_LOCAL | HE_F_LISTED, -1);
    word(&r, 0, town.werkstatt->id);
    word(&r, 1, 5000);
    word(&r, 2, rivale);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    he_CallRun(e);
    EXPECT_EQ(e->state, 1) << "a human owner answers in the bar";
    for (int day = 3; day < 6; ++day) {
        // Goes through the listed events as a whole on three days, to show that time passing does
        // not settle an offer to a human owner.
        at(day, 12, 0);
        he_RunListed();
    }
    EXPECT_EQ(e->state, 1);
    EXPECT_EQ(e->type, HE_GEB_KAUFANGEBOT);
    EXPECT_EQ(+town.werkstatt->besitzer, town.spieler);
}

TEST_F(UpgradeEvents, BuildTimes)
{
    // Build time is 24 hours for each step of bauArbeit between the two prototypes, with at least
    // one day: 5 - 2 = 3 gives 72, while equal or falling values give 24.
    struct Case {
        uint32_t now, next;
        int hours;
    } cases[] = {{2, 5, 72}, {2, 2, 24}, {4, 1, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        prot(41)->bauArbeit = c.now;
        prot(42)->bauArbeit = c.next;
        town.werkstatt->flagWort &= ~HT_GEB_UPGRADE;
        HeRequest r = req(HE_GEB_UPGRADEN, spieler, HE_F_LOCAL, town.werkstatt->id);
        word(&r, 0, town.werkstatt->id);
        HeEvent* e = make(r);
        ASSERT_TRUE(e);
        EXPECT_EQ(gm_DiffMinutes(&e->startTime, &e->runTime), 60 * c.hours);
        // A second upgrade of the same building is dropped.
        EXPECT_EQ(make(r), nullptr);
        // The refusal is checked on both sides of this step: first with the upgrade event just
        // made, then with the building's mark set as well.
        step();
        EXPECT_TRUE(town.werkstatt->flagWort & HT_GEB_UPGRADE);
        EXPECT_EQ(make(r), nullptr);
        // Freed so that the running upgrade does not block the next case; the mark is cleared at
        // the top of the loop.
        he_Free(e);
    }
    // The upgrade's end: the next prototype on every machine, the mark cleared.
    town.werkstatt->flagWort &= ~HT_GEB_UPGRADE;
    HeRequest r = req(HE_GEB_UPGRADEN, spieler, HE_F_LOCAL, town.werkstatt->id);
    word(&r, 0, town.werkstatt->id);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    ht_Record(true);
    he_CallRun(e);
    EXPECT_EQ(e->type, 0);
    step();
    ht_Record(false);
    EXPECT_EQ(executed(CM_SET_GEB_UPGRADE), 1);
    EXPECT_FALSE(town.werkstatt->flagWort & HT_GEB_UPGRADE);
}

TEST_F(UpgradeEvents, DemolitionAndRoomUpgrade)
{
    struct Case {
        int category;
        bool removed;
    } cases[] = {{15, false}, {30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        GebaeudeInst* g = gm_NewGebaeude(HTG_69, town.stadt);
        ASSERT_TRUE(g);
        prot(HTG_69)->kategorie = uint8_t(c.category);
        // Demolition may free the building, so its id is kept and the final check looks it up
        // instead of using the pointer.
        const int32_t id = g->id;
        HeRequest r = req(HE_GEB_ABREISSEN, spieler, HE_F_LOCAL, id);
        word(&r, 0, id);
        HeEvent* e = make(r);
        ASSERT_TRUE(e);
        step();
        EXPECT_TRUE(g->flagWort & HT_GEB_DEMOLITION);
        he_CallRun(e);
        EXPECT_EQ(e->state, 1);
        he_CallRun(e);
        EXPECT_EQ(e->type, 0);
        step();
        EXPECT_EQ(ht_Building(id) != nullptr, !c.removed);
    }
    prot(HTG_69)->kategorie = 30;

    // A room upgrade of a building that is gone passes state 1 and ends.
    GebaeudeInst* g = gm_NewGebaeude(HTG_69, town.stadt);
    ASSERT_TRUE(g);
    HeRequest r = req(HE_GEB_RAUM_UPGRADEN, spieler, HE_F_LOCAL, g->id);
    word(&r, 0, g->id);
    // Byte 4 lies just behind word 0, so the room's prototype does not disturb the building id.
    r.data[4] = uint8_t(PW_WERKBANK);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    EXPECT_EQ(gm_DiffMinutes(&e->startTime, &e->runTime), 300);
    // The building goes while the upgrade waits, so both runs have to cope with an id that finds
    // nothing.
    gm_FreeGebaeude(g);
    he_CallRun(e);
    EXPECT_EQ(e->state, 1);
    he_CallRun(e);
    EXPECT_EQ(e->type, 0);
}

TEST_F(HealAndTakeover, Healing)
{
    // Full life: the end and its message at the first runs.
    HeRequest r = req(HE_HEILEN, spieler, HE_F_LOCAL, town.werkstatt->id);
    word(&r, 0, meister);
    word(&r, 6, -1);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    EXPECT_EQ(he_DataWord(e, 1), 200);
    const int boxes = count(HE_MESSAGEBOX);
    he_CallRun(e);
    EXPECT_EQ(e->state, 1);
    he_CallRun(e);
    EXPECT_EQ(e->type, 0);
    step();
    EXPECT_EQ(count(HE_MESSAGEBOX), boxes + 1);

    // A weak patient: the budget of 200 runs out before he is well.
    Spieler& p = SpielerTab[town.meister];
    const float basis = gm_GetLebenBasis(&p);
    // At least 250 is needed because nine tenths of it, 225, must exceed the budget of 200;
    // otherwise he could be well before the budget is spent.
    ASSERT_GT(basis, 250.0f);
    p.lebenMod = -int32_t(basis * 0.9f);
    const float before = gm_GetLeben(&p);
    e = make(r);
    ASSERT_TRUE(e);
    for (int i = 1; i <= 60 && e->state == 0; ++i) {
        at(3, 10, 0);
        // The clock is set back to 10:00 and moved by 13 * i each time, so the steps do not add up
        // on each other.
        gm_AddTime(&Jetzt, 0, 13 * i, 0);
        he_CallRun(e);
        step();
    }
    EXPECT_EQ(e->state, 1);
    EXPECT_EQ(he_DataWord(e, 1), 0);
    EXPECT_NEAR(gm_GetLeben(&p) - before, 200.0f, 0.5f);
}

TEST_F(HealAndTakeover, OwnerChanges)
{
    struct Case {
        // The free takeover comes first because it leaves the rival as owner; the paid one, with
        // two owner changes, takes the smithy from him.
        int32_t price;
        int ownerChanges;
    } cases[] = {{0, 1}, {700, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        HeRequest r = req(HE_INIT_BETRIEB, rivale, HE_F_LOCAL, -1);
        word(&r, 2, town.schmiede->id);
        word(&r, 4, c.price);
        // Recording starts before make, so owner changes sent while the event is created count
        // too.
        ht_Record(true);
        HeEvent* e = make(r);
        ASSERT_TRUE(e);
        step();
        he_CallRun(e);
        EXPECT_EQ(e->type, 0);
        step();
        ht_Record(false);
        EXPECT_EQ(executed(CM_SET_BESITZER), c.ownerChanges);
        const Spieler* user = gm_SpielerAt(town.schmiede->nutzer);
        ASSERT_TRUE(user);
        EXPECT_NE(user->index, town.rivale) << "the new person runs the building";
        EXPECT_EQ(+town.schmiede->besitzer == town.rivale, c.price == 0);
    }
}

}  // namespace
