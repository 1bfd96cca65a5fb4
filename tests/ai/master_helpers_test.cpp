// The scheduler's cart-repair step, the transport limit and count, the cheap purchases
// and the leftover wares of the masters' tables, and the residence and room steps the
// method plans share.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/ai_carts.h"
#include "ai/ai_data_file_init.h"
#include "ai/ai_master_helpers.h"
#include "ai/ai_planning.h"
#include "ai/ai_produkt.h"
#include "ai/ai_scheduler.h"
#include "ai/am_core_methods.h"
#include "ai/am_planner.h"
#include "events/core/he_pool.h"
#include "events/types/ht_watch.h"
#include "tests/ai/ai_fixture.h"
#include "tools/writers/proto_writer.h"
#include "world/cm_events.h"
#include "world/eval_price.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"
#include "world/init_city.h"
#include "world/init_stadt.h"
#include "world/stat_city.h"

namespace {

// The fixtures build a tiny town, the tests change a few fields of it, run one step of the
// masters' AI and check the tables it filled or the requests it sent. Requests travel as commands:
// recording must be on before the step, and aif_Settle must run before the executed commands and
// their attachments are read. Product tables, market, scheduler and transport counter are global,
// so tests clear or reset those they depend on. The last suite puts a recording function in place
// of a serving method to see what the residence and room steps ask for.
constexpr int kCreateHE = 28, kRemoveWare = 20;

// ---- The repair step ----------------------------------------------------------------

class AiCarts : public ::testing::Test {
protected:
    TinyTown town;
    Spieler* master = nullptr;
    ObjektInst* cart = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        init_Spiel.gameMode = 0;
        master = &SpielerTab[town.meister];
        // Bit 0 of the status makes the master active; without it the repair step sends nothing.
        master->status = 1;
        cart = gm_NewObjekt(town.schmiede->id, PW_KARREN_KLEIN, 1);
        ASSERT_TRUE(cart);
    }
    // The repair requests the step sent (the 248 request bytes of each).
    std::vector<std::vector<uint8_t>> repairs()
    {
        // Recording starts afresh with each call, so a second call in the same test reports only
        // its own requests.
        aif_Record(true);
        ai_MeisterRepairCarts(master);
        aif_Settle();
        std::vector<std::vector<uint8_t>> out;
        for (int t : aif_Executed())
            if (t == kCreateHE)
                out.push_back(aif_Attached(kCreateHE));
        aif_Record(false);
        return out;
    }
};

// The threshold is drawn anew between 40 and 71, so the test uses conditions on either side of
// that range. 39 is below every possible threshold and 71 is below none, while 50 could go either
// way.
TEST_F(AiCarts, AWornCartGoesToRepairAndASoundOneNever)
{
    cart->zustand = 39;         // below 40 + any draw
    const auto sent = repairs();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& r = sent[0];
    ASSERT_GE(r.size(), size_t(HE_REQUEST_BYTES));
    // The offsets are those of the packed request: type at byte 4, person id at 8, building id at
    // 12, due time at 40 and the cart's id at 88.
    EXPECT_EQ(r[4], AI_HE_REPARATUR);
    // The unary plus makes a plain value of the record's field, so the macro binds its reference
    // to a temporary and not to the field itself.
    EXPECT_EQ(gm_GetI32(r.data(), 8), +SpielerTab[town.rivale].id) << "the workshop's owner";
    EXPECT_EQ(gm_GetI32(r.data(), 12), +town.schmiede->id);
    GameTime due;
    std::memcpy(&due, r.data() + 40, sizeof due);
    EXPECT_EQ(+due.sekunde, Jetzt.sekunde + 10);
    EXPECT_EQ(r[54], 1);
    EXPECT_EQ(gm_GetI32(r.data(), 88), +cart->id);
    EXPECT_EQ(gm_GetI32(r.data(), 92), 61) << "100 minus the condition";
    EXPECT_EQ(gm_GetI32(r.data(), 100), 5);

    cart->zustand = 71;         // 40 + 31 at most
    EXPECT_TRUE(repairs().empty());
}

// A condition of 10 is below every threshold, so an empty result can come only from the master's
// status or the smithy owner's kind.
TEST_F(AiCarts, OnlyAnActiveMasterRepairsAndTheSharedGeneratorStays)
{
    cart->zustand = 10;
    master->status = 0;         // AI flag bit 0 clear
    EXPECT_TRUE(repairs().empty());
    master->status = 1;
    SpielerTab[town.rivale].art = 7;    // a human of another machine owns the smithy
    EXPECT_TRUE(repairs().empty());
    SpielerTab[town.rivale].art = 5;
    // The step draws its threshold without moving the shared generator, even when a request
    // results.
    const uint32_t before = rnd_GetState();
    EXPECT_EQ(repairs().size(), 1u);
    EXPECT_EQ(rnd_GetState(), before);
}

