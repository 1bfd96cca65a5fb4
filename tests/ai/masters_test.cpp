// The masters at work: the product tables, the production strategy and its jobs, the
// market trade and its trip request, the cart purchases and the long-distance trader,
// on the tiny town's smithy with the real executors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/ai_carts.h"
#include "ai/ai_fernhandel.h"
#include "ai/ai_production.h"
#include "ai/ai_produkt.h"
#include "ai/ai_scheduler.h"
#include "ai/ai_trade.h"
#include "ai/hp_prod_settings.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "tests/ai/ai_fixture.h"
#include "tests/ai/master_town.h"
#include "tools/writers/proto_writer.h"
#include "world/cm_goods.h"
#include "world/cm_markt.h"
#include "world/cm_record.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"
#include "world/init_stadt.h"

namespace {

// ---- Product tables ------------------------------------------------------------------

class AiProductTables : public MasterTown {};

// With no row in either table there is nothing to choose from, and plan[1] stays 0, the value for
// no product.
TEST_F(AiProductTables, AHolderWithoutProductsGivesEmptyTables)
{
    gm_NewObjekt(holder->id, kPlank, 1);        // amount 1: an empty slot of the holder
    build();
    EXPECT_EQ(ai_ProduktAnzahl, 0);
    EXPECT_EQ(ai_RohstoffAnzahl, 0);
    ai_CalcMeisterProduktion(master);
    EXPECT_EQ(master->plan[1], 0);
}

// The log is a product of the holder and also the plank's input, so it has a row in both tables.
// Its maker field and the plank's inputs entry are indexes into the other table. Sorting moves
// rows, so both have to be renumbered with it, which is why the test looks through the index at
// the goods behind it.
TEST_F(AiProductTables, AnInHouseInputIsPricedAtNinetyPercentAndMarkedOnBothSides)
{
    product(kPlank);
    product(kLog);
    price(kLog, 1.0f);
    build();
    ASSERT_EQ(ai_ProduktAnzahl, 2);
    ASSERT_EQ(ai_RohstoffAnzahl, 1);
    const AiRohstoff& log = ai_Rohstoffe[0];
    ASSERT_EQ(log.goods, kLog);
    ASSERT_GE(log.maker, 0);
    EXPECT_EQ(ai_Produkte[log.maker].product, kLog) << "the maker follows its entry through the sort";
    EXPECT_FLOAT_EQ(log.unitPrice, eval_GetPreis(kLog, eval_CurrentMarket()) * 0.9f);
    EXPECT_TRUE(log.flags & AI_F_IN_HOUSE);
    EXPECT_TRUE(ai_Produkte[log.maker].flags & AI_F_IN_HOUSE);
    const AiProdukt* plank = ai_FindProdukt(kPlank);
    ASSERT_TRUE(plank);
    EXPECT_EQ(plank->inputs[0], 0) << "the input index travels with its entry";
}

// The plank is added last but priced highest, so it reaches row 0 through the sort alone. The loop
// checks that the rates fall or stay level from row to row and that rank equals the row number.
TEST_F(AiProductTables, TheSortPutsTheBestFirstAndRanksArePositions)
{
    product(kLog);
    product(kStone);
    product(kPlank);
    price(kPlank, 3.0f);
    price(kStone, 0.5f);
    build();
    ASSERT_EQ(ai_ProduktAnzahl, 3);
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        EXPECT_EQ(ai_Produkte[i].rank, i);
        if (i > 0) {
            EXPECT_GE(ai_Produkte[i - 1].profitRate, ai_Produkte[i].profitRate);
        }
    }
    EXPECT_EQ(ai_Produkte[0].product, kPlank);
    EXPECT_EQ(ai_Produkte[0].inputs[0], 0);
    EXPECT_EQ(ai_Rohstoffe[0].goods, kLog);
}

TEST_F(AiProductTables, AFullHolderStopsAtThirtyTwoProducts)
{
    // Forty goods, 400 to 439, each with an input of its own, 500 to 539. No input is shared and
    // none is a product, so the raw material count equals the number of products accepted: 32 rows
    // in each table, and the last eight goods are left out.
    for (int g = 400; g < 440; ++g) {
        lpObjektePROT[g].art = 1;
        std::memset(lpObjektePROT[g].zutat, 0, sizeof lpObjektePROT[g].zutat);
        lpObjektePROT[g].zutat[0] = uint16_t(g + 100);
        lpObjektePROT[g].zutatMenge[0] = 1;
        product(g);
    }
    build();
    EXPECT_EQ(ai_ProduktAnzahl, AI_PRODUKTE);
    EXPECT_EQ(ai_RohstoffAnzahl, AI_PRODUKTE);
}

TEST_F(AiProductTables, AStackOfOneUnitCountsNothingAndIsRemoved)
{
    product(kPlank);
    stock(store, kLog, 0);
    stock(store, kPlank, 3);
    aif_Record(true);
    build();
    // The table is right as soon as it is built, but the empty stack goes by command. It is still
    // in the store until the recorded commands have been carried out.
    aif_Settle();
    const AiRohstoff* log = ai_FindRohstoff(kLog);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->stock, 0);
    EXPECT_EQ(ai_FindProdukt(kPlank)->stock, 3);
    EXPECT_FALSE(gm_FindInListe(gm_ListOf(store), kLog)) << "the empty stack is deleted by command";
}

