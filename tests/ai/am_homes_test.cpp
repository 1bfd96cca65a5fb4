// Purchases, repairs, residences, workshops and credit of computer persons: the part
// rules, rooms under construction, the repair levels, the guild's purchase, the
// residence rules, the credit share and the credit's draws and commands.
#include <gtest/gtest.h>

#include <vector>

#include "ai/aip_hooks.h"
#include "ai/am_methods.h"
#include "ai/am_planner.h"
#include "ai/am_support.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "tests/ai/am_world.h"
#include "tests/support/draw_record.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_persons_hooks.h"

namespace am_homes {

// Checks how computer persons decide on purchases, repairs, residences, workshops and credit, and
// what their acts then change. A plan function answers a method number or 0 and describes its
// choice in two parameter blocks; the matching act function takes these blocks and sends commands,
// whose effects show after aif_Settle. Tests that inspect the commands turn recording on with
// aif_Record before the act. Most tests start from owner(), which leaves the person's residence in
// home, and those that depend on chance fix the generator's seed or try a range of seeds.
class Homes : public AmWorld {
protected:
    // The privileg hook answers 2 whatever it is asked, so the persons in these tests do not
    // differ in that respect.
    void SetUp() override
    {
        AmWorld::SetUp();
        pol_PersonsHooks.privileg = [](int, int32_t) { return 2; };
    }
    // A second call points home at the newer building, while the earlier person keeps the old one
    // through the handle in hWohnung.
    Spieler& owner(int32_t cash, int prot = AMW_RESIDENCE)
    {
        Spieler& s = amw_Person(4, cash);
        home = amw_Building(prot, s.index);
        s.hWohnung = gm_HandleOfGebaeude(home);
        return s;
    }
    // Compares prototypes along the gm_NextObjekt chain; a null start, as for an empty building,
    // gives false.
    static bool holds(const ObjektInst* first, int prot)
    {
        for (const ObjektInst* o = first; o; o = gm_NextObjekt(o))
            if (o->prot == prot)
                return true;
        return false;
    }
    GebaeudeInst* home = nullptr;
};

using AmPurchase = Homes;
using AmHomes = Homes;

TEST_F(AmPurchase, PartsNeedTheirRequiredPartsAndAreNotBoughtTwice)
{
    Spieler& s = owner(10000);
    AmParamBlock b1 = amw_Block(AM_K_OBJPROT, AMW_PART2, 1), b2 = amw_Block(AM_K_GEBAEUDE, home->id, 1);
    EXPECT_EQ(am_PlanObjektKaufen(21, &s, 1, &b1, &b2), 0) << "part 105 needs 104 first";
    // With the required part in place, the same request that was just refused is accepted.
    gm_NewObjekt(home->id, AMW_PART, 1);
    EXPECT_EQ(am_PlanObjektKaufen(21, &s, 1, &b1, &b2), 11);
    b1.a = AMW_PART;
    EXPECT_EQ(am_PlanObjektKaufen(21, &s, 1, &b1, &b2), 0) << "already held";
    b1.a = AMW_ROOM;
    EXPECT_EQ(am_PlanObjektKaufen(21, &s, 1, &b1, &b2), 0) << "rooms are bought by Raum kaufen";
    b1.a = AMW_PART2;
    b1.share = 0.3f;
    EXPECT_EQ(am_PlanObjektKaufen(21, &s, 1, &b1, &b2), 0) << "0.3 of 10000 is below the price";
    // For a room: the item follows the room in the part list; once in the room, never again.
    ObjektInst* room = gm_NewObjekt(home->id, AMW_ROOM, 1);
    // Making the block anew also drops the share of 0.3 set above, which would otherwise keep the
    // budget below the price.
    b1 = amw_Block(AM_K_OBJPROT, AMW_PART, 1);
    b2 = amw_Block(AM_K_OBJEKT, room->id, 1);
    EXPECT_EQ(am_PlanObjektKaufen(21, &s, 1, &b1, &b2), 11);
    gm_NewObjekt(room->id, AMW_PART, 1);
    EXPECT_EQ(am_PlanObjektKaufen(21, &s, 1, &b1, &b2), 0);
    // The act delivers at the market price.
    b1 = amw_Block(AM_K_OBJPROT, AMW_PART2, 1);
    // Part 105 was refused last time only for its share, so with a new block for the building the
    // act can go ahead.
    b2 = amw_Block(AM_K_GEBAEUDE, home->id, 1);
    aif_Record(true);
    EXPECT_EQ(am_ActObjektKaufen(&s, &b1, &b2), 11);
    aif_Settle();
    EXPECT_TRUE(holds(gm_FirstObjekt(home), AMW_PART2));
}

TEST_F(AmPurchase, RoomsUnderConstructionCountAgainstTheCapacity)
{
    Spieler& s = owner(10000);
    // The unary plus hands the macro a copy of the value, as gtest takes its arguments by
    // reference and a field of a packed record cannot be bound that way.
    ASSERT_EQ(+lpGebaeudePROT[AMW_RESIDENCE].raeume, 3);
    gm_NewObjekt(home->id, AMW_ROOM, 1);
    gm_NewObjekt(home->id, 253, 1);   // a main room counts not
    AmParamBlock b1 = amw_Block(AM_K_OBJPROT, AMW_ROOM, 1), b2 = amw_Block(AM_K_GEBAEUDE, home->id, 1);
    EXPECT_EQ(am_PlanRaumKaufen(0, &s, 1, &b1, &b2), 14);
    // Each event of type 31 on the home counts as one room on its way: 1 standing + 1 coming = 2
    // leaves a place free, 1 + 2 = 3 reaches the capacity.
    amw_Event(31, &s, home->id, 0);
    EXPECT_EQ(am_PlanRaumKaufen(0, &s, 1, &b1, &b2), 14);
    amw_Event(31, &s, home->id, 0);
    EXPECT_EQ(am_PlanRaumKaufen(0, &s, 1, &b1, &b2), 0) << "two rooms on the way fill the third place";
    Spieler& k = amw_Person(3, 10000);
    EXPECT_EQ(am_PlanRaumKaufen(0, &k, 1, &b1, &b2), 0) << "never for kind 3";
}

TEST_F(AmPurchase, RepairLevelsAndTheThresholdNeverAbove70)
{
    struct Case {
        int condition;
        int level;   // 0: never chosen
    };
    // The edges are tested from both sides: 70 is left alone and 69 gets level 30, 50 still gets
    // level 30 and 49 gets level 50.
    const Case cases[] = {{100, 0}, {70, 0}, {69, 30}, {50, 30}, {49, 50}, {10, 50}};
    for (const Case& c : cases) {
        Spieler& s = owner(100000);
        home->zustand = uint8_t(c.condition);
        int chosen = 0;
        // The plan depends on chance and may decline a building that needs repair. Over 200 seeds
        // a worn building must be chosen at least once and a sound one not at all.
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            rnd_Seed(seed);
            AmParamBlock b1{}, b2{};
            if (am_PlanRepairBuilding(0, &s, 0, &b1, &b2) != 15)
                continue;
            ++chosen;
            EXPECT_EQ(+b1.a, +home->id);
            EXPECT_EQ(+b1.d, c.level) << "condition " << c.condition;
            EXPECT_EQ(+b2.kind, AM_K_PERSON);
            // For this plan the share field carries the cost as an amount of money, not a
            // fraction, and the act charges exactly that.
            EXPECT_EQ(int32_t(b1.share), amt_BuildingValueShare(home, c.level));
        }
        EXPECT_EQ(chosen > 0, c.level != 0) << "condition " << c.condition;
        home->prot = 0;   // out of the next case's way
    }
}

