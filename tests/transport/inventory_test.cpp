// The inventory: the slot window's six slots over the player's carried objects, and
// the use-object dialog's discard on the demo data set's forms and texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/input.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "screens/items/ob_fighter_rows.h"
#include "screens/items/ob_inventory_panel.h"
#include "screens/items/ob_inventory_slots.h"
#include "screens/items/ob_use.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/proto_writer.h"
#include "tests/transport/tp_env.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/ob_item_table.h"

namespace {

using Inventory = TpEnv;

int slotOf(int prot)
{
    const ObInventorySlot* s = ob_InventorySlots();
    for (int i = 0; i < OB_INVENTORY_SLOTS; ++i)
        if (s[i].goods == prot)
            return i;
    return -1;
}

// Six slots, three to a row; the seventh object waits until one of them empties and
// then takes that slot's place.
TEST_F(Inventory, TheSeventhObjectWaitsForAFreeSlot)
{
    const int kinds[7] = {PW_HOLZ, PW_BRETT, PW_KORN, PW_STEIN, TP_WARE, TP_SONDER, TP_ITEM};
    for (int k : kinds)
        ASSERT_TRUE(gm_AddObjekt(spieler, k, 3));
    ob_OpenInventorySlots(window, 100, 50, AktSpieler, 7995);
    ASSERT_TRUE(ob_InventorySlotsOpen());
    const D2Window* w = d2_Win(ob_InventorySlotWindow());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->w, 205);
    EXPECT_EQ(w->h, 196);
    EXPECT_FALSE(ob_UpdateInventorySlots());
    int waiting = -1, shown = 0;
    for (int k : kinds)
        if (slotOf(k) < 0)
            waiting = k;
        else
            ++shown;
    ASSERT_EQ(shown, 6);
    ASSERT_NE(waiting, -1);
    for (int j = 0; j < OB_INVENTORY_SLOTS; ++j) {
        const D2Object* o = d2_Obj(ob_InventorySlots()[j].icon);
        ASSERT_TRUE(o) << "slot " << j;
        EXPECT_EQ(o->x - w->x, (j % 3) * 56 + 21) << "slot " << j;
        EXPECT_EQ(o->y - w->y, (j / 3) * 54 + 74) << "slot " << j;
        EXPECT_EQ(o->graphic, 223 + ob_InventorySlots()[j].goods) << "slot " << j;
    }
    // A frame more: still waiting.
    ob_UpdateInventorySlots();
    EXPECT_EQ(slotOf(waiting), -1);
    // Slot 4's object is used up: the waiting one moves in there.
    const int gone = ob_InventorySlots()[4].goods;
    gm_DelObjekt(gm_FindInListe(gm_ListOfId(spieler), gone));
    ob_UpdateInventorySlots();
    EXPECT_EQ(slotOf(gone), -1);
    EXPECT_EQ(slotOf(waiting), 4);
    ob_CloseInventorySlots();
    EXPECT_FALSE(ob_InventorySlotsOpen());
    EXPECT_EQ(ob_InventorySlotWindow(), -1);
}

// A pick is the slot's chosen amount, never above the amount carried, and shows as a
// cursor symbol; an active item's icon is off and shows its time gone.
TEST_F(Inventory, PicksAndActiveItems)
{
    ASSERT_TRUE(gm_AddObjekt(spieler, PW_HOLZ, 5));
    ObjektInst* item = gm_AddObjekt(spieler, 665, 1);
    ASSERT_TRUE(item);
    const ObItemDef* d = ob_FindCarriedItemDef(665);
    ASSERT_TRUE(d);
    ob_OpenInventorySlots(window, 0, 0, AktSpieler, 7995);
    ob_UpdateInventorySlots();
    ObInventorySlot& wood = ob_InventorySlots()[slotOf(PW_HOLZ)];
    ob_SetInventoryPick(&wood, 9, 9);
    d2_ClearCursorSymbols();
    EXPECT_TRUE(ob_UpdateInventorySlots());
    EXPECT_EQ(ob_InventoryPick(&wood), 5);
    EXPECT_EQ(d2_CountCursorSymbols(), 1);
    ob_ResetInventoryPicks();
    EXPECT_FALSE(ob_UpdateInventorySlots());
    if (d->duration > 0) {
        ob_SetItemState(item, true, d->duration / 4, -1, Jetzt);
        ob_UpdateInventorySlots();
        const D2Object* o = d2_Obj(ob_InventorySlots()[slotOf(665)].icon);
        ASSERT_TRUE(o);
        EXPECT_TRUE(o->disabled);
        EXPECT_NEAR(o->progress, 1.0f - float(d->duration / 4) / float(d->duration), 1e-4);
        ob_SetItemState(item, false, 0, -1, Jetzt);
        ob_UpdateInventorySlots();
        EXPECT_FALSE(o->disabled);
        EXPECT_EQ(o->progress, 0.0f);
    }
}

