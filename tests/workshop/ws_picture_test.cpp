// The workshop screens on the demo data set's forms, graphics and texts over the tiny
// town's joinery, drawn headless through GL in each screen's second frame (its rows are
// built in the first): production_screen.bmp, storage_screen.bmp, staff_book.bmp,
// master_letter.bmp, staff_book_carts.bmp (the book's fourth page).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/display.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "app/townlife_locations.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "politics/office_meisterbrief.h"
#include "screens/trade_production.h"
#include "screens/trade_staff_screens.h"
#include "screens/staff_books.h"
#include "screens/trade_storage.h"
#include "tests/layers/hook_reset.h"
#include "town/sv_book.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_stock.h"
#include "tests/support/proto_writer.h"
#include "tests/townview/picture_stage.h"
#include "tests/workshop/ws_env.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_pick.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/eval_price.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

namespace {

constexpr uint32_t kDraw = 0x677c7;

class WorkshopPicture : public TownPictureStage, public WsModel {
protected:
    void SetUp() override
    {
        openStage(-20);
        if (IsSkipped() || HasFatalFailure())
            return;
        buildModel();
        if (HasFatalFailure())
            return;
        model_ = true;
        vfs_exit(0);
        ASSERT_EQ(vfs_init(OST_DEMO_DATA, VFS_MODE_UPPER), 1);
        ts_SetTextureDir("textures/");
        txt_SetLanguage(DD_LANGUAGE);
        ASSERT_EQ(txt_OpenDefinition((std::string(OST_DEMO_DATA) + DD_TEXT_DEFINITION).c_str()), 1);
        Jetzt.stunde = 10;
    }
    void TearDown() override
    {
        hud_Hooks.frame = saved_;
        if (model_) {
            closeModel();
            txt_UnloadAll();
            vfs_exit(0);
        }
        closeStage();
    }
    // Runs the screen with a frame step that lets its first frame build the screen,
    // draws the second, keeps it under the name and ends the screen.
    PicImage shoot(const char* name, const std::function<void()>& screen)
    {
        saved_ = hud_Hooks.frame;
        s_self = this;
        s_name = name;
        s_image = PicImage{};
        s_calls = 0;
        hud_Hooks.frame = [](const void*, uint32_t) -> int {
            if (!s_self || !s_image.rgb.empty())
                return 0;
            // Pages turned first, one key 205 a frame.
            in_Key = 0;
            if (s_self->turns_ > 0) {
                --s_self->turns_;
                in_Key = 205;
                return 1;
            }
            if (++s_calls < 2)
                return 1;
            s_image = s_self->frame(kDraw, s_name);
            if (s_self->probe_)
                s_self->probe_();
            return 0;
        };
        screen();
        hud_Hooks.frame = saved_;
        s_self = nullptr;
        return s_image;
    }
    // Pixels of the picture for which the test holds.
    template <typename Test>
    static int pixels(const PicImage& p, Test test)
    {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += test(int(p.at(x, y) >> 16) & 255, int(p.at(x, y) >> 8) & 255, int(p.at(x, y)) & 255) ? 1 : 0;
        return n;
    }
    // Parchment-coloured pixels around the screen's middle, where every form is centred.
    static int parchment(const PicImage& p)
    {
        int n = 0;
        for (int y = 200; y < 280; ++y)
            for (int x = 260; x < 380; ++x) {
                const uint32_t c = p.at(x, y);
                const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
                n += r > 150 && g > 120 && b > 80 && r >= g && g >= b ? 1 : 0;
            }
        return n;
    }
    void expectScreen(const PicImage& p, const char* what)
    {
        ASSERT_FALSE(p.rgb.empty()) << what << ": no frame";
        EXPECT_GT(parchment(p), 120 * 80 / 3) << what << ": the form's parchment in the middle";
    }
    // The open book: its two pages' parchment left and right of the middle, and the
    // dark letters of the page forms on them.
    void expectBook(const PicImage& p, const char* what)
    {
        ASSERT_FALSE(p.rgb.empty()) << what << ": no frame";
        auto paper = [&](int x0, int x1) {
            int n = 0;
            for (int y = 140; y < 340; ++y)
                for (int x = x0; x < x1; ++x) {
                    const uint32_t c = p.at(x, y);
                    const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
                    n += r > 150 && g > 120 && b > 80 && r >= g && g >= b ? 1 : 0;
                }
            return n;
        };
        EXPECT_GT(paper(180, 310), 130 * 200 / 2) << what << ": the left page";
        EXPECT_GT(paper(330, 460), 130 * 200 / 2) << what << ": the right page";
        const int dark = pixels(p, [](int r, int g, int b) { return r < 90 && g < 90 && b < 90; });
        EXPECT_GT(dark, 200) << what << ": letters on the pages";
    }

