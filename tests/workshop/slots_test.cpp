// The goods-slot tables: row layouts, filling from a store, reserves, prices,
// progress and the draw that leaves an unchanged frame alone.
#include <gtest/gtest.h>

#include <cstring>

#include "events/types/ht_common.h"
#include "events/types/ht_production.h"
#include "screens/trade_slots.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/workshop/ws_env.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

using GoodsSlots = WsEnv;

// Counts the used entries among the first n. A goods number of 0 marks an empty slot, and empty
// slots may lie between used ones.
int shown(const GoodsSlot* t, int n)
{
    int k = 0;
    for (int i = 0; i < n; ++i)
        k += t[i].goods != 0;
    return k;
}

// Looks through the goods slots first, then the special ones, and returns null when neither table
// shows the prototype. The pointer leads into the shared tables, so a later update or reset
// changes what it shows.
GoodsSlot* slotOf(int prot)
{
    for (GoodsSlot& s : trade_Slots.goods)
        if (s.goods == prot)
            return &s;
    for (GoodsSlot& s : trade_Slots.special)
        if (s.goods == prot)
            return &s;
    return nullptr;
}

TEST(GoodsSlotRows, TablesClampCountsOutsideThem)
{
    struct Case {
        int count;
        int32_t rows[4];
    };
    // Inside the range the two rows together hold one place more than the count: 4 gives 3 + 2 = 5
    // and 7 gives 4 + 4 = 8. Lower counts stop at one row of 2, higher ones at 8 places.
    const Case storage[] = {{-1, {2, 0}}, {0, {2, 0}}, {1, {2, 0}}, {4, {3, 2}}, {7, {4, 4}}, {8, {4, 4}}};
    for (const Case& c : storage) {
        int32_t out[4];
        trade_StorageGoodsRows(c.count, out);
        EXPECT_EQ(out[0], +c.rows[0]) << c.count;
        EXPECT_EQ(out[1], +c.rows[1]) << c.count;
        // The other two of the four row sizes must be written as 0, because out starts
        // uninitialised.
        EXPECT_EQ(out[2] + out[3], 0) << c.count;
    }
    // This table writes only two rows and holds two places more than the count: 3 gives 2 + 3 = 5
    // and 6 gives 4 + 4 = 8.
    const Case special[] = {{-1, {0, 2}}, {3, {2, 3}}, {6, {4, 4}}, {7, {4, 4}}};
    for (const Case& c : special) {
        int32_t out[2];
        trade_StorageSpecialRows(c.count, out);
        EXPECT_EQ(out[0], +c.rows[0]) << c.count;
        EXPECT_EQ(out[1], +c.rows[1]) << c.count;
    }
    // Here the places equal the count, as 9 gives 4 + 3 + 2, up to the limit of 16 in four rows. A
    // negative count still shows 2.
    const Case general[] = {{-1, {2, 0, 0, 0}}, {9, {4, 3, 2, 0}}, {16, {4, 4, 4, 4}}, {17, {4, 4, 4, 4}}};
    for (const Case& c : general) {
        int32_t out[4];
        trade_GeneralRows(c.count, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], +c.rows[i]) << c.count << " row " << i;
    }
}

// The second argument counts quarters from 0 to 4: 3 of 4 keeps 100 * 3 / 4 = 75 back, and 4 keeps
// everything. A value outside that range reserves nothing instead of being clamped to the nearest
// end.
TEST(GoodsSlotRows, ReserveQuartersOutsideTheirRangeCountAsNone)
{
    EXPECT_EQ(trade_ReserveOf(100, 3), 75);
    EXPECT_EQ(trade_ReserveOf(100, 4), 100);
    EXPECT_EQ(trade_ReserveOf(100, 5), 0);
    EXPECT_EQ(trade_ReserveOf(100, -1), 0);
}

TEST_F(GoodsSlots, SeventeenKindsShowSixteenAndAnEmptiedStackKeepsItsSlot)
{
    for (int i = 0; i < 17; ++i)
        gm_NewObjekt(lager->id, WS_GOODS0 + i, 3);
    trade_UpdateGoodsSlots(town.werkstatt, lager);
    EXPECT_EQ(shown(trade_Slots.goods, TRADE_GOODS_SLOTS), 16);
    EXPECT_FALSE(slotOf(WS_GOODS0 + 16)) << "the seventeenth kind stays in the model without a slot";
    // Amount 1 in a store of prototype 42 shows 0, and the stack keeps its slot.
    ObjektInst* s = nullptr;
    // Children of the store form a chain of handles. The loop walks all of it, and each kind has
    // one stack here, so s is the only match.
    for (ObjektInst* o = gm_FirstChild(lager); o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == WS_GOODS0 + 2)
            s = o;
    ASSERT_TRUE(s);
    s->menge = 1;
    trade_UpdateGoodsSlots(town.werkstatt, lager);
    ASSERT_TRUE(slotOf(WS_GOODS0 + 2));
    EXPECT_EQ(slotOf(WS_GOODS0 + 2)->amount, 0);
    // A kind gone from the store empties its slot in the same frame.
    gm_DelObjekt(s);
    // The deleted stack must not be touched after this point. The update has to notice on its own
    // that the slot's goods are no longer in the store.
    trade_UpdateGoodsSlots(town.werkstatt, lager);
    EXPECT_FALSE(slotOf(WS_GOODS0 + 2));
}

