// The person bar, the info panel and the screen widgets on the demo data set's forms
// and graphics over the tiny town, drawn headless through GL: info_panel.bmp (with
// info_panel_person.bmp and info_panel_cart.bmp) and person_bar.bmp; a house burning
// with the demo fire script, house_fire.bmp.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/spine_install.h"
#include "base/display.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "script/ecmd_base.h"
#include "script/groups/ecmd_groups.h"
#include "characters/ch_character.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/types/ht_construction.h"
#include "events/hooks/evt_event_hooks.h"
#include "events/types/ht_fire.h"
#include "tests/layers/hook_reset.h"
#include "tests/support/tiny_town.h"
#include "tests/townview/picture_stage.h"
#include "tests/townview/town_life_fixture.h"
#include "town/sv_frame.h"
#include "town/sv_info_panel.h"
#include "town/lc_townview.h"
#include "town/sv_location.h"
#include "town/sv_pennants.h"
#include "town/sv_person_bar.h"
#include "town/sv_town_life.h"
#include "town/sv_widgets_menus.h"
#include "units/d2.v1/d2_font.h"
#include "units/d3/d3_textures.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_beruf.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "units/d3/d3_character_hooks.h"
#include "world/hooks/he_model_hooks.h"

namespace {

// Stands in for both callbacks of an event type, so a test's events sit in the pool without acting
// and keep the states and data words that the test writes into them.
void none(HeEvent*) {}

// The panels' place on the 640 x 480 stage: the screen width - 104, 262.
constexpr int kPanelX = 640 - 104, kPanelY = 262;

// The suites below are aliases of this fixture: each test gets a freshly built tiny town, the
// mounted demo data and an empty view. The tests mostly work by setting the view's globals and
// calling its update functions directly, as the mouse and the frame loop would.
class PanelStage : public TownPictureStage {
protected:
    // The town has to be built before the view and event state that points into it. An ASSERT that
    // fails here leaves at once with model_ still false.
    void SetUp() override
    {
        openStage(-20);
        // A fatal failure or a skip inside openStage ends just that helper, so SetUp has to look
        // for it and stop by itself.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 77));
        main_InstallAll();
        vfs_exit(0);
        ASSERT_EQ(vfs_init(OST_DEMO_DATA, VFS_MODE_UPPER), 1);
        ts_SetTextureDir("textures/");
        ASSERT_EQ(he_Init(), 0);
        // Serials start at 1 again for each test, so they do not depend on the events of an
        // earlier one; the fire test builds script names from them.
        he_SetNextSerial(1);
        // These types get the empty callbacks. The fire test registers its own type with the real
        // handlers instead.
        for (int t : {4, 13, 30})
            he_RegisterType(t, none, none);
        AktSpieler = town.spieler;
        // The tiny town's name texts stand for the definition's: the titles expand.
        ready_ = txt_Ready;
        txt_Ready = 1;
        clearView();
        Jetzt.stunde = 10;
        // Set last, so that it vouches for the whole setup: TearDown takes the model apart only
        // when this was reached.
        model_ = true;
    }
    void TearDown() override
    {
        // The order matters. Closing the bar builds the panel again, so the panel is closed after
        // it. The view's pointers are dropped and the figures deleted while the model they belong
        // to still exists; events, files and the model itself go last.
        if (model_) {
            hud_ClosePlayerBar();
            sv_CloseInfoPanel();
            clearView();
            for (uint16_t n : made) {
                // Looked up through the handle and checked, since a test may already have deleted
                // the figure and zeroed the handle.
                if (ChCharacter* c = ch_FromHandle(SpielerTab[n].hFigur))
                    ch_Delete(c);
                SpielerTab[n] = Spieler{};
                // A value-initialised record has index 0, which does not mark a free slot;
                // worker() expects GM_NO_SPIELER there, so it is written separately.
                SpielerTab[n].index = GM_NO_SPIELER;
            }
            he_Exit();
            txt_Ready = ready_;
            vfs_exit(0);
            gm_Exit();
        }
        // Outside the model_ block: the stage is closed even when the setup stopped early.
        closeStage();
    }
    // Puts the view's globals back to nothing chosen: null for places and objects, -1 for the
    // selected person. It runs at both ends of a test because these globals outlive the fixture,
    // and stale pointers would lead into a town already gone.
    static void clearView()
    {
        d2_ClickedObject = nullptr;
        sv_LocationBuilding = nullptr;
        sv_LocationObject = nullptr;
        sv_CurBuilding = sv_CurSite = nullptr;
        sv_CurRoom = nullptr;
        sv_LeavePending = 0;
        sv_SelectedPerson = -1;
        sv_SelectedCount = 0;
        std::memset(sv_Selected, 0, sizeof sv_Selected);
        sv_InfoPanel.rebuild = 1;
    }
    // A person working in the workshop with a figure standing in it.
    uint16_t worker(uint8_t diener, uint8_t beruf = 0)
    {
        // Slots are handed out from the top of the table downwards: the first worker gets
        // GM_MAX_SPIELER - 1, the second GM_MAX_SPIELER - 2. The count comes from made, so the
        // slot must be added there before the next call. The check below reports a slot that the
        // town already uses.
        int i = GM_MAX_SPIELER - 1 - int(made.size());
        Spieler& s = SpielerTab[i];
        EXPECT_EQ(s.index, GM_NO_SPIELER);
        EXPECT_NE(tl_AddWorker(i, 71000 + i, town.werkstatt), nullptr);
        s.attribut[0] = 100;
        // The number is taken before the slot is added to made, so the first worker of a test is
        // Hans0, the name that the title test searches for.
        std::snprintf(s.vorname, sizeof s.vorname, "Hans%d", int(made.size()));
        // No head icon: the bar's row then falls back to the generic portrait.
        s.kopfIcon = -1;
        s.dienerArt = diener;
        s.beruf = beruf;
        // TearDown frees exactly the slots listed here.
        made.push_back(uint16_t(i));
        return uint16_t(i);
    }
    // The first worker code of the workshop's prototype. People with this dienerArt and the
    // default beruf are the ones that mode 0 of the bar lists.
    uint8_t workerType() const { return gm_GebProt(town.werkstatt->prot)->arbeiterCode[0]; }
    // Creates an event of the player at the workshop that is due after the given hours. It returns
    // null when the pool refuses it, so callers assert on the result.
    HeEvent* event(int type, int hours)
    {
        HeRequest r = tl_Request(type, SpielerTab[town.spieler].id, town.werkstatt);
        gm_AddTime(&r.dueTime, hours, 0, 0);
        HeEvent* e = he_Create(&r);
        if (e) {
            // Start and end are written by hand because progress is measured between them. runTime
            // holds a moment, not a length: with 4 hours and the clock moved on by 1, the panel
            // shows 1 / 4 = 0.25.
            e->startTime = Jetzt;
            e->runTime = r.dueTime;
        }
        return e;
    }
    static int rowsInUse()
    {
        int n = 0;
        for (const SvBarRow& r : sv_PlayerBar.rows)
            n += r.person != SV_BAR_FREE;
        return n;
    }
    static bool listed(uint16_t person)
    {
        for (const SvBarRow& r : sv_PlayerBar.rows)
            if (r.person == person)
                return true;
        return false;
    }
    // Leaves behind what a real click would: the object's state and d2_ClickedObject. Nothing
    // reacts until the next update call reads them, and the pointer stays set until the test
    // clears it. A missing object ends just this helper, not the test.
    static void click(int32_t object, int state)
    {
        D2Object* o = d2_Obj(object);
        ASSERT_NE(o, nullptr);
        o->state = state;
        d2_ClickedObject = o;
    }
    // Counts the window's live objects that show the given graphic. A missing window gives 0,
    // because the loop condition tests w first, and an empty object slot adds nothing.
    static int graphicsIn(int32_t window, int32_t graphic)
    {
        const D2Window* w = d2_Win(window);
        int n = 0;
        for (int i = 0; w && i < w->objectCount; ++i) {
            const D2Object* o = d2_Obj(w->objects[i]);
            n += o && o->inUse && o->graphic == graphic;
        }
        return n;
    }
    // Gives an empty string when there is no title window or no text, so a search in it fails with
    // npos instead of reading through null.
    static std::string titleText()
    {
        const D2Window* w = d2_Win(sv_InfoPanel.title);
        return w && w->text ? w->text : "";
    }
    // Takes a colour as 0xRRGGBB and accepts light, warm tones whose channels fall from red to
    // blue. Equal channels pass too: 200, 200, 200 counts, while 200, 140, 120 fails on its green.
    static bool parchment(uint32_t c)
    {
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        return r > 180 && g > 150 && b > 100 && r >= g && g >= b;
    }
    // Counts the pixels that f accepts. x1 and y1 are exclusive and are cut to the picture's size,
    // but x0 and y0 are used as given and must not be negative.
    static int count(const PicImage& im, int x0, int y0, int x1, int y1, bool (*f)(uint32_t))
    {
        int n = 0;
        for (int y = y0; y < y1 && y < im.height; ++y)
            for (int x = x0; x < x1 && x < im.width; ++x)
                n += f(im.at(x, y));
        return n;
    }
    // Counts the pixels that differ in a half-open rectangle. It is cut to the size of a alone, so
    // b must be at least as large. An empty a gives 0, the same as two equal pictures.
    static int differing(const PicImage& a, const PicImage& b, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1 && y < a.height; ++y)
            for (int x = x0; x < x1 && x < a.width; ++x)
                n += a.at(x, y) != b.at(x, y);
        return n;
    }
    static constexpr uint32_t kDraw = 0x40 | 0x80;     // render and draw the 2D layer
    TinyTown town;
    std::vector<uint16_t> made;
    // True from the end of a complete SetUp; tests and TearDown ask it before touching the town.
    bool model_ = false;
    int ready_ = 0;

private:
    // Works through its lifetime alone. As the last member it is destroyed first, yet still after
    // TearDown has run.
    const HookReset hooks_;
};