TEST_F(AmPurchase, RepairActPaysAndCountsTheRenovationOnThisMachine)
{
    Spieler& rival = SpielerTab[town.rivale];
    aif_SetCash(rival, 100000);
    GebaeudeInst* g = amw_Building(AMW_RESIDENCE, rival.index);
    // A condition of 20 lies below 50, so the level expected in the request at the end is 50.
    g->zustand = 20;
    rnd_Seed(5);
    AmParamBlock b1{}, b2{};
    ASSERT_EQ(am_PlanRepairBuilding(0, &rival, 0, &b1, &b2), 15);
    const int32_t cost = int32_t(b1.share);
    SpielerExtra* x = gm_GetSpielerExtra(&rival);
    // The renovation total is kept in the extra record, so the test needs a person who has one.
    ASSERT_NE(x, nullptr);
    const int32_t total = gm_GetI32(x, SPX_RENOVIERUNG);
    aif_Record(true);
    EXPECT_EQ(am_ActRepairBuilding(&rival, &b1, &b2), 15);
    aif_Settle();
    EXPECT_EQ(amw_CashOf(rival), 100000 - cost);
    // The total grows by the same amount that leaves the cash.
    EXPECT_EQ(gm_GetI32(x, SPX_RENOVIERUNG), total + cost);
    HeRequest r{};
    // The 28 given to aif_Attached selects the recorded command and not the event: the credit test
    // reads a request of type 35 through the same number. The event type is in r.type, and the
    // data holds the building at offset 0 and the repair level at offset 4.
    he_UnpackRequest(aif_Attached(28).data(), &r);
    EXPECT_EQ(+r.type, 28);
    EXPECT_EQ(gm_GetI32(r.data, 0), +g->id);
    EXPECT_EQ(gm_GetI32(r.data, 4), 50);
}