TEST_F(AiCarts, TheSchedulerRunsTheRepairStepForEveryPersonItSteps)
{
    cart->zustand = 0;
    // The scheduler last ran one step of the clock earlier and its cursor stands on the master, so
    // the next call reaches him.
    ai_Scheduler.last = aif_Time(3, 22, 0);
    ai_Scheduler.cursor = town.meister;
    aif_Record(true);
    Jetzt = aif_Time(3, 22, 1);     // 22:xx: no character step, the repair step still runs
    ai_Schedule();
    aif_Settle();
    int n = 0;
    for (int t : aif_Executed())
        n += t == kCreateHE;
    aif_Record(false);
    // Exactly one request: the master's repair step must not run twice within a single scheduler
    // call.
    EXPECT_EQ(n, 1);
}

// ---- Transports -----------------------------------------------------------------------

void noop(HeEvent*) {}

class AiTransports : public ::testing::Test {
protected:
    TinyTown town;
    void SetUp() override { ASSERT_TRUE(aif_Build(&town)); }
    void TearDown() override
    {
        // The events are freed while their type still has handlers; only then is the type
        // unregistered. The lines after it reset the globals that the tests of this suite change.
        he_FreeAll();
        he_RegisterType(HE_AI_WATCH_TRANSPORT, nullptr, nullptr);
        aif_NetworkOff();
        ai_TransportsThisStep = 0;
        stat_CityInfoAt()->stufe = 0.0f;
    }
};

// The expected limits fit 0.006 for each point of the level, cut to a whole number and held within
// 5..16. So 999 gives 5.994 and thus 5, 2666 gives 15.996 and thus 15, and 50000 would give 300
// but stops at 16.
TEST_F(AiTransports, TheLimitFollowsTheTownLevelWithinFiveToSixteen)
{
    struct Case {
        float stufe;
        int limit;
    } cases[] = {{0.0f, 5}, {999.0f, 5}, {1000.0f, 6}, {2000.0f, 12}, {2666.0f, 15}, {50000.0f, 16}};
    for (const Case& c : cases) {
        stat_CityInfoAt()->stufe = c.stufe;
        EXPECT_EQ(ai_GetTransportLimit(), c.limit) << c.stufe;
    }
}

TEST_F(AiTransports, TripsWithoutTheCrowdMarkAndThisStepsStartsTimesThePlayers)
{
    he_RegisterType(HE_AI_WATCH_TRANSPORT, noop, noop);
    for (uint8_t crowd : {0, 1, 0}) {
        HeRequest r;
        std::memset(&r, 0, sizeof r);
        r.type = HE_AI_WATCH_TRANSPORT;
        r.personId = -1;
        // The mark is byte 157 of the event, whose data begin at byte 88, so it is data[69] here.
        r.data[157 - 88] = crowd;
        ASSERT_TRUE(he_Create(&r));
    }
    EXPECT_EQ(ai_CountTransports(), 2);
    aif_Network(3, 1);
    ai_TransportsThisStep = 2;
    // Two of the three trips lack the mark, and the 2 starts of this step count once for each of
    // the 3 players: 2 + 2 x 3 = 8.
    EXPECT_EQ(ai_CountTransports(), 2 + 6);
}

// ---- Purchases and leftovers ------------------------------------------------------------

class AiPurchases : public ::testing::Test {
protected:
    TinyTown town;
    ObjektInst* store = nullptr;
    ObjektInst* stall = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        aif_OpenMarket();
        // Base prices of 320 credits.
        lpObjektePROT[PW_HOLZ].preisCache = 10;
        lpObjektePROT[PW_STEIN].preisCache = 10;
        // The store is the workshop's own storage, where purchases would go; the stall is the
        // storage area in the market's stand, where they could come from.
        store = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
        ASSERT_TRUE(store);
        ObjektInst* stand = gm_FindInListe(gm_ListOf(town.markt), PW_STAND);
        ASSERT_TRUE(stand);
        stall = gm_FindInListe(gm_ListOf(stand), PW_LAGERFLAECHE);
        ASSERT_TRUE(stall);
        ai_ClearProduktTabellen();
    }
    // A market row of the goods at the share of its base price.
    void price(int goods, int slot, float share)
    {
        // An existing row of the goods is reused. Otherwise the given slot is overwritten, so
        // goods priced in the same test need different slots.
        MarktZeile* z = gm_GetMarktRaum(0, goods);
        if (!z) {
            z = &Maerkte[0].zeile[slot];
            std::memset(z, 0, sizeof *z);
            z->ware = uint16_t(goods);
        }
        // With a base price of 320 credits, a share of 0.5 gives a market price of 160.
        z->preis = eval_ObjektPreis2Credits(goods, 100) * share;
    }
    // Adds an entry with free room and hands out a reference into the global table, so the caller
    // can set the remaining fields before planning.
    AiRohstoff& material(int goods, int32_t room)
    {
        AiRohstoff* r = ai_AddRohstoff(goods);
        r->freeRoom = room;
        return *r;
    }
};