// A second panel is refused while a slot window is open (the transport screen's).
TEST_F(Inventory, APanelIsRefusedWhileSlotsAreOpen)
{
    static int s_frames;
    s_frames = 0;
    hud_Hooks.frame = [](const void*, uint32_t) { return ++s_frames, 0; };
    ob_OpenInventorySlots(window, 0, 0, AktSpieler, 7995);
    ob_InventoryPanel();
    EXPECT_EQ(s_frames, 0);
    EXPECT_FALSE(ob_InventoryPanelOpen());
}

// The fighter rows: a row for each fighter present (profession lines 10 to 12), his
// carried objects as icons in it; one who leaves loses his row and its objects in the
// next frame, the others keep theirs.
TEST_F(Inventory, AFighterWhoLeavesLosesHisRowNextFrame)
{
    SpielerTab[town.rivale].dienerArt = 2;    // line 11
    SpielerTab[town.meister].dienerArt = 20;  // line 10
    SpielerTab[town.spieler].dienerArt = 0;
    ASSERT_TRUE(gm_AddObjekt(SpielerTab[town.rivale].id, TP_ITEM, 2));
    ASSERT_TRUE(gm_AddObjekt(SpielerTab[town.rivale].id, PW_HOLZ, 1));
    ob_ResetEquipSlots();
    const uint16_t all[3] = {town.spieler, town.rivale, town.meister};
    EXPECT_FALSE(ob_DrawFighterRows(0, window, all, 3));
    const ObFighterRow& a = ob_FighterRows[0];
    const ObFighterRow& b = ob_FighterRows[1];
    EXPECT_EQ(a.person, town.rivale);
    EXPECT_EQ(b.person, town.meister);
    EXPECT_EQ(ob_FighterRows[2].person, 0xFFFF) << "no row for the player";
    ob_DrawFighterRows(0, window, all, 3);
    int icons = 0;
    for (int i = 0; i < OB_WEAPON_SLOTS; ++i)
        if (const D2Object* o = d2_Obj(a.icon[i])) {
            ++icons;
            EXPECT_EQ(o->x, i * 54 + 80) << "slot " << i;
            EXPECT_EQ(o->y, 40) << "slot " << i;
            EXPECT_EQ(o->graphic, 223 + a.prot[i]) << "slot " << i;
        }
    EXPECT_EQ(icons, 2);
    ASSERT_GE(a.icon[0], 0);
    d2_SetObjectValue(a.icon[0], 0, 9, 1, 0);
    d2_ClearCursorSymbols();
    EXPECT_TRUE(ob_DrawFighterRows(0, window, all, 3)) << "a weapon picked";
    EXPECT_EQ(d2_CountCursorSymbols(), 1);
    // The rival leaves: his row and everything in it go.
    const ObFighterRow was = a;
    const uint16_t rest[2] = {town.spieler, town.meister};
    ob_DrawFighterRows(0, window, rest, 2);
    EXPECT_EQ(a.person, 0xFFFF);
    for (int32_t obj : {was.background, was.icon[0], was.icon[1]}) {
        const D2Object* o = d2_Obj(obj);
        EXPECT_TRUE(!o || !o->inUse) << "object " << obj;
    }
    EXPECT_FALSE(d2_Win(was.window) && d2_Win(was.window)->inUse);
    EXPECT_EQ(b.person, town.meister) << "the other keeps his row";
    ob_ResetEquipSlots();
    EXPECT_EQ(b.person, 0xFFFF);
}

