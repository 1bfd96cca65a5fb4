// The build screen, the tech tree and the town map on the demo data set's forms and
// graphics over the tiny town, drawn headless through GL in each screen's first frame:
// build_screen.bmp, tech_tree.bmp, town_map.bmp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/spine_install.h"
#include "base/display.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "events/core/he_pool.h"
#include "hud/hud_hooks.h"
#include "tests/support/tiny_town.h"
#include "tests/townview/picture_stage.h"
#include "base/input.h"
#include "town/lc_bauplatz.h"
#include "town/lc_gebbauen.h"
#include "town/map_hooks.h"
#include "town/map_townmap.h"
#include "town/sv_session.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_textures.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

constexpr uint32_t kDraw = 0x677c7;

class BuildPicture : public TownPictureStage {
protected:
    void SetUp() override
    {
        openStage(-20);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 3));
        init_StadtIndex = 0;
        std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "%s", "lindenfurt");
        AktSpieler = town.spieler;
        main_InstallAll();
        vfs_exit(0);
        ASSERT_EQ(vfs_init(OST_DEMO_DATA, VFS_MODE_UPPER), 1);
        ts_SetTextureDir("textures/");
        ASSERT_EQ(he_Init(), 0);
        ready_ = txt_Ready;
        txt_Ready = 1;
        Jetzt.stunde = 10;
        d2_ClickedObject = nullptr;
        model_ = true;
    }
    void TearDown() override
    {
        hud_Hooks.frame = saved_;
        if (model_) {
            map_FreeMapBitmap();
            he_Exit();
            txt_Ready = ready_;
            vfs_exit(0);
            gm_Exit();
        }
        closeStage();
    }
    // Runs the screen with a frame step that lets its loop fill the screen once, draws
    // the second frame, keeps it under the name and ends the screen; the picture, empty
    // when no frame came.
    PicImage shoot(const char* name, const std::function<void()>& screen, int skip = 1)
    {
        saved_ = hud_Hooks.frame;
        s_name = name;
        s_self = this;
        s_image = PicImage{};
        s_frames = 0;
        s_skip = skip;
        hud_Hooks.frame = [](const void*, uint32_t) -> int {
            if (!s_self || !s_image.rgb.empty())
                return 0;
            if (s_frames++ < s_skip) {
                s_self->frame(kDraw);
                return 1;
            }
            s_image = s_self->frame(kDraw, s_name);
            return 0;
        };
        screen();
        hud_Hooks.frame = saved_;
        s_self = nullptr;
        return s_image;
    }
    static int count(const PicImage& p, int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& is)
    {
        int n = 0;
        for (int y = y0; y < y1 && y < p.height; ++y)
            for (int x = x0; x < x1 && x < p.width; ++x) {
                const uint32_t c = p.at(x, y);
                n += is(int(c >> 16) & 255, int(c >> 8) & 255, int(c) & 255) ? 1 : 0;
            }
        return n;
    }
    // A frame of the fixture under way, for frame steps written in the tests.
    static PicImage drawn(uint32_t flags, const char* keep = nullptr) { return s_self->frame(flags, keep); }
    static bool parchment(int r, int g, int b) { return r > 150 && g > 120 && b > 80 && r >= g && g >= b; }

    TinyTown town;
    bool model_ = false;
    int ready_ = 0;
    int (*saved_)(const void*, uint32_t) = nullptr;
    static BuildPicture* s_self;
    static const char* s_name;
    static PicImage s_image;
    static inline int s_frames = 0, s_skip = 1;
};
BuildPicture* BuildPicture::s_self = nullptr;
const char* BuildPicture::s_name = nullptr;
PicImage BuildPicture::s_image;

TEST_F(BuildPicture, BuildScreenShowsTheTabsButtons)
{
    if (!model_)
        return;
    LcBuildEntry entries[GM_MAX_GEBPROT];
    const int n = lc_BuildTabEntries(lc_BuildTab(), gm_SpielerAt(town.spieler), entries, GM_MAX_GEBPROT);
    ASSERT_GT(n, 0) << "the first tab lists buildings";
    const PicImage p = shoot("build_screen.bmp", [] { lc_ShowGebBauen(); });
    ASSERT_FALSE(p.rgb.empty()) << "no frame";
    EXPECT_GT(count(p, 200, 200, 440, 280, parchment), 240 * 80 / 2) << "the form's parchment in the middle";
    // The list window (the form's fourth, centred: x 240..600) holds the buttons and prices
    // over the parchment.
    const int list = count(p, 240, 60, 600, 470, [](int r, int g, int b) { return !parchment(r, g, b); });
    EXPECT_GT(list, n * 48 * 48 / 2) << n << " buttons of 48 x 48";
    // Each price is centred under its button (the button's middle at 240 + 72 + 70 n; the
    // price's row under the buttons of the first row).
    for (int k = 0; k < n && k < 3; ++k) {
        const int middle = 240 + 72 + 70 * k;
        int ink = 0, sum = 0;
        for (int y = 110; y < 130; ++y)
            for (int x = middle - 30; x < middle + 30; ++x) {
                const uint32_t c = p.at(x, y);
                if (int(c >> 16 & 255) + int(c >> 8 & 255) + int(c & 255) < 200) {
                    ++ink;
                    sum += x;
                }
            }
        ASSERT_GT(ink, 5) << "the price under button " << k;
        EXPECT_NEAR(double(sum) / ink, middle, 5.0) << "the price centred under button " << k;
    }
}