// The amount 7 and the source 12345 are markers: if both survive, the planner left the entry
// alone. Only the first case passes every condition and gets 20 units for its 40 of free room.
TEST_F(AiPurchases, CheapShortMaterialsGetAnAmountAndTheMarketWhenItsStallHoldsEnough)
{
    price(PW_HOLZ, 80, 0.5f);
    price(PW_STEIN, 81, 0.9f);
    const int32_t quarter = gm_GetStorageCapacity(store) / 4;
    ASSERT_GT(quarter, 0);
    struct Case {
        const char* what;
        int goods;
        uint32_t flags;
        int32_t onTheWay, stock;
        int32_t amount;      // the planned purchase (the test's start is 7)
    } cases[] = {
        {"cheap and short", PW_HOLZ, 0, 0, 0, 20},
        {"a herb good", PW_HOLZ, AI_F_HERB, 0, 0, 7},
        {"an animal good", PW_HOLZ, AI_F_ANIMAL, 0, 0, 7},
        {"on the way", PW_HOLZ, 0, 1, 0, 7},
        {"a quarter in stock", PW_HOLZ, 0, 0, quarter, 7},
        {"90 % of the base price", PW_STEIN, 0, 0, 0, 7},
    };
    // Each case adds an entry of its own even though the goods repeat, so entry i of the table
    // belongs to case i in the loop below.
    for (const Case& c : cases) {
        AiRohstoff& r = material(c.goods, 40);
        r.flags = c.flags;
        r.onTheWay = c.onTheWay;
        r.stock = c.stock;
        r.purchaseAmount = 7;
        r.source = 12345;
    }
    ai_PlanCheapPurchases(&SpielerTab[town.meister], store);
    for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
        const Case& c = cases[i];
        const AiRohstoff& r = ai_Rohstoffe[i];
        EXPECT_EQ(r.purchaseAmount, c.amount) << c.what;
        EXPECT_EQ(r.source, c.amount == 7 ? 12345 : -1) << c.what << ": no stall holds the goods";
    }

    // The stall: more than a quarter of its capacity and 4 more units makes it the source.
    gm_NewObjekt(gm_FindInListe(gm_ListOf(gm_FindInListe(gm_ListOf(town.markt), PW_STAND)), PW_TEILE)->id,
                 PW_HOLZ, 1);
    // Listing the goods in the stand's PW_TEILE holder is what makes the market name this stall
    // for them. Before that the source was -1, although a purchase was planned.
    ASSERT_EQ(gm_GetMarktLager(PW_HOLZ), stall);
    // The comparison is strict: a capacity of 100 would give an edge of 29, where 29 units are not
    // enough and 30 are.
    const int32_t edge = gm_GetStorageCapacity(stall) / 4 + 4;
    for (auto [stock, fromMarket] : {std::pair{edge, false}, {edge + 1, true}}) {
        // The stack of the previous round is removed first, otherwise its units would add to the
        // new stock.
        gm_DelObjektByProt(gm_ListOf(stall), PW_HOLZ);
        gm_NewObjekt(stall->id, PW_HOLZ, stock + 1);    // one unit is the empty slot
        ai_ClearProduktTabellen();
        material(PW_HOLZ, 40);
        ai_PlanCheapPurchases(&SpielerTab[town.meister], store);
        EXPECT_EQ(ai_Rohstoffe[0].purchaseAmount, 20);
        EXPECT_EQ(ai_Rohstoffe[0].source, fromMarket ? +town.markt->id : -1) << stock;
    }
}

