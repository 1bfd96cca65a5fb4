// The transport screen on the demo data set's form, graphics and texts over the tiny
// town's joinery, drawn headless through GL in the screen's second frame
// (transport_screen.bmp), and the right click over picked goods.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>
#include <string>

#include "base/display.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "hud/hud_hooks.h"
#include "screens/items/ob_inventory_panel.h"
#include "screens/items/ob_fighter_rows.h"
#include "screens/items/ob_inventory_slots.h"
#include "screens/trade_carts.h"
#include "screens/trade_slots.h"
#include "screens/trade_staff_screens.h"
#include "screens/trade_training.h"
#include "screens/trade_training_hooks.h"
#include "screens/trade_transport.h"
#include "tests/townview/picture_stage.h"
#include "town/rt_windows.h"
#include "world/gm_route.h"
#include "tests/transport/tp_env.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_textures.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

constexpr uint32_t kDraw = 0x677c7;

// Runs a real screen loop with its frame hook replaced, so that a test can act and look between
// frames. The hook is a plain function pointer and cannot capture, which is why the running
// fixture, its step and the frame count are static.
class TradeScreenPicture : public TownPictureStage, public TpModel {
protected:
    void SetUp() override
    {
        openStage(-20);
        // A skip or fatal failure inside openStage or buildModel returns only from that function,
        // so it has to be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        buildModel();
        if (HasFatalFailure())
            return;
        // Set only once the model stands; TearDown and the tests go by it to tell whether there is
        // anything to use or close.
        model_ = true;
        // The file system is closed and opened again on the demo data, and the texture folder and
        // texts are set after that because they are read from there.
        vfs_exit(0);
        ASSERT_EQ(vfs_init(OST_DEMO_DATA, VFS_MODE_UPPER), 1);
        ts_SetTextureDir("textures/");
        txt_SetLanguage(DD_LANGUAGE);
        ASSERT_EQ(txt_OpenDefinition((std::string(OST_DEMO_DATA) + DD_TEXT_DEFINITION).c_str()), 1);
        // Comes after buildModel, which sets the whole clock.
        Jetzt.stunde = 10;
        // One kind for the goods slots and one for the special slots, put into the store
        // buildModel emptied; the cart gets a load of its own.
        gm_NewObjekt(lager->id, TP_WARE, 9);
        gm_NewObjekt(lager->id, TP_ITEM, 4);
        gm_NewObjekt(trade_CargoBox(town.karren)->id, TP_WARE, 5);
    }
    void TearDown() override
    {
        // Repeats the restoring done in run, for a test that ended before reaching it, and takes
        // out a leave counter a test may have set.
        hud_Hooks.frame = saved_;
        hud_Hooks.endLoop = nullptr;
        if (model_) {
            closeModel();
            txt_UnloadAll();
            vfs_exit(0);
        }
        // Runs with or without a model, since the stage is opened before it.
        closeStage();
    }
    // Runs the screen; each of its frames calls the step with its number (from 1) and
    // draws; the screen ends when the step returns false.
    void run(const std::function<bool(int)>& each)
    {
        saved_ = hud_Hooks.frame;
        s_self = this;
        s_each = each;
        s_calls = 0;
        hud_Hooks.frame = [](const void*, uint32_t) -> int {
            if (!s_self)
                return 0;
            // The frame is drawn before the step is called. In step n, last_ therefore holds frame
            // n, and a name put in keep_ applies to frame n + 1: set in step 1, it saves the
            // second frame, and step 2 clears it and ends the screen.
            s_self->last_ = s_self->frame(kDraw, s_self->keep_);
            return s_each(++s_calls) ? 1 : 0;
        };
        if (open_)
            open_();
        else
            trade_OpenTransportScreen(town.werkstatt);
        // With the old hook back and s_self null, a late call of the lambda would return 0 without
        // touching the fixture.
        hud_Hooks.frame = saved_;
        s_self = nullptr;
    }
    static int parchment(const PicImage& p)
    {
        // Counts light, warm pixels in a 120 by 80 box, 9600 at most. 0xD8C8A0 splits into 216,
        // 200 and 160 and counts; the grey 0x909090 does not, as its red of 144 is not above 150.
        int n = 0;
        for (int y = 200; y < 280; ++y)
            for (int x = 260; x < 380; ++x) {
                const uint32_t c = p.at(x, y);
                const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
                n += r > 150 && g > 120 && b > 80 && r >= g && g >= b ? 1 : 0;
            }
        return n;
    }
    bool model_ = false;
    std::function<void()> open_;    // the screen run (none: the transport screen)
    // Name to save the next frame under; null saves none.
    const char* keep_ = nullptr;
    PicImage last_;
    int (*saved_)(const void*, uint32_t) = nullptr;
    static TradeScreenPicture* s_self;
    static std::function<bool(int)> s_each;
    static int s_calls;
};
TradeScreenPicture* TradeScreenPicture::s_self = nullptr;
std::function<bool(int)> TradeScreenPicture::s_each;
int TradeScreenPicture::s_calls = 0;

