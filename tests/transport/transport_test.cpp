// The transport screen's prices and flags, the haggling draw and its drop rule, the
// moves between place, carts and inventory as the goods commands they execute, and the
// discard.
#include <gtest/gtest.h>

#include <string>

#include "events/hooks/sv_he_types_hooks.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "hud/ft_hud_hooks.h"
#include "screens/items/ob_inventory_slots.h"
#include "screens/trade_carts.h"
#include "screens/trade_slots.h"
#include "screens/trade_transport.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/transport/tp_env.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/gm_storage.h"

namespace {

using TransportScreen = TpEnv;

float s_draw = 0.9f;
float draw()
{
    return s_draw;
}

TEST_F(TransportScreen, PricesFollowThePlace)
{
    town.schmiede->preisFaktor = 1.25f;
    struct Case {
        const char* what;
        GebaeudeInst* building;
        int mode;
        int goods;
        float buy, sell;
    };
    const Case cases[] = {
        {"market", town.markt, TRADE_MODE_PLACE, TP_WARE, 110.0f, 90.0f},
        {"office purchase, goods", kontor, TRADE_MODE_PURCHASE, TP_WARE, 50.0f, 0.0f},
        {"office purchase, special", kontor, TRADE_MODE_PURCHASE, TP_SONDER, 80.0f, 0.0f},
        {"office sale", kontor, TRADE_MODE_SALE, TP_WARE, 0.0f, 50.0f},
        {"foreign workshop", town.schmiede, TRADE_MODE_PLACE, TP_WARE, 125.0f, 0.0f},
        {"own workshop: no flags", town.werkstatt, TRADE_MODE_PLACE, TP_WARE, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        TransportState s;
        trade_TransportOpenState(&s, c.building, c.mode);
        EXPECT_NEAR(trade_TransportPrice(&s, c.goods, true), c.buy, 0.01f) << c.what;
        EXPECT_NEAR(trade_TransportPrice(&s, c.goods, false), c.sell, 0.01f) << c.what;
    }
    TransportState office;
    trade_TransportOpenState(&office, kontor, TRADE_MODE_PURCHASE);
    EXPECT_EQ(office.town, +TP_PARTNER) << "the office trades in its partner town";
    EXPECT_EQ(office.place, einkauf);
}

TEST_F(TransportScreen, AClosedForeignPlaceTradesNothingTheOwnMovesFree)
{
    sv_HeTypesHooks.lookupBuildingKindEntry = [](int, int* from, int* to) {
        *from = 12;
        *to = 14;
        return 1;
    };
    TransportState foreign;
    trade_TransportOpenState(&foreign, town.markt, TRADE_MODE_PLACE);
    trade_TransportRefreshFlags(&foreign);
    EXPECT_FALSE(foreign.buy);
    EXPECT_FALSE(foreign.sell);
    EXPECT_EQ(trade_TransportPrice(&foreign, TP_WARE, true), 0.0f);
    TransportState own;
    trade_TransportOpenState(&own, town.werkstatt, TRADE_MODE_PLACE);
    trade_TransportRefreshFlags(&own);
    EXPECT_TRUE(own.own);
    // An active item 665 lets him buy even here; a carried but inactive one does not.
    ObjektInst* item = gm_NewObjekt(spieler, 665, 1);
    ASSERT_TRUE(item);
    trade_TransportRefreshFlags(&foreign);
    EXPECT_FALSE(foreign.buy);
    gm_SetI32(item, OBJ_ITEM_AKTIV, 1);
    trade_TransportRefreshFlags(&foreign);
    EXPECT_TRUE(foreign.buy);
    EXPECT_FALSE(foreign.sell);
    gm_DelObjekt(item);
    // Open again: the market sells and buys.
    Jetzt.stunde = 13;
    trade_TransportRefreshFlags(&foreign);
    EXPECT_TRUE(foreign.buy);
    EXPECT_TRUE(foreign.sell);
}

TEST_F(TransportScreen, HagglingAppliesOnADrawBelowAQuarter)
{
    trade_HaggleDraw = draw;
    s_draw = 0.2f;
    EXPECT_EQ(trade_HaggleForMove(1.5f), 1.5f);
    s_draw = 0.25f;
    EXPECT_EQ(trade_HaggleForMove(1.5f), 1.0f);
    EXPECT_EQ(trade_HaggleForMove(1.0f), 1.0f);
}

// At the office in mode 4 both slot kinds cost the partner town's price; special slots
// go first. A factor whose effect on a slot is below one coin is dropped.
TEST_F(TransportScreen, OfficePurchaseChargesThePartnerTownAndDropsASmallFactor)
{
    gm_SetU8(einkauf, OBJ_LAGER_B, 6);
    gm_NewObjekt(einkauf->id, TP_WARE, 6);
    gm_NewObjekt(einkauf->id, TP_SONDER, 5);
    trade_TransportOpenState(&trade_Transport, kontor, TRADE_MODE_PURCHASE);
    drawPlace(&trade_Transport, window);
    ASSERT_TRUE(pick(TP_WARE, 3));
    ASSERT_TRUE(pick(TP_SONDER, 2));
    EXPECT_TRUE(trade_PlacePicks());
    EXPECT_EQ(trade_PickedGoodsPrice(kontor, 1.0f, TRADE_MODE_PURCHASE), -(3 * 50 + 2 * 80));
    ObjektInst* large = gm_NewObjekt(town.werkstatt->id, PW_KARREN_GROSS, 1);
    ObjektInst* box = trade_CargoBox(large);
    ASSERT_TRUE(box);
    ASSERT_EQ(ob_TransportFromLager(box->id, einkauf, kontor, 1, nullptr, 1.5f, TP_PARTNER, TRADE_MODE_PURCHASE), 1);
    const std::vector<TpMove> want = {
        {box->id, einkauf->id, TP_SONDER, 2, int32_t(80 / 1.5f), TP_PARTNER},
        {box->id, einkauf->id, TP_WARE, 3, int32_t(50 / 1.5f), TP_PARTNER},
    };
    EXPECT_EQ(moves(), want) << cmt_TakeLog();
    ASSERT_FALSE(statusLines.empty()) << "the haggling gain is shown";
    EXPECT_FALSE(trade_PlacePicks()) << "the moved units leave the picks";
    // A factor of 1.001 on 50 saves less than a coin: the full price.
    ht_Record(false);
    ht_Record(true);
    drawPlace(&trade_Transport, window);
    ASSERT_TRUE(pick(TP_WARE, 1));
    ob_TransportFromLager(box->id, einkauf, kontor, 1, nullptr, 1.001f, TP_PARTNER, TRADE_MODE_PURCHASE);
    ASSERT_EQ(moves().size(), 1u);
    EXPECT_EQ(moves()[0].price, 50);
}

TEST_F(TransportScreen, WithoutAPersonTheDestinationMustExist)
{
    trade_TransportOpenState(&trade_Transport, town.werkstatt, TRADE_MODE_PLACE);
    EXPECT_EQ(ob_TransportFromLager(987654, lager, town.werkstatt, 0, nullptr, 1.0f, 0, TRADE_MODE_PLACE), 0);
    EXPECT_TRUE(cmt_LogHas("ob_TransportFromLager(): Could not find lager by id..."));
}

TEST_F(TransportScreen, PendingBalanceIsFilledByTheInstall)
{
    EXPECT_NE(ft_HudHooks.pendingBalance, nullptr);
    EXPECT_NE(trade_HeTypesHooks.transportScreen, nullptr);
    EXPECT_NE(trade_HeTypesHooks.isCartAtBuilding, nullptr);
    EXPECT_EQ(ft_HudHooks.pendingBalance(), 0) << "no screen open";
    EXPECT_FALSE(trade_TransportScreen());
}

// Each move as the goods commands it executes: place and cart at the own joinery, the
// inventory of the player.
TEST_F(TransportScreen, EachMoveSendsItsGoodsCommands)
{
    ObjektInst* cart = town.karren;
    ASSERT_TRUE(cart);
    ObjektInst* box = trade_CargoBox(cart);
    ASSERT_TRUE(box) << "the cart's cargo box";
    gm_NewObjekt(lager->id, TP_ITEM, 8);
    trade_TransportOpenState(&trade_Transport, town.werkstatt, TRADE_MODE_PLACE);
    trade_TransportRefreshFlags(&trade_Transport);
    TransportState& s = trade_Transport;
    ASSERT_EQ(s.place, lager);
    ASSERT_TRUE(s.own);
    const int32_t me = spieler;

    // Place to cart, free.
    drawPlace(&s, window);
    ASSERT_TRUE(pick(TP_ITEM, 3));
    EXPECT_EQ(trade_MovePlaceToCart(&s, cart), 1);
    // Place to inventory.
    drawPlace(&s, window);
    ASSERT_TRUE(pick(TP_ITEM, 2));
    EXPECT_EQ(trade_MovePlaceToInventory(&s), 1);
    step();
    // Inventory to place and to cart.
    ob_OpenInventorySlots(window, 10, 300, AktSpieler, 7996);
    ob_UpdateInventorySlots(true);
    ObInventorySlot* inv = ob_InventorySlots();
    ASSERT_EQ(inv[0].goods, +TP_ITEM);
    ob_SetInventoryPick(&inv[0], 1, inv[0].amount);
    EXPECT_TRUE(ob_AnyInventoryPick());
    EXPECT_EQ(trade_MoveInventoryToPlace(&s), 1);
    step();
    ob_UpdateInventorySlots(true);
    ob_SetInventoryPick(&inv[0], 1, inv[0].amount);
    EXPECT_EQ(trade_MoveInventoryToCart(&s, cart), 1);
    step();
    // Cart to place and to inventory: the cart listed with its cargo inputs.
    trade_UpdateCartList(window, town.werkstatt, false, false);
    TradeCartEntry* e = trade_CartEntry(cart);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->goods[0], +TP_ITEM);
    trade_SetCargoPick(e, 0, 2);
    EXPECT_TRUE(trade_CartPicks());
    EXPECT_EQ(trade_MoveCartToPlace(&s), 1);
    step();
    trade_UpdateCartList(window, town.werkstatt, false, false);
    trade_SetCargoPick(e, 0, 1);
    EXPECT_EQ(trade_MoveCartToInventory(&s), 1);
    step();
    const std::vector<TpMove> want = {
        {box->id, lager->id, TP_ITEM, 3, 0, 0},     // place -> cart
        {me, lager->id, TP_ITEM, 2, 0, 0},          // place -> inventory
        {lager->id, me, TP_ITEM, 1, 0, 0},          // inventory -> place
        {box->id, me, TP_ITEM, 1, 0, 0},            // inventory -> cart
        {lager->id, box->id, TP_ITEM, 2, 0, 0},     // cart -> place
        {me, box->id, TP_ITEM, 1, 0, 0},            // cart -> inventory
    };
    EXPECT_EQ(moves(), want);
}

TEST_F(TransportScreen, ForeignMovesNeedTheirFlags)
{
    ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(town.schmiede), PW_LAGER);
    ASSERT_TRUE(store);
    gm_NewObjekt(store->id, TP_ITEM, 5);
    town.schmiede->preisFaktor = 1.0f;
    trade_TransportOpenState(&trade_Transport, town.schmiede, TRADE_MODE_PLACE);
    TransportState& s = trade_Transport;
    trade_TransportRefreshFlags(&s);
    ASSERT_TRUE(s.buy);
    ASSERT_FALSE(s.own);
    // Bringing goods from the pockets into a foreign place: message 239, nothing moves.
    gm_AddObjekt(spieler, TP_ITEM, 2);
    ob_OpenInventorySlots(window, 10, 300, AktSpieler, 7996);
    ob_UpdateInventorySlots(true);
    ob_SetInventoryPick(&ob_InventorySlots()[0], 1, 2);
    EXPECT_EQ(trade_MoveInventoryToPlace(&s), 0);
    // A busy cart takes nothing (text 240).
    town.karren->flags |= TRADE_CART_BUSY;
    drawPlace(&s, window);
    ASSERT_TRUE(pick(TP_ITEM, 1));
    EXPECT_EQ(trade_MovePlaceToCart(&s, town.karren), 0);
    EXPECT_EQ(statusLines.size(), 1u);
    // Buying into the pockets is paid at the price factor.
    s_draw = 0.9f;
    trade_HaggleDraw = draw;
    EXPECT_EQ(trade_MovePlaceToInventory(&s), 1);
    const std::vector<TpMove> want = {{spieler, store->id, TP_ITEM, 1, 40, 0}};
    EXPECT_EQ(moves(), want);
}

TEST_F(TransportScreen, DiscardDestroysPicksOnlyWhereAllowed)
{
    gm_NewObjekt(lager->id, TP_WARE, 6);
    trade_TransportOpenState(&trade_Transport, town.werkstatt, TRADE_MODE_PLACE);
    TransportState& s = trade_Transport;
    drawPlace(&s, window);
    ASSERT_TRUE(pick(TP_WARE, 2));
    EXPECT_EQ(trade_DiscardPicks(&s), 1);
    step();
    const std::vector<TpMove> want = {{-1, lager->id, TP_WARE, 2, 0, 0}};
    EXPECT_EQ(moves(), want);
    EXPECT_FALSE(trade_PlacePicks()) << "the input reset";
    // With the sell flag the place's goods are not thrown away.
    drawPlace(&s, window);
    ASSERT_TRUE(pick(TP_WARE, 1));
    s.sell = true;
    EXPECT_EQ(trade_DiscardPicks(&s), 0);
    // Cancelling drops every pick.
    trade_CancelPicks();
    EXPECT_FALSE(trade_PlacePicks());
}

}  // namespace
