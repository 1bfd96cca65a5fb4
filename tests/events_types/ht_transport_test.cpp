// Cart transport: escort, speed, creation refusals, breakdown, the route's load step,
// arrival messages and the hand-over when the person is gone.
#include <gtest/gtest.h>

#include <cstring>

#include "base/random.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_transport.h"
#include "events/types/ht_watch.h"
#include "tests/events_types/ht_env.h"
#include "tests/support/command_layer.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Builds real cart transport events on the small town of HtEnv and drives their steps directly: a
// test sets state, step count and place by hand, calls the handler, and then lets step() carry out
// what the handler requested.
class CartTransport : public HtEnv {
public:
    // The TR_ constants are byte offsets into the request data, so the four ids are copied in as
    // 4-byte words. he_DataWord counts in words instead, which is why the tests divide by 4 there
    // but index e->data directly for single-byte fields. The result is null when creation is
    // refused.
    HeEvent* transport(GebaeudeInst* from, GebaeudeInst* to, uint8_t flags = HE_F_NETWORK)
    {
        HeRequest r = req(HE_TRANSPORT, spieler, flags, -1);
        auto put = [&](int off, int32_t v) { std::memcpy(r.data + off, &v, 4); };
        put(TR_CART, town.karren->id);
        put(TR_START, from->id);
        put(TR_GOAL, to->id);
        put(TR_LINKED, -1);
        return make(r);
    }
};

TEST_F(CartTransport, EscortTypeAndFee)
{
    // Escort starts at exactly 16000. The fee is a tenth of the value, 40000 giving 4000, until it
    // hits a ceiling: 300000 would give 30000 but costs 25600.
    struct Case {
        int32_t value;
        int type;
        int32_t fee;
    } cases[] = {{0, 0, 0}, {15999, 0, 0}, {16000, 1, 1600}, {40000, 2, 4000}, {300000, 2, 25600}};
    for (const Case& c : cases) {
        EXPECT_EQ(he_EscortType(c.value), c.type) << c.value;
        EXPECT_EQ(he_EscortFee(c.value, he_EscortType(c.value)), c.fee) << c.value;
    }
}

