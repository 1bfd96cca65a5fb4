// A construction site at stage 2 of 4 in the engine, drawn as a top view (one
// rectangle a part, filled while shown, outlined while hidden) and saved as
// construction_site.bmp; every part's visibility is checked against its name and
// against the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "events/types/ht_common.h"
#include "events/types/ht_construction.h"
#include "events/types/ht_hooks.h"
#include "tests/d3/d3_fixture.h"
#include "tests/support/bmp_writer.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_types.h"

namespace {

// The canvas must hold every rectangle, because the drawing code checks no bounds: the last part
// starts at x 144, is 14 wide and ends at 158, and the rows stop at 38.
constexpr int W = 160, H = 48;

struct Part {
    const char* name;
    int x;          // left edge in the picture
};
// Neighbouring parts stand 20 pixels apart and are drawn 14 wide, so 6 blank columns keep one
// outline from touching the next.
const Part kParts[] = {
    {"fundament_0", 4},  {"mauer_1", 24},     {"geruest_1_3", 44}, {"wand_2_4", 64},
    {"dach_3", 84},      {"fahne_4", 104},    {"kran", 124},       {"balken_2", 144},
};

class ConstructionPicture : public D3Test {};

// Zeroes the whole event first, so each word not set here reads 0. Serial 4711 has to match the
// root name "he_4711" used in the tests; word 6 holds the number of stages and word 7 the current
// one.
HeEvent siteEvent(int stage, int stages)
{
    HeEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = HE_GEBAEUDE_BAUEN;
    e.serial = 4711;
    he_SetDataWord(&e, 6, stages);
    he_SetDataWord(&e, 7, stage);
    return e;
}

// Hiding shows up in the object's type, so the type is all that needs reading here.
bool shown(const D3SceneObject* o)
{
    return o->type != D3_HIDDEN;
}

TEST_F(ConstructionPicture, SiteAtStageTwoOfFour)
{
    D3SceneObject* site = d3test_Root(D3_GROUP, "he_4711");
    std::vector<D3SceneObject*> parts;
    // Filled in the order of kParts, because the loops below pair both lists by index.
    for (const Part& p : kParts) {
        D3SceneObject* o = d3test_Child(site, D3_POINT, p.name);
        d3_SetPosition3f(o, float(p.x), 0, 0);
        parts.push_back(o);
    }
    // Another root after the site is no part of it.
    D3SceneObject* other = d3test_Root(D3_GROUP, "nachbar_9");
    d3test_Child(other, D3_POINT, "zaun_9");

    HeEvent e = siteEvent(2, 4);
    // The expected 4 is the highest number in the part names, not the number of children, which is
    // eight.
    EXPECT_EQ(he_CountConstructionParts(&e), 4);
    he_UpdateConstructionModel(&e);

    std::vector<uint8_t> pixels(size_t(W) * H * 3, 255);
    // x1 and y1 are exclusive. Without solid only the border pixels are painted and the inside
    // stays white.
    auto fill = [&](int x0, int y0, int x1, int y1, bool solid) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (solid || y == y0 || y == y1 - 1 || x == x0 || x == x1 - 1) {
                    uint8_t* p = &pixels[(size_t(y) * W + x) * 3];
                    p[0] = 150, p[1] = 90, p[2] = 40;
                }
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        // The position is read back from the engine object, while the check below uses the x in
        // kParts, so a part that moved would fail there.
        const int x = int(parts[i]->position.x);
        fill(x, 10, x + 14, 38, shown(parts[i]));
    }
    const std::vector<uint8_t> bmp = bmpw_Build(
        BmpSpec{W, H, 1, 24, 0, 0, {}, -1, bmpw_Rows(pixels, W, H, 3, false, true)});
    ASSERT_TRUE(bmpw_WriteFile("construction_site.bmp", bmp));

    for (size_t i = 0; i < parts.size(); ++i) {
        // The 2 must stay equal to the stage passed to siteEvent above.
        const int v = he_PartVisibleAt(kParts[i].name, 2);
        const bool expect = v < 0 ? true : v == 1;     // parts without numbers stay as loaded
        EXPECT_EQ(shown(parts[i]), expect) << kParts[i].name;
        // The picture: the rectangle's middle is filled exactly when the part shows.
        const uint8_t* mid = &pixels[(size_t(24) * W + kParts[i].x + 7) * 3];
        // Row 24 and x + 7 lie clear of the border, so an outlined part leaves 255 here and a
        // filled one 150. For fundament_0 that is pixel 11 of row 24, byte (24 * 160 + 11) * 3 =
        // 11553.
        EXPECT_EQ(mid[0] == 150, expect) << "picture of " << kParts[i].name;
    }
    EXPECT_TRUE(shown(other->child)) << "a neighbour's part was touched";