// ---- Person bar --------------------------------------------------------------------

using PersonBar = PanelStage;

// The mode is fixed when the bar opens, so the bar is closed and opened again for each case; the
// rows are filled by the following sv_UpdatePersonList.
TEST_F(PersonBar, ModesPickWorkersGuardsOrEveryone)
{
    if (!model_)
        return;
    // The master has the workers' dienerArt and differs from the hand by beruf 3 alone. That is
    // enough to keep him out of mode 0, so he appears just in mode 2.
    const uint16_t hand = worker(workerType()), guard = worker(11), master = worker(workerType(), 3);
    struct Case {
        int mode;
        bool hand, guard, master;
    } cases[] = {{0, true, false, false}, {1, false, true, false}, {2, true, true, true}};
    for (const Case& c : cases) {
        hud_OpenPlayerBar(c.mode);
        ASSERT_GE(sv_PlayerBar.form, 0) << "Misc\\PlayerBar from the demo data";
        sv_UpdatePersonList(town.werkstatt);
        EXPECT_EQ(listed(hand), c.hand) << "mode " << c.mode;
        EXPECT_EQ(listed(guard), c.guard) << "mode " << c.mode;
        EXPECT_EQ(listed(master), c.master) << "mode " << c.mode;
        hud_ClosePlayerBar();
        EXPECT_EQ(sv_PlayerBar.form, -1);
    }
}

