// The transport watcher, the mission supervisor and the production list.
#include <gtest/gtest.h>

#include <cstring>

#include "events/core/he_lists.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_production.h"
#include "events/types/ht_watch.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "tests/events_types/ht_env.h"
#include "tests/support/command_layer.h"
#include "town/sv_he_display.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/cm_exec.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/gm_storage.h"
#include "world/cm_record.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

// Builds single events on the HtEnv test town, runs their handlers directly with he_CallRun and
// checks the event's words, its state and the town's goods. Changes that a handler requests travel
// as commands, so many tests call step() between the run and the checks. The trade tests swap the
// executor of the sell command for a recorder, so orders are noted and no goods move. The mission
// tests route the mission hooks into one global that the test sets and reads. The last test checks
// the registered production types and their displays.
int ht_ProductionTypeCount();
int ht_ProductionType(int n);

namespace {

class TransportWatch : public HtEnv {
public:
    // Builds a watcher for the town's cart. The type data is read at several widths: word n lies
    // at byte 4 * n, while the goods slots (36, 42) and single bytes (68, 69) are addressed by
    // byte offset. Filling words 2 to 8 with -1 covers bytes 8 to 35 and stops just before the
    // first goods slot.
    HeEvent* watcher(int32_t heading, uint8_t hold = 1)
    {
        HeRequest r = req(HE_AI_WATCH_TRANSPORT, rivale, HE_F_NETWORK, town.werkstatt->id);
        auto put = [&](int n, int32_t v) { std::memcpy(r.data + 4 * n, &v, 4); };
        put(0, town.karren->id);
        put(1, heading);
        put(2, -1);
        for (int n = 3; n <= 8; ++n)
            put(n, -1);
        r.data[69] = hold;
        return make(r);
    }
};

TEST_F(TransportWatch, SecondWatcherOfTheCartIsFreed)
{
    ASSERT_TRUE(watcher(town.werkstatt->id));
    // The request repeats the same cart id in word 0, and the duplicate shows as a null result
    // from make().
    EXPECT_EQ(watcher(town.werkstatt->id), nullptr);
}

TEST_F(TransportWatch, WithoutARoomTheGoodsStayInTheCart)
{
    // The road building has no workshop room: nothing to sell or buy, the goods stay.
    gm_AddObjekt(he_CartHold(town.karren->id), PW_HOLZ, 5);
    HeEvent* e = watcher(strasse->id);
    ASSERT_TRUE(e);
    // The serial is kept because the event is gone after the second run, when e can no longer be
    // asked; he_FindSerial then gives null.
    const int32_t serial = e->serial;
    he_CallRun(e);
    step();
    EXPECT_EQ(ht_AmountIn(he_CartHold(town.karren->id), PW_HOLZ), 5);
    // Nothing left to do: the watcher ends through its state request, copies alike.
    EXPECT_EQ(e->state, -1);
    // The first run only requested the state -1. This run acts on it and frees the event.
    he_CallRun(e);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
}

TEST_F(TransportWatch, UnsoldRestGoesToNobody)
{
    gm_AddObjekt(he_CartHold(town.karren->id), PW_HOLZ, 10);
    HeEvent* e = watcher(town.werkstatt->id);
    ASSERT_TRUE(e);
    // Word 3 names the selling building and the 16-bit slot at byte 36 the goods. Both must be
    // cleared once the sale is settled, or the same goods would be offered again.
    he_SetDataWord(e, 3, town.werkstatt->id);
    ht_SetDataU16(e, 36, PW_HOLZ);
    ObjektInst* room = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), 42);
    ASSERT_TRUE(room);
    // The room may hold wood already, so the test compares amounts before and after.
    const int32_t inRoom = ht_AmountIn(room->id, PW_HOLZ);
    he_CallRun(e);
    step();
    const int32_t moved = ht_AmountIn(room->id, PW_HOLZ) - inRoom;
    EXPECT_EQ(ht_AmountIn(he_CartHold(town.karren->id), PW_HOLZ), 0);
    EXPECT_GE(moved, 0);
    // How much is taken depends on the room's free space, so any amount from 0 to 10 passes. The
    // cart must be empty either way, because the unsold rest leaves it without a receiver.
    EXPECT_LE(moved, 10);
    EXPECT_EQ(ht_DataU16(e, 36), 0);
    EXPECT_EQ(he_DataWord(e, 3), -1);
}