    // Stage -1 hides the whole site; above the stages the site goes.
    HeEvent before = siteEvent(-1, 4);
    he_UpdateConstructionModel(&before);
    EXPECT_FALSE(shown(site));
    HeEvent done = siteEvent(5, 4);
    he_UpdateConstructionModel(&done);
    // Looked up by name, since the site pointer must not be used once the site is gone; this is
    // also why the hiding case runs first.
    EXPECT_EQ(d3_FindObject(nullptr, D3M_ALL, nullptr, "he_4711"), nullptr);
}

TEST_F(ConstructionPicture, SiteWithoutStageNumbersCountsNone)
{
    D3SceneObject* site = d3test_Root(D3_GROUP, "he_4711");
    d3test_Child(site, D3_POINT, "mauer");
    d3test_Child(site, D3_POINT, "dach");
    HeEvent e = siteEvent(0, 0);
    EXPECT_EQ(he_CountConstructionParts(&e), 0);
}

struct ScriptCall {
    std::string script;
    D3SceneObject* door;
    D3SceneObject* figure;
};
// Kept at namespace scope so that the hook lambda can record calls without capturing anything.
std::vector<ScriptCall> g_scripts;

TEST_F(ConstructionPicture, BuildersWalkFromTheNearestDoorAndLeave)
{
    g_scripts.clear();
    ht_BuildHooks.runScript = [](const char* script, D3SceneObject* door, D3SceneObject* figure, int,
                                 HeEvent*) -> int32_t {
        g_scripts.push_back({script, door, figure});
        return int32_t(g_scripts.size());
    };
    D3SceneObject* site = d3test_Root(D3_GROUP, "he_4711");
    D3SceneObject* part = d3test_Child(site, D3_MESH, "mauer_1");
    D3SceneObject* builder = d3test_Child(site, D3_MESH, "arbeiter");
    D3SceneObject* resting = d3test_Child(site, D3_MESH, "arbeiter_pause");
    d3_ShowObject(resting, 0);
    // The far house is created first, so taking the first door found instead of the nearest would
    // fail the test. Both doors carry the same name and differ only in distance, 900 against 40.
    D3SceneObject* far = d3test_Root(D3_GROUP, "haus_fern");
    D3SceneObject* farDoor = d3test_Child(far, D3_POINT, "dummy_TUER");
    d3_SetPosition3f(farDoor, 900, 0, 0);
    D3SceneObject* near = d3test_Root(D3_GROUP, "haus_nah");
    D3SceneObject* nearDoor = d3test_Child(near, D3_POINT, "dummy_TUER");
    d3_SetPosition3f(nearDoor, 40, 0, 0);
    HeEvent e = siteEvent(0, 4);
    ht_SetDataFloat(&e, 10, 10.0f);

    EXPECT_EQ(he_StartBuilders(&e), 1) << "the hidden builder stays";
    ASSERT_EQ(g_scripts.size(), 1u);
    EXPECT_EQ(g_scripts[0].script, "SpecialEvents\\Hausbau.esc");
    EXPECT_EQ(g_scripts[0].door, nearDoor);
    EXPECT_EQ(g_scripts[0].figure, builder);

    // The builder reports back: one builder fewer to wait for.
    e.localBuilders = 1;
    // Word 9 starts at 0 and localBuilders at 1, so a decrement of the wrong counter would show as
    // -1.
    he_SetDataWord(&e, 9, 0);
    he_BuilderArrived(builder, &e);
    EXPECT_EQ(e.localBuilders, 0);
    EXPECT_EQ(he_DataWord(&e, 9), 0) << "the count is this machine's, not the shared data's";

    he_RemoveBuilders(&e);
    EXPECT_EQ(d3_FindObject(nullptr, D3M_ALL, nullptr, "arbeiter"), nullptr);
    // The hidden builder, which was never started, has to go as well.
    EXPECT_EQ(d3_FindObject(nullptr, D3M_ALL, nullptr, "arbeiter_pause"), nullptr);
    EXPECT_EQ(d3_FindObject(nullptr, D3M_ALL, nullptr, "mauer_1"), part) << "a site part is no builder";
    // The hooks outlive the test, so the defaults go back in.
    ht_BuildHooks = HtBuildHooks{};
}

}  // namespace