// Each of the two goods is the other's input, so a walk from maker to maker comes back to where it
// began. Both functions have to return all the same: the check says 0, and the marking still
// reaches the log.
TEST_F(AiProductTables, LenientChecksAndMarksEndOnAMakerCycle)
{
    // The plank needs logs and the logs need planks: both made in-house.
    lpObjektePROT[kLog].zutat[0] = kPlank;
    lpObjektePROT[kLog].zutatMenge[0] = 1;
    product(kPlank);
    product(kLog);
    build();
    AiProdukt* plank = ai_FindProdukt(kPlank);
    ASSERT_TRUE(plank);
    EXPECT_EQ(ai_CanProduce(master, plank, 0), 0);
    EXPECT_EQ(ai_MarkInputs(master, plank), 1);
    EXPECT_TRUE(ai_FindProdukt(kLog)->flags & AI_F_NEEDED);
}

// ---- The production strategy ---------------------------------------------------------

class AiProductionMaster : public MasterTown {
protected:
    // A plank that can be made now and sold at the stall.
    void makeable()
    {
        product(kPlank);
        stock(store, kLog, 10);
        stallDeals(kPlank);
        price(kPlank, 1.0f);
    }
};

// plan[1] is followed through the morning. At 7:30 the product is kept, at 8:00 it is dropped and
// AI_MF_DROPPED is set, and at 8:10 that flag prevents a second drop. At 9:00 the flag is cleared,
// which leaves the next dropping hour free to work again.
TEST_F(AiProductionMaster, AtEightTheFirstEvaluationDropsTheProductOnce)
{
    makeable();
    gm_DelObjektByProt(gm_ListOf(gm_FindInListe(gm_ListOf(stand), PW_TEILE)), kPlank);
    master->plan[1] = kPlank;   // no stall now: only the keep rule may choose it
    Jetzt = GameTime{3, 7, 30, 0};
    ai_CalcMeisterProduktion(master);
    EXPECT_EQ(master->plan[1], kPlank) << "kept outside hours 8 and 13";
    Jetzt = GameTime{3, 8, 0, 0};
    ai_CalcMeisterProduktion(master);
    EXPECT_EQ(master->plan[1], 0) << "dropped at the first evaluation of the hour";
    EXPECT_TRUE(master->status & AI_MF_DROPPED);
    // The evaluation before set this to 0, so the product is put back by hand to show that a
    // second evaluation at eight leaves it.
    master->plan[1] = kPlank;
    Jetzt = GameTime{3, 8, 10, 0};
    ai_CalcMeisterProduktion(master);
    EXPECT_EQ(master->plan[1], kPlank) << "later evaluations in the hour keep it";
    Jetzt = GameTime{3, 9, 0, 0};
    ai_CalcMeisterProduktion(master);
    EXPECT_FALSE(master->status & AI_MF_DROPPED);
}

// The setting's generator value serves as the trace: it changes when the owner's setting is
// consulted. For kind 6 it must differ afterwards, for kind 7 it must be the same, although both
// have a setting.
TEST_F(AiProductionMaster, OnlyAHumanOfThisMachineIsAsked)
{
    makeable();
    hp_AddProdSetting(work);
    ASSERT_TRUE(hp_GetProdSetting(work->id));
    for (int kind : {7, 6}) {
        SpielerTab[work->besitzer].art = uint8_t(kind);
        master->plan[1] = 0;
        const uint32_t before = hp_GetProdSetting(work->id)->generator;
        ai_CalcMeisterProduktion(master);
        EXPECT_EQ(hp_GetProdSetting(+work->id)->generator != before, kind == 6) << "kind " << kind;
    }
}

TEST_F(AiProductionMaster, AFullStallIsNeverChosen)
{
    makeable();
    stock(stall, kPlank, gm_GetStorageCapacity(stall) - 1);     // room 1, a batch and no stock fit
    ai_CalcMeisterProduktion(master);
    EXPECT_EQ(master->plan[1], kPlank);
    // Cleared between the two evaluations. Otherwise the keep rule could hold on to the plank and
    // hide that the full stall rules it out.
    master->plan[1] = 0;
    stock(stall, kPlank, gm_GetStorageCapacity(stall));
    ai_CalcMeisterProduktion(master);
    EXPECT_EQ(master->plan[1], 0);
}

TEST_F(AiProductionMaster, KindTwentyThreeOnlyBelowFiveUnits)
{
    // The limit of five hangs on this kind of goods. If the prototype had another kind, the test
    // below would prove nothing, so it stops here.
    ASSERT_EQ(lpObjektePROT[kPlank].art, 23);
    makeable();
    for (int n : {4, 5}) {
        stock(store, kPlank, n);
        master->plan[1] = 0;
        ai_CalcMeisterProduktion(master);
        EXPECT_EQ(master->plan[1], n < 5 ? kPlank : 0) << n << " in stock";
    }
}

TEST_F(AiProductionMaster, TheRandomChoiceDrawsExactlyThirtyTwo)
{
    makeable();
    master->stateFlags |= AI_PF_MAJOR;      // a major purchase today: the staff and storage steps draw nothing
    rnd_Seed(77);
    ai_CalcMeisterProduktion(master);
    const uint32_t after = rnd_GetState();
    // The generator is run on from the same seed by 32 draws, and its state is compared with the
    // one the evaluation left. One draw more or fewer would show as a different state. The number
    // is 32 even though the tables hold a single product.
    rnd_Seed(77);
    for (int i = 0; i < 32; ++i)
        rnd_Int(32);
    EXPECT_EQ(after, rnd_GetState());
    EXPECT_EQ(master->plan[1], kPlank);
}