TEST_F(GoodsSlots, ReserveCyclesByCommandOnlyWithTheRight)
{
    ObjektInst* s = gm_NewObjekt(lager->id, PW_HOLZ, 10);
    ASSERT_TRUE(s);
    // The player runs his joinery himself: he holds its master grade.
    SpielerTab[town.spieler].beruf = uint8_t(masterCode());
    // The level bars that get clicked are objects of this window, so it must exist before the
    // slots are drawn.
    const int32_t win = d2_CreateWindow(0, 0, 400, 400, 0);
    struct Case {
        int32_t stored, next;
    };
    // 4 turns over to 0; 7 and -1 read as 0 and step to 1.
    for (const Case c : {Case{4, 0}, Case{7, 1}, Case{-1, 1}, Case{2, 3}}) {
        gm_SetI32(s, TRADE_RESERVE_OFFSET, c.stored);
        // Resetting and refilling makes the slot read the stored reserve again, without a value
        // left over from the previous case.
        trade_ResetSlots();
        trade_UpdateGoodsSlots(town.werkstatt, lager);
        if (c.stored == 7 || c.stored == -1) {
            EXPECT_EQ(+slotOf(PW_HOLZ)->reserve, 0) << c.stored;
        }
        // The level bar's object is made by drawing, so a draw has to come before the simulated
        // click.
        trade_DrawGoodsSlots(0, win, false, town.werkstatt);
        ASSERT_TRUE(slotOf(PW_HOLZ));
        ASSERT_GE(+slotOf(PW_HOLZ)->levelBar, 0);
        // Setting the clicked object stands for a mouse click, which the next update picks up. It
        // is cleared straight afterwards, otherwise a further update would advance the reserve
        // again.
        d2_ClickedObject = d2_Obj(slotOf(PW_HOLZ)->levelBar);
        cmt_TakeLog();
        trade_UpdateGoodsSlots(town.werkstatt, lager);
        d2_ClickedObject = nullptr;
        // The new value is in the model before the command has run. The command carries the
        // finished value and not a step: after a stored 2, both the update and the command leave
        // 3, where a second increment would give 4.
        EXPECT_EQ(gm_GetI32(s, TRADE_RESERVE_OFFSET), +c.next) << c.stored;
        step();
        EXPECT_EQ(gm_GetI32(s, TRADE_RESERVE_OFFSET), +c.next) << "the command writes the same value";
    }
    // Without rights bit 0x200 (a stranger at the joinery) nothing changes.
    AktSpieler = town.rivale;
    // The same click with the right would turn 2 into 3, so an unchanged 2 shows that neither the
    // update nor a command wrote anything.
    gm_SetI32(s, TRADE_RESERVE_OFFSET, 2);
    trade_DrawGoodsSlots(0, win, false, town.werkstatt);
    d2_ClickedObject = d2_Obj(slotOf(PW_HOLZ)->levelBar);
    trade_UpdateGoodsSlots(town.werkstatt, lager);
    d2_ClickedObject = nullptr;
    step();
    EXPECT_EQ(gm_GetI32(s, TRADE_RESERVE_OFFSET), 2);
}

// The last argument chooses the direction. The workshop applies its own factor only with true, and
// 0.9 of the base with false. With a base of 10 that is 15 and 9. The cast cuts off fractions, so
// the expected values are computed in the same way.
TEST_F(GoodsSlots, PricesFollowThePlace)
{
    const float base = eval_GetPreis(PW_HOLZ, 0);
    ASSERT_GT(base, 0.0f);
    GebaeudeInst* w = town.werkstatt;
    w->preisFaktor = 1.5f;
    EXPECT_EQ(trade_SlotPrice(w, PW_HOLZ, true), int32_t(base * 1.5f));
    EXPECT_EQ(trade_SlotPrice(w, PW_HOLZ, false), int32_t(base * 0.9f));
    ASSERT_TRUE(town.markt);
    // A factor of 3 that differs clearly from 1.1 shows that the market leaves preisFaktor out of
    // its price. The office below gets the same factor for the same reason.
    town.markt->preisFaktor = 3.0f;
    EXPECT_EQ(trade_SlotPrice(town.markt, PW_HOLZ, true), int32_t(base * 1.1f)) << "a market asks 110 %";
    EXPECT_EQ(trade_SlotPrice(town.markt, PW_HOLZ, false), int32_t(base * 0.9f));
    GebaeudeInst* office = gm_NewGebaeude(WS_KONTOR, town.stadt);
    ASSERT_TRUE(office);
    office->preisFaktor = 3.0f;
    gm_SetI32(office, GEB_EXT, 0);
    EXPECT_EQ(trade_SlotPrice(office, PW_HOLZ, true), int32_t(eval_GetPreis(PW_HOLZ, 0)))
        << "the partner town's plain price both ways";
    EXPECT_EQ(trade_SlotPrice(office, PW_HOLZ, false), int32_t(eval_GetPreis(PW_HOLZ, 0)));
}