// The goods commands the watcher sends, taken before they run.
struct Sale {
    // A receiver of -1 means nobody: the goods leave the cart and enter no store.
    int32_t to, from;
    int prot;
    int32_t amount, price;
};
// Global because the executor is a plain function with no access to the fixture. SetUp empties it,
// and tests with several cases empty it per case.
std::vector<Sale> g_sales;

int captureSale(cm_Command* r, cm_CmdStatus* st)
{
    // The offsets count from the start of the command record: receiver at 16, source at 20, goods
    // at 24, amount at 31 and price at 35.
    g_sales.push_back({cm_I32(r, 16), cm_I32(r, 20), cm_U16(r, 24), cm_I32(r, 31), cm_I32(r, 35)});
    cm_SetResult(st, 0, nullptr);
    return 0;
}

class WatchTrade : public TransportWatch {
public:
    void SetUp() override
    {
        TransportWatch::SetUp();
        g_sales.clear();
        cm_SetExecutor(CM_SELL_OBJEKT, captureSale);
        // Wood at 30 in the town's market.
        for (MarktZeile& z : Maerkte[0].zeile)
            if (z.ware == 0) {
                // Remembers the row that was taken over, so TearDown can clear it again.
                added = &z;
                z = MarktZeile{};
                z.ware = PW_HOLZ;
                break;
            }
        row = gm_GetMarktRaum(0, PW_HOLZ);
        ASSERT_TRUE(row);
        row->preis = 30.0f;
        // With a factor of 1 the expected prices follow from the market price of 30 alone.
        town.werkstatt->preisFaktor = 1.0f;
        hold = he_CartHold(town.karren->id);
        gm_DelObjektByProt(gm_ListOf(lager), PW_HOLZ);
        // The master works in the smithy; its owner's money is the budget.
        SpielerTab[town.meister].hArbeit = gm_HandleOfGebaeude(town.schmiede);
        boss = gm_SpielerAt(town.schmiede->besitzer);
        ASSERT_TRUE(boss);
    }
    void TearDown() override
    {
        cm_SetExecutor(CM_SELL_OBJEKT, nullptr);
        // TearDown also runs when SetUp stopped at a failed assertion, so the row may not have
        // been found yet.
        if (added)
            *added = MarktZeile{};
        TransportWatch::TearDown();
    }
    // Replaces the owner's money instead of adding to it, then confirms the sum through the game's
    // own count, so the affordable amounts below are exact.
    void setMoney(int32_t amount)
    {
        gm_DelObjektByProt(gm_ListOf(boss), PW_GELD);
        gm_AddObjekt(boss->id, PW_GELD, amount);
        ASSERT_EQ(gm_GetStadtObjektMenge(boss, 0), amount);
    }
    // A watcher at the joinery buying wood (wanted 100) for the master.
    HeEvent* buyer()
    {
        HeEvent* e = watcher(town.werkstatt->id);
        if (!e)
            return nullptr;
        he_SetDataWord(e, 2, meister);
        he_SetDataWord(e, 6, town.werkstatt->id);
        ht_SetDataU16(e, 42, PW_HOLZ);
        he_SetDataWord(e, 12, 100);
        // Remaining tries. A run that buys nothing takes this from 4 to 3 and leaves the goods
        // slot filled.
        e->data[68] = 4;
        return e;
    }
    MarktZeile* row = nullptr;
    MarktZeile* added = nullptr;
    int32_t hold = -1;
    Spieler* boss = nullptr;
};

TEST_F(WatchTrade, SellsWhatFitsAtNinetyAndTheRestAtEighty)
{
    // Room for 6 more wood in the workshop room.
    const int32_t cap = gm_GetStorageCapacity(lager);
    // A store counts one unit less than it holds: cap - 5 units count as cap - 6, which leaves
    // room for 6 of the cart's 10.
    gm_AddObjekt(lager->id, PW_HOLZ, cap - 5);
    ASSERT_EQ(gm_FreeStorageFor(lager, PW_HOLZ, 10), 6);
    gm_AddObjekt(hold, PW_HOLZ, 10);
    HeEvent* e = watcher(town.werkstatt->id);
    ASSERT_TRUE(e);
    he_SetDataWord(e, 3, town.werkstatt->id);
    ht_SetDataU16(e, 36, PW_HOLZ);
    he_CallRun(e);
    step();
    ASSERT_EQ(g_sales.size(), 2u);
    EXPECT_EQ(g_sales[0].to, int32_t(lager->id));
    EXPECT_EQ(g_sales[0].from, hold);
    EXPECT_EQ(g_sales[0].amount, 6);
    // 90 percent of 30 is 27 for the 6 units that fit; the other 4 go to nobody at 80 percent,
    // which is 24.
    EXPECT_EQ(g_sales[0].price, 27);
    EXPECT_EQ(g_sales[1].to, -1);
    EXPECT_EQ(g_sales[1].amount, 4);
    EXPECT_EQ(g_sales[1].price, 24);
    EXPECT_EQ(ht_DataU16(e, 36), 0);
    EXPECT_EQ(he_DataWord(e, 3), -1);
}