    // Texts of the drawn frame's text objects.
    static std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; d2_Objects && i <= D2_LAST_OBJECT; ++i)
            if (d2_Objects[i].inUse && d2_Objects[i].text)
                out.emplace_back(d2_Objects[i].text);
        return out;
    }

    // The graphics of the drawn frame's shape objects.
    static std::vector<int32_t> graphics()
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; d2_Objects && i <= D2_LAST_OBJECT; ++i)
            if (d2_Objects[i].inUse && !d2_Objects[i].text)
                out.push_back(d2_Objects[i].graphic);
        return out;
    }

    // A place for the scene's book before the camera, as a room's lectern is: a point
    // of that name under a group of the stage.
    static D3SceneObject* stand(const char* name, D3Vector at = {0, -60, 40})
    {
        D3SceneObject* group = d3_SpawnObject(D3_GROUP, "lectern");
        d3_LinkObject(group);
        D3SceneObject* p = d3_SpawnObject(D3_POINT, name);
        d3_SetPosition(p, &at);
        d3_AttachObject(group, p);
        return p;
    }

    bool model_ = false;
    int turns_ = 0;                 // pages the book turns before its shot
    std::function<void()> probe_;   // called on the drawn frame
    int (*saved_)(const void*, uint32_t) = nullptr;
    static WorkshopPicture* s_self;
    static const char* s_name;
    static PicImage s_image;
    static int s_calls;
};
WorkshopPicture* WorkshopPicture::s_self = nullptr;
const char* WorkshopPicture::s_name = nullptr;
PicImage WorkshopPicture::s_image;
int WorkshopPicture::s_calls = 0;

// Nails have wood enough, tongs too little (5 raw units show 4) and the axe lacks its
// boards: the three ingredient marks and frames show in their colours.
TEST_F(WorkshopPicture, TheProductionScreenMarksItsIngredients)
{
    if (!model_)
        return;
    gm_NewObjekt(lager->id, PW_HOLZ, 5);
    while (ObjektInst* o = gm_FirstChild(catalogue()))
        gm_DelObjekt(o);
    offer(WS_NAGEL);
    offer(WS_ZANGE);
    offer(WS_BEIL);
    const PicImage p = shoot("production_screen.bmp", [&] { trade_ProductionScreen(town.werkstatt); });
    expectScreen(p, "production");
    // The colours as the lit scene dims them.
    const int green = pixels(p, [](int r, int g, int b) { return g > r + 50 && g > b + 50; });
    const int amber = pixels(p, [](int r, int g, int b) { return r > g + 20 && g > b + 70 && b < 60; });
    const int red = pixels(p, [](int r, int g, int b) { return r > 120 && r > g + 80 && r > b + 80; });
    EXPECT_GT(green, 60) << "marks and frame of enough (1869, 1872)";
    EXPECT_GT(amber, 60) << "mark and frame of short (1870, 1873)";
    EXPECT_GT(red, 60) << "mark and frame of missing (1871, 1874)";
}

