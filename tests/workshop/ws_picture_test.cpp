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
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "politics/office_meisterbrief.h"
#include "screens/trade_production.h"
#include "screens/trade_staff_screens.h"
#include "screens/staff_books.h"
#include "screens/trade_storage.h"
#include "tests/support/proto_writer.h"
#include "tests/townview/picture_stage.h"
#include "tests/workshop/ws_env.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_textures.h"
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
    expectScreen(shoot("staff_book.bmp", [&] { staff_PersonalBook(town.werkstatt, "ob_PERSONALBUCH"); }),
                 "staff book");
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