// ai_CalcMeisterProduktion called directly moves the generator on by its draws. Called through
// ai_EvaluateMaster it must leave no trace: the state after the evaluation is the seed, 5, while
// the plank is still chosen.
TEST_F(AiProductionMaster, TheEvaluationLeavesTheSharedGeneratorAsItWas)
{
    makeable();
    SpielerTab[work->besitzer].status = 0;
    master->art = MEISTER_NPC;
    Jetzt = GameTime{3, 10, 0, 0};
    rnd_Seed(5);
    ai_EvaluateMaster(master);
    EXPECT_EQ(rnd_GetState(), 5u);
    EXPECT_EQ(master->plan[1], kPlank) << "the smithy's master runs the production strategy";
}

// ---- Jobs ----------------------------------------------------------------------------

class AiJobs : public MasterTown {};

// The test assigns twice. The first pass has no workers and just asks for the two production
// events; materialise() then makes them exist. The second pass shares out five workers, who are
// now moved straight into those events.
TEST_F(AiJobs, FiveWorkersOnTwoJobsGoThreeAndTwo)
{
    product(kPlank);
    product(kLog);
    build();
    // A running production event for each product.
    aif_Record(true);
    for (int g : {kPlank, kLog}) {
        AiJob j{4, master, ai_FindProdukt(g), store, nullptr, 1, 1, 0, 0};
        ai_AssignJob(&j);
    }
    aif_Settle();
    ASSERT_EQ(requests(4).size(), 2u) << "no event yet: one request each, without workers";
    materialise();
    std::vector<uint16_t> staff;
    for (int i = 0; i < 5; ++i)
        staff.push_back(worker().index);
    // Changes from the first pass must not count in the split below.
    s_changes.clear();
    // One job record serves both calls, because index and assigned carry over from one to the
    // next. With five workers and two jobs the first call takes half rounded up, 3, and the second
    // takes the 2 that are left.
    AiJob job{4, master, nullptr, store, nullptr, 2, 5, 0, 0};
    for (int g : {kPlank, kLog}) {
        job.entry = ai_FindProdukt(g);
        ai_AssignJob(&job);
    }
    EXPECT_EQ(job.index, 2);
    EXPECT_EQ(job.assigned, 5);
    int first = 0, second = 0;
    // The changes are sorted by their event: the one in the first change stands for the first
    // product, any other for the second. With no change at all both counts stay 0 and the test
    // fails.
    const HeEvent* e0 = s_changes.empty() ? nullptr : s_changes[0].event;
    for (const Change& c : s_changes)
        (c.event == e0 ? first : second) += 1;
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 2);
}

// Ten workers are free and ten are asked for, but the request has eight places: ids of four bytes
// from byte 56, so the last one ends at byte 87 and the count follows at 88. The job too must
// report 8 and not 10.
TEST_F(AiJobs, AHerbJobTakesAtMostEight)
{
    for (int i = 0; i < 10; ++i)
        worker();
    AiProdukt herb{};
    herb.product = 452;
    aif_Record(true);
    AiJob job{20, master, &herb, store, nullptr, 1, 10, 0, 0};
    ai_AssignJob(&job);
    aif_Settle();
    const auto sent = requests(20);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& r = sent[0];
    EXPECT_EQ(r[88], 8) << "the worker list holds eight";
    // Goods numbers are stored low byte first: 452 is 0x01C4, so byte 90 holds 0xC4 and byte 91
    // holds 1.
    EXPECT_EQ(r[90] | r[91] << 8, 452);
    EXPECT_EQ(gm_GetI32(r.data(), 92), +gm_GetLager(work)->id);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(gm_GetI32(r.data(), 56 + 4 * i), -1);
    EXPECT_EQ(job.assigned, 8);
}

TEST_F(AiJobs, TheStrategyTakesWorkersOutAndHandsThemToTheChosenProduct)
{
    product(kPlank);
    stock(store, kLog, 10);
    stallDeals(kPlank);
    for (int i = 0; i < 3; ++i)
        worker();
    aif_Record(true);
    ai_CalcMeisterProduktion(master);
    aif_Settle();
    ASSERT_EQ(master->plan[1], kPlank);
    const auto sent = requests(4);
    ASSERT_EQ(sent.size(), 1u);
    // The product is at byte 88, the workshop at 104 and the store at 108, the last two given as
    // offsets from the start of the part that belongs to this type.
    EXPECT_EQ(sent[0][88] | sent[0][89] << 8, kPlank);
    EXPECT_EQ(gm_GetI32(sent[0].data(), 88 + 16), +work->id);
    EXPECT_EQ(gm_GetI32(sent[0].data(), 88 + 20), +store->id);
    int out = 0;
    // A change with start 0 takes a person out of his action. Three workers must give three of
    // these, besides the single request that names the product.
    for (const Change& c : s_changes)
        out += c.start == 0;
    EXPECT_EQ(out, 3) << "every free worker is taken out of his action first";
}

// The town view's change as a command: recorded now, applied once the evaluation is over.
void deferredChange(GebaeudeInst*, ObjektInst*, int32_t personIndex, HeEvent* e)
{
    // An index outside the table is ignored. The person's own record is left untouched here, so
    // during the evaluation he still seems to be in his old event. A null event is noted as start
    // 0, leaving.
    if (personIndex >= 0 && personIndex < GM_MAX_SPIELER)
        s_changes.push_back({SpielerTab[personIndex].id, e, e ? 1 : 0});
}

