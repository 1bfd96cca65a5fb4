// One building of every shape of the demo set, in rows south of the town in the
// town's own light (the start file loaded: its scene's sun, ambient light and fog),
// drawn headless through GL and kept as demo_buildings.bmp. Each building's
// silhouette is checked: drawn where its meshes lie, the empty sky in the gap
// beside it. Every interior is drawn from its own camera, its named things in view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/display.h"
#include "units/d3/d3_engine.h"
#include "tests/base_io/log_capture.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/picture.h"
#include "tools/demodata/dd_startfiles.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_view.h"
#include "world/save/ls_file.h"

namespace fs = std::filesystem;

namespace {

const std::string kPictureSet = OST_DEMO_DATA;
constexpr int W = 640, H = 480;

// A building of each shape, front row first.
const char* const kRow[] = {
    "HUETTE",       "WOHNHAUS",   "HERRENHAUS",   "BRUNNEN",      "DIEBESHOEHLE", "GELDLEIHE",   "BANK",
    "GEFAENGNIS",   "KRAEUTERLADEN", "HANDELSKONTOR", "SCHMIEDE",  "STADTWACHE",   "WIRTSHAUS",   "BADEHAUS",
    "ZUNFTHAUS_KRAEMER", "STADTLAGER", "STADTTOR",  "FRIEDHOF",     "DOMIZIL_GROSS", "ZIGEUNERLAGER", "SKULPTUR",
    "KIRCHE",       "HOLZBETRIEB", "DOM",         "STEINBRUCH",   "RATHAUS",      "BERGWERK",    "ZIRKUS",
    "RAEUBERLAGER",
};
constexpr int kPerRow = 7;
constexpr float kStep = 420, kRowStep = 620, kFirstRowZ = -4600;

int distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int s = 0; s < 24; s += 8)
        d += std::abs(int((a >> s) & 255) - int((b >> s) & 255));
    return d;
}

class DemoBuildingsPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kPictureSet + "data/A_Geb.dat")) << "the build's demo data set is missing: " << kPictureSet;
        logcap_Open();
        ASSERT_TRUE(frame_OpenDevice(W, H, true));
        opened = true;
        std::string error;
        ASSERT_TRUE(dd_OpenWorld(kPictureSet, &error)) << error;
    }
    void TearDown() override
    {
        if (opened)
            pic_KeepOnFailure(d3d_Device, "demo_buildings_failed.bmp");
        dd_CloseWorld();
        if (opened)
            frame_CloseDevice();
    }
    bool opened = false;
};