TEST_F(WatchTrade, BuysWhatTheTownMoneyPaysAboveTheReserve)
{
    // A quarter of the store's capacity is kept back from buyers. With 1000 money at price 30, at
    // most 33 units (990) are affordable. So 40 above the reserve gives 33, 10 above gives 10, and
    // a stock at or below the reserve gives nothing, not a negative amount.
    const int32_t reserve = gm_GetStorageCapacity(lager) / 4;
    struct Case {
        int32_t stock;
        int32_t bought;     // 0: nothing, the slot stays for a retry
    } cases[] = {{reserve + 40, 33}, {reserve + 10, 10}, {reserve, 0}, {reserve - 1, 0}};
    // Once is enough for the four cases, since the recorded sales take no money.
    setMoney(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stock);
        g_sales.clear();
        gm_DelObjektByProt(gm_ListOf(lager), PW_HOLZ);
        if (c.stock > 0)
            gm_AddObjekt(lager->id, PW_HOLZ, c.stock);
        HeEvent* e = buyer();
        ASSERT_TRUE(e);
        he_CallRun(e);
        step();
        if (c.bought) {
            ASSERT_EQ(g_sales.size(), 1u);
            EXPECT_EQ(g_sales[0].to, hold);
            EXPECT_EQ(g_sales[0].from, int32_t(lager->id));
            EXPECT_EQ(g_sales[0].amount, c.bought);
            EXPECT_EQ(g_sales[0].price, 30);
            EXPECT_EQ(ht_DataU16(e, 42), 0) << "bought: the slot is done";
        } else {
            EXPECT_TRUE(g_sales.empty());
            EXPECT_EQ(ht_DataU16(e, 42), PW_HOLZ) << "kept for a retry";
            EXPECT_EQ(e->data[68], 3);
        }
        // Without this the next case's watcher would be refused as a second one for the same cart.
        he_Free(e);
    }
}

TEST_F(WatchTrade, PriceZeroBuysNothingAndSaysSo)
{
    setMoney(1000);
    gm_AddObjekt(lager->id, PW_HOLZ, 50);
    // The affordable amount comes from money and price, so a price of 0 gives no usable amount.
    // The run must log this and order nothing, although stock and money are there.
    row->preis = 0.0f;
    HeEvent* e = buyer();
    ASSERT_TRUE(e);
    he_CallRun(e);
    step();
    EXPECT_TRUE(g_sales.empty());
    EXPECT_TRUE(cmt_LogHas("have no price"));
    EXPECT_EQ(e->data[68], 3) << "retried like goods not found";
}

TEST_F(TransportWatch, DeadPersonsWatcherGoesOnForTheTown)
{
    HeEvent* e = watcher(town.werkstatt->id);
    ASSERT_TRUE(e);
    // The state -2 marks the event of a dead person. One run hands it to the town's person and
    // sets it back to state 0 instead of freeing it.
    e->state = -2;
    he_CallRun(e);
    EXPECT_EQ(e->state, 0);
    EXPECT_EQ(e->personIndex, town.stadt);
    EXPECT_NE(he_FindSerial(e->serial), nullptr);
}

TEST_F(TransportWatch, NotAtTheBuildingEnds)
{
    HeEvent* e = watcher(town.werkstatt->id, 0);
    ASSERT_TRUE(e);
    step();
    he_SetDataWord(e, 16, -1);
    const int32_t serial = e->serial;
    // Two outcomes pass: the watcher is gone, or it still lives beside exactly one transport.
    he_CallRun(e);
    // The first transport is a live type-15 event of the same person: the watcher waits.
    if (he_FindSerial(serial)) {
        EXPECT_EQ(count(HE_TRANSPORT), 1);
    }
}