// The first evaluation asks for the event and materialise() creates it. Three more follow with
// changes that take effect late. Taking the worker out and putting him back would then give two
// changes in one evaluation, and the order they are applied in would decide whether he still
// works.
TEST_F(AiJobs, AWorkerStaysInTheChosenProductsEventWhenChangesGoByCommand)
{
    product(kPlank);
    stock(store, kLog, 10);
    stallDeals(kPlank);
    const uint16_t w = worker().index;
    aif_Record(true);
    ai_CalcMeisterProduktion(master);
    aif_Settle();
    materialise();
    HeSearch search{};
    // Two pairs of key and value: an event of type 4 whose value is this workshop.
    const int32_t pairs[4] = {HE_KEY_TYPE, 4, HE_KEY_VALUE, work->id};
    HeEvent* job = he_FindFirstIn(&search, 2, pairs);
    ASSERT_TRUE(job) << "the production event";
    sv_HeTypesHooks.changePlayerHE = deferredChange;
    for (int round = 0; round < 3; ++round) {
        s_changes.clear();
        ai_CalcMeisterProduktion(master);
        int mine = 0;
        for (const Change& c : s_changes)
            if (Spieler* p = gm_GetSpieler(c.person)) {
                // What the command would do later is done here, after the evaluation: the person
                // gets the event's handle, or 0 when he leaves.
                p->hEvent = c.event ? he_Handle(c.event) : 0;
                mine += p->index == w;
            }
        // No change is fine too, as the worker may already be in the right event.
        EXPECT_LE(mine, 1) << "one change a person and evaluation, in evaluation " << round;
        EXPECT_EQ(he_Event(SpielerTab[w].hEvent), job) << "the worker works on after evaluation " << round;
    }
}

// ---- Market trade --------------------------------------------------------------------

class AiMarketTrade : public MasterTown {
protected:
    // Puts a row straight into the product table without build(), so the trade sees the stock
    // given here and not what lies in the store. The reference points into the table, so a test
    // takes a new one after clearing it.
    AiProdukt& row(int goods, int32_t stockNow)
    {
        AiProdukt* p = ai_AddProdukt(goods);
        p->stock = stockNow;
        return *p;
    }
    void trade()
    {
        // The hour and the cleared flag let the sales rules run on each call. With
        // AI_MF_SALES_DONE left over, the later cases of a loop would find the sales already done.
        Jetzt.stunde = 11;
        master->status &= ~AI_MF_SALES_DONE;
        ai_MeisterTrade(master, store);
    }
};