TEST_F(BuildPicture, TechTreeOfTheWorkshopsRoom)
{
    if (!model_)
        return;
    GebaeudeInst* g = town.werkstatt;
    int opened = -1;
    const PicImage p = shoot("tech_tree.bmp", [&] { opened = lc_ShowTechTree(g, g->hauptraum); });
    EXPECT_EQ(opened, 1);
    ASSERT_FALSE(p.rgb.empty()) << "no frame";
    EXPECT_GT(count(p, 200, 200, 440, 280, parchment), 240 * 80 / 3) << "the panel's parchment";
}

TEST_F(BuildPicture, TownMapWithMarkersWhereTheyProject)
{
    if (!model_)
        return;
    map_LoadMapBitmap();
    ASSERT_GT(map_Width(), 0) << "the demo town's map";
    // A town grid of 128 cells; the tiny town's buildings have no models, so each stands
    // at the map's border in the direction its direction byte gives.
    std::vector<uint8_t> heights(128 * 128, 0);
    D3SuperMap grid{-1024, 0, 1024, 16, 1, -16, 128, nullptr, heights.data(), 0};
    D3SuperMap* kept = d3_Universes[0].superMap;
    d3_Universes[0].superMap = &grid;
    int d = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot)
            lpGebaeudeINST[i].ext[0] = uint8_t(d++ % 8);
    // The view centred on the camera, over the map's east border.
    const D3Vector east = {896, 0, 0};
    d3_SetPosition(d3_ActiveCamera, &east);
    MapPicker picker{};
    picker.flags = MAP_PICK_BUILDING;
    PicImage bare;
    D2Window w{};
    const PicImage shot = shoot("town_map.bmp", [&] {
        map_OpenMapForm(&picker);
        bare = frame(kDraw);
        map_BuildMarkerList(&picker);
        while (hud_Hooks.frame(nullptr, 0)) {
        }
        if (const D2Window* shown = d2_Win(picker.mapWindow))
            w = *shown;
        map_CloseMapForm(&picker);
    }, 40);
    d3_Universes[0].superMap = kept;
    ASSERT_FALSE(shot.rgb.empty()) << "no frame";
    ASSERT_FALSE(bare.rgb.empty());
    ASSERT_GT(picker.buildingCount, 3);
    const int river = count(shot, 0, 0, shot.width, shot.height, [](int r, int g, int b) {
        return std::abs(r - 52) < 16 && std::abs(g - 96) < 16 && std::abs(b - 170) < 16;
    });
    EXPECT_GT(river, 1000) << "the town map's river";
    // Each marker in the view covers the map at its projected pixel.
    ASSERT_GT(w.w, 0) << "the map window";
    int inView = 0;
    for (int i = 0; i < picker.buildingCount; ++i) {
        const MapBuildingMarker& m = picker.buildings[i];
        const int x = w.x + int(m.x) - picker.viewX, y = w.y + int(m.y) - picker.viewY;
        if (x < w.x + 4 || y < w.y + 4 || x >= w.x + w.w - 4 || y >= w.y + w.h - 4 || x >= shot.width ||
            y >= shot.height)
            continue;
        ++inView;
        EXPECT_NE(shot.at(x, y), bare.at(x, y)) << "building " << m.building->id << " at " << x << ", " << y;
    }
    EXPECT_GT(inView, 0) << "markers in the view";
    EXPECT_EQ(picker.viewX, map_Width() - MAP_VIEW_W) << "the view clamped at the east border";
}