// The use dialog over the demo data set's forms and texts: the discard button asks,
// and a yes sends command 17 for each picked slot; in the tutorial it does nothing.
class InventoryDialog : public TpEnv {
protected:
    void SetUp() override
    {
        TpEnv::SetUp();
        if (HasFatalFailure())
            return;
        vfs_exit(0);
        ASSERT_EQ(vfs_init(OST_DEMO_DATA, VFS_MODE_UPPER), 1);
        txt_SetLanguage("german");
        ASSERT_EQ(txt_OpenDefinition((std::string(OST_DEMO_DATA) + "die_zelme_add_on_text.def").c_str()), 1);
        open_ = true;
    }
    void TearDown() override
    {
        hud_TurnHooks = HudTurnHooks{};
        if (open_) {
            txt_UnloadAll();
            vfs_exit(0);
        }
        TpEnv::TearDown();
    }
    // Runs the dialog over the item; each frame of any loop calls the step with the
    // loop and its number from 1; the loop ends when the step returns false.
    int run(ObjektInst* o, const std::function<bool(const void*, int)>& each)
    {
        s_each = each;
        s_calls = 0;
        hud_Hooks.frame = [](const void* loop, uint32_t) -> int {
            d2_ClickedObject = nullptr;
            d2_ClickedGraphic = 0;
            in_Mouse.rclick = 0;
            return s_each(loop, ++s_calls) ? 1 : 0;
        };
        const int r = ob_UseObjectDialog(o);
        hud_Hooks.frame = nullptr;
        in_Mouse.rclick = 0;
        d2_ClickedObject = nullptr;
        return r;
    }
    bool open_ = false;
    static std::function<bool(const void*, int)> s_each;
    static int s_calls;
};
std::function<bool(const void*, int)> InventoryDialog::s_each;
int InventoryDialog::s_calls = 0;

// The message box's first block chosen with a click in its text.
bool answerYes()
{
    for (int g = 0; g < D2_RADIO_GROUPS; ++g) {
        const D2RadioGroup& r = d2_RadioGroups[g];
        if (r.count < 1)
            continue;
        d2_SetRadioGroupSelection(g, 0);
        d2_ClickedObject = d2_Obj(r.members[0]);
        d2_ClickedGraphic = 2;
        return d2_ClickedObject != nullptr;
    }
    return false;
}

TEST_F(InventoryDialog, DiscardAsksAndSendsThePicksButNotInTheTutorial)
{
    for (const bool tutorial : {false, true}) {
        SCOPED_TRACE(tutorial ? "tutorial" : "free game");
        hud_TurnHooks.gameMode = tutorial ? [] { return uint8_t(0x80); } : [] { return uint8_t(0); };
        ObjektInst* item = gm_FindInListe(gm_ListOfId(spieler), 665);
        if (!item)
            item = gm_AddObjekt(spieler, 665, 3);
        ASSERT_TRUE(item);
        item->menge = 3;
        ob_OpenInventorySlots(window, 0, 0, AktSpieler, 7995);
        ob_UpdateInventorySlots();
        ASSERT_GE(slotOf(665), 0);
        ob_SetInventoryPick(&ob_InventorySlots()[slotOf(665)], 2, 3);
        ht_Record(false);
        ht_Record(true);
        const void* dialog = nullptr;
        bool asked = false, answered = false, clicked = false;
        run(item, [&](const void* loop, int n) {
            if (n == 1) {
                dialog = loop;
                d2_ClickedObject = d2_Obj(ob_UseDialog.discard);
                return clicked = d2_ClickedObject != nullptr;
            }
            if (loop != dialog) {
                asked = true;
                if (!answered)
                    answered = answerYes();
                return !answered || n < 50;
            }
            in_Mouse.rclick = 1;
            return false;
        });
        EXPECT_TRUE(clicked) << "the discard button";
        step();
        const std::vector<TpMove> m = moves();
        if (tutorial) {
            EXPECT_FALSE(asked);
            EXPECT_TRUE(m.empty());
            EXPECT_EQ(ob_InventoryPick(&ob_InventorySlots()[slotOf(665)]), 2) << "the pick stays";
        } else {
            EXPECT_TRUE(asked);
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0], (TpMove{-1, spieler, 665, 2, 0, 0}));
            EXPECT_EQ(int32_t(item->menge), 1);
        }
        EXPECT_EQ(ob_UseDialog.form, -1) << "the dialog's form closed";
        ob_CloseInventorySlots();
    }
}