TEST_F(PersonBar, ThirtyTwoRowsSeventyEightApartAndTheNameWithHealth)
{
    if (!model_)
        return;
    // Two more than the 32 rows. After one worker is taken away 33 remain, still enough to fill
    // the bar, so the freed row must find a replacement.
    for (int i = 0; i < 34; ++i)
        worker(workerType());
    hud_OpenPlayerBar(0);
    ASSERT_GE(sv_PlayerBar.form, 0);
    sv_UpdatePersonList(town.werkstatt);
    EXPECT_EQ(rowsInUse(), SV_BAR_ROWS) << "the walk stops when every row is in use";
    const D2Object* second = d2_Obj(sv_PlayerBar.rows[1].frame);
    const D2Object* first = d2_Obj(sv_PlayerBar.rows[0].frame);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->y - first->y, SV_BAR_ROW_STEP);
    EXPECT_EQ(first->graphic, 1500);
    EXPECT_EQ(d2_Obj(sv_PlayerBar.rows[0].portrait)->graphic, SV_PANEL_GENERIC_PORTRAIT) << "no head icon";
    // A worker gone frees his row; the next walk fills it with one not yet listed.
    const uint16_t gone = sv_PlayerBar.rows[3].person;
    // The figure is fetched before the handle is cleared, since the handle is the way to it. The
    // person's record stays in the table; losing the figure is what takes him off the list.
    ChCharacter* c = ch_FromHandle(SpielerTab[gone].hFigur);
    SpielerTab[gone].hFigur = 0;
    ch_Delete(c);
    sv_UpdatePersonList(town.werkstatt);
    EXPECT_EQ(rowsInUse(), SV_BAR_ROWS);
    EXPECT_FALSE(listed(gone));
    const D2Window* list = d2_Win(sv_PlayerBar.list);
    ASSERT_NE(list, nullptr);
    // One scroll step moves the list by a whole row.
    EXPECT_EQ(list->scrollStep, SV_BAR_ROW_STEP);
}

// Follows one dismissal through its stages: a click marks the row, the next update turns it into a
// selection, the button queues a command, and the shared record changes when that command runs.
TEST_F(PersonBar, TheSelectedAreSentAwayThroughCommand71)
{
    if (!model_)
        return;
    const uint16_t a = worker(workerType()), b = worker(workerType());
    HeEvent* e = event(4, 8);
    ASSERT_NE(e, nullptr);
    // The two workers are tied to the event by calling the executing function directly, without a
    // command, so the queue holds nothing of this when the button is tested.
    sv_ApplyChangePlayerHE(nullptr, nullptr, a, e);
    sv_ApplyChangePlayerHE(nullptr, nullptr, b, e);
    hud_OpenPlayerBar(0);
    ASSERT_GE(sv_PlayerBar.form, 0);
    sv_UpdatePersonList(town.werkstatt);
    // The row is searched for because the order in which the walk lists people is not part of this
    // test; -1 means that he was not listed.
    int row = -1;
    for (int k = 0; k < SV_BAR_ROWS; ++k)
        if (sv_PlayerBar.rows[k].person == a)
            row = k;
    ASSERT_GE(row, 0);
    EXPECT_EQ(sv_PlayerBar.rows[row].symbolGraphic[0], 1279) << "the production's symbol";
    // The update that follows reads this click and must set both marks: the row's own flag and the
    // entry in sv_Selected, which is shared with the rest of the view.
    click(sv_PlayerBar.rows[row].portrait, 1);
    sv_UpdatePersonList(town.werkstatt);
    EXPECT_EQ(sv_PlayerBar.rows[row].selected, 1);
    EXPECT_EQ(sv_Selected[a], 1);
    click(sv_PlayerBar.sendAway, 0);
    sv_UpdatePersonList(town.werkstatt);
    // Cleared so that no later pass takes the same click a second time.
    d2_ClickedObject = nullptr;
    EXPECT_EQ(sv_PlayerBar.rows[row].selected, 0) << "deselected";
    EXPECT_EQ(sv_Selected[a], 0);
    EXPECT_EQ(SpielerTab[a].hEvent, he_Handle(e)) << "nothing changes before the command runs";
    // Runs the queued command. Before it both workers still hold the event's handle; after it a
    // has 0 and b is unchanged.
    cmt_Step();
    EXPECT_EQ(SpielerTab[a].hEvent, 0u) << "sent away";
    EXPECT_EQ(SpielerTab[a].szene384, 0);
    EXPECT_EQ(SpielerTab[b].hEvent, he_Handle(e)) << "the unselected one keeps working";
    EXPECT_EQ(e->param[0], 1);
}

// ---- Info panel --------------------------------------------------------------------

using InfoPanel = PanelStage;