// The icon of the first slot holding the goods, goods table before special table. A result of 0 or
// more means the slot is drawn; -1 also stands for goods in neither table.
int32_t slotIcon(int goods)
{
    for (const GoodsSlot& g : trade_Slots.goods)
        if (g.goods == goods)
            return g.icon;
    for (const GoodsSlot& g : trade_Slots.special)
        if (g.goods == goods)
            return g.icon;
    return -1;
}

TEST_F(TradeScreenPicture, TheTransportScreenShowsPlaceAndCart)
{
    if (!model_)
        return;
    bool listed = false, slots = false;
    run([&](int n) {
        if (n == 1) {
            keep_ = "transport_screen.bmp";
            return true;
        }
        // Looked up inside the step, while the screen is open, because closing it may empty these
        // tables.
        listed = trade_CartEntry(town.karren) != nullptr;
        slots = slotIcon(TP_WARE) >= 0 && slotIcon(TP_ITEM) >= 0;
        keep_ = nullptr;
        return false;
    });
    // Stops here if no frame was drawn, before any pixel is read from the picture.
    ASSERT_FALSE(last_.rgb.empty());
    // A third of the box, 3200 of 9600 pixels, leaves room for text and icons lying over the
    // parchment.
    EXPECT_GT(parchment(last_), 120 * 80 / 3) << "the form's parchment in the middle";
    EXPECT_TRUE(listed) << "the joinery's cart in the list";
    EXPECT_TRUE(slots) << "the store's goods in the slots";
}

// The top panel's inventory: the player's carried objects in the slot window's frame,
// three to a row, in the lower right corner (inventory_panel.bmp).
TEST_F(TradeScreenPicture, TheInventoryPanelShowsTheCarriedObjects)
{
    if (!model_)
        return;
    // Four different kinds with three of each: the expected 4 counts slots in use, not the 12
    // objects.
    const int kinds[4] = {TP_WARE, TP_SONDER, TP_ITEM, 665};
    for (int k : kinds)
        ASSERT_TRUE(gm_AddObjekt(spieler, k, 3));
    int slots = 0;
    bool open = false;
    open_ = [] { ob_InventoryPanel(); };
    run([&](int n) {
        if (n == 1) {
            keep_ = "inventory_panel.bmp";
            return true;
        }
        open = ob_InventoryPanelOpen() && ob_InventorySlotsOpen();
        for (int i = 0; i < OB_INVENTORY_SLOTS; ++i)
            slots += ob_InventorySlots()[i].icon >= 0;
        keep_ = nullptr;
        return false;
    });
    open_ = nullptr;
    ASSERT_FALSE(last_.rgb.empty());
    EXPECT_TRUE(open);
    EXPECT_EQ(slots, 4) << "each carried object in a slot";
    EXPECT_FALSE(ob_InventorySlotsOpen()) << "closed with the panel";
    // The panel's parchment in the lower right corner.
    int n = 0;
    // The box is measured from the right and bottom edges, so it follows the panel's corner at any
    // picture size. It covers 160 by 140 pixels, and a quarter of them, 5600, must look like
    // parchment.
    for (int y = last_.height - 200; y < last_.height - 60; ++y)
        for (int x = last_.width - 300; x < last_.width - 140; ++x) {
            const uint32_t c = last_.at(x, y);
            const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
            n += r > 150 && g > 120 && b > 80 && r >= g && g >= b ? 1 : 0;
        }
    EXPECT_GT(n, 160 * 140 / 4) << "the panel's parchment";
}