// The picker's loop driven frame by frame: a frame step that ends as many loops as were
// asked to unwind, and a script of clicks by frame.
struct PickerScript {
    static inline int pending = 0, step = 0, calls = 0, callbackUnwinds = 0;
    static inline std::function<void(int)> script;
    static int frame(const void*, uint32_t)
    {
        in_Mouse.lpressed = 0;
        in_Mouse.rclick = 0;
        d2_ClickedObject = nullptr;
        if (pending > 0) {
            --pending;
            return 0;
        }
        if (++step > 40)
            return 0;
        if (script)
            script(step);
        return 1;
    }
    static void unwind(int32_t levels) { pending += levels; }
    // A callback with a form of its own: it asks to unwind, and its loop ends.
    static int callback(void*, void*)
    {
        ++calls;
        unwind(callbackUnwinds);
        while (frame(nullptr, 0)) {
        }
        return 0;
    }
    static void click(int32_t graphic)
    {
        for (int32_t i = 0; i <= D2_LAST_OBJECT; ++i)
            if (d2_Objects[i].inUse && d2_Objects[i].graphic == graphic && d2_Objects[i].button) {
                in_Mouse.lpressed = 1;
                d2_ClickedObject = &d2_Objects[i];
                return;
            }
    }
};

// The placement on two free plots in front of the camera: the map opens in the first
// frame and its plot marker is clicked; the model of the demo data's house stands on the
// picked plot, a pennant on the other (placement.bmp). Drawn again after the placement
// ended, without the model and the pennants. The green tint is the meshes' emissive
// colour, which the stage's bright light washes out: it is read from the meshes.
TEST_F(BuildPicture, PlacementShowsTheGreenModelAndThePennants)
{
    if (!model_)
        return;
    // The tiny town's home stands for the demo data's house (its groups and their variants).
    GebaeudeProt* home = const_cast<GebaeudeProt*>(gm_GebProt(1));
    ASSERT_NE(home, nullptr);
    char kept[32];
    std::memcpy(kept, home->name, sizeof kept);
    std::snprintf(home->name, sizeof home->name, "%s", "WOHNHAUS");
    D3SceneObject* left = d3_SpawnObject(D3_GROUP, "bk_WOHNSITZ_KL");
    d3_LinkObject(left);
    d3_SetPosition3f(left, -260, -120, 760);
    D3SceneObject* right = d3_SpawnObject(D3_GROUP, "bk_WOHNSITZ_KL");
    d3_LinkObject(right);
    d3_SetPosition3f(right, 260, -120, 760);
    d3_RemoveObject(cube);
    cube = nullptr;
    const D3Vector camera = d3_ActiveCamera->position, turn = d3_ActiveCamera->rotation;
    static PicImage s_shot;
    static int s_step;
    static std::vector<uint32_t> s_tints;
    s_tints.clear();
    static D3Vector s_camera, s_turn;
    s_shot = PicImage{};
    s_step = 0;
    s_camera = camera;
    s_turn = turn;
    s_self = this;
    saved_ = hud_Hooks.frame;
    hud_Hooks.frame = [](const void*, uint32_t) -> int {
        in_Mouse.lpressed = 0;
        in_Mouse.lclick = 0;
        in_Mouse.rclick = 0;
        d2_ClickedObject = nullptr;
        // The camera stays where the picture looks from (the pick starts a flight).
        d3_SetPosition(d3_ActiveCamera, &s_camera);
        d3_SetRotation(d3_ActiveCamera, &s_turn);
        ++s_step;
        if (s_step > 40)
            return 0;
        if (s_step == 12) {
            s_shot = drawn(kDraw, "placement.bmp");
            // The model's meshes carry the green tint of a snapped model.
            if (D3SceneObject* m = d3_FindObject(nullptr, D3M_GROUP, nullptr, "gb_WOHNHAUS"))
                for (D3SceneObject* c = m->child; c; c = c->next)
                    if (c->type == D3_MESH && c->draw) {
                        const D3MeshInstance* i = c->chosen && c->chosen->stock ? c->chosen : &c->draw->lod[0];
                        s_tints.push_back(i->tint);
                    }
            return 0;
        }
        drawn(kDraw);
        // After the frame's own input step, which reads the real mouse.
        if (s_step == 2)
            PickerScript::click(1359);
        return 1;
    };
    char file[96] = "unchanged";
    D3SceneObject* plot = lc_GebaeudeAusrichten(1, file, sizeof file);
    hud_Hooks.frame = saved_;
    d3_SetPosition(d3_ActiveCamera, &camera);
    d3_SetRotation(d3_ActiveCamera, &turn);
    const PicImage after = frame(kDraw);
    std::memcpy(home->name, kept, sizeof kept);
    EXPECT_EQ(plot, nullptr) << "the placement ended without a click";
    EXPECT_STREQ(file, "");
    ASSERT_LT(s_step, 12 + 1) << "the map's plot was picked and the placement ran on";
    ASSERT_FALSE(s_shot.rgb.empty()) << "no frame";
    ASSERT_FALSE(after.rgb.empty());
    const int half = W / 2;
    auto changed = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = x0; x < x1; ++x)
                n += s_shot.at(x, y) != after.at(x, y);
        return n;
    };
    ASSERT_FALSE(s_tints.empty()) << "the model's meshes";
    for (uint32_t t : s_tints)
        EXPECT_EQ(t, 0xff40c040u) << "the snapped model's green (64, 192, 64)";
    // The model on the picked plot (the first marker's), a pennant on the other.
    const int a = changed(0, half), b = changed(half, W);
    EXPECT_GT(std::max(a, b), 2000) << "the model on one plot";
    EXPECT_GT(std::min(a, b), 40) << "a pennant on the other plot";
    EXPECT_LT(std::min(a, b), 2000) << "one model";
    d3_RemoveObject(left);
    d3_RemoveObject(right);
}