TEST_F(AiPurchases, AGoodsWithoutABasePriceIsNeverBought)
{
    // Searches for the first prototype whose base price is zero. Index 0 is left out because 0
    // means that none was found.
    int goods = 0;
    for (int p = 1; p < GM_MAX_OBJPROT && !goods; ++p)
        if (eval_ObjektPreis2Credits(p, 100) == 0.0f)
            goods = p;
    ASSERT_NE(goods, 0);
    price(goods, 82, 0.0f);
    material(goods, 40);
    // A market price of 0 looks cheap, but there is no base price to compare it with, so the
    // amount must stay at 0.
    ai_PlanCheapPurchases(&SpielerTab[town.meister], store);
    EXPECT_EQ(ai_Rohstoffe[0].purchaseAmount, 0);
}

// One trade count or the produce flag is enough to keep a product's wares. The logs have neither,
// so their stack is the one that goes.
TEST_F(AiPurchases, LeftoversOfProductsNeitherSoldNorProducedAreRemoved)
{
    for (int g : {PW_HOLZ, PW_BRETT, PW_KORN}) {
        gm_DelObjektByProt(gm_ListOf(store), g);
        gm_NewObjekt(store->id, g, 1);
    }
    ai_AddProdukt(PW_HOLZ);
    ai_AddProdukt(PW_BRETT)->tradeCounter = 3;
    ai_AddProdukt(PW_KORN)->flags = AI_F_PRODUCE;
    ai_ClearLeftoverWares(store);
    // The removal is sent as a command; before this call the logs are still in the store.
    aif_Settle();
    EXPECT_FALSE(gm_FindInListe(gm_ListOf(store), PW_HOLZ));
    EXPECT_TRUE(gm_FindInListe(gm_ListOf(store), PW_BRETT));
    EXPECT_TRUE(gm_FindInListe(gm_ListOf(store), PW_KORN));
}

// Unknown values have marks of their own: -1 for an input or a maker, AI_UNRANKED for the rank and
// a hugely negative unit cost. A full table answers with null and does not grow.
TEST(AiProduktTabellen, EntriesStartUnknownAndTheTablesAreBounded)
{
    ai_ClearProduktTabellen();
    const AiProdukt* p = ai_AddProdukt(7);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->inputs[0], -1);
    EXPECT_EQ(p->inputs[3], -1);
    EXPECT_EQ(p->rank, AI_UNRANKED);
    EXPECT_LE(p->unitCost, -1.0e10f);
    // Starts at 1 because the entry added above already takes one place; the materials below start
    // at 0 in an empty table.
    for (int i = 1; i < AI_PRODUKTE; ++i)
        ASSERT_TRUE(ai_AddProdukt(i));
    EXPECT_FALSE(ai_AddProdukt(99));
    for (int i = 0; i < AI_ROHSTOFFE; ++i)
        ASSERT_TRUE(ai_AddRohstoff(i));
    EXPECT_FALSE(ai_AddRohstoff(99));
    EXPECT_EQ(ai_Rohstoffe[5].maker, -1);
    ai_ClearProduktTabellen();
}

// ---- Residence and room steps --------------------------------------------------------

// A stand-in for the methods that serve a sub-request: it keeps what was asked.
struct Asked {
    int requester = -1, sub = -1;
    AmParamBlock b1{}, b2{};
    int calls = 0;
};
// Global because servePlan is registered as a plain function and has no object to keep its
// findings in.
Asked s_asked;
int servePlan(int g, Spieler*, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    ++s_asked.calls;
    s_asked.requester = g;
    s_asked.sub = sub;
    // The blocks are copied before d is changed below, so the record shows what the asker sent and
    // not the server's answer.
    s_asked.b1 = *b1;
    s_asked.b2 = *b2;
    b1->d = 77;     // what the server planned comes back to the asker
    // The number under which serve() registers this function; the askers pass it on as their own
    // result.
    return 52;
}

class AmPrerequisites : public ::testing::Test {
protected:
    TinyTown town;
    Spieler* p = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        p = &aif_Person(4);
        s_asked = Asked{};
    }
    // Registers servePlan as method 52. It is not part of SetUp because a test must first be able
    // to see the result 0 that comes when nobody serves.
    void serve() { aif_Method(52, 0x1, nullptr, servePlan, nullptr, {}); }
};