// The equipment screen of the joinery's store: the storage's goods in window 1, the two
// fighters present in their rows with what they carry (equipment_screen.bmp).
TEST_F(TradeScreenPicture, TheEquipmentScreenShowsStorageAndFighters)
{
    if (!model_)
        return;
    SpielerTab[town.rivale].dienerArt = 2;    // line 11
    SpielerTab[town.meister].dienerArt = 20;  // line 10
    // Goods the demo set has pictures of: a dagger and an item.
    ASSERT_TRUE(gm_AddObjekt(SpielerTab[town.rivale].id, 370, 1));
    ASSERT_TRUE(gm_AddObjekt(SpielerTab[town.meister].id, 665, 1));
    gm_NewObjekt(lager->id, 370, 3);
    // Reports the persons with the two service kinds set above, whatever the first argument says.
    // Entries with index 0xFFFF are unused and are passed over, and no more than max are written
    // to out.
    trade_TrainingHooks.personsPresent = [](int32_t, uint16_t* out, int max) {
        int n = 0;
        for (const Spieler& s : SpielerTab)
            if (s.index != 0xFFFF && (s.dienerArt == 2 || s.dienerArt == 20) && n < max)
                out[n++] = s.index;
        return n;
    };
    int rows = 0, icons = 0;
    bool slots = false;
    open_ = [this] { lc_Ausruestung(town.werkstatt); };
    run([&](int n) {
        // Named in step 2, so the third frame is saved and step 3 does the counting.
        if (n == 2) {
            keep_ = "equipment_screen.bmp";
            return true;
        }
        if (n < 3)
            return true;
        for (const ObFighterRow& r : ob_FighterRows) {
            // A row without a person holds 0xFFFF; its icons are left out of the count too.
            rows += r.person != 0xFFFF;
            for (int i = 0; i < OB_WEAPON_SLOTS; ++i)
                icons += r.person != 0xFFFF && r.icon[i] >= 0;
        }
        slots = slotIcon(TP_WARE) >= 0 && slotIcon(TP_ITEM) >= 0;
        keep_ = nullptr;
        return false;
    });
    open_ = nullptr;
    // closeModel does not reset this table, so it is done here, ahead of the first assertion that
    // could return early.
    trade_TrainingHooks = TradeTrainingHooks{};
    ASSERT_FALSE(last_.rgb.empty());
    EXPECT_GT(parchment(last_), 120 * 80 / 3) << "the form's parchment";
    EXPECT_EQ(rows, 2) << "a row for each fighter present";
    EXPECT_EQ(icons, 2) << "what they carry";
    EXPECT_TRUE(slots) << "the store's goods in the slots";
    EXPECT_EQ(ob_FighterRows[0].person, 0xFFFF) << "the rows end with the screen";
}

// A right click over picked goods drops the picks and keeps the screen; the next one
// leaves it.
TEST_F(TradeScreenPicture, RightClickWithPicksCancelsThemFirst)
{
    if (!model_)
        return;
    static int s_leaves;
    s_leaves = 0;
    // Replaces the leaving with a counter. The screen therefore runs on after a click that would
    // close it, and only the step's false in round 4 ends it.
    hud_Hooks.endLoop = [] { ++s_leaves; };
    bool picked = false, cleared = false;
    int leftAfterPicks = -1;
    run([&](int n) {
        // Clears the click of the step before, so each one lasts for a single round.
        in_Mouse.rclick = 0;
        if (n == 2) {
            const int32_t icon = slotIcon(TP_WARE);
            // Picks 3 of the 9 in store. The right click set along with it is handled before step
            // 3, which must find the picks gone and the counter still 0; the second click, now
            // without picks, brings it to 1.
            d2_SetObjectValue(icon, 0, 9, 3, 0);
            picked = trade_PlacePicks();
            in_Mouse.rclick = 1;
        } else if (n == 3) {
            cleared = !trade_PlacePicks();
            leftAfterPicks = s_leaves;
            in_Mouse.rclick = 1;
        } else if (n == 4) {
            return false;
        }
        return true;
    });
    EXPECT_TRUE(picked);
    EXPECT_TRUE(cleared) << "the picks are dropped";
    EXPECT_EQ(leftAfterPicks, 0) << "the screen stays";
    EXPECT_EQ(s_leaves, 1) << "the right click without picks leaves";
}

// The route point's amount fields are number fields that can be typed: each shows the
// amount of its load or unload entry.
TEST_F(TradeScreenPicture, RoutePointAmountsAreNumberFields)
{
    if (!model_)
        return;
    RtPoint p{};
    p.cart = town.karren->id;
    p.building = town.werkstatt->id;
    // Each entry is a pair of goods and amount. The amounts 7 and 2 differ so that load and unload
    // can be told apart, and all other entries stay zero.
    p.load[0][0] = TP_WARE;
    p.load[0][1] = 7;
    p.unload[0][0] = TP_ITEM;
    p.unload[0][1] = 2;
    RtEdit e;
    e.cart = town.karren;
    e.route = &p;
    static std::vector<int32_t> s_values;
    s_values.clear();
    // Sets the hook directly instead of using run, since nothing is drawn. Keeping the old one in
    // saved_ lets TearDown restore it as well.
    saved_ = hud_Hooks.frame;
    hud_Hooks.frame = [](const void*, uint32_t) -> int {
        for (int32_t i = 0; i <= D2_LAST_OBJECT; ++i) {
            const D2Object* o = d2_Obj(i);
            // The input data is fetched only for objects in use that are input fields; for the
            // rest ic stays null and they are skipped.
            const D2InputIcon* ic = o && o->inUse && o->type == D2T_INPUT ? d2_IconOf(i) : nullptr;
            if (ic && (ic->flags & D2I_NUMBER))
                s_values.push_back(d2_GetObjectValue(i));
        }
        // Ends the window after one pass, so each field is collected once.
        return 0;
    };
    rt_EditPointWindow(&e, &p, -1);
    hud_Hooks.frame = saved_;
    // Sorted because the order in which the window creates its fields does not matter here.
    std::sort(s_values.begin(), s_values.end());
    const std::vector<int32_t> want = {2, 7};
    EXPECT_EQ(s_values, want) << "a number field for each amount";
}

}  // namespace