TEST_F(BuildPicture, TargetPickerFlagsAndCallbacks)
{
    if (!model_)
        return;
    auto keptFrame = hud_Hooks.frame;
    auto keptUnwind = hud_TurnHooks.unwind;
    auto keptPerson = map_Hooks.pickPersonOfGebaeude;
    hud_Hooks.frame = PickerScript::frame;
    hud_TurnHooks.unwind = PickerScript::unwind;
    static Spieler* s_person = gm_SpielerAt(town.meister);
    map_Hooks.pickPersonOfGebaeude = [](GebaeudeInst*, const PersonFilter*, const char*, MapPickCallback) -> void* {
        return s_person;
    };
    D3SceneObject* plots[LC_PLOTS] = {cube};
    lc_PublishPlots(plots);
    const int32_t joinery = 1151 + town.werkstatt->prot;
    const struct {
        const char* what;
        int flags;
        bool callback;
        int unwinds;
        int32_t clickGraphic;
        void* result;
        int calls, lastStep;        // lastStep 0: not checked
    } cases[] = {
        {"building", MAP_PICK_BUILDING, false, 0, joinery, town.werkstatt, 0, 0},
        {"callback closing the picker", MAP_PICK_BUILDING, true, 2, joinery, town.werkstatt, 1, 0},
        {"callback back to the picker", MAP_PICK_BUILDING, true, 1, joinery, town.werkstatt, 1, 6},
        {"person of a building", MAP_PICK_PERSON, false, 0, joinery, s_person, 0, 0},
        {"no ambush place: only cancelling", MAP_PICK_AMBUSH, true, 2, joinery, nullptr, 0, 6},
        {"plot", MAP_PICK_PLOT, false, 0, 1359, cube, 0, 0},
    };
    for (const auto& c : cases) {
        PickerScript::pending = PickerScript::step = PickerScript::calls = 0;
        PickerScript::callbackUnwinds = c.unwinds;
        const int32_t graphic = c.clickGraphic;
        PickerScript::script = [graphic](int step) {
            if (step == 2)
                PickerScript::click(graphic);
            if (step == 6)
                in_Mouse.rclick = 1;
        };
        void* got = map_PickTarget(c.flags, nullptr, "", c.callback ? PickerScript::callback : nullptr, nullptr);
        EXPECT_EQ(got, c.result) << c.what;
        EXPECT_EQ(PickerScript::calls, c.calls) << c.what;
        if (c.lastStep) {
            EXPECT_EQ(PickerScript::step, c.lastStep) << c.what << ": the picker stayed open until the right click";
        } else {
            EXPECT_LT(PickerScript::step, 6) << c.what << ": the pick ended the picker";
        }
    }
    // An ambush place anywhere in the town's tree (not its first object): its marker picks it.
    D3SceneObject* place = d3_SpawnObject(D3_GROUP, "sp_AUFLAUERLEGEN_OSTEN");
    d3_LinkObject(place);
    d3_SetPosition3f(place, 100, 0, 300);
    PickerScript::pending = PickerScript::step = PickerScript::calls = 0;
    PickerScript::script = [](int step) {
        if (step == 2)
            PickerScript::click(1360);
        if (step == 6)
            in_Mouse.rclick = 1;
    };
    EXPECT_EQ(map_PickTarget(MAP_PICK_AMBUSH, nullptr, "", nullptr, nullptr), place) << "the ambush place";
    EXPECT_LT(PickerScript::step, 6);
    d3_RemoveObject(place);
    lc_PublishPlots(nullptr);
    PickerScript::script = nullptr;
    map_Hooks.pickPersonOfGebaeude = keptPerson;
    hud_TurnHooks.unwind = keptUnwind;
    hud_Hooks.frame = keptFrame;
    saved_ = keptFrame;
}

}  // namespace