TEST_F(WorkshopPicture, TheStorageStaffAndMasterScreensShow)
{
    if (!model_)
        return;
    gm_NewObjekt(lager->id, PW_HOLZ, 12);
    expectScreen(shoot("storage_screen.bmp", [&] { trade_StorageScreen(town.werkstatt, nullptr); }), "storage");
    // Page one gives the building's income in text 6700.
    int32_t sums[GM_BILANZ];
    eval_GebaeudeEinnahmen(town.werkstatt, town.werkstatt->nutzer, sums);
    char income[128];
    io_FormatText(income, sizeof income, 6700, {int(sums[17])});
    std::vector<std::string> shown;
    probe_ = [&] { shown = texts(); };
    {
        // The book lies open in the scene, its first two pages on its page textures.
        const HookReset keep;
        main_InstallLocationHooks();
        stand("ob_PERSONALBUCH");
        const D3Vector camera = d3_ActiveCamera->position;
        const PicImage book = shoot("staff_book.bmp", [&] { staff_PersonalBook(town.werkstatt, "ob_PERSONALBUCH"); });
        expectBook(book, "staff book");
        EXPECT_TRUE(d3_VecEqual(&camera, &d3_ActiveCamera->position, 0.01f)) << "the camera back where it was";
        EXPECT_EQ(d3t_FindObjectByName("Buch", 0), nullptr) << "the book's mesh is gone with the book";
    }
    probe_ = nullptr;
    std::vector<std::string> paged;
    probe_ = [&] { paged = texts(); };
    expectScreen(shoot("staff_book_form.bmp", [&] { staff_PersonalBook(town.werkstatt, "ob_PERSONALBUCH"); }),
                 "staff book without a book in the scene");
    for (const std::string& t : paged)
        EXPECT_NE(std::find(shown.begin(), shown.end(), t), shown.end()) << "page one as a form shows " << t;
    probe_ = nullptr;
    EXPECT_NE(std::string(income).find("Einnahmen"), std::string::npos) << income;
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(income)), shown.end()) << income;
    // The master's slot names the joinery's master, or nobody.
    char master[64];
    if (const Spieler* m = staff_SlotMaster(town.werkstatt))
        io_FormatText(master, sizeof master, "%1N7", {io_Person(m->index)});
    else
        io_FormatText(master, sizeof master, 6722);
    EXPECT_TRUE(master[0]);
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(master)), shown.end()) << master;
    // Page one names the owner, the first owner (the user) and the one who runs it.
    auto line = [](int text, const Spieler* s) {
        char name[64], out[128];
        if (s)
            io_FormatText(name, sizeof name, "%1N7", {io_Person(s->index)});
        else
            io_FormatText(name, sizeof name, 6722);
        io_FormatText(out, sizeof out, text, {name});
        return std::string(out);
    };
    GebaeudeInst* b = town.werkstatt;
    const std::string owner = line(6701, gm_SpielerAt(b->besitzer));
    EXPECT_NE(owner.find("Besitzer: "), std::string::npos) << owner;
    EXPECT_EQ(owner.find('%'), std::string::npos) << "a name, not its code: " << owner;
    for (const std::string& want : {owner, line(6702, gm_SpielerAt(b->nutzer)), line(6703, gm_FindPersonByThing(b))})
        EXPECT_NE(std::find(shown.begin(), shown.end(), want), shown.end()) << want;
    expectScreen(shoot("master_letter.bmp", [&] { office_ShowMeisterbrief(town.werkstatt); }), "master letter");
}

// The fourth page lists the joinery's carts, each with its driver's head, its picture
// and its place.
TEST_F(WorkshopPicture, TheStaffBooksFourthPageListsItsCarts)
{
    if (!model_)
        return;
    GebaeudeInst* b = town.werkstatt;
    std::vector<std::string> shown;
    // Two carts: a small one standing in the smithy, a large one at home.
    ObjektInst* small = gm_NewObjekt(b->id, PW_KARREN_KLEIN, 1);
    ASSERT_TRUE(small);
    gm_SetI32(small, OBJ_KARREN_GEB, b->id);
    gm_SetI32(small, OBJ_KARREN_ORT, town.schmiede->id);
    ObjektInst* large = gm_NewObjekt(b->id, PW_KARREN_GROSS, 1);
    ASSERT_TRUE(large);
    gm_SetI32(large, OBJ_KARREN_GEB, b->id);
    gm_SetI32(large, OBJ_KARREN_ORT, b->id);
    std::vector<int32_t> shapes;
    probe_ = [&] {
        shown = texts();
        shapes = graphics();
    };
    turns_ = 3;
    const PicImage p = shoot("staff_book_carts.bmp", [&] { staff_PersonalBook(b, "ob_PERSONALBUCH"); });
    probe_ = nullptr;
    expectScreen(p, "the cart page");
    static const char* const drivers[4] = {"arbeiter_MANN", "handwerker_MANN", "handwerker2_MANN", "handwerker3_MANN"};
    auto has = [&](int32_t g) { return std::find(shapes.begin(), shapes.end(), g) != shapes.end(); };
    for (const ObjektInst* k : {small, large}) {
        EXPECT_TRUE(has(1201 + k->prot)) << "the picture of cart " << k->prot;
        EXPECT_TRUE(has(1593 + gm_GetHeadIcon(drivers[uint32_t(k->id) % 4]))) << "the driver of cart " << k->id;
    }
    EXPECT_TRUE(has(5)) << "the jump to the smithy, where the small cart stands";
    char heading[64], at[128];
    io_FormatText(heading, sizeof heading, 6687);
    io_FormatText(at, sizeof at, 6719, {town.schmiede});
    for (const std::string& want : {std::string(heading), std::string(at)})
        EXPECT_NE(std::find(shown.begin(), shown.end(), want), shown.end()) << want;
}

}  // namespace