TEST_F(AiMarketTrade, TheSalesRulesAsTheExamplesGiveThem)
{
    struct Case {
        const char* what;
        int ownerKind;
        float factor;
        float share;        // market price / base price
        int32_t budget, cash, stock;
        int32_t sold;
    };
    // The first two cases sit on either side of the owner's factor: at 1.19 nothing goes, at
    // exactly 1.2 all four units do. In the last one cash is short, and the sale ends at 8 of 20
    // units.
    const Case cases[] = {
        {"factor 1.2, price 1.19: not by the owner's rule", 6, 1.2f, 1.19f, 100000, 100000, 4, 0},
        {"factor 1.2, price 1.2: all", 6, 1.2f, 1.2f, 100000, 100000, 4, 4},
        {"a cheap market keeps the goods", 5, 1.0f, 0.5f, 100000, 100000, 4, 0},
        {"emergency from 50: 32000 / 4000 = 8", 5, 1.0f, 12.5f, 100, 50, 20, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai_ClearProduktTabellen();
        // A price factor from the case before would otherwise still apply to this workshop.
        hp_FreeProdSettings();
        SpielerTab[work->besitzer].art = uint8_t(c.ownerKind);
        if (c.ownerKind == 6) {
            hp_AddProdSetting(work);
            hp_SetPriceFactor(work, c.factor);
        }
        master->plan[0] = c.budget;
        // The old money is removed before the new is added, so the owner has exactly the cash of
        // the case.
        gm_DelObjektByProt(gm_ListOf(&SpielerTab[work->besitzer]), PW_GELD);
        gm_AddObjekt(SpielerTab[work->besitzer].id, PW_GELD, c.cash);
        price(kPlank, c.share);
        AiProdukt& p = row(kPlank, c.stock);
        p.flags = AI_F_PRODUCE;     // a candidate of rule 2a only above 3 units
        trade();
        EXPECT_EQ(p.tradeCounter, c.sold);
    }
}

TEST_F(AiMarketTrade, OverfullStoreSellsAQuarterAtLeastFive)
{
    struct Case {
        int32_t stock, sold;
    };
    // The limit is three quarters of the capacity. 16 is above 15, and its quarter, 4, is raised
    // to 5; 20 gives 5; 15 is not above the limit and sells nothing. The price of half the base
    // keeps the ordinary rules from selling, so the numbers come from this rule alone.
    store->menge = 1;       // capacity 20: overfull above 15
    gm_AddObjekt(SpielerTab[work->besitzer].id, PW_GELD, 100000);    // no emergency
    for (Case c : {Case{16, 5}, Case{20, 5}, Case{15, 0}}) {
        ai_ClearProduktTabellen();
        price(kPlank, 0.5f);
        AiProdukt& p = row(kPlank, c.stock);
        p.flags = AI_F_PRODUCE;
        trade();
        EXPECT_EQ(p.tradeCounter, c.sold) << c.stock;
    }
    ai_ClearProduktTabellen();
    // With room for 80 the limit is 60. 64 is above it, and a quarter, 16, is more than the
    // minimum of 5.
    store->menge = 3;       // 80: 64 sells 16
    AiProdukt& p = row(kPlank, 64);
    p.flags = AI_F_PRODUCE;
    trade();
    EXPECT_EQ(p.tradeCounter, 16);
}

// At a price of 0 no number of units brings in the missing money, so the amount cannot come from
// the price. The stock is what ends the sale: all 7 go.
TEST_F(AiMarketTrade, AnEmergencyWithAPriceBelowOneStillEnds)
{
    master->plan[0] = -100000;
    price(kPlank, 0.0f);
    AiProdukt& p = row(kPlank, 7);
    p.flags = AI_F_PRODUCE;
    trade();
    EXPECT_EQ(p.tradeCounter, 7);
}

// Three carts stand in the yard and each takes another path. The one at condition 32 is sent to
// repair, the one at 33 goes to market, and the one whose home is another workshop gets no
// request.
TEST_F(AiMarketTrade, CartsByConditionHomeAndTrip)
{
    ObjektInst* worn = gm_NewObjekt(work->id, PW_KARREN_KLEIN, 1);
    ObjektInst* fit = gm_NewObjekt(work->id, PW_KARREN_KLEIN, 1);
    ObjektInst* foreign = gm_NewObjekt(work->id, PW_KARREN_KLEIN, 1);
    ASSERT_TRUE(worn && fit && foreign);
    // A cart needs a hold to carry goods. One is added where creating the cart did not already
    // give it.
    for (ObjektInst* c : {worn, fit, foreign})
        if (!gm_FindInListe(gm_ListOf(c), PW_KARRENGROESSE))
            gm_NewObjekt(c->id, PW_KARRENGROESSE, 1);
    worn->zustand = 32;
    fit->zustand = 33;
    gm_SetI32(worn, OBJ_KARREN_GEB, work->id);
    gm_SetI32(fit, OBJ_KARREN_GEB, work->id);
    gm_SetI32(foreign, OBJ_KARREN_GEB, town.werkstatt->id);
    stallDeals(kPlank);
    stock(store, kPlank, 9);
    AiProdukt& p = row(kPlank, 9);
    p.tradeCounter = 9;
    p.flags = AI_F_PRODUCE;
    aif_Record(true);
    Jetzt.stunde = 12;
    ai_MeisterTrade(master, store);
    aif_Settle();
    const auto repairs = requests(16);
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_EQ(gm_GetI32(repairs[0].data(), 88), +worn->id);
    const auto trips = requests(11);
    ASSERT_EQ(trips.size(), 1u) << "the foreign cart is skipped";
    EXPECT_EQ(gm_GetI32(trips[0].data(), 88), +fit->id);
    EXPECT_EQ(trips[0][124] | trips[0][125] << 8, kPlank);
    // The cart now on its trip is left alone.
    materialise();
    aif_Record(true);
    // There are goods to sell again, so the empty result below comes from the cart being away and
    // not from a lack of work.
    p.tradeCounter = 5;
    ai_MeisterTrade(master, store);
    aif_Settle();
    EXPECT_TRUE(requests(11).empty());
}

// Four goods are for sale and four are wanted, but a trip has three places for each. Sold goods
// are at bytes 124, 126 and 128, bought ones at 130, 132 and 134, and the amounts at 136, 140 and
// 144. The fourth purchase keeps its amount for a later trip.
TEST_F(AiMarketTrade, ATripTakesThreeSoldAndThreeBoughtKinds)
{
    ObjektInst* cart = gm_NewObjekt(work->id, PW_KARREN_GROSS, 1);
    ASSERT_TRUE(cart);
    ObjektInst* hold = gm_FindInListe(gm_ListOf(cart), PW_KARRENGROESSE);
    if (!hold)
        hold = gm_NewObjekt(cart->id, PW_KARRENGROESSE, 3);
    gm_SetU8(hold, OBJ_LAGER_A, 8);
    cart->zustand = 90;
    gm_SetI32(cart, OBJ_KARREN_GEB, work->id);
    const int sold[] = {kPlank, kLog, kGrain, kStone};
    for (int g : sold) {
        stallDeals(g);
        stock(store, g, 5);
        row(g, 5).tradeCounter = 5;
    }
    for (int g = 600; g < 604; ++g) {
        AiRohstoff* r = ai_AddRohstoff(g);
        r->purchaseAmount = 4;
        r->source = town.werkstatt->id;
    }
    aif_Record(true);
    Jetzt.stunde = 12;
    ai_MeisterTrade(master, store);
    aif_Settle();
    const auto trips = requests(11);
    ASSERT_EQ(trips.size(), 1u);
    const uint8_t* r = trips[0].data();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[124 + 2 * i] | r[125 + 2 * i] << 8, sold[i]);
        EXPECT_EQ(r[130 + 2 * i] | r[131 + 2 * i] << 8, 600 + i);
        EXPECT_EQ(gm_GetI32(r, 136 + 4 * i), 4);
    }
    EXPECT_EQ(ai_Rohstoffe[3].purchaseAmount, 4) << "the fourth kind waits";
}

// ---- The trip request ----------------------------------------------------------------

class AiTripRequest : public MasterTown {};