TEST_F(InfoPanel, TwoSelectedShowTheirCountAndTheGenericPortrait)
{
    if (!model_)
        return;
    const uint16_t a = worker(workerType());
    worker(workerType());
    // The selected person stays the same through both halves of the test. The count alone decides
    // between the group's title and his own name.
    sv_SelectedPerson = a;
    sv_SelectedCount = 2;
    sv_UpdateInfoPanel();
    ASSERT_GE(sv_InfoPanel.form, 0) << "panel\\infopanel_personen";
    EXPECT_NE(titleText().find("2 Arbeiter"), std::string::npos) << titleText();
    const D2Object* portrait = d2_Obj(sv_InfoPanel.portrait);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->graphic, SV_PANEL_GENERIC_PORTRAIT);
    // One selected: his name and health, his own portrait.
    sv_SelectedCount = 1;
    sv_UpdateInfoPanel();
    EXPECT_NE(titleText().find("Hans0"), std::string::npos) << titleText();
    // The health's percent sign is the character that the window draws as text: a
    // plain "%" there would be read as a code and dropped.
    EXPECT_NE(titleText().find("\x16"), std::string::npos) << titleText();
    EXPECT_EQ(titleText().find('%'), std::string::npos) << titleText();
}

TEST_F(InfoPanel, ACartListsAtMostFourGoods)
{
    if (!model_)
        return;
    ObjektInst* cart = town.karren;
    ASSERT_NE(cart, nullptr);
    const int32_t owner = cart->owner;
    // The routing button is there for the player's own cart, so the cart is made his for the test
    // and handed back at the end.
    cart->owner = SpielerTab[town.spieler].id;
    // The goods do not hang on the cart itself but on this object in its tree. It is looked up
    // first and created when the cart has none.
    ObjektInst* load = gm_FindInBaum(gm_ObjektOfHandle(cart->hKind), 477);
    if (!load)
        load = gm_NewObjekt(cart->id, 477, 1);
    ASSERT_NE(load, nullptr);
    // Five kinds with amounts of 10 to 50, one more than the panel has places for, so the limit of
    // four is really reached.
    for (int prot = 1; prot <= 5; ++prot)
        ASSERT_NE(gm_NewObjekt(+load->id, prot, 10 * prot), nullptr) << prot;
    sv_LocationObject = cart;
    sv_UpdateInfoPanel();
    ASSERT_GE(sv_InfoPanel.form, 0) << "panel\\infopanel_transporter";
    ASSERT_GE(sv_InfoPanel.cartLoad, 0);
    EXPECT_GE(sv_InfoPanel.manage, 0) << "the player's own cart has the routing button";
    sv_UpdateInfoPanel();
    int goods = 0;
    // The goods array holds pairs: 2 * k is the symbol of good k and 2 * k + 1 its amount. Entries
    // 0 and 2 are therefore the first two symbols, compared below for their spacing.
    for (int k = 0; k < SV_PANEL_GOODS; ++k) {
        goods += sv_InfoPanel.goods[2 * k] >= 0;
        EXPECT_GE(sv_InfoPanel.goods[2 * k + 1], 0) << "the amount of good " << k;
    }
    EXPECT_EQ(goods, SV_PANEL_GOODS);
    const D2Object* first = d2_Obj(sv_InfoPanel.goods[0]);
    const D2Object* second = d2_Obj(sv_InfoPanel.goods[2]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->x - first->x, 32);
    cart->owner = owner;
}

// Bar and panel never show together here. The location may change while the bar is open, and
// closing the bar then builds the panel for the current place without a call to
// sv_UpdateInfoPanel.
TEST_F(InfoPanel, ClosedWhileTheBarIsOpenAndBuiltWhenItCloses)
{
    if (!model_)
        return;
    sv_LocationBuilding = town.werkstatt;
    sv_UpdateInfoPanel();
    ASSERT_GE(sv_InfoPanel.form, 0);
    hud_OpenPlayerBar(0);
    EXPECT_EQ(sv_InfoPanel.form, -1) << "the bar hides the panel";
    sv_LocationBuilding = town.schmiede;
    sv_UpdateInfoPanel();
    EXPECT_EQ(sv_InfoPanel.form, -1) << "not built while the bar is open";
    hud_ClosePlayerBar();
    EXPECT_GE(sv_InfoPanel.form, 0) << "built again when the bar closes";
    // The panel must show the place chosen while it was hidden, not the workshop it was last built
    // for.
    EXPECT_EQ(sv_InfoPanel.building, town.schmiede);
    // Nothing changed while the bar was open: the panel comes back all the same.
    hud_OpenPlayerBar(0);
    EXPECT_EQ(sv_InfoPanel.form, -1);
    hud_ClosePlayerBar();
    EXPECT_GE(sv_InfoPanel.form, 0) << "shown again after an open bar with nothing changed";
}