namespace {

// The scene's book on the demo data's book mesh: its page turns, the textures it
// borrows and gives back, and the requests that open no book.
class BookScroll : public WorkshopPicture {
protected:
    static D3MeshInstance* mesh(SvBook* b) { return &b->object->draw->lod[0]; }
    static bool turning(SvBook* b)
    {
        for (const D3AnimSlot& s : mesh(b)->slots)
            if (s.stream && (s.state & D3AS_ACTIVE) && !(s.playFlags & D3AF_ENDED))
                return true;
        return false;
    }
    // Steps the book's page animation to its end.
    static void finishTurn(SvBook* b)
    {
        for (int i = 0; i < 400 && turning(b); ++i)
            for (D3AnimSlot& s : mesh(b)->slots)
                if (s.stream && (s.state & D3AS_ACTIVE))
                    d3_StepAnimSlot(b->object, mesh(b), &s, 10);
        ASSERT_FALSE(turning(b)) << "the page animation ends";
    }
    static int formsInUse()
    {
        int n = 0;
        for (const D2Form& f : d2_Forms)
            n += f.inUse ? 1 : 0;
        return n;
    }
    static constexpr const char* kPages[5] = {"Buch\\Personalbuch_1", "Buch\\Personalbuch_2", "Buch\\Personalbuch_3",
                                              "Buch\\Personalbuch_4", "Buch\\Soeldnerbuch_1"};
};

TEST_F(BookScroll, TwoPagesNeverTurnAndThreeTurnOnceEachWay)
{
    if (!model_)
        return;
    stand("ob_BUCHSTAND");
    SvBook* two = sv_OpenBook("ob_BUCHSTAND", "Buch", 2, kPages);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(sv_BookNext(two), 0);
    EXPECT_EQ(sv_BookPrev(two), 0);
    EXPECT_EQ(two->current, 0);
    sv_CloseBook(two);
    SvBook* b = sv_OpenBook("ob_BUCHSTAND", "Buch", 3, kPages);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(sv_BookSlotOf(b, 0), 1);
    EXPECT_EQ(sv_BookSlotOf(b, 2), 3) << "the next left page on the turning leaf's back";
    EXPECT_EQ(sv_BookNext(b), 1);
    EXPECT_EQ(b->current, 2);
    EXPECT_TRUE(turning(b));
    finishTurn(b);
    EXPECT_EQ(sv_BookNext(b), 0) << "page 4 is not there";
    EXPECT_EQ(sv_BookPrev(b), 1);
    EXPECT_EQ(b->current, 0);
    finishTurn(b);
    EXPECT_EQ(sv_BookPrev(b), 0);
    sv_CloseBook(b);
}

TEST_F(BookScroll, ARunningForwardTurnHoldsEveryTurnAndABackTurnIsCutShort)
{
    if (!model_)
        return;
    stand("ob_BUCHSTAND");
    SvBook* b = sv_OpenBook("ob_BUCHSTAND", "Buch", 5, kPages);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(sv_BookNext(b), 1);
    EXPECT_EQ(sv_BookNext(b), 0) << "forward again while the leaf turns";
    EXPECT_EQ(sv_BookPrev(b), 0) << "back while a forward turn runs";
    EXPECT_EQ(b->current, 2);
    finishTurn(b);
    ASSERT_EQ(sv_BookNext(b), 1);
    EXPECT_EQ(b->current, 4);
    // Pages 2 .. 4 on the slots 1 .. 3, the two before on none.
    const int bound[5] = {0, 0, 1, 2, 3};
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(sv_BookSlotOf(b, p), bound[p]) << "page " << p;
    finishTurn(b);
    ASSERT_EQ(sv_BookPrev(b), 1);
    EXPECT_EQ(sv_BookPrev(b), 1) << "a running back turn is cut short by the next";
    EXPECT_EQ(b->current, 0);
    EXPECT_EQ(sv_BookNext(b), 0) << "forward while the back turn runs";
    sv_CloseBook(b);
}

TEST_F(BookScroll, ClosingGivesEveryPageTextureBackAlsoOfAReplacement)
{
    if (!model_)
        return;
    // The session holds the book's mesh, so its textures outlive the book.
    D3StockMesh* held = d3io_LoadStock("Buch", "Buch");
    ASSERT_NE(held, nullptr);
    D3SceneObject* place = stand("ob_BUCHSTAND");
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "a replacement" : "the book object itself");
        D3SceneObject* own = replaced ? nullptr : d3_CreateObject(nullptr, &place->position, nullptr, "Buch");
        SvBook* b = replaced ? sv_OpenBook("ob_BUCHSTAND", "Buch", 3, kPages) : sv_OpenBook("Buch", nullptr, 3, kPages);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->swapCount, 8) << "four page slots of two halves";
        std::vector<std::pair<D3TextureEntry*, decltype(D3TextureEntry::texture)>> before;
        for (int k = 0; k < b->swapCount; ++k) {
            const SvBookSwap& s = b->swaps[k];
            before.emplace_back(s.entry, s.before);
            if (s.slot <= 3)
                EXPECT_EQ(s.entry->texture, d2_Form(b->pages[s.slot - 1])->work[s.half]->texture)
                    << "slot " << s.slot << " shows page " << s.slot - 1;
            else
                EXPECT_EQ(s.entry->texture, s.before) << "slot 4 has no page of three";
        }
        EXPECT_EQ(place->type == D3_POINT, !replaced) << "the found object hides behind its replacement";
        ASSERT_EQ(sv_BookNext(b), 1);
        sv_CloseBook(b);
        for (const auto& [entry, texture] : before)
            EXPECT_EQ(entry->texture, texture) << entry->name;
        EXPECT_EQ(place->type, D3_POINT) << "shown again";
        if (replaced)
            EXPECT_EQ(d3t_FindObjectByName("Buch", 2), nullptr) << "the replacement is gone";
        else
            d3_RemoveObject(own);
    }
    d3io_ReleaseStock(held);
}