TEST_F(AmPurchase, GuildPurchasePaidFromTheTreasuryAtPriceZero)
{
    Spieler& master = amw_Person(4, 5000);
    GebaeudeInst* hall = amw_Building(AMW_GUILD_HALL, town.stadt);
    ObjektInst* kasse = gm_NewObjekt(hall->id, AMW_GUILD_TREASURY, 1);
    amw_Money(kasse, AMW_PRICE + 100);
    // The third value of the first block names the treasury that pays, and the last value of the
    // second block is the money the guild can spend, which the plan compares with the price.
    AmParamBlock b1 = amw_Block(AM_K_OBJPROT, AMW_PART, 1, kasse->id), b2 = amw_Block(AM_K_GEBAEUDE, hall->id, 1);
    b2.d = AMW_PRICE - 1;
    EXPECT_EQ(am_PlanObjektKaufen(57, &master, 1, &b1, &b2), 0) << "the guild's money decides";
    b2.d = AMW_PRICE + 100;
    ASSERT_EQ(am_PlanObjektKaufen(57, &master, 1, &b1, &b2), 11);
    // The plan answers 11 like a private purchase but leaves 57 in the block. The act reads this
    // to take the money from the treasury, and answers 57 itself.
    EXPECT_EQ(+b1.d, 57);
    aif_Record(true);
    EXPECT_EQ(am_ActObjektKaufen(&master, &b1, &b2), 57);
    aif_Settle();
    // The treasury held the price and 100 more, so 100 remain and the master's own 5000 are not
    // touched.
    EXPECT_EQ(amw_TreasuryCash(kasse), 100);
    EXPECT_EQ(amw_CashOf(master), 5000);
    EXPECT_TRUE(holds(gm_FirstObjekt(hall), AMW_PART));
    // A treasury that cannot pay delivers nothing.
    b1.a = AMW_PART2;
    // The answer is 57 here too, although nothing is bought, so it does not tell whether the goods
    // arrived.
    EXPECT_EQ(am_ActObjektKaufen(&master, &b1, &b2), 57);
    aif_Settle();
    EXPECT_FALSE(holds(gm_FirstObjekt(hall), AMW_PART2));
    EXPECT_EQ(amw_TreasuryCash(kasse), 100);
}

TEST_F(AmHomes, NoBusinessNoResidencePlan)
{
    Spieler& s = amw_Person(4, 100000);
    GebaeudeInst* offered = amw_Building(AMW_RESIDENCE + 1, town.stadt);
    offered->flags = 0x2;
    // An offer is an event of type 27 whose first word is the building and whose second is the
    // price.
    amw_Event(27, nullptr, 0, offered->id, 1000);
    AmParamBlock b1{}, b2{};
    EXPECT_EQ(am_PlanWohnsitzKaufen(0, &s, 0, &b1, &b2), 0);
    EXPECT_EQ(am_PlanWohnsitzBauen(0, &s, 0, &b1, &b2), 0);
    // The workshop is the only thing that changes between the refusals above and the plan below.
    amw_Building(AMW_WORKSHOP, s.index);
    ASSERT_EQ(am_PlanWohnsitzKaufen(0, &s, 0, &b1, &b2), 16);
    EXPECT_EQ(+b1.a, +offered->id);
    aif_Record(true);
    EXPECT_EQ(am_ActWohnsitzKaufen(&s, &b1, &b2), 16);
    aif_Settle();
    EXPECT_EQ(+offered->besitzer, s.index);
    EXPECT_EQ(amw_CashOf(s), 100000 - 1000);
}