// The bits of flags2 choose which kind of work is shown, and the matching event supplies the
// numbers. Flags and clock are saved first because both are changed along the way.
TEST_F(InfoPanel, ProgressOfTheBuildingsWork)
{
    if (!model_)
        return;
    GebaeudeInst* b = town.werkstatt;
    const uint8_t flags = b->flags2;
    const GameTime now = Jetzt;
    HeEvent* upgrade = event(30, 4);
    ASSERT_NE(upgrade, nullptr);
    // The upgrade needs both parts: this bit on the building and the type 30 event at it.
    b->flags2 = uint8_t(flags | 0x40);
    sv_LocationBuilding = b;
    sv_UpdateInfoPanel();
    ASSERT_GE(sv_InfoPanel.emblem, 0);
    gm_AddTime(&Jetzt, 1, 0, 0);
    sv_InfoPanelRefresh();
    ASSERT_GE(sv_InfoPanel.progress, 0) << "the progress symbol";
    EXPECT_EQ(d2_Obj(sv_InfoPanel.progress)->graphic, SV_PANEL_PROGRESS);
    EXPECT_NEAR(d2_Obj(sv_InfoPanel.emblem)->progress, 0.25f, 0.01f) << "one hour of four";
    // A construction without its event shows 0.05, below stage 4 as well; past it the
    // share of its stages done, at least 0.01.
    b->flags2 = uint8_t((flags & ~0xC5) | 0x01);
    sv_InfoPanelRefresh();
    EXPECT_NEAR(d2_Obj(sv_InfoPanel.emblem)->progress, 0.05f, 1e-4f);
    HeEvent* site = event(HE_GEBAEUDE_BAUEN, 24);
    ASSERT_NE(site, nullptr);
    site->state = 3;
    he_SetDataWord(site, 6, 4);     // the site's stages
    he_SetDataWord(site, 7, 3);     // the stages done
    sv_InfoPanelRefresh();
    // The stage counts already say 3 of 4 here, but state 3 keeps the fixed 0.05. With state 5 the
    // same counts give 3 / 4 = 0.75, and 0 of 4 is raised to 0.01.
    EXPECT_NEAR(d2_Obj(sv_InfoPanel.emblem)->progress, 0.05f, 1e-4f) << "stage 3";
    site->state = 5;
    sv_InfoPanelRefresh();
    EXPECT_NEAR(d2_Obj(sv_InfoPanel.emblem)->progress, 0.75f, 1e-4f) << "three of four";
    he_SetDataWord(site, 7, 0);
    sv_InfoPanelRefresh();
    EXPECT_NEAR(d2_Obj(sv_InfoPanel.emblem)->progress, 0.01f, 1e-4f) << "none yet: at least 0.01";
    // With none of the four bits left there is no work to show, and the progress symbol is taken
    // away.
    b->flags2 = uint8_t(flags & ~0xC5);
    sv_InfoPanelRefresh();
    EXPECT_EQ(sv_InfoPanel.progress, -1);
    b->flags2 = flags;
    Jetzt = now;
}

// ---- Screen widgets ------------------------------------------------------------------

using LocationWidgets = PanelStage;

// One caption 100 wide in a window 400 wide: a button of 132 at 134, centred on 200
// (the demo font's letters advance 9 and its spaces 11, and 2 more for the line, so six
// letters and four spaces make 100); four of them no longer fit their shares and are
// packed m + 8 apart about the middle.
TEST_F(LocationWidgets, OneCaptionOfOneHundredInFourHundredAndFourPacked)
{
    if (!model_)
        return;
    const std::string caption = "Ein    Tor";
    // The positions checked below all rest on this width of 100; another font would fail here
    // first and not in the arithmetic.
    ASSERT_EQ(d2_TextWidth(caption.c_str(), SV_BUTTON_ROW_FONT), 100) << caption;
    const int32_t w = d2_CreateWindow(0, 0, 400, 100, 0);
    ASSERT_GE(w, 0);
    // Objects carry screen coordinates, so the window's own x is subtracted to compare places
    // within it.
    const int32_t left = d2_Win(w)->x;
    int32_t out[4] = {-1, -1, -1, -1};
    ASSERT_EQ(sv_AddButtonRow(w, 10, out, 1, caption.c_str()), 1);
    const D2Object* o = d2_Obj(out[0]);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->w, 132);
    // 100 of text and 32 of margin make 132, and (400 - 132) / 2 = 134.
    EXPECT_EQ(o->x - left, 134);
    const char* c = caption.c_str();
    // The captions are variable arguments, so the count before them must match the number passed.
    // Each share would be 400 / 4 = 100, less than the 132 a button needs, which brings on the
    // packed layout.
    ASSERT_EQ(sv_AddButtonRow(w, 40, out, 4, c, c, c, c), 4);
    // m 132, d 140: |400 - 560| / 2 + 70 - 66 = 84, then 140 apart.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(d2_Obj(out[k])->x - left, 84 + 140 * k) << k;
    // A count of 0 adds no button although a caption is given, and the output array keeps its -1.
    int32_t none[1] = {-1};
    EXPECT_EQ(sv_AddButtonRow(w, 10, none, 0, c), 0);
    EXPECT_EQ(none[0], -1);
    d2_DeleteWindow(w);
}