// The use button ends the dialog and uses the item: 665 becomes active for its 90
// minutes, the result panel runs a loop of its own.
TEST_F(InventoryDialog, UseButtonUsesTheItem)
{
    ObjektInst* item = gm_AddObjekt(spieler, 665, 2);
    ASSERT_TRUE(item);
    ht_Record(false);
    ht_Record(true);
    ob_ClearLastUseResult();
    const void* dialog = nullptr;
    bool panel = false;
    const int r = run(item, [&](const void* loop, int n) {
        if (n == 1) {
            dialog = loop;
            d2_ClickedObject = d2_Obj(ob_UseDialog.use);
            return d2_ClickedObject != nullptr;
        }
        if (loop != dialog)
            panel = true;
        return false;
    });
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(panel) << "the result panel";
    EXPECT_EQ(ob_UseResultCount(), 1);
    EXPECT_STRNE(ob_LastUseResult(), "");
    step();
    EXPECT_TRUE(ob_ItemActive(item));
    EXPECT_EQ(ob_ItemRest(item), 90);
    EXPECT_EQ(int32_t(item->menge), 2) << "a timed item is not used up";
}

// The panel: refused where the tutorial forbids it; else it reports its start and end
// to the tutorial, a click on an object that is no item only shows a box, and the
// cancel input first drops the picks, then closes.
TEST_F(InventoryDialog, ThePanelOpensClosesAndRefusesANonItem)
{
    static std::vector<std::pair<int, int>> s_events;
    s_events.clear();
    ft_HudHooks.notifyEvent = [](int event, const void*, int32_t a, int32_t) { s_events.emplace_back(event, a); };
    ft_HudHooks.uiAllowed = [](int what) { return what == 4096 ? 0 : 1; };
    s_calls = 0;
    hud_Hooks.frame = [](const void*, uint32_t) { return ++s_calls, 0; };
    ob_InventoryPanel();
    EXPECT_EQ(s_calls, 0) << "refused by the tutorial";
    EXPECT_TRUE(s_events.empty());
    ft_HudHooks.uiAllowed = nullptr;

    ASSERT_TRUE(gm_AddObjekt(spieler, PW_HOLZ, 4));
    const void* panel = nullptr;
    bool boxed = false, slotsOpen = false, pickDropped = false, stayed = false;
    s_each = [&](const void* loop, int n) {
        if (n == 1) {
            panel = loop;
            slotsOpen = ob_InventoryPanelOpen() && ob_InventorySlotsOpen();
            d2_ClickedObject = d2_Obj(ob_InventorySlots()[slotOf(PW_HOLZ)].icon);
            return true;
        }
        if (loop != panel) {
            boxed = true;
            in_Mouse.rclick = 1;  // the box ends
            return false;
        }
        ObInventorySlot& wood = ob_InventorySlots()[slotOf(PW_HOLZ)];
        if (ob_InventoryPick(&wood) == 0 && !pickDropped && !stayed) {
            ob_SetInventoryPick(&wood, 2, 4);
            in_Mouse.rclick = 1;
            stayed = true;
            return true;
        }
        if (stayed && !pickDropped) {
            pickDropped = ob_InventoryPick(&wood) == 0;
            in_Mouse.rclick = 1;
            return true;
        }
        return n < 40;
    };
    hud_Hooks.frame = [](const void* loop, uint32_t) -> int {
        d2_ClickedObject = nullptr;
        in_Mouse.rclick = 0;
        return s_each(loop, ++s_calls) ? 1 : 0;
    };
    s_calls = 0;
    ob_InventoryPanel();
    hud_Hooks.frame = nullptr;
    in_Mouse.rclick = 0;
    EXPECT_TRUE(slotsOpen);
    EXPECT_TRUE(boxed) << "the not-usable box";
    EXPECT_TRUE(pickDropped) << "the first cancel drops the pick";
    EXPECT_LT(s_calls, 40) << "the second cancel closes";
    EXPECT_FALSE(ob_InventoryPanelOpen());
    EXPECT_FALSE(ob_InventorySlotsOpen());
    const std::vector<std::pair<int, int>> want = {{20, 0}, {20, 1}};
    EXPECT_EQ(s_events, want);
}

}  // namespace