// Three results are told apart: 0 when no method can serve the request, the serving method's
// number when one does, and AM_PREREQ_MET when the person already has a residence. Each kind of
// ask fills the first block differently, and the second stays empty.
TEST_F(AmPrerequisites, AResidenceIsAskedForAsTheAskingMethodNeedsIt)
{
    AmParamBlock b1{}, b2{};
    // Nobody serves: the plan is not possible.
    EXPECT_EQ(am_NeedResidence(4, p, AM_ASK_HOME_SHARE, 0, &b1, &b2), 0);
    serve();
    struct Case {
        AmResidenceAsk ask;
        uint8_t kind;
        int32_t a, b;
        float share;
    } cases[] = {
        {AM_ASK_HOME_SHARE, AM_K_NONE, 0, 0, 0.66f},
        {AM_ASK_HOME_ANY, AM_K_NONE, 0, 0, 0.0f},
        {AM_ASK_HOME_SMALLEST, AM_K_GEBPROT, 4, 1, 0.0f},
    };
    for (const Case& c : cases) {
        s_asked = Asked{};
        // The server wrote 77 into the block in the round before, so it is cleared to prove that
        // each round gets its own answer.
        b1 = AmParamBlock{};
        EXPECT_EQ(am_NeedResidence(24, p, c.ask, 0, &b1, &b2), 52);
        EXPECT_EQ(s_asked.requester, 24);
        EXPECT_EQ(s_asked.sub, 1);
        EXPECT_EQ(s_asked.b1.kind, c.kind);
        EXPECT_EQ(+s_asked.b1.a, c.a);
        EXPECT_EQ(+s_asked.b1.b, c.b);
        EXPECT_FLOAT_EQ(+s_asked.b1.share, c.share);
        EXPECT_EQ(s_asked.b2.kind, AM_K_NONE);
        EXPECT_EQ(+b1.d, 77) << "the served blocks are the asker's";
    }
    // With a residence nothing is asked.
    s_asked = Asked{};
    p->hWohnung = gm_HandleOfGebaeude(town.wohnsitz);
    EXPECT_EQ(am_NeedResidence(4, p, AM_ASK_HOME_SHARE, 0, &b1, &b2), AM_PREREQ_MET);
    EXPECT_EQ(s_asked.calls, 0);
}

// For a person of kind 3 the mask passed in decides. With only bit 0x8 set the answer is 0, and
// adding 0x2 meets the need although there is no residence. The server is registered but must not
// be asked in either case.
TEST_F(AmPrerequisites, KindThreeNeedsThePermissionBitInstead)
{
    serve();
    Spieler& q = aif_Person(3);
    AmParamBlock b1{}, b2{};
    gm_SetU32(&q, AI_SP_VERHALTEN, 0x8);
    EXPECT_EQ(am_NeedResidence(23, &q, AM_ASK_HOME_ANY, 0x2, &b1, &b2), 0);
    gm_SetU32(&q, AI_SP_VERHALTEN, 0x2 | 0x8);
    EXPECT_EQ(am_NeedResidence(23, &q, AM_ASK_HOME_ANY, 0x2, &b1, &b2), AM_PREREQ_MET);
    EXPECT_EQ(s_asked.calls, 0);
}

TEST_F(AmPrerequisites, AMissingRoomIsAskedForInTheResidence)
{
    serve();
    AmParamBlock b1{}, b2{};
    // A room can be asked for only inside a residence, so the answer is 0 here even though a
    // server is registered.
    EXPECT_EQ(am_NeedRoom(9, p, 21, 0.44f, &b1, &b2), 0) << "without a residence";
    p->hWohnung = gm_HandleOfGebaeude(town.wohnsitz);
    EXPECT_EQ(am_NeedRoom(9, p, 21, 0.44f, &b1, &b2), 52);
    EXPECT_EQ(s_asked.sub, 1);
    EXPECT_EQ(s_asked.b1.kind, AM_K_OBJPROT);
    EXPECT_EQ(+s_asked.b1.a, 21);
    EXPECT_EQ(+s_asked.b1.b, 1);
    EXPECT_FLOAT_EQ(+s_asked.b1.share, 0.44f);
    // The first block says what is wanted, one object of prototype 21 with its share, and the
    // second says where, by the residence's id.
    EXPECT_EQ(s_asked.b2.kind, AM_K_GEBAEUDE);
    EXPECT_EQ(+s_asked.b2.a, +town.wohnsitz->id);
    EXPECT_EQ(+s_asked.b2.b, 1);
    // The room below one of the residence's rooms: nothing is asked.
    ObjektInst* room = gm_FirstObjekt(town.wohnsitz);
    ASSERT_TRUE(room);
    // The new object hangs below a room and not directly in the building, so the step has to
    // search the whole tree to find it.
    gm_NewObjekt(room->id, 21, 1);
    s_asked = Asked{};
    EXPECT_EQ(am_NeedRoom(9, p, 21, 0.44f, &b1, &b2), AM_PREREQ_MET);
    EXPECT_EQ(s_asked.calls, 0);
}

}  // namespace