// The expected bytes are written by hand and compared as a block, so a field that moves or
// overlaps another shows up. The second purchase is left out on purpose: its source must be -1 and
// its goods and amount 0, without the third moving up.
TEST_F(AiTripRequest, BytesEightyEightToOneFiftySevenAsTheEventReadsThem)
{
    ObjektInst* cart = gm_NewObjekt(work->id, PW_KARREN_KLEIN, 1);
    ASSERT_TRUE(cart);
    AiTrip t;
    ai_ClearTrip(&t);
    t.sellTo[0] = 0x11223344;
    t.sellGoods[0] = 0x0102;
    t.buyFrom[0] = 0x55667788;
    t.buyFrom[2] = 7;
    t.buyGoods[0] = 0x0304;
    t.buyGoods[2] = 0x0506;
    t.buyAmount[0] = 12;
    t.buyAmount[2] = 3;
    uint8_t req[HE_REQUEST_BYTES];
    ai_BuildTripRequest(req, work, cart, master, &t);
    uint8_t want[70] = {};
    // Offsets are given as in the whole request, while the array begins at byte 88.
    auto put = [&](int at, int32_t v) { gm_SetI32(want, at - 88, v); };
    put(88, cart->id);
    put(92, 0x11223344);
    put(96, master->id);
    // The first sale's target appears twice, as the first stop at 92 and as the first entry of the
    // list of sales here.
    put(100, 0x11223344);
    put(104, -1);
    put(108, -1);
    put(112, 0x55667788);
    put(116, -1);
    put(120, 7);
    want[124 - 88] = 0x02;
    want[125 - 88] = 0x01;
    want[130 - 88] = 0x04;
    want[131 - 88] = 0x03;
    want[134 - 88] = 0x06;
    want[135 - 88] = 0x05;
    put(136, 12);
    put(144, 3);
    // 69 bytes cover 88 to 156. Byte 157 depends on the town and is checked on its own.
    EXPECT_EQ(std::memcmp(req + 88, want, 69), 0);
    EXPECT_EQ(req[157], 0) << "no crowd in an empty town";
    EXPECT_EQ(req[4], 11);
    EXPECT_EQ(gm_GetI32(req, 8), +SpielerTab[+work->besitzer].id);
    EXPECT_EQ(gm_GetI32(req, 12), +work->id);
    EXPECT_EQ(req[54], 1);
    // Nothing sold: the first stop is the first purchase's source.
    t.sellTo[0] = -1;
    ai_BuildTripRequest(req, work, cart, master, &t);
    EXPECT_EQ(gm_GetI32(req, 92), 0x55667788);
}

// ---- Cart purchases ------------------------------------------------------------------

class AiCartPurchase : public MasterTown {
protected:
    // Runs one round of cart purchases and returns the prototypes bought, in the order of the
    // commands. Sales whose value at offset 20 is not -1 are passed over. The commands are settled
    // before the function returns, so a second call works on their outcome.
    std::vector<int> bought()
    {
        aif_Record(true);
        ai_MeisterCollectTrans(master);
        aif_Settle();
        std::vector<int> out;
        for (const cm_Command& c : aif_Commands(CM_SELL_OBJEKT))
            if (cm_I32(&c, 20) == -1)
                out.push_back(cm_U16(&c, 24));
        return out;
    }
    ObjektInst* cart(int prot)
    {
        ObjektInst* c = gm_NewObjekt(work->id, prot, 1);
        gm_SetI32(c, OBJ_KARREN_GEB, work->id);
        return c;
    }
    // The workshop made a trading office (category 9).
    void asTrader()
    {
    // 0 stands for not found. The loop runs to the end, so the last prototype of category 9 is
    // taken; if the set has none, the one after the smithy is turned into one.
    work->prot = 0;
    for (int p = 1; p < GM_MAX_GEBPROT; ++p)
        if (gm_GebKategorie(p) == 9)
            work->prot = uint8_t(p);
    if (work->prot == 0) {
        work->prot = PW_G_SCHMIEDE + 1;
        lpGebaeudePROT[work->prot].kategorie = 9;
    }
    }
};

TEST_F(AiCartPurchase, ATraderWithTwoLargeCartsBuysASmallOneWithoutADraw)
{
    asTrader();
    cart(PW_KARREN_GROSS);
    cart(PW_KARREN_GROSS);
    gm_AddObjekt(SpielerTab[work->besitzer].id, PW_GELD, 100000);
    Jetzt.stunde = 11;
    rnd_Seed(9);
    EXPECT_EQ(bought(), std::vector<int>{PW_KARREN_KLEIN});
}

