// The production screen's rows and clicks, and the storage screen's orders.
#include <gtest/gtest.h>

#include "events/types/ht_common.h"
#include "events/types/ht_production.h"
#include "screens/trade_production.h"
#include "screens/trade_slots.h"
#include "screens/trade_storage.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/workshop/ws_env.h"
#include "world/cm_record.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"

namespace {

using ProductionScreen = WsEnv;
using StorageScreen = WsEnv;

// Scans the whole row table and returns the first row holding the product, or -1 when it has none.
// Tests pass the result straight to a click, so the rows must be filled first.
int rowOf(int product)
{
    for (int i = 0; i < TRADE_PROD_ROWS; ++i)
        if (trade_Slots.prod[i].product == product)
            return i;
    return -1;
}

// The fill returns the number of rows used. The test compares counts instead of fixed row numbers,
// because the workshop's catalogue may already hold entries before the test adds its own.
TEST_F(ProductionScreen, CatalogueEntriesAboveOneFillAtMostSixteenRows)
{
    offer(WS_NAGEL, 1);
    int n = trade_FillProductionRows(catalogue());
    EXPECT_EQ(rowOf(WS_NAGEL), -1) << "amount 1 is not offered";
    // Raising the same catalogue entry from 1 to 2 is the only change between the two fills, so
    // the extra row can come from nothing else.
    gm_FindInListe(gm_ListOfId(catalogue()->id), WS_NAGEL)->menge = 2;
    const int before = n;
    n = trade_FillProductionRows(catalogue());
    EXPECT_EQ(n, before + 1);
    EXPECT_EQ(rowOf(WS_NAGEL), n - 1) << "appended at the end";
    // The row copies the recipe from the product's prototype, which the environment sets to 3
    // units of PW_HOLZ for WS_NAGEL.
    EXPECT_EQ(trade_Slots.prod[n - 1].inputs[0], PW_HOLZ);
    EXPECT_EQ(trade_Slots.prod[n - 1].inputAmounts[0], 3);
    for (int i = 0; i < 17; ++i)
        offer(WS_GOODS0 + i);
    // Seventeen more goods after the nails are at least 18 entries that qualify, yet the fill
    // stops at 16 and reports 16, not the number of entries.
    EXPECT_EQ(trade_FillProductionRows(catalogue()), 16);
}

TEST_F(ProductionScreen, AClickWithoutSelectedWorkersOnlySelectsTheProducers)
{
    gm_NewObjekt(lager->id, PW_HOLZ, 20);
    offer(WS_NAGEL);
    trade_FillProductionRows(catalogue());
    // The master works on nails already; another worker does nothing.
    const int slot = trade_RequestProduction(town.werkstatt, WS_NAGEL, lager);
    // Waiting lets the request's command run. Only then does the production event exist, and the
    // lookup on the next line can find it.
    ASSERT_EQ(trade_WaitCommand(slot), 1);
    HeEvent* e = trade_FindProduction(town.werkstatt, WS_NAGEL);
    ASSERT_TRUE(e);
    // Ties the master to the running event by hand. The click picks out producers by this handle,
    // which is why town.rivale, who has none, stays unselected.
    SpielerTab[town.meister].hEvent = he_Handle(e);
    bar = {{town.meister, false}, {town.rivale, false}};
    EXPECT_EQ(trade_ProductionClick(town.werkstatt, rowOf(WS_NAGEL), lager), TRADE_CLICK_SELECTED);
    EXPECT_TRUE(bar[0].selected);
    EXPECT_FALSE(bar[1].selected);
    // Still the one event made above, and the move hook was never called: this click changes only
    // the selection in the bar.
    EXPECT_EQ(count(HE_PRODUKTION), 1);
    EXPECT_TRUE(moved.empty());
}

TEST_F(ProductionScreen, AStartSendsTheEventAndItsRunStateToEveryMachine)
{
    // A store of prototype 42 shows one less than its stack: 5 raw units pass a need of 5.
    gm_NewObjekt(lager->id, PW_HOLZ, 5);
    // WS_ZANGE needs 5 PW_HOLZ and the store holds exactly 5. The row compares the shown amount,
    // 4, and marks the input as short, while the click compares the raw 5 and starts.
    offer(WS_ZANGE);
    trade_FillProductionRows(catalogue());
    const int row = rowOf(WS_ZANGE);
    trade_DrawProductionRows(0, -1, row + 1, lager, 0);
    EXPECT_EQ(+trade_Slots.prod[row].marks[0], 1870) << "the row marks it short";
    bar = {{town.meister, true}};
    // Empties the command log, so that only what the click sends is left in it.
    cmt_TakeLog();
    EXPECT_EQ(trade_ProductionClick(town.werkstatt, row, lager), TRADE_CLICK_STARTED);
    HeEvent* e = trade_FindProduction(town.werkstatt, WS_ZANGE);
    ASSERT_TRUE(e);
    ASSERT_EQ(moved.size(), 1u);
    // The move hook records the serial of the event it is given, so this proves the selected
    // worker was put into the new production and not into another event.
    EXPECT_EQ(moved[0], +e->serial);
    EXPECT_FALSE(bar[0].selected);
    EXPECT_EQ(comments, 1) << "the worker's comment on the order";
    ASSERT_GE(+e->pendingCmd, 0) << "the run state travels as command 29";
    // The event exists right after the click, but its state becomes 1 only once the pending
    // command has been carried out.
    step();
    EXPECT_EQ(+e->state, 1);
}

// A worker stays selected throughout, so each refusal comes from the store and not from an empty
// selection. Ingredients are dealt with before room: each case repairs the earlier shortage before
// it provokes the next refusal.
TEST_F(ProductionScreen, RefusalsSendNothing)
{
    offer(WS_NAGEL);
    offer(WS_ZANGE);
    trade_FillProductionRows(catalogue());
    bar = {{town.meister, true}};
    // Missing and short ingredients: text 192.
    EXPECT_EQ(trade_ProductionClick(town.werkstatt, rowOf(WS_NAGEL), lager), TRADE_TEXT_NO_INPUTS);
    // Two units against a need of 3 give the same text as no units at all.
    gm_NewObjekt(lager->id, PW_HOLZ, 2);
    EXPECT_EQ(trade_ProductionClick(town.werkstatt, rowOf(WS_NAGEL), lager), TRADE_TEXT_NO_INPUTS);
    // A store without room for a batch: 190 for goods kinds, 191 for others.
    gm_FindInListe(gm_ListOfId(lager->id), PW_HOLZ)->menge = 20;
    // A stack one above the capacity leaves no free room for even a single piece. The asserts
    // below confirm this before the click, so the refusal can only mean room. The 20 PW_HOLZ cover
    // both recipes, 3 and 5.
    const int32_t cap = gm_GetStorageCapacity(lager);
    gm_NewObjekt(lager->id, WS_NAGEL, cap + 1);
    gm_NewObjekt(lager->id, WS_ZANGE, cap + 1);
    ASSERT_EQ(gm_FreeStorageFor(lager, WS_NAGEL, 1), 0);
    EXPECT_EQ(trade_ProductionClick(town.werkstatt, rowOf(WS_NAGEL), lager), TRADE_TEXT_NO_ROOM_GOODS);
    ASSERT_EQ(gm_FreeStorageFor(lager, WS_ZANGE, 1), 0);
    EXPECT_EQ(trade_ProductionClick(town.werkstatt, rowOf(WS_ZANGE), lager), TRADE_TEXT_NO_ROOM);
    EXPECT_EQ(count(HE_PRODUKTION), 0);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(comments, 0);
}

TEST_F(ProductionScreen, ATutorialThatRefusesTheStartSendsNoEvent)
{
    gm_NewObjekt(lager->id, PW_HOLZ, 20);
    offer(WS_NAGEL);
    trade_FillProductionRows(catalogue());
    bar = {{town.meister, true}};
    // The filter hook returns this value. With 0 the click still reports a start, but no
    // production event appears, even after the commands have run.
    filterAnswer = 0;
    EXPECT_EQ(trade_ProductionClick(town.werkstatt, rowOf(WS_NAGEL), lager), TRADE_CLICK_STARTED);
    step();
    EXPECT_EQ(count(HE_PRODUKTION), 0);
    ASSERT_EQ(moved.size(), 1u) << "the worker still moves, into no event";
    // The move hook records -1 when it is called with a null event.
    EXPECT_EQ(moved[0], -1);
}

// Gives the SPX_AUSBAU total from the person's extra record, or -1 without a record, so that a
// missing record can't pass for a total of 0.
int32_t upgradeSpending(int32_t person)
{
    const SpielerExtra* x = gm_GetSpielerExtra(gm_GetSpieler(person));
    return x ? gm_GetI32(x, SPX_AUSBAU) : -1;
}

TEST_F(StorageScreen, TwoSlotsOrderedMakeOneOrderOfTwo)
{
    setMoney(spieler, 100000);
    const int32_t spent = upgradeSpending(spieler);
    ASSERT_GE(spent, 0) << "the player has his extra record";
    ASSERT_EQ(trade_OrderStorage(town.werkstatt, lager, 1), 1);
    // The first order has to be carried out before the second is placed, so that the second finds
    // a running order to join.
    step();
    ASSERT_EQ(trade_OrderStorage(town.werkstatt, lager, 1), 1);
    step();
    EXPECT_EQ(upgradeSpending(spieler), spent + 2 * int32_t(TRADE_SLOT_PRICE)) << "both paid slots counted";
    EXPECT_EQ(count(TRADE_ORDER_SLOTS), 1);
    HeEvent* e = trade_SlotOrder(town.werkstatt, false);
    ASSERT_TRUE(e);
    // Word 1 of the order counts the slots, here 1 + 1 = 2, and word 0 names the store they are
    // for. The second order raised the count in the existing event.
    EXPECT_EQ(he_DataWord(e, 1), 2);
    EXPECT_EQ(he_DataWord(e, 0), +lager->id);
}

TEST_F(StorageScreen, ARefusedPaymentOrdersNothing)
{
    setMoney(spieler, 100);
    const int32_t spent = upgradeSpending(spieler);
    // With only 100 in money both kinds of order return 0. The counts below look for a slot order
    // and a level order after the commands have had time to run.
    EXPECT_EQ(trade_OrderStorage(town.werkstatt, lager, 1), 0);
    EXPECT_EQ(trade_OrderStorage(town.werkstatt, lager, 0), 0);
    step();
    EXPECT_EQ(upgradeSpending(spieler), spent) << "nothing paid, nothing counted";
    EXPECT_EQ(count(TRADE_ORDER_SLOTS), 0);
    EXPECT_EQ(count(TRADE_ORDER_LEVEL), 0);
}

TEST_F(StorageScreen, OrderedSlotsCountAgainstTheMaximum)
{
    const GebaeudeProt* p = gm_GebProt(town.werkstatt->prot);
    ASSERT_TRUE(p);
    setMoney(spieler, 100000);
    // One goods slot is left to build and the other kind is at its maximum, so exactly one order
    // fits.
    gm_SetU8(lager, OBJ_LAGER_A, uint8_t(p->lagerA - 1));
    gm_SetU8(lager, OBJ_LAGER_B, p->lagerB);
    EXPECT_TRUE(trade_CanOrderSlot(town.werkstatt, lager));
    ASSERT_EQ(trade_OrderStorage(town.werkstatt, lager, 1), 1);
    step();
    // The store's slot byte is still lagerA - 1. The one slot on order makes up the difference, so
    // the sum reaches lagerA and another order is barred.
    EXPECT_FALSE(trade_CanOrderSlot(town.werkstatt, lager)) << "one below the maximum with one ordered";
    // The store object's amount is its level. Completeness needs both level 3 and no slot left to
    // order, and the ordered slot counts as present here. At level 2 the same slots are not
    // enough.
    lager->menge = 3;
    EXPECT_TRUE(trade_StorageComplete(town.werkstatt, lager)) << "level 3 and full: text 274, no buttons";
    lager->menge = 2;
    EXPECT_FALSE(trade_StorageComplete(town.werkstatt, lager));
}

}  // namespace