TEST_F(AmHomes, AResidenceOfLevelNExcludesTheFirstN)
{
    Spieler& s = owner(100000, AMW_RESIDENCE + 1);   // level 2
    amw_Building(AMW_WORKSHOP, s.index);
    // The owner's level 2 rules out the first two residence prototypes, and this one is the
    // second. The other building is the third and remains as the only choice.
    GebaeudeInst* small = amw_Building(AMW_RESIDENCE + 1, town.stadt);
    GebaeudeInst* large = amw_Building(AMW_RESIDENCE + 2, town.stadt);
    for (GebaeudeInst* g : {small, large}) {
        g->flags = 0x2;
        amw_Event(27, nullptr, 0, g->id, 1000);
    }
    AmParamBlock b1{}, b2{};
    ASSERT_EQ(am_PlanWohnsitzKaufen(0, &s, 0, &b1, &b2), 16);
    EXPECT_EQ(+b1.a, +large->id);
    // Naming the prototype in the request does not get round the rule.
    b1 = amw_Block(AM_K_GEBPROT, AMW_RESIDENCE + 1, 1);
    EXPECT_EQ(am_PlanWohnsitzKaufen(0, &s, 1, &b1, &b2), 0);
    home->prot = AMW_RESIDENCE + 2;   // level 3 excludes 4..6
    // The block still holds the named prototype, which must go before the plan can choose freely
    // again.
    b1 = AmParamBlock{};
    EXPECT_EQ(am_PlanWohnsitzKaufen(0, &s, 0, &b1, &b2), 0);
}

TEST_F(AmHomes, AQuarterMissingGetsNeitherCreditNorPlan)
{
    Spieler& s = owner(0);
    amw_Building(AMW_WORKSHOP, s.index);
    const int32_t price = eval_GetBaupreis(&s, AMW_RESIDENCE + 1);
    // With a very small price, rounding and the 2 added below would blur the difference between
    // the shares.
    ASSERT_GT(price, 100);
    struct Case {
        float part;     // budget as a share of the price
        int answer;     // 17 plan, -1 the credit step runs (no lender: 0), 0 nothing
    };
    for (const Case& c : {Case{1.0f, 17}, Case{0.8f, -1}, Case{0.74f, 0}}) {
        // The plan spends at most 0.66 of the cash, so the wanted budget is divided by that, and 2
        // is added against rounding down. For a price of 1000 and a share of 0.8 this gives 1212 +
        // 2 = 1214, of which 0.66 is about 801.
        aif_SetCash(s, int32_t(float(price) * c.part / 0.66f) + 2);
        DrawRecord rec;
        AmParamBlock b1{}, b2{};
        const int got = am_PlanWohnsitzBauen(0, &s, 0, &b1, &b2);
        SCOPED_TRACE(testing::Message() << "share " << c.part);
        if (c.answer == 17) {
            EXPECT_EQ(got, 17);
            EXPECT_EQ(+b1.a, AMW_RESIDENCE + 1);
            EXPECT_EQ(+b2.kind, AM_K_GEBAEUDE);
        } else {
            EXPECT_EQ(got, 0);
            // Both shortfalls answer 0, so the draws are what tells them apart: the credit step
            // draws numbers even when it finds no lender.
            EXPECT_EQ(rec.draws() > 0, c.answer == -1) << "only a small shortfall asks the lender";
        }
    }
}

TEST_F(AmHomes, WorkshopFoundingRules)
{
    amw_Plots(false);
    Spieler& s = owner(100000);
    s.beruf = uint8_t(gm_GetBerufCode(gm_GetBerufOfGebaeude(7), 1));
    GebaeudeInst* first = amw_Building(AMW_WORKSHOP, s.index);
    ASSERT_NE(first, nullptr);
    GebaeudeInst* offered = amw_Building(AMW_WORKSHOP, town.stadt);
    offered->flags = 0x2;
    amw_Event(27, nullptr, 0, offered->id, 500);
    const HeEvent* offer = am_FindEventByWord0(27, offered->id);
    ASSERT_NE(offer, nullptr);
    AmParamBlock b1{}, b2{};
    // Eight days in a row cover each remainder once, and only the one that matches the person's
    // identifier may bring a plan.
    for (int day = 0; day < 8; ++day) {
        Jetzt.tag = day;
        const int got = am_PlanBetriebBauen(0, &s, 0, &b1, &b2);
        EXPECT_EQ(got == 19, day % 8 == +s.id % 8) << "day " << day;
        if (got == 19) {
            EXPECT_EQ(+b1.a, +offered->id);
            EXPECT_EQ(+b2.kind, AM_K_ANGEBOT);
            // The second block names the offer by its serial, not by the building, which the first
            // block already gives.
            EXPECT_EQ(+b2.a, offer->serial);
        }
    }
    // The day is put back to the person's own turn, so that the refusals below come from the rule
    // under test and not from the calendar.
    Jetzt.tag = s.id % 8;
    s.stateFlags |= AM_FOUNDED_WORKSHOP;
    EXPECT_EQ(am_PlanBetriebBauen(0, &s, 0, &b1, &b2), 0) << "founded one already";
    s.stateFlags = 0;
    for (int i = 0; i < 3; ++i)
        amw_Building(AMW_WORKSHOP + 1, s.index);   // four workshops
    EXPECT_EQ(am_PlanBetriebBauen(0, &s, 0, &b1, &b2), 0) << "more than three";
}