TEST_F(LocationWidgets, PipsOfValuesAndComparisons)
{
    if (!model_)
        return;
    constexpr int32_t g = 1265;
    const int32_t w = d2_CreateWindow(0, 0, 200, 40, 0);
    ASSERT_GE(w, 0);
    // sv_DrawBar takes no window argument and draws into the current one, so this has to be set
    // first.
    d2_CurrentWindow = w;
    EXPECT_EQ(sv_DrawBar(0, 0, 41, g), 1);
    EXPECT_EQ(graphicsIn(w, g), 0) << "41: no full pip";
    EXPECT_EQ(graphicsIn(w, g + 1), 1) << "41: one half pip";
    // 41 and 42 lie on either side of the step to a full pip. The second bar goes into the same
    // window, so the counts include what the first one drew.
    EXPECT_EQ(sv_DrawBar(0, 20, 42, g), 1);
    EXPECT_EQ(graphicsIn(w, g), 1) << "42: one full pip";
    d2_DeleteWindow(w);

    Spieler& s = SpielerTab[worker(workerType())];
    s.attribut[2] = 100;
    // Each case sets what alters the attribute and the whole pips expected. At 42 to a pip, the
    // stored 100 gives 2, the halved 50 gives 1 and 226 gives 5. On a loss the plain pips stand
    // for the lower present value and the stored one appears as g + 2; on a gain the stored value
    // is plain and the present one appears as g + 4.
    struct Case {
        bool (*hook)(int, int);
        uint32_t office;
        int plain, loss, gain;      // pips of g, g + 2, g + 4
    } cases[] = {
        {nullptr, 0, 2, 0, 0},                                      // within 1 %: the stored only
        {[](int, int type) { return type == 155; }, 0, 1, 2, 0},    // halved: 50 over 100
        {nullptr, 1u << 11, 2, 0, 5},                               // + 0.5: 226 over 100
    };
    for (const Case& c : cases) {
        // A global hook, replaced for each case and set back to null after the loop, so it does
        // not reach the tests that follow.
        he_ModelHooks.nimmtTeil = c.hook;
        s.officeFlags = c.office;
        // A new window for each case lets the counts start at 0.
        const int32_t v = d2_CreateWindow(0, 0, 200, 40, 0);
        d2_CurrentWindow = v;
        sv_CompareBar(0, 0, &s, 2, g);
        EXPECT_EQ(graphicsIn(v, g), c.plain) << gm_GetAttribut252(&s, 2);
        EXPECT_EQ(graphicsIn(v, g + 2), c.loss) << gm_GetAttribut252(&s, 2);
        EXPECT_EQ(graphicsIn(v, g + 4), c.gain) << gm_GetAttribut252(&s, 2);
        d2_DeleteWindow(v);
    }
    he_ModelHooks.nimmtTeil = nullptr;
    s.officeFlags = 0;
}

// ---- Pictures ----------------------------------------------------------------------

using InfoPanelPicture = PanelStage;

// One panel after another is drawn and compared with the picture before it. Location and selection
// are cleared between them, so each frame has a single reason for what it shows.
TEST_F(InfoPanelPicture, BuildingPersonAndCart)
{
    if (!model_)
        return;
    const PicImage empty = frame(kDraw);
    ASSERT_FALSE(empty.rgb.empty());
    // 104 * 200 = 20800 pixels. A third of them, 6933, must be parchment; the rest is left to
    // text, emblem and frame.
    const int area = 104 * 200;
    sv_LocationBuilding = town.werkstatt;
    sv_UpdateInfoPanel();
    ASSERT_GE(sv_InfoPanel.form, 0);
    const PicImage building = frame(kDraw, "info_panel.bmp");
    EXPECT_GT(count(building, kPanelX, kPanelY, kPanelX + 104, kPanelY + 200, parchment), area / 3)
        << "the panel's parchment at the right edge";
    // The title's letters: dark ink in the top 44 rows.
    EXPECT_GT(count(building, kPanelX, kPanelY + 4, kPanelX + 104, kPanelY + 48,
                    [](uint32_t c) { return ((c >> 16) & 255) < 90 && ((c >> 8) & 255) < 90; }), 40)
        << "the owner's name and the kind";
    EXPECT_EQ(differing(empty, building, 0, 0, kPanelX, 480), 0) << "nothing left of the panel";
    // The emblem of the joinery (1063 + 41) at ((104 - 48) / 2, 72) of the panel.
    EXPECT_GT(differing(empty, building, kPanelX + 28, kPanelY + 72, kPanelX + 76, kPanelY + 120), 48 * 48 / 2)
        << "the emblem";

    sv_LocationBuilding = nullptr;
    sv_SelectedPerson = worker(workerType());
    sv_SelectedCount = 1;
    sv_UpdateInfoPanel();
    const PicImage person = frame(kDraw, "info_panel_person.bmp");
    EXPECT_GT(differing(building, person, kPanelX, kPanelY, kPanelX + 104, kPanelY + 200), 400)
        << "the person's panel differs from the building's";

    sv_SelectedPerson = -1;
    sv_SelectedCount = 0;
    town.karren->owner = SpielerTab[town.spieler].id;
    sv_LocationObject = town.karren;
    sv_UpdateInfoPanel();
    ASSERT_GE(sv_InfoPanel.form, 0);
    const PicImage cart = frame(kDraw, "info_panel_cart.bmp");
    EXPECT_GT(differing(person, cart, kPanelX, kPanelY, kPanelX + 104, kPanelY + 200), 400)
        << "the cart's panel differs from the person's";
    EXPECT_GT(count(cart, kPanelX, kPanelY, kPanelX + 104, kPanelY + 200, parchment), area / 3);
}