// The trader's major purchase once the one-in-375 draw lets him: only small and medium
// carts buy a large one without a second draw; with a large one the second draw
// chooses medium (below 4 of 8) or large.
TEST_F(AiCartPurchase, ATradersMajorPurchaseIsALargeCartOrTheSecondDrawsChoice)
{
    asTrader();
    gm_AddObjekt(SpielerTab[work->besitzer].id, PW_GELD, 100000);
    Jetzt.stunde = 11;
    // A seed whose first draw of 750 lets the purchase through and whose next of 8 is
    // below 4 (or not).
    auto seedFor = [](bool secondBelowFour) {
        // Tries seeds until both draws fit. Of 750 values 0 and 1 pass, which is the one in 375.
        // The search itself moves the generator, so the caller seeds again with the result; 0
        // means that no seed was found.
        for (uint32_t s = 1; s < 2000000; ++s) {
            rnd_Seed(s);
            if (rnd_Int(750) > 1)
                continue;
            if ((rnd_Int(8) < 4) == secondBelowFour)
                return s;
        }
        return 0u;
    };
    // The first row uses a seed whose next draw would choose a medium cart. Getting a large one
    // shows that this draw has no say while the office has no large cart.
    const struct {
        const char* what;
        int carts[2];
        bool secondBelowFour;
        int bought;
    } rows[] = {
        {"small and medium: a large one", {PW_KARREN_KLEIN, PW_KARREN_MITTEL}, true, PW_KARREN_GROSS},
        {"a large one, second draw below 4: medium", {PW_KARREN_GROSS, PW_KARREN_KLEIN}, true, PW_KARREN_MITTEL},
        {"a large one, second draw 4 or more: large", {PW_KARREN_GROSS, PW_KARREN_KLEIN}, false, PW_KARREN_GROSS},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Carts are removed from the whole town, including the one bought in the row before, so
        // the office owns just the two of this row.
        for (int i = 0; i < GM_MAX_OBJEKTE; ++i)
            if (lpObjekteINST[i].prot && gm_ObjArt(lpObjekteINST[i].prot) == 29)
                gm_DelObjekt(&lpObjekteINST[i]);
        for (int c : r.carts)
            cart(c);
        // The marks of the row before would stop this one: the major purchase of the day is used
        // up and the carts count as checked for the hour.
        ai_ClearSentPersonFlags();
        master->stateFlags &= ~uint32_t(AI_PF_MAJOR);   // the row before made its major purchase
        master->status &= ~AI_MF_CARTS_CHECKED;
        const uint32_t seed = seedFor(r.secondBelowFour);
        ASSERT_NE(seed, 0u);
        rnd_Seed(seed);
        EXPECT_EQ(bought(), std::vector<int>{r.bought});
    }
}

TEST_F(AiCartPurchase, AHumansWorkshopBuysOnlyWithPermissionAndFirstASmallCart)
{
    SpielerTab[work->besitzer].art = 6;
    gm_AddObjekt(SpielerTab[work->besitzer].id, PW_GELD, 100000);
    Jetzt.stunde = 11;
    EXPECT_TRUE(bought().empty());
    // Permission alone is not enough here, because the first call may already have marked the
    // carts as checked in this same hour.
    master->status = (master->status | AI_MF_MAY_BUY_CARTS) & ~AI_MF_CARTS_CHECKED;
    EXPECT_EQ(bought(), std::vector<int>{PW_KARREN_KLEIN});
}

// The owner has money throughout, so the hour alone decides: nothing at 12, one cart at 13, and
// nothing when 13 is evaluated again.
TEST_F(AiCartPurchase, OnceAnOddHourAndNeverInAnEvenOne)
{
    gm_AddObjekt(SpielerTab[work->besitzer].id, PW_GELD, 100000);
    Jetzt.stunde = 12;
    EXPECT_TRUE(bought().empty());
    Jetzt.stunde = 13;
    EXPECT_EQ(bought().size(), 1u);
    EXPECT_TRUE(bought().empty()) << "the same hour again";
}

TEST_F(AiCartPurchase, ARefusedPaymentCreatesNoCart)
{
    gm_DelObjektByProt(gm_ListOf(&SpielerTab[work->besitzer]), PW_GELD);
    Jetzt.stunde = 11;
    // The returned list is of no interest, as a command may well have been sent. What counts is
    // the yard after settling: without money the payment fails, and the cart must fail with it.
    bought();
    int carts = 0;
    for (ObjektInst* o = gm_FirstObjekt(work); o; o = gm_NextObjekt(o))
        carts += gm_ObjArt(o->prot) == 29;
    EXPECT_EQ(carts, 0) << "payment and cart go as one group";
}

TEST_F(AiCartPurchase, ALostCartIsSentHome)
{
    // The cart stands in the other workshop while its home is this one. The request names the cart
    // at byte 88, the place where it stands at 92 and its home at 96.
    ObjektInst* c = gm_NewObjekt(town.werkstatt->id, PW_KARREN_KLEIN, 1);
    gm_SetI32(c, OBJ_KARREN_GEB, work->id);
    Jetzt.stunde = 11;
    aif_Record(true);
    ai_MeisterCollectTrans(master);
    aif_Settle();
    const auto home = requests(15);
    ASSERT_EQ(home.size(), 1u);
    EXPECT_EQ(gm_GetI32(home[0].data(), 88), +c->id);
    EXPECT_EQ(gm_GetI32(home[0].data(), 92), +town.werkstatt->id);
    EXPECT_EQ(gm_GetI32(home[0].data(), 96), +work->id);
    EXPECT_EQ(home[0][54], 2);
}

// ---- The long-distance trader --------------------------------------------------------

class AiLongDistance : public MasterTown {};