TEST_F(BookScroll, BadRequestsOpenNoBookAndLeaveNothing)
{
    if (!model_)
        return;
    D3SceneObject* place = stand("ob_BUCHSTAND");
    const int forms = formsInUse();
    const char* many[17];
    for (const char*& f : many)
        f = kPages[0];
    const char* gap[3] = {kPages[0], "Buch\\Keine_Seite", kPages[2]};
    struct Case {
        const char* what;
        const char* object;
        int count;
        const char* const* pages;
    } cases[] = {{"no pages", "ob_BUCHSTAND", 0, kPages},
                 {"17 pages", "ob_BUCHSTAND", 17, many},
                 {"no such object", "ob_KEIN_BUCH", 2, kPages},
                 {"a missing page form", "ob_BUCHSTAND", 3, gap}};
    for (const Case& c : cases) {
        EXPECT_EQ(sv_OpenBook(c.object, "Buch", c.count, c.pages), nullptr) << c.what;
        EXPECT_EQ(formsInUse(), forms) << c.what << ": no form stays loaded";
        EXPECT_EQ(place->type, D3_POINT) << c.what << ": the place shows";
        EXPECT_EQ(d3t_FindObjectByName("Buch", 2), nullptr) << c.what << ": no book mesh stays";
    }
}

}  // namespace
namespace {

// The input scripts click a page's objects where the page shows: the screen point of
// a texture point, which the pick takes back to the same texel.
TEST_F(BookScroll, APagePointShowsWhereThePickFindsItAgain)
{
    if (!model_)
        return;
    stand("ob_BUCHSTAND");
    SvBook* b = sv_OpenBook("ob_BUCHSTAND", "Buch", 3, kPages);
    ASSERT_NE(b, nullptr);
    sv_ViewBook(b);
    (void)frame(kDraw, "book_pick.bmp");
    for (const char* name : {"Buch_Seite1_oben_ns_nm", "Buch_Seite2_unten_ns_nm"}) {
        D3TextureEntry* t = ts_FindTexture(name);
        ASSERT_NE(t, nullptr) << name;
        for (const float at : {0.2f, 0.5f, 0.8f}) {
            int32_t x = -1, y = -1;
            ASSERT_EQ(d3_TexturePointToScreen(t, at, 1.0f - at, &x, &y), 1) << name;
            float u = -1, v = -1;
            ASSERT_EQ(d3_PickTexturePoint(x, y, nullptr, t, &u, &v), 1) << name << " at " << x << "," << y;
            EXPECT_NEAR(u, at, 0.05f) << name;
            EXPECT_NEAR(v, 1.0f - at, 0.05f) << name;
        }
    }
    sv_CloseBook(b);
    int32_t x, y;
    EXPECT_EQ(d3_TexturePointToScreen(ts_FindTexture("Buch_Seite1_oben_ns_nm"), 0.5f, 0.5f, &x, &y), 0)
        << "no book, nowhere";
}

}  // namespace