TEST_F(InfoPanelPicture, PersonBarRows)
{
    if (!model_)
        return;
    for (int i = 0; i < 3; ++i)
        worker(workerType());
    // Taken after the workers are made, so their figures are in both pictures and do not count as
    // a difference made by the bar.
    const PicImage empty = frame(kDraw);
    hud_OpenPlayerBar(0);
    ASSERT_GE(sv_PlayerBar.form, 0);
    sv_UpdatePersonList(town.werkstatt);
    const PicImage bar = frame(kDraw, "person_bar.bmp");
    ASSERT_FALSE(bar.rgb.empty());
    const D2Window* list = d2_Win(sv_PlayerBar.list);
    ASSERT_NE(list, nullptr);
    // Three rows of 78 drawn, the fourth row's place as before.
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(differing(empty, bar, list->x, list->y + 78 * k + 17, list->x + 104, list->y + 78 * k + 60), 300)
            << "row " << k;
    EXPECT_EQ(differing(empty, bar, 0, 0, kPanelX, 480), 0) << "nothing left of the bar";
}

// The demo data set's pennant mesh on two pennant places of the player's workshop, in
// his arms; another coat of arms changes the cloth.
TEST_F(InfoPanelPicture, PennantsInTheOwnersArms)
{
    if (!model_)
        return;
    GebaeudeInst* b = town.werkstatt;
    // The owner belongs to the town and not to made, so TearDown does not reset him; his kind and
    // arms are saved here and put back at the end.
    Spieler& owner = SpielerTab[b->besitzer];
    const uint8_t art = owner.art;
    const int32_t wappen = owner.wappen;
    owner.art = PLAYER;
    owner.wappen = 1434;
    D3SceneObject* node = d3_SpawnObject(D3_GROUP, "building");
    d3_LinkObject(node);
    d3_SetPosition3f(node, 0, -30, 100);
    // The building finds its scene node through this handle, so it is set, and the two dummies
    // hung on the node, before the pennants are asked for.
    b->hNode = d3_CharacterNodeHooks.handleOf(node);
    tl_AddDummy(node, "dummy_FAHNE", -50, 0, 0);
    tl_AddDummy(node, "dummy_FAHNE", 20, 0, 0);
    const PicImage bare = frame(kDraw);
    sv_CreatePennants(b);
    const PicImage first = frame(kDraw, "pennants.bmp");
    ASSERT_FALSE(first.rgb.empty());
    EXPECT_GT(differing(bare, first, 0, 0, W, H), 400) << "two pennants drawn";
    // Blue must exceed green by more than 40 and red by more than 25: 120, 80, 130 counts, while
    // 100, 80, 130 does not.
    const auto violet = [](uint32_t c) {
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, bl = c & 255;
        return bl > g + 40 && r > g + 25;
    };
    int cloth = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            cloth += violet(first.at(x, y)) && !violet(bare.at(x, y));
    EXPECT_GT(cloth, 100) << "the violet cloth of the pennants";
    owner.wappen = 1435;       // the red band
    // Changes the cloth on the pennants already standing; they are not created a second time.
    sv_ApplyWappen(owner.index);
    const PicImage other = frame(kDraw, "pennants_other_arms.bmp");
    EXPECT_GT(differing(first, other, 0, 0, W, H), 50) << "the band of the other coat of arms";
    // One pennant for each of the two dummies.
    EXPECT_EQ(sv_RemovePennants(b), 2);
    b->hNode = 0;
    owner.wappen = wappen;
    owner.art = art;
}

// The demo data set's smoke script on the real interpreter: a production starts it at
// the chimney, a cap with a dark stream rises there; completion stops it and takes both.
TEST_F(InfoPanelPicture, ChimneySmokeFromTheDemoScript)
{
    if (!model_)
        return;
    std::ifstream in(std::string(OST_DEMO_DATA) + "scripts/effekte/Schornstein_dunkel.esc");
    ASSERT_TRUE(in.good()) << "the demo data set's smoke script";
    std::stringstream text;
    text << in.rdbuf();
    MemoryScripts scripts(false);
    MemoryScripts::s_files["Schornstein_dunkel.esc"] = text.str();
    ecmd_RegisterBaseCommands();
    ecmd_RegisterGameCommands();
    GebaeudeInst* b = town.werkstatt;
    D3SceneObject* node = d3_SpawnObject(D3_GROUP, "building");
    d3_LinkObject(node);
    d3_SetPosition3f(node, 0, -60, 100);
    b->hNode = d3_CharacterNodeHooks.handleOf(node);
    tl_AddDummy(node, "dummy_RAUCH_0", -40, 20, 0);
    // sv_SmokeScript runs parallel to the building table, so the pointer's distance from its start
    // is the index. -1 means that no script is running.
    const int slot = int(b - lpGebaeudeINST);
    sv_SmokeScript[slot] = -1;
    const uint16_t w = worker(workerType());
    HeEvent* e = event(4, 8);
    ASSERT_NE(e, nullptr);
    sv_ApplyChangePlayerHE(nullptr, nullptr, w, e);
    const PicImage before = frame(kDraw);
    sv_StartSmoke(b);
    ASSERT_NE(sv_SmokeScript[slot], -1) << cmt_TakeLog();
    // The frames run the script (its main makes the cap and the stream) and the puffs.
    PicImage smoke;
    for (int f = 0; f < 12; ++f) {
        // The clock is moved by hand, 60 ticks a pass and 720 over the loop, so the smoke's age
        // does not depend on the speed of the machine. Scripts are updated before the frame that
        // shows their effect.
        tb_Tick.store(tb_Tick.load() + 60);
        evt_UpdateScripts();
        smoke = frame(kDraw, f == 11 ? "smoke.bmp" : nullptr);
    }
    EXPECT_NE(d3_FindObject(nullptr, D3M_ALL, nullptr, "sp_RAUCH"), nullptr) << "the chimney's cap\n" << cmt_TakeLog();
    EXPECT_NE(d3_Work.firstSystem, nullptr) << "the smoke's stream";
    ASSERT_FALSE(smoke.rgb.empty());
    // Just the upper half is compared, where the smoke rises.
    EXPECT_GT(differing(before, smoke, 0, 0, W, H / 2), 30) << "puffs above the chimney";
    e->state = 2;
    // The same call that started the smoke also ends it: it looks at the building's production
    // again, finds the event in state 2 and stops the script.
    sv_StartSmoke(b);
    EXPECT_EQ(sv_SmokeScript[slot], -1);
    EXPECT_EQ(d3_FindObject(nullptr, D3M_ALL, nullptr, "sp_RAUCH"), nullptr) << "the script's end takes the cap";
    EXPECT_EQ(d3_Work.firstSystem, nullptr) << "and the stream";
    b->hNode = 0;
}

