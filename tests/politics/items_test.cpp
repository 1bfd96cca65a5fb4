// The item table, its picks and the expiry of carried items.
#include <gtest/gtest.h>

#include <set>

#include "ai/ai_hooks.h"
#include "screens/items/ob_items.h"
#include "tests/politics/crime_fixture.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

using ItemTable = CrimeTest;

TEST_F(ItemTable, SixtyFiveRowsWithUniqueEffectBits)
{
    // The table ends at a row with kind 0, so the loop counts the rows itself and the sum is then
    // held against OB_ITEM_ROWS.
    int rows = 0;
    std::set<uint32_t> bits, kinds;
    while (ob_ItemTable[rows].kind != 0) {
        const ObItemDef& d = ob_ItemTable[rows];
        EXPECT_TRUE(kinds.insert(d.kind).second) << d.kind;
        // A row may do without an effect bit, and several rows may share that 0; only bits that
        // are set must differ from one another.
        if (d.effectBit) {
            EXPECT_TRUE(bits.insert(d.effectBit).second) << "row " << rows;
        }
        EXPECT_GE(+d.level, 1);
        EXPECT_LE(+d.level, 6);
        ++rows;
    }
    EXPECT_EQ(rows, OB_ITEM_ROWS);
    int index = -1;
    const ObItemDef* d = ob_FindItemDefIndex(380, &index);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(index, 29);
    EXPECT_EQ(+d->duration, 1400);
    // 342 has no row. 0 is the kind of the end row and must not be found as if it were an item.
    EXPECT_EQ(ob_FindItemDef(342), nullptr);
    EXPECT_EQ(ob_FindItemDef(0), nullptr);
}

TEST_F(ItemTable, RandomPicks)
{
    uint16_t all[OB_ITEM_ROWS];
    for (int i = 0; i < OB_ITEM_ROWS; ++i)
        all[i] = uint16_t(ob_ItemTable[i].kind);
    EXPECT_EQ(ob_RandomItemKind(OB_ITEM_ROWS, all), 0);
    // The list names the kinds to leave out. Starting at the second entry it excludes all but the
    // first row, so the random pick has a single possible result.
    EXPECT_EQ(ob_RandomItemKind(OB_ITEM_ROWS - 1, all + 1), all[0]) << "the one left";
    for (int i = 0; i < 200; ++i) {
        EXPECT_NE(ob_FindItemDef(ob_RandomItemKind(0, nullptr)), nullptr);
        // The range runs up to 6, the highest level in the table, so only the lower bound needs
        // checking. For levels 7 to 9 there is no row and the answer is 0.
        const ObItemDef* d = ob_FindItemDef(ob_RandomItemOfLevel(3, 6));
        ASSERT_NE(d, nullptr);
        EXPECT_GE(+d->level, 3);
    }
    EXPECT_EQ(ob_RandomItemOfLevel(7, 9), 0);
}

TEST_F(ItemTable, TheExpiryWalks32SlotsAStep)
{
    EXPECT_EQ(ob_ExpiryStart(), 0);
    ob_CheckItemExpiry();
    EXPECT_EQ(ob_ExpiryStart(), 32);
    // Starts at 1 because one step is already done. At 32 slots a step, 24 steps cover 768
    // persons, and the start is back at 0.
    for (int i = 1; i < int(GM_MAX_SPIELER) / int(OB_EXPIRY_SLOTS); ++i)
        ob_CheckItemExpiry();
    EXPECT_EQ(ob_ExpiryStart(), 0) << "every person once in 24 steps";
}