TEST_F(AiLongDistance, WithoutALargeCartOnlyProducersAndWithoutAStallNoSale)
{
    // A producer of group 2 holding logs the town market trades.
    GebaeudeInst* producer = nullptr;
    // The first prototype of group 2 that can be built is used. The set may have none, and then
    // the test is skipped.
    for (int p = 1; p < GM_MAX_GEBPROT && !producer; ++p)
        if (gm_GetGebaeudeGruppe(p) == 2)
            producer = gm_NewGebaeude(p, town.rivale);
    if (!producer)
        GTEST_SKIP() << "the standard set has no producer";
    ObjektInst* pst = gm_FindInBaum(gm_FirstObjekt(producer), PW_LAGER);
    if (!pst)
        pst = gm_NewObjekt(producer->id, PW_LAGER, 2);
    stock(pst, kLog, 6);
    price(kLog, 0.5f);
    gm_GetMarktRaum(0, kLog)->aktiv = 1;
    ObjektInst* own = gm_NewObjekt(work->id, PW_LAGERFLAECHE, 2);
    ai_BuildHandelTabelle(master, own, true);
    ASSERT_EQ(ai_RohstoffAnzahl, 1);
    EXPECT_EQ(ai_Rohstoffe[0].source, +producer->id);
    // This large negative gain marks goods that can be bought but not sold. Once the stall deals
    // in logs, the rebuilt table has a sale row that points to the stall, and the gain turns
    // positive.
    EXPECT_FLOAT_EQ(ai_Rohstoffe[0].gain, -1000000.0f) << "no stall deals in logs";
    EXPECT_EQ(ai_ProduktAnzahl, 0);
    stallDeals(kLog);
    ai_BuildHandelTabelle(master, own, true);
    ASSERT_EQ(ai_ProduktAnzahl, 1);
    EXPECT_EQ(ai_Produkte[0].saleContainer, +stall->id);
    EXPECT_GT(ai_Rohstoffe[0].gain, 0.0f);
}

// Only a trader with a large cart (310) of his own office trades with the trading posts
// (71, their store 475); a medium cart or another workshop's large one leaves them out.
TEST_F(AiLongDistance, OnlyALargeCartOfTheOfficeOpensTheTradingPosts)
{
    // The building is created with the workshop's own prototype and becomes a trading post by the
    // number written afterwards. Its store is added by hand.
    GebaeudeInst* post = gm_NewGebaeude(work->prot, town.rivale);
    ASSERT_TRUE(post);
    post->prot = 71;
    gm_SetI32(post, GEB_EXT, 0);
    ObjektInst* postStore = gm_NewObjekt(post->id, 475, 1);
    ASSERT_TRUE(postStore);
    stock(postStore, kLog, 6);
    price(kLog, 0.5f);
    gm_GetMarktRaum(0, kLog)->aktiv = 1;
    gm_NewObjekt(work->id, PW_LAGERFLAECHE, 2);
    int hour = 0;
    // Finds an hour in which this master acts: his id plus the hour must divide by three. With id
    // 7 it is hour 2, as 7 + 2 = 9. It takes two steps at most.
    while ((master->id + hour) % 3 != 0)
        ++hour;
    Jetzt.stunde = uint16_t(hour);
    auto postRows = [&] {
        // Both evaluations fall in the same hour, so the mark of the first is cleared or the
        // second would do nothing. The post is then looked for on both sides, as a source of
        // purchases and as a place to sell.
        master->status &= ~AI_MF_TRADER_ACTED;
        ai_CalcMeisterFernhandel(master);
        int n = 0;
        for (int i = 0; i < ai_RohstoffAnzahl; ++i)
            n += ai_Rohstoffe[i].source == post->id;
        for (int i = 0; i < ai_ProduktAnzahl; ++i)
            n += ai_Produkte[i].saleContainer == postStore->id;
        return n;
    };
    // Neither of these may open the posts: one is the office's own but not large, the other is
    // large but has its home elsewhere. The count must be 0 before the right cart is added.
    ObjektInst* medium = gm_NewObjekt(work->id, PW_KARREN_MITTEL, 1);
    gm_SetI32(medium, OBJ_KARREN_GEB, work->id);
    ObjektInst* elsewhere = gm_NewObjekt(town.werkstatt->id, PW_KARREN_GROSS, 1);
    gm_SetI32(elsewhere, OBJ_KARREN_GEB, town.werkstatt->id);
    EXPECT_EQ(postRows(), 0) << "a medium cart, and a large one of another workshop";
    ObjektInst* large = gm_NewObjekt(work->id, PW_KARREN_GROSS, 1);
    gm_SetI32(large, OBJ_KARREN_GEB, work->id);
    EXPECT_GE(postRows(), 1) << "the post's logs with the office's own large cart";
}

TEST_F(AiLongDistance, ActsEveryThirdHourAndWithoutCartsOnlyCollects)
{
    ObjektInst* own = gm_NewObjekt(work->id, PW_LAGERFLAECHE, 2);
    ASSERT_TRUE(own);
    int hour = 0;
    while ((master->id + hour) % 3 != 0)
        ++hour;
    // One hour later the sum no longer divides by three. The mark set by hand must be cleared
    // there, so that the trader can act in his next hour.
    Jetzt.stunde = uint16_t(hour + 1);
    master->status |= AI_MF_TRADER_ACTED;
    ai_CalcMeisterFernhandel(master);
    EXPECT_FALSE(master->status & AI_MF_TRADER_ACTED) << "cleared outside the third hours";
    Jetzt.stunde = uint16_t(hour);
    ai_CalcMeisterFernhandel(master);
    EXPECT_EQ(ai_IdleCartCount, 0);
    EXPECT_FALSE(master->status & AI_MF_TRADER_ACTED) << "no idle cart: the cart step only";
    // The hour is the same as in the call before, which left the mark unset for want of a cart.
    // With one idle cart the trader can still act in it.
    ObjektInst* c = gm_NewObjekt(work->id, PW_KARREN_KLEIN, 1);
    gm_SetI32(c, OBJ_KARREN_GEB, work->id);
    ai_CalcMeisterFernhandel(master);
    EXPECT_EQ(ai_IdleCartCount, 1);
    EXPECT_TRUE(master->status & AI_MF_TRADER_ACTED);
}

}  // namespace