// A house burning at its third flame stage with the demo data set's fire script: every
// stage's flames rise from its dummy; the fire's end takes embers and flames away.
using HouseFirePicture = PanelStage;

TEST_F(HouseFirePicture, FlamesOfTheDemoScriptAtStageTwo)
{
    if (!model_)
        return;
    std::ifstream in(std::string(OST_DEMO_DATA) + "scripts/specialevents/hausbrand.esc");
    ASSERT_TRUE(in.good()) << "the demo data set's fire script";
    std::stringstream text;
    text << in.rdbuf();
    MemoryScripts scripts(false);
    MemoryScripts::s_files["hausbrand.esc"] = text.str();
    ecmd_RegisterBaseCommands();
    ecmd_RegisterGameCommands();
    // The fire's real handlers are needed here, since he_RunBrand is what starts and ends the
    // flames.
    he_RegisterType(HE_EVT_BRAND, he_AllocBrand, he_RunBrand);
    GebaeudeInst* b = town.werkstatt;
    D3SceneObject* node = d3_SpawnObject(D3_GROUP, "building");
    d3_LinkObject(node);
    d3_SetPosition3f(node, 0, -60, 100);
    b->hNode = d3_CharacterNodeHooks.handleOf(node);
    b->flags &= ~1;
    tl_AddDummy(node, "dummy_FAHNE", -40, 40, 0);
    tl_AddDummy(node, "dummy_RAUCH_0", 0, 40, 0);
    tl_AddDummy(node, "dummy_BRAND", 40, 40, 0);
    HeRequest r = tl_Request(HE_EVT_BRAND, SpielerTab[town.spieler].id, b);
    r.flags = 0;    // shown here, owned elsewhere: the stages are set by hand
    const int32_t words[3] = {b->id, 25, -1};
    // The event data is a byte array addressed in words of 4 bytes, so each value is copied to 4
    // times its word index.
    std::memcpy(r.data + 4 * HF_BUILDING, &words[0], 4);
    std::memcpy(r.data + 4 * HF_STRENGTH, &words[1], 4);
    std::memcpy(r.data + 4 * HF_TOWN_FIRE, &words[2], 4);
    HeEvent* e = he_Create(&r);
    ASSERT_NE(e, nullptr);
    const PicImage before = frame(kDraw);
    PicImage fire;
    for (int stage = 0; stage < 3; ++stage) {
        // State and stage are set again before every run, so each pass starts the script of
        // exactly one stage. The earlier stages are not ended, and their flames burn on into the
        // last picture.
        e->state = 0;
        e->data[HF_STAGE_BYTE] = uint8_t(stage);
        he_RunBrand(e);
        for (int f = 0; f < 6; ++f) {
            tb_Tick.store(tb_Tick.load() + 60);
            evt_UpdateScripts();
            fire = frame(kDraw, stage == 2 && f == 5 ? "house_fire.bmp" : nullptr);
        }
        // The script's name joins serial and stage: serial 1 at stage 2 gives brand_he_1_2. The
        // hook must be found after its frames, so the script is still running then.
        const std::string name = "brand_he_" + std::to_string(e->serial) + "_" + std::to_string(stage);
        EXPECT_NE(evt_EventHooks.find(name.c_str()), -1) << name << "\n" << cmt_TakeLog();
    }
    EXPECT_NE(d3_FindObject(nullptr, D3M_ALL, nullptr, "sp_BRAND"), nullptr) << "the embers";
    EXPECT_NE(d3_Work.firstSystem, nullptr) << "the flames";
    ASSERT_FALSE(fire.rgb.empty());
    auto flame = [](uint32_t c) {
        const int red = (c >> 16) & 255, green = (c >> 8) & 255, blue = c & 255;
        return red > 150 && red > green + 40 && green > blue + 20;
    };
    // Measured against the picture before the fire, because the scene may hold flame-like colours
    // of its own.
    EXPECT_GT(count(fire, 0, 0, W, H, flame), count(before, 0, 0, W, H, flame) + 40) << "flames over the house";
    // State -1 ends the fire. The handler runs once, and two script updates then carry out the
    // removal without a frame being drawn.
    e->state = -1;
    he_RunBrand(e);
    for (int f = 0; f < 2; ++f)
        evt_UpdateScripts();
    EXPECT_EQ(d3_FindObject(nullptr, D3M_ALL, nullptr, "sp_BRAND"), nullptr) << "the fire's end takes the embers";
    EXPECT_EQ(d3_Work.firstSystem, nullptr) << "and the flames";
    b->hNode = 0;
}

}  // namespace