TEST_F(CartTransport, SpeedByWeatherAndDamage)
{
    // Both weather limits are exclusive: 200 and 100 still leave full speed, 201 and 101 do not.
    // The damage value 2 multiplies on top of the weather, so 0.7 * 0.8 = 0.56, while 1 costs
    // nothing.
    EXPECT_FLOAT_EQ(he_CartSpeedFactor(0, 200, 0), 1.0f);
    EXPECT_FLOAT_EQ(he_CartSpeedFactor(0, 201, 0), 0.8f);
    EXPECT_FLOAT_EQ(he_CartSpeedFactor(100, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(he_CartSpeedFactor(101, 0, 2), 0.56f);
    EXPECT_FLOAT_EQ(he_CartSpeedFactor(101, 500, 0), 0.7f);    // snow wins over rain
}

TEST_F(CartTransport, CreationSetsKindAndMarksTheCart)
{
    HeEvent* e = transport(town.werkstatt, town.rathaus);
    ASSERT_TRUE(e);
    // The kind follows from the two ends: 1 from workshop to town hall, 2 for the way back, 3 from
    // workshop to residence.
    EXPECT_EQ(he_DataWord(e, TR_KIND / 4), 1);
    EXPECT_EQ(e->value, int32_t(town.karren->id));
    EXPECT_TRUE(town.karren->flags & 0x40);
    EXPECT_EQ(he_DataWord(e, TR_LOCATION / 4), int32_t(town.werkstatt->id));
    HeEvent* back = transport(town.rathaus, town.werkstatt);
    ASSERT_TRUE(back);
    EXPECT_EQ(he_DataWord(back, TR_KIND / 4), 2);
    EXPECT_EQ(he_DataWord(transport(town.werkstatt, town.wohnsitz), TR_KIND / 4), 3);
}

TEST_F(CartTransport, SamePublicStartAndGoalRefused)
{
    EXPECT_EQ(transport(town.rathaus, town.rathaus), nullptr);
    EXPECT_TRUE(cmt_LogHas("he_AllocTransport(): Start and goal are the same!"));
    GebaeudeInst* gone = town.wohnsitz;
    // The id is saved first because the cart pointer must not be read once the object is deleted.
    const int32_t cart = town.karren->id;
    gm_DelObjekt(town.karren);
    // Start and goal differ and both still stand here, so it is the missing cart that gets this
    // transport refused.
    EXPECT_EQ(transport(town.werkstatt, gone), nullptr);
    EXPECT_EQ(gm_GetObjekt(cart), nullptr);
}

// Runs the travel step at step 5 over many seeds: the breakdowns counted.
int breakdowns(CartTransport* t, int condition, int seeds)
{
    // Each round takes its own seed, so the count is the same on every run. A refused transport
    // returns -1, which fails both the zero check and the lower bound of the caller.
    int broken = 0;
    for (int s = 1; s <= seeds; ++s) {
        // A breakdown removes the cart object, so the round after one needs a new cart in the
        // workshop.
        if (!gm_GetObjekt(t->town.karren ? t->town.karren->id : -1))
            t->town.karren = gm_NewObjekt(t->town.werkstatt->id, PW_KARREN_KLEIN, 1);
        ObjektInst* cart = t->town.karren;
        cart->zustand = uint8_t(condition);
        HeEvent* e = t->transport(t->town.werkstatt, t->town.wohnsitz);
        if (!e)
            return -1;
        e->state = 1;
        e->data[TR_STARTED] = 1;
        he_SetDataWord(e, TR_LOCATION / 4, t->town.werkstatt->id + 100000);   // the movement step idles
        // The handler counts this up to 5, the step at which the breakdown is rolled.
        he_SetDataWord(e, TR_STEPS / 4, 4);
        e->runTime = GameTime{3, 9, 0, 0};
        rnd_Seed(uint32_t(s));
        const int32_t id = cart->id;
        he_CallRun(e);
        // The cart's removal is looked for only after the step, when the handler's requests have
        // been carried out.
        t->step();
        if (!gm_GetObjekt(id)) {
            ++broken;
            t->town.karren = nullptr;
        }
        // A surviving event is freed so that the next round does not start with an old transport
        // on the same cart.
        if (HeEvent* still = he_FindSerial(e->serial))
            he_Free(still);
    }
    return broken;
}

TEST_F(CartTransport, BreakdownAtTheFifthStep)
{
    // Condition 29 must never break down, whatever the seed. At condition 0 about 58 of 60 are
    // expected, so the bound of 45 leaves ample room for chance.
    EXPECT_EQ(breakdowns(this, 29, 60), 0);
    const int broken = breakdowns(this, 0, 60);
    EXPECT_GT(broken, 45);  // 29 chances in 30
    EXPECT_LT(broken, 60 + 1);
}

TEST_F(CartTransport, OwnerRollsLeaveTheSharedGeneratorAsItWas)
{
    // Full condition rules out a breakdown, so the cart is still there for the accident and wear
    // checks.
    town.karren->zustand = 100;
    HeEvent* e = transport(town.werkstatt, town.wohnsitz);
    ASSERT_TRUE(e);
    e->state = 1;
    e->data[TR_STARTED] = 1;
    he_SetDataWord(e, TR_LOCATION / 4, town.werkstatt->id + 100000);
    he_SetDataWord(e, TR_STEPS / 4, 4);
    e->runTime = GameTime{3, 9, 0, 0};
    rnd_Seed(1234);
    he_CallRun(e);      // step 5: breakdown and accident rolls
    // The state must read back as the seed itself: a single draw from the shared generator would
    // shift every later shared roll.
    EXPECT_EQ(rnd_GetState(), 1234u);
    step();
    EXPECT_NE(e->data[TR_ROAD_EVENT], 0) << "the accident was rolled";
    // Without a home building the road is hard on a cart: damaged, 10 condition less.
    EXPECT_EQ(int(town.karren->zustand), e->data[TR_ROAD_EVENT] == 2 ? 90 : 100);
    // Fetched again by serial, since the step may have ended the event.
    e = he_FindSerial(e->serial);
    ASSERT_TRUE(e);
    e->pendingCmd = -1;
    e->state = -1;
    rnd_Seed(77);
    he_CallRun(e);      // the end: the wear roll
    EXPECT_EQ(rnd_GetState(), 77u);
}

TEST_F(CartTransport, ClosedRouteGoalTriedEveryQuarterHour)
{
    // The hook lambdas capture nothing, so what they share with the test has to be static, and is
    // set anew at the start.
    static int32_t goal;
    static int loads;
    goal = town.werkstatt->id;
    loads = 0;
    ht_CartHooks.routePointBuilding = [](int32_t) { return goal; };
    ht_CartHooks.loadAtPoint = [](int32_t) { ++loads; };
    // Opening hours from 8 to 12: the try at 14:00 finds the goal closed and moves to 14:15 in the
    // same state, while the one at 9:00 next day loads and ends the transport.
    sv_HeTypesHooks.lookupBuildingKindEntry = [](int, int* from, int* to) {
        *from = 8;
        *to = 12;
        return 1;
    };
    HeEvent* e = transport(town.werkstatt, town.wohnsitz);
    ASSERT_TRUE(e);
    e->data[TR_ON_ROUTE] = 1;
    e->state = 5;
    at(3, 14, 0);
    he_CallRun(e);
    EXPECT_EQ(loads, 0);
    step();     // the next try travels by command 29
    GameTime due{3, 14, 15, 0};
    EXPECT_EQ(gm_CompareTime(&e->runTime, &due), 0);
    EXPECT_EQ(e->state, 5);
    at(4, 9, 0);
    he_CallRun(e);
    EXPECT_EQ(loads, 1);
    step();
    EXPECT_EQ(e->state, -1);
}

TEST_F(CartTransport, ArrivalMessages)
{
    HeEvent* e = transport(town.werkstatt, town.wohnsitz);
    ASSERT_TRUE(e);
    int text = 0;
    int32_t icon = 0;
    const char* voice = nullptr;
    // The goal building selects the text: residence, market and town hall each give a different
    // one, and the town hall another icon as well.
    ASSERT_TRUE(he_ArrivalMessage(e, &text, &icon, &voice));
    EXPECT_EQ(text, 7236);
    EXPECT_EQ(icon, 1544);
    HeEvent* m = transport(town.werkstatt, town.markt);
    ASSERT_TRUE(m);
    ASSERT_TRUE(he_ArrivalMessage(m, &text, &icon, &voice));
    EXPECT_EQ(text, 7235);
    HeEvent* p = transport(town.werkstatt, town.rathaus);
    ASSERT_TRUE(p);
    ASSERT_TRUE(he_ArrivalMessage(p, &text, &icon, &voice));
    EXPECT_EQ(text, 7231);
    EXPECT_EQ(icon, 1545);
    // The same event that had a message above has none once it runs on a route.
    e->data[TR_ON_ROUTE] = 1;
    EXPECT_FALSE(he_ArrivalMessage(e, &text, &icon, &voice));
}

TEST_F(CartTransport, ArrivalsThatSendNoMessage)
{
    static bool screen;
    trade_HeTypesHooks.transportScreen = [] { return screen; };
    // The player counts as present at the goal in all four cases, so the first shows that presence
    // alone does not suppress the message; the transport screen must be open too.
    ht_CartHooks.playerAtGoal = [](int, int32_t) { return true; };
    ObjektInst* rivalsCart = gm_NewObjekt(town.schmiede->id, PW_KARREN_KLEIN, 1);
    ASSERT_TRUE(rivalsCart);
    struct Case {
        const char* what;
        bool computerCart, onRoute, transportScreen;
        int boxes;
    } cases[] = {
        {"the player's cart", false, false, false, 1},
        {"a computer's cart", true, false, false, 0},
        {"a route cart", false, true, false, 0},
        {"the player watching at the goal", false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen = c.transportScreen;
        // Built by hand because transport() always uses the player's cart.
        HeRequest r = req(HE_TRANSPORT, spieler, HE_F_NETWORK, -1);
        auto put = [&](int off, int32_t v) { std::memcpy(r.data + off, &v, 4); };
        put(TR_CART, c.computerCart ? rivalsCart->id : town.karren->id);
        put(TR_START, c.computerCart ? town.schmiede->id : town.werkstatt->id);
        put(TR_GOAL, town.wohnsitz->id);
        put(TR_LINKED, -1);
        HeEvent* e = make(r);
        ASSERT_TRUE(e);
        e->data[TR_ON_ROUTE] = c.onRoute ? 1 : 0;
        e->data[TR_STARTED] = 1;
        he_SetDataWord(e, TR_LOCATION / 4, strasse->id);
        he_SetDataWord(e, TR_STEPS / 4, 7);     // arrived by the step count
        // Only the difference counts, as boxes from earlier cases may still be open.
        const int before = count(HE_MESSAGEBOX);
        he_TransportStadtStadt(e);
        step();
        EXPECT_EQ(count(HE_MESSAGEBOX) - before, c.boxes);
        // The cart must reach the goal in every case, including those that stay silent.
        EXPECT_EQ(he_DataWord(e, TR_LOCATION / 4), int32_t(town.wohnsitz->id));
        he_Free(e);
    }
}

TEST_F(CartTransport, PersonGoneHandOver)
{
    struct Case {
        int where;      // 0 road, 1 start, 2 goal, 3 elsewhere
        int requested;  // state after the request, 99 none
    } cases[] = {{0, 1}, {1, 1}, {2, -1}, {3, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        HeEvent* e = transport(town.werkstatt, town.wohnsitz);
        ASSERT_TRUE(e);
        // Indexed by the case's where; 999999 matches neither the road nor either end.
        const int32_t at[4] = {strasse->id, town.werkstatt->id, town.wohnsitz->id, 999999};
        he_SetDataWord(e, TR_LOCATION / 4, at[c.where]);
        e->state = -2;
        he_CallRun(e);
        // The town takes over the event wherever the cart is, even when no new state is requested.
        EXPECT_EQ(e->personIndex, town.stadt);
        if (c.requested == 99) {
            EXPECT_EQ(e->pendingCmd, -1);
        } else {
            step();
            if (c.requested == -1) {
                // At the goal the transport is finished, so after the step the event may be gone
                // already or still stand in its end state.
                EXPECT_TRUE(he_FindSerial(e->serial) == nullptr || e->state == -1);
            } else {
                EXPECT_EQ(e->state, c.requested);
            }
        }
        if (HeEvent* still = he_FindSerial(e->serial))
            he_Free(still);
    }
}

}  // namespace