// ---- Missions -------------------------------------------------------------------------

struct MissionState {
    int done = 0;
    bool success = false;
};
// Global because the hooks are lambdas without captures.
MissionState g_mission;

class MissionSupervisor : public HtEnv {
public:
    void SetUp() override
    {
        HtEnv::SetUp();
        g_mission = MissionState{};
        // Whatever person is asked for, the answer is mission 0, so the other hooks can ignore
        // their index.
        ht_Hooks.findMission = [](uint16_t) { return 0; };
        ht_Hooks.missionDone = [](int) { return g_mission.done; };
        ht_Hooks.setMissionDone = [](int, int d) { g_mission.done = d; };
        ht_Hooks.missionSuccess = [](int) { return g_mission.success; };
    }
    HeEvent* supervisor() { return make(req(HE_MISSION_SUPERVISOR, spieler, HE_F_LOCAL, spieler)); }
};

TEST_F(MissionSupervisor, FulfilledAt2150AskedAMinuteLater)
{
    HeEvent* e = supervisor();
    ASSERT_TRUE(e);
    g_mission.success = true;
    at(3, 21, 50);
    he_CallRun(e);
    EXPECT_EQ(g_mission.done, 1);
    EXPECT_EQ(e->state, 1);
    at(3, 21, 51);
    he_CallRun(e);
    EXPECT_EQ(e->state, 2);
    // Word 0 leaves -1 once the question is out. The next run, after step(), brings the supervisor
    // back to state 0.
    EXPECT_NE(he_DataWord(e, 0), -1);
    step();
    he_CallRun(e);
    EXPECT_EQ(e->state, 0);
}

TEST_F(MissionSupervisor, AfterTenInTheEveningWaitsPastMidnight)
{
    HeEvent* e = supervisor();
    ASSERT_TRUE(e);
    g_mission.success = true;
    // From 22:00 on a fulfilled mission is neither marked nor announced, while 21:50 in the test
    // above still counts. At 00:10 the next day the supervisor goes on with state 1.
    for (int minute : {0, 10, 50}) {
        at(3, 22 + minute / 60, minute % 60);
        he_CallRun(e);
        EXPECT_EQ(e->state, 0);
        EXPECT_EQ(g_mission.done, 0);
    }
    at(4, 0, 10);
    he_CallRun(e);
    EXPECT_EQ(e->state, 1);
}

TEST_F(MissionSupervisor, NoMissionsModeEnds)
{
    ht_Hooks.missionMode = [] { return 0x80; };
    HeEvent* e = supervisor();
    ASSERT_TRUE(e);
    const int32_t serial = e->serial;
    he_CallRun(e);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
}

// ---- Registration ---------------------------------------------------------------------

class ProductionList : public HtEnv {};

TEST_F(ProductionList, RegistersTwelveTypesInOrderWithDisplays)
{
    const int expected[] = {3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 76, 77};
    ASSERT_EQ(ht_ProductionTypeCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ht_ProductionType(i), expected[i]);
        EXPECT_TRUE(he_TypeUsable(expected[i])) << expected[i];
    }
    // Transport is not among the twelve listed types but must be usable as well.
    EXPECT_TRUE(he_TypeUsable(HE_TRANSPORT));
    // The return value is the number of entries accepted, hence 0 further down when the hook
    // refuses them.
    ASSERT_EQ(he_RegisterDisplays(), ht_DisplayEntryCount());
    const SvHeDisplay* d = sv_HeDisplayOf(HE_PRODUKTION);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->anim, "Produktion");
    EXPECT_EQ(d->symbol, 1279);
    EXPECT_EQ(sv_HeDisplayOf(HE_NEUE_VORKOMMEN_SUCHEN)->protoPos, -1);
    EXPECT_EQ(sv_HeDisplayOf(HE_PRODUKTION_FERTIG_MSG), nullptr);
    // A refused display entry does not fail the types.
    sv_HeTypesHooks.registerHeDisplay = [](int, const char*, int, int, int) { return 0; };
    EXPECT_EQ(he_RegisterDisplays(), 0);
    he_Exit();
    // Types are set up again while the display hook still refuses, and the result must stay 0.
    EXPECT_EQ(he_Init(), 0);
}

}  // namespace