TEST_F(AmHomes, TwoRunningCreditsNeedADrawOfThree)
{
    Spieler& s = owner(50000);
    amw_Event(35, &s, 0, 0, s.id);
    amw_Event(35, &s, 0, 0, s.id);
    for (int want : {2, 3}) {
        uint32_t seed = 1;
        for (;; ++seed) {
            rnd_Seed(seed);
            // The plan draws once from 16 before the draw from 10 that matters, so the search has
            // to take the same step to find a fitting seed.
            rnd_Int(16);
            if (rnd_Int(10) == want)
                break;
        }
        DrawRecord rec(seed);
        AmParamBlock b1 = amw_Block(AM_K_GELD, 0, 100), b2{};
        EXPECT_EQ(am_PlanKreditNehmen(17, &s, 1, &b1, &b2), 0);
        // Both cases answer 0. A 2 ends the plan after at most these two draws, while a 3 lets it
        // go on and draw for a lender.
        EXPECT_EQ(rec.draws() > 2, want == 3) << "the lender is looked for only after a 3";
    }
}

TEST_F(AmHomes, CreditScoreAndTheActAnsweringZeroAfterSending)
{
    // Static because the hook is a lambda without captures, which cannot reach a local variable of
    // the test.
    static AipLawRow s_law{0, 10, 5};
    aip_Hooks.lawRow = [](int row, AipLawRow* out) {
        *out = s_law;
        return row == 14;
    };
    Jetzt.tag = 10;
    Spieler& s = owner(50000);
    Spieler& banker = amw_Person(4, 0);
    GebaeudeInst* bank = amw_Building(AMW_BANK, banker.index);
    gm_NewObjekt(bank->id, 1, 200000);   // the bank's cash
    // Without interest the bank must be passed over for each of the 39 seeds; the next loop
    // differs only in this value.
    gm_SetI32(bank, GEB_EXT, 0);
    aif_Record(true);
    AmParamBlock b1 = amw_Block(AM_K_GELD, 0, 100), b2{};
    for (uint32_t seed = 1; seed < 40; ++seed) {
        rnd_Seed(seed);
        b1 = amw_Block(AM_K_GELD, 0, 100);
        EXPECT_EQ(am_PlanKreditNehmen(17, &s, 1, &b1, &b2), 0) << "offers without interest score as none";
    }
    gm_SetI32(bank, GEB_EXT, 10);
    int found = 0;
    for (uint32_t seed = 1; seed < 40 && !found; ++seed) {
        rnd_Seed(seed);
        // The block is made new for each attempt, because a plan that succeeds overwrites it with
        // the bank.
        b1 = amw_Block(AM_K_GELD, 0, 100);
        found = am_PlanKreditNehmen(17, &s, 1, &b1, &b2);
    }
    ASSERT_EQ(found, 51);
    EXPECT_EQ(+b1.a, +bank->id);
    EXPECT_EQ(+b1.b, -1);
    EXPECT_EQ(+b2.kind, AM_K_KREDIT);
    EXPECT_GT(+b2.d, 0);
    aif_Settle();
    EXPECT_TRUE(aif_Executed().empty()) << "a plan sends nothing";
    // The act answers 0 even though its commands go out, so the checks below look at the cash and
    // the recorded request.
    EXPECT_EQ(am_ActKreditNehmen(&s, &b1, &b2), 0);
    aif_Settle();
    EXPECT_EQ(amw_CashOf(s), 50000 + b2.a);
    HeRequest r{};
    he_UnpackRequest(aif_Attached(28).data(), &r);
    EXPECT_EQ(+r.type, 35);
    // The event belongs to the banker, the lender; the borrower stands in the data at offset 4 and
    // the amount at offset 8.
    EXPECT_EQ(+r.personId, +banker.id);
    EXPECT_EQ(gm_GetI32(r.data, 4), +s.id);
    EXPECT_EQ(gm_GetI32(r.data, 8), +b2.a);
    EXPECT_EQ(gm_GetI32(r.data, 20), +b2.d);
}

}  // namespace am_homes