TEST_F(DemoBuildingsPicture, ARowOfEveryShapeInTheTownLight)
{
    ASSERT_EQ(ls_LoadGame("gamedata/cities/Lindenfurt.CTY", 2), 1) << logcap_Take();
    struct Placed {
        const char* name;
        D3SceneObject* group;
    };
    std::vector<Placed> placed;
    const int count = int(std::size(kRow));
    for (int i = 0; i < count; i++) {
        const std::string file = std::string("gebaeude/*gb_") + kRow[i] + ".ogr";
        D3SceneObject* g = d3_LoadGroup(file.c_str(), nullptr, nullptr);
        ASSERT_NE(g, nullptr) << file;
        const int row = i / kPerRow, col = i % kPerRow;
        const float x = (float(col) - float(kPerRow - 1) / 2) * kStep;
        // The rows run away from the camera, which looks south from above the town's edge.
        d3_SetPosition3f(g, x, 0, kFirstRowZ - float(row) * kRowStep);
        d3_SetRotation3f(g, 0, 3.14159265f, 0);
        placed.push_back({kRow[i], g});
    }
    // From the north above the floor's south edge, looking south and down over the rows.
    const D3Vector eye = {0, 1900, -3150}, turn = {-0.72f, 3.14159265f, 0};
    d3_SetPosition(d3_ActiveCamera, &eye);
    d3_SetRotation(d3_ActiveCamera, &turn);
    d3_Render();

    D8Surface* bb = nullptr;
    ASSERT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
    EXPECT_TRUE(pic_Save(bb, "demo_buildings.bmp"));
    const PicImage im = pic_Read(bb);
    bb->Release();
    ASSERT_EQ(im.width, W) << "the back buffer read";
    // The empty sky beyond the floor, above the rows.
    const uint32_t sky = im.at(W / 2, 2);
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.name);
        int32_t box[4] = {W, H, -1, -1};
        bool seen = false;
        for (D3SceneObject* c = p.group->child; c; c = c->next) {
            int32_t r[4];
            if (c->type != D3_MESH || !c->draw || d3_ObjectToScreen(c, r) != 1)
                continue;
            box[0] = std::min(box[0], r[0]);
            box[1] = std::min(box[1], r[1]);
            box[2] = std::max(box[2], r[2]);
            box[3] = std::max(box[3], r[3]);
            seen = true;
        }
        ASSERT_TRUE(seen) << "on the screen";
        ASSERT_GE(box[0], 0);
        ASSERT_LT(box[2], W);
        ASSERT_GE(box[1], 0);
        ASSERT_LT(box[3], H);
        // Drawn inside its screen box: most of a cross through the box's middle is lit building.
        const int cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
        int drawn = 0, probes = 0;
        for (int d = -2; d <= 2; d++) {
            const int px = cx + d * (box[2] - box[0]) / 8, py = cy + d * (box[3] - box[1]) / 8;
            drawn += distance(im.at(px, cy), sky) > 40;
            drawn += distance(im.at(cx, py), sky) > 40;
            probes += 2;
        }
        EXPECT_GE(drawn, probes / 2) << "box " << box[0] << "," << box[1] << " - " << box[2] << "," << box[3];
        // The gaps left and right of it are empty sky, so the outline is the building's own.
        for (int x : {box[0] - 4, box[2] + 4})
            if (x >= 0 && x < W) {
                EXPECT_LE(distance(im.at(x, cy), sky), 40) << "beside it at " << x << "," << cy;
            }
    }
}

// Every interior, site and close-up from the camera it starts with: each thing a
// handler looks up by name (the contact points, the books, boards and chests) lies
// in view, where the player can click it.
TEST_F(DemoBuildingsPicture, EveryInteriorShowsItsThingsToItsCamera)
{
    std::vector<std::string> scenes;
    for (const auto& e : fs::directory_iterator(kPictureSet + "scenes")) {
        const std::string name = e.path().stem().string();
        if (name.rfind("ob_", 0) == 0 || name.rfind("gb_", 0) == 0)
            scenes.push_back(name);
    }
    std::sort(scenes.begin(), scenes.end());
    ASSERT_GE(scenes.size(), 50u);
    ASSERT_EQ(d3_SelectUniverse(1, 1), 1);
    int things = 0;
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        d3_ClearUniverse();
        ASSERT_TRUE(d3_LoadScene(("scenes/" + scene + ".ed3").c_str(), nullptr, nullptr)) << logcap_Take();
        ASSERT_NE(d3_ActiveCamera, nullptr);
        EXPECT_STREQ(d3_ActiveCamera->name, "MegaCam");
        d3_Render();
        std::vector<D3SceneObject*> all;
        for (D3SceneObject* root = d3_Head.next; root && root != &d3_Tail; root = root->next)
            for (D3SceneObject* o = root->child; o; o = o->next)
                all.push_back(o);
        for (D3SceneObject* o : all) {
            const std::string name = o->name;
            const bool looked = name.rfind("contact_", 0) == 0 || name.rfind("ob_", 0) == 0 ||
                                name.rfind("ub_", 0) == 0 || name == "UPGRADE";
            if (!looked || o->type != D3_MESH)
                continue;
            int32_t r[4];
            ASSERT_EQ(d3_ObjectToScreen(o, r), 1) << name << " is in view";
            EXPECT_TRUE(r[0] >= 0 && r[1] >= 0 && r[2] < W && r[3] < H)
                << name << " at " << r[0] << "," << r[1] << " - " << r[2] << "," << r[3];
            things++;
        }
    }
    EXPECT_GT(things, 200) << "the rooms hold the things they are looked up by";
    d3_ClearUniverse();
    d3_SelectUniverse(0, 1);
}

}  // namespace