TEST_F(ItemTable, AnItemWearsOffOnceItsMinutesGoBelowZero)
{
    // No current player is set: the step runs all the same.
    ASSERT_EQ(AktSpieler, GM_NO_SPIELER);
    const Spieler* p = Person(4);
    ObjektInst* o = Item(p, 341, true, 10);
    ObjektInst* once = Item(p, 353, true, 0);
    // Ten minutes bring the first item exactly to 0, which still counts as active, and the second
    // to -10, which doesn't.
    gm_AddTime(&Jetzt, 0, 10, 0);
    ob_CheckItemExpiry();
    EXPECT_EQ(ob_ItemRest(o), 0);
    EXPECT_TRUE(ob_ItemActive(o)) << "0 minutes left is still active";
    EXPECT_TRUE(ob_HasItem(p, 341));
    EXPECT_FALSE(ob_ItemActive(once)) << "an item without duration never stays active";
    gm_AddTime(&Jetzt, 0, 1, 0);
    // The last step moved the start on to slot 32. Without the reset the next step would look at
    // other persons and miss this one.
    ob_ResetExpiry();
    ob_CheckItemExpiry();
    EXPECT_FALSE(ob_ItemActive(o));
    EXPECT_FALSE(ob_HasItem(p, 341));
}

TEST_F(ItemTable, TheSpoiledBuildingIsClearedByCommand)
{
    const Spieler* p = Person(4);
    GebaeudeInst* g = Building(nullptr);
    g->flags |= 0x20;
    Item(p, 376, true, 0, g->id);
    EXPECT_TRUE(ob_IsActiveItemOf(g, 376));
    // The item was given 0 minutes, so one minute more takes it below zero. The step then only
    // requests the clearing of the building's flag, which happens in Drain.
    gm_AddTime(&Jetzt, 0, 1, 0);
    ob_CheckItemExpiry();
    EXPECT_EQ(g->flags & 0x20, 0x20) << "only the command clears it";
    Drain();
    EXPECT_EQ(g->flags & 0x20, 0);
    EXPECT_FALSE(ob_IsActiveItemOf(g, 376));
}

}  // namespace

namespace {

TEST_F(ItemTable, AGoodNumberedLikeAnItemIsLeftAlone)
{
    const Spieler* p = Person(4);
    ObjektInst* item = Item(p, 353, true, 0);
    // With art changed, the prototype with this number is no longer an item. The expiry and the
    // queries about carried items check that, whereas ob_FindItemDef looks at the table row alone.
    lpObjektePROT[353].art = 1;
    ob_CheckItemExpiry();
    EXPECT_TRUE(ob_ItemActive(item)) << "its bytes are the good's own";
    EXPECT_FALSE(ob_HasItem(p, 353));
    EXPECT_EQ(ob_FindCarriedItemDef(353), nullptr);
    EXPECT_NE(ob_FindItemDef(353), nullptr) << "the row itself stays";
}

// The computer characters ask the same: a row's number given to a good is no item.
TEST_F(ItemTable, TheComputerCharactersLookUpCarriedItemsOnly)
{
    ASSERT_NE(+ai_ScreenHooks.findItemDef, nullptr);
    ASSERT_NE(+ai_ScreenHooks.hasItem, nullptr);
    const Spieler* p = Person(4);
    Item(p, 355, true, 0);
    Item(p, 554, true, 30);
    AiItemDef def{};
    ASSERT_TRUE(ai_ScreenHooks.findItemDef(355, &def));
    EXPECT_EQ(def.effectBits, 0x4u);
    EXPECT_FLOAT_EQ(def.factor, 1.0f);
    // This hook takes the person's id, unlike ob_HasItem, which takes the pointer.
    EXPECT_TRUE(ai_ScreenHooks.hasItem(p->id, 554));
    EXPECT_FALSE(ai_ScreenHooks.hasItem(p->id, 556)) << "not carried";
    lpObjektePROT[554].art = 1;
    EXPECT_FALSE(ai_ScreenHooks.findItemDef(554, &def));
    EXPECT_FALSE(ai_ScreenHooks.hasItem(p->id, 554));
    // The prototypes are a global table, so the item's art is put back for whatever runs
    // afterwards.
    lpObjektePROT[554].art = OB_ITEM_KIND;
}

}  // namespace