TEST_F(GoodsSlots, ProgressComesFromProductionBeforeMining)
{
    // Without an event for this product the progress is 0.
    EXPECT_EQ(trade_SlotProgress(town.werkstatt, WS_NAGEL), 0.0f);
    HeRequest r{};
    r.type = HE_ABBAU;
    r.personId = spieler;
    r.value = town.werkstatt->id;
    r.flags = HE_F_LOCAL;
    r.data[0] = uint8_t(WS_NAGEL);
    HeEvent* mine = he_Create(&r);
    ASSERT_TRUE(mine);
    // Mining keeps the rest as a whole number in word 1 and the total as a float in word 2.
    // Progress is the part already done: 1 - 30 / 40 = 0.25.
    he_SetDataWord(mine, 1, 30);
    ht_SetDataFloat(mine, 2, 40.0f);
    mine->param[0] = 1;
    EXPECT_FLOAT_EQ(trade_SlotProgress(town.werkstatt, WS_NAGEL), 0.25f);
    // The request is used again with only its type changed, so both events concern the same
    // building and product and compete for the same slot.
    r.type = HE_PRODUKTION;
    HeEvent* prod = he_Create(&r);
    ASSERT_TRUE(prod);
    ht_SetDataFloat(prod, 2, 10.0f);
    ht_SetDataFloat(prod, 3, 40.0f);
    prod->param[0] = prod->param[1] = 0;
    // The mining event would still give 0.25. A production that exists decides the result even
    // when nobody works on it.
    EXPECT_EQ(trade_SlotProgress(town.werkstatt, WS_NAGEL), 0.0f) << "a production without workers shows 0";
    // One worker count above 0 is enough. Production keeps the rest in word 2 and the total in
    // word 3, both as floats: 1 - 10 / 40 = 0.75.
    prod->param[1] = 2;
    EXPECT_FLOAT_EQ(trade_SlotProgress(town.werkstatt, WS_NAGEL), 0.75f);
}

TEST_F(GoodsSlots, SlotsBeyondTheRowsAreNotPlaced)
{
    // Goods-slot count 0 shows one row of 2: a third goods kind gets a slot but no place.
    gm_SetU8(lager, OBJ_LAGER_A, 0);
    for (int i = 0; i < 3; ++i)
        gm_NewObjekt(lager->id, WS_GOODS0 + i, 5);
    const int32_t win = d2_CreateWindow(0, 0, 400, 400, 0);
    // The update hands out slots and the draw places them. The slot table has room for the third
    // kind, but the layout allows only two places.
    trade_UpdateGoodsSlots(town.werkstatt, lager);
    trade_DrawGoodsSlots(0, win, false, town.werkstatt);
    ASSERT_TRUE(slotOf(WS_GOODS0 + 2));
    EXPECT_TRUE(slotOf(WS_GOODS0 + 1)->placed);
    EXPECT_FALSE(slotOf(WS_GOODS0 + 2)->placed);
    // -1 means that the slot owns no object. Anything that looks up its icon or level bar must
    // test for that first.
    EXPECT_EQ(slotOf(WS_GOODS0 + 2)->icon, -1);
    EXPECT_EQ(slotOf(WS_GOODS0 + 2)->levelBar, -1);
    EXPECT_GE(slotOf(WS_GOODS0 + 1)->icon, 0);
}

TEST_F(GoodsSlots, AnUnchangedFrameTouchesNoGuiObject)
{
    gm_NewObjekt(lager->id, PW_HOLZ, 10);
    gm_NewObjekt(lager->id, PW_BRETT, 4);
    const int32_t win = d2_CreateWindow(0, 0, 400, 400, 0);
    ASSERT_GE(win, 0);
    // Runs in both drawing modes, each from reset slots, so the first draw builds the objects anew
    // and the second has nothing left to do.
    for (bool interactive : {false, true}) {
        trade_ResetSlots();
        trade_UpdateGoodsSlots(town.werkstatt, lager);
        trade_DrawGoodsSlots(0, win, interactive, town.werkstatt);
        // trade_GuiTouches keeps running across frames. Only its difference from this snapshot
        // counts.
        const int64_t before = trade_GuiTouches;
        trade_UpdateGoodsSlots(town.werkstatt, lager);
        trade_DrawGoodsSlots(0, win, interactive, town.werkstatt);
        EXPECT_EQ(trade_GuiTouches, before) << interactive;
        // A changed amount does touch it.
        gm_FindInListe(gm_ListOfId(lager->id), PW_HOLZ)->menge += 1;
        trade_UpdateGoodsSlots(town.werkstatt, lager);
        trade_DrawGoodsSlots(0, win, interactive, town.werkstatt);
        // The counter must rise here, otherwise the equality above would also hold for a draw that
        // never counts anything.
        EXPECT_GT(trade_GuiTouches, before) << interactive;
    }
}

}  // namespace
