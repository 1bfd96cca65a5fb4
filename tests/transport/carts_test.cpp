// The carts of the transport screen: escort costs, sale values, repairs, the limit of
// three carts, sending (the office takes only the large cart), the list that drops a
// travelling cart, the test of a cart at a building, and the groups that pay for what
// they change on every machine.
#include <gtest/gtest.h>

#include <cmath>

#include "events/core/he_msgbox.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/types/ht_hooks.h"
#include "screens/trade_carts.h"
#include "screens/trade_transport.h"
#include "screens/trade_transport_hooks.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/transport/tp_env.h"
#include "world/cm_events.h"
#include "world/cm_goods.h"
#include "world/cm_money.h"
#include "world/cm_record.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

using Carts = TpEnv;

// The types of the executed commands, a group's checked ends (1) included.
std::vector<int> types()
{
    std::vector<int> out;
    for (const HtExecuted& x : ht_Stream())
        if (x.record.type != CM_NOP)    // the attachment's carriers
            out.push_back(x.record.type);
    return out;
}

TEST_F(Carts, EscortCostsClampTheCargoValue)
{
    struct Case {
        float value;
        int level;
        int32_t cost;
    };
    const Case cases[] = {{10000.0f, 2, 3200}, {0.0f, 2, 0}, {100000.0f, 1, 5000}, {300000.0f, 3, 38400},
                          {50000.0f, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(trade_EscortCost(c.value, c.level), c.cost) << c.value << " at " << c.level;
    EXPECT_EQ(trade_CartEscortCost(town.karren, 2), 0) << "an empty cart";
}

TEST_F(Carts, ValuesOfSaleAndRepair)
{
    ObjektInst* cart = town.karren;
    cart->zustand = 50;
    ObjektInst* list[1] = {cart};
    EXPECT_EQ(trade_CartSaleValue(list, 1), int32_t(0.4f * float(int32_t(eval_ObjektPreis2Credits(308, 50)))));
    int largest = 0;
    const int32_t cost = trade_RepairCost(list, 1, &largest);
    EXPECT_EQ(largest, 50);
    EXPECT_EQ(cost, int32_t(eval_ObjektPreis2Credits(308, 100) * 0.008f * 50.0f));
    cart->zustand = 100;
    EXPECT_EQ(trade_RepairCost(list, 1, &largest), 0);
    EXPECT_EQ(largest, 0) << "a new cart needs no repair";
    EXPECT_EQ(trade_RepairCarts(town.werkstatt, list, 1), 0);
}

TEST_F(Carts, AFourthCartIsRefused)
{
    gm_SetI32(town.karren, OBJ_KARREN_GEB, town.werkstatt->id);
    EXPECT_TRUE(trade_CanBuyCart(town.werkstatt));
    for (int i = 0; i < 2; ++i) {
        ObjektInst* c = gm_NewObjekt(town.werkstatt->id, PW_KARREN_MITTEL, 1);
        ASSERT_TRUE(c);
        gm_SetI32(c, OBJ_KARREN_GEB, town.werkstatt->id);
    }
    EXPECT_FALSE(trade_CanBuyCart(town.werkstatt)) << "text 241";
}

// A new cart: its checked payment and the cart in one group.
TEST_F(Carts, ANewCartIsPaidInOneGroup)
{
    setMoney(spieler, 100000);
    ASSERT_EQ(trade_BuyCart(town.werkstatt, PW_KARREN_GROSS), 1);
    const std::vector<int> want = {CM_GROUP_OK, CM_PAY_CHECKED, CM_SELL_OBJEKT, CM_GROUP_OK};
    EXPECT_EQ(types(), want);
    bool found = false;
    for (ObjektInst* o = gm_FirstObjekt(town.werkstatt); o; o = gm_ObjektOfHandle(o->hNext))
        found = found || o->prot == PW_KARREN_GROSS;
    EXPECT_TRUE(found);
    // Without the money the group fails and no cart comes.
    ht_Record(false);
    ht_Record(true);
    setMoney(spieler, 1);
    EXPECT_EQ(trade_BuyCart(town.werkstatt, PW_KARREN_GROSS), 0);
    int large = 0;
    for (ObjektInst* o = gm_FirstObjekt(town.werkstatt); o; o = gm_ObjektOfHandle(o->hNext))
        large += o->prot == PW_KARREN_GROSS;
    EXPECT_EQ(large, 1);
}

// Sold carts leave the model by command 43, in one group with their checked payment.
TEST_F(Carts, SoldCartsLeaveByCommandWithTheirPayment)
{
    ObjektInst* cart = town.karren;
    cart->zustand = 50;
    const int32_t id = cart->id;
    ObjektInst* list[1] = {cart};
    const int32_t value = trade_CartSaleValue(list, 1);
    const int32_t cash = eval_GetGeld(&SpielerTab[town.spieler]);
    ASSERT_EQ(trade_SellCartsNow(list, 1), 1);
    const std::vector<int> want = {CM_GROUP_OK, CM_REMOVE_OBJEKT, CM_PAY_CHECKED, CM_GROUP_OK};
    EXPECT_EQ(types(), want);
    EXPECT_EQ(gm_GetObjekt(id), nullptr) << "the cart is gone";
    EXPECT_EQ(eval_GetGeld(&SpielerTab[town.spieler]), cash + value);
}

TEST_F(Carts, RepairsArePaidInOneGroupWithTheirEvents)
{
    town.karren->zustand = 70;
    ObjektInst* list[1] = {town.karren};
    setMoney(spieler, 100000);
    ASSERT_EQ(trade_OrderRepairs(town.werkstatt, list, 1), 1);
    const std::vector<int> want = {CM_GROUP_OK, CM_PAY_CHECKED, CM_CREATE_HE, CM_GROUP_OK};
    EXPECT_EQ(types(), want);
    HeEvent* e = he_FindFirst(2, HE_KEY_TYPE, int(TRADE_HE_REPAIR), HE_KEY_VALUE, town.werkstatt->id);
    ASSERT_TRUE(e);
    // The request as it travelled: cart, damage, 4 and 1.
    for (const HtExecuted& x : ht_Stream())
        if (x.record.type == CM_CREATE_HE && x.attached.size() >= 88 + 48) {
            const uint8_t* d = x.attached.data() + 88;
            EXPECT_EQ(d[0] | d[1] << 8 | d[2] << 16 | d[3] << 24, int32_t(town.karren->id));
            EXPECT_EQ(int(d[8]), 30) << "the damage";
            EXPECT_EQ(int(d[12]), 4);
            EXPECT_EQ(int(d[44]), 1);
        }
    // Without the money neither the payment nor a repair.
    ht_Record(false);
    ht_Record(true);
    setMoney(spieler, 0);
    EXPECT_EQ(trade_OrderRepairs(town.werkstatt, list, 1), 0);
    int repairs = 0;
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, TRADE_HE_REPAIR};
    for (HeEvent* r = he_FindFirstIn(&s, 1, pairs); r; r = he_FindNextIn(&s))
        ++repairs;
    EXPECT_EQ(repairs, 1);
}

// The waits of type 17 end on every machine: command 29, not a local write.
TEST_F(Carts, CartWaitsEndByCommand)
{
    // The cart's note: a message box event whose value is the cart.
    ASSERT_GE(he_MessageBoxQuickjump(spieler, town.karren->id, "Der Karren wartet.", 0, 0, town.werkstatt->id, -1,
                                     nullptr, nullptr),
              0);
    step();
    HeEvent* e = he_FindFirst(2, HE_KEY_TYPE, int(TRADE_HE_CART_WAIT), HE_KEY_VALUE, town.karren->id);
    ASSERT_TRUE(e);
    const int32_t serial = e->serial;
    ht_Record(false);
    ht_Record(true);
    trade_EndCartWaits(town.karren);
    EXPECT_NE(gm_CompareTime(&e->runTime, &Jetzt), 0) << "nothing written before the command runs";
    step();
    const std::vector<int> want = {CM_SET_HE};
    EXPECT_EQ(types(), want);
    HeEvent* after = he_FindFirst(1, HE_KEY_SERIAL, serial);
    EXPECT_TRUE(!after || after->state == -1) << "the note ended";
}

// The cart stands at a building within 1350 units of its model, not moving; without a
// building model its parents decide.
TEST_F(Carts, ACartAtABuilding)
{
    static float s_cart[3], s_building[3];
    static bool s_moving, s_hasBuilding, s_hasCart;
    ht_CartHooks.figurePos = [](int32_t, float out[3], int* universe) {
        for (int i = 0; i < 3; ++i)
            out[i] = s_cart[i];
        *universe = 0;
        return s_hasCart;
    };
    ht_CartHooks.figureBusy = [](int32_t) { return s_moving; };
    trade_TransportHooks.buildingModel = [](const GebaeudeInst*, float pos[3]) {
        for (int i = 0; i < 3; ++i)
            pos[i] = s_building[i];
        return s_hasBuilding ? 1 : 0;
    };
    struct Case {
        const char* what;
        bool hasCart, hasBuilding, moving;
        float dx;
        GebaeudeInst* at;
        bool expect;
    };
    const Case cases[] = {
        {"no cart figure", false, true, false, 0.0f, town.werkstatt, false},
        {"1350 away", true, true, false, 1350.0f, town.werkstatt, true},
        {"1351 away", true, true, false, 1351.0f, town.werkstatt, false},
        {"moving", true, true, true, 10.0f, town.werkstatt, false},
        {"parents: its workshop", true, false, false, 0.0f, town.werkstatt, true},
        {"parents: another building", true, false, false, 0.0f, town.schmiede, false},
    };
    for (const Case& c : cases) {
        s_hasCart = c.hasCart;
        s_hasBuilding = c.hasBuilding;
        s_moving = c.moving;
        s_building[0] = 100.0f;
        s_building[1] = s_building[2] = 5.0f;
        s_cart[0] = 100.0f + c.dx;
        s_cart[1] = s_cart[2] = 5.0f;
        EXPECT_EQ(trade_IsCartAtBuilding(town.karren->id, c.at->id), c.expect) << c.what;
    }
}

// Sending: a small cart is refused by the office (text 233), the large one leaves; its
// transport event makes it leave the list in the next frame.
TEST_F(Carts, TheOfficeTakesOnlyTheLargeCartAndATravellingCartLeavesTheList)
{
    ObjektInst* large = gm_NewObjekt(town.werkstatt->id, PW_KARREN_GROSS, 1);
    ASSERT_TRUE(large);
    trade_TransportOpenState(&trade_Transport, town.werkstatt, TRADE_MODE_PLACE);
    trade_UpdateCartList(window, town.werkstatt, false, false);
    TradeCartEntry* small = trade_CartEntry(town.karren);
    TradeCartEntry* big = trade_CartEntry(large);
    ASSERT_TRUE(small && big);
    small->selected = big->selected = 1;
    static GebaeudeInst* s_target;
    s_target = kontor;
    trade_TransportHooks.pickBuilding = [](int flags, const PersonFilter*, const char*) {
        EXPECT_EQ(flags, 17);
        return s_target;
    };
    trade_CartButton(0, town.werkstatt, TRADE_MODE_PLACE);
    step();
    int sent = 0;
    int32_t cart = -1;
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, TRADE_HE_TRANSPORT};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s)) {
        ++sent;
        cart = he_DataWord(e, 0);
        EXPECT_EQ(he_DataWord(e, 1), int32_t(town.werkstatt->id));
        EXPECT_EQ(he_DataWord(e, 2), int32_t(kontor->id));
    }
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(cart, int32_t(large->id));
    trade_UpdateCartList(window, town.werkstatt, false, false);
    EXPECT_EQ(trade_CartEntry(large), nullptr) << "a travelling cart leaves the list";
    EXPECT_NE(trade_CartEntry(town.karren), nullptr);
}

TEST_F(Carts, EscortClickCyclesAndTravels)
{
    trade_UpdateCartList(window, town.werkstatt, false, false);
    TradeCartEntry* e = trade_CartEntry(town.karren);
    ASSERT_TRUE(e);
    ASSERT_GE(e->escortButton, 0);
    for (int want : {1, 2, 0}) {
        EXPECT_TRUE(trade_CartListClick(e->escortButton));
        step();
        EXPECT_EQ(int(gm_GetU8(town.karren, 51)), want);
    }
    town.karren->flags |= TRADE_CART_BUSY;
    EXPECT_TRUE(trade_CartListClick(e->escortButton));
    EXPECT_EQ(int(gm_GetU8(town.karren, 51)), 0) << "a busy cart keeps its escort (text 240)";
}

}  // namespace
