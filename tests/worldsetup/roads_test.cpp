// Roads of new buildings on their places, painted into the town floor's texture map.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/command_layer.h"
#include "tests/support/worldsetup_scene.h"
#include "tests/support/worldsetup_town.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/gm_proto.h"
#include "world/rd_roads.h"
#include "world/save/ls_file.h"

namespace {

// Width that the townMapWidth hook reports. It lives at namespace scope because the hook's lambda
// captures nothing; tests change it between roads, and SetUp puts 2048 back.
int s_width = 2048;

class Roads : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        ws_Reset();
        ws_Install();
        lc_SetupHooks = LcSetupHooks{};
        // The name is written for each prototype, but the hook returns true only for 23. A caller
        // must therefore go by the result: with 41 the buffer looks valid and there is still no
        // kind.
        lc_SetupHooks.gebaeudeKindName = [](int prot, char out[64]) {
            std::snprintf(out, 64, "bk_HANDWERK");
            return prot == 23;
        };
        lc_SetupHooks.townMapWidth = [] { return s_width; };
        lc_SetupHooks.requestFloorRefresh = [] { ws().floorRefreshes++; };
        s_width = 2048;
        ls_BauplatzAnzahl = 0;
        const float mn[3] = {-20, 0, -20}, mx[3] = {20, 5, 20};
        // The scene has 10 units to a cell, so a place at x 300 with bounds of -20 to 20 spans
        // cells 28 to 32.
        rd_AddBKSize("bk_HANDWERK", mn, mx);
        // A place at cells (30, 15) and a building on it with its door at (30, 17).
        ws().add("bk_HANDWERK", 2, 0, 300, 0, 150);
        model = ws().add("gb_WEBER", 4, 0, 300, 0, 150);
        // The door's position is relative to its parent: 150 + 25 = 175, which falls in row 17.
        ws().add("dummy_TUER", 4, model, 0, 0, 25);
        cmt_TakeLog();
    }
    void TearDown() override
    {
        lc_SetupHooks = LcSetupHooks{};
        ws_Reset();
    }
    // A road along row y, of the floor's road layer.
    static void roadRow(int y)
    {
        // The texture holds one byte per cell, 64 to a row, and the byte is the index of the layer
        // shown there.
        for (int x = 0; x < 64; x++)
            ws().tex[size_t(y * 64 + x)] = uint8_t(ws().roadLayer());
    }
    // Returns int so that a failed check prints a number; gtest would show a uint8_t as a
    // character.
    static int at(int x, int y) { return ws().tex[size_t(y * 64 + x)]; }
    uint32_t model = 0;
};

TEST_F(Roads, ShortFrontPathIsExtendedByTheOtherCorner)
{
    // With this name in slot 5 new paths are painted as 5; without it they come out as 2, as
    // WithoutRoadLayerLayerTwoIsPainted shows.
    ws().layers[5] = "einfacher_weg_1";
    roadRow(16);
    ASSERT_EQ(rd_BuildRoad(model, 23), 1) << cmt_TakeLog();
    EXPECT_EQ(at(29, 15), 5) << "front corner A to the road";
    EXPECT_EQ(at(31, 15), 5) << "A's path of 3 cells takes B's path too";
    EXPECT_EQ(at(30, 14), 5) << "the front between both corners";
    EXPECT_EQ(at(31, 14), 5);
    EXPECT_EQ(at(30, 17), 5) << "from the door";
    EXPECT_EQ(at(28, 15), 0) << "one cell wide on a map of 2048 pixels";
    EXPECT_EQ(ws().liveMaps, 0) << "the temporary super map is freed";
    EXPECT_EQ(ws().floorRefreshes, 1);
}

TEST_F(Roads, LongFrontPathKeepsItsOwnAndNarrowMapsGetThreeCells)
{
    // The widths sit on both sides of the limit: 1920 still gets a path of one cell, 1919 already
    // gets three.
    struct Case {
        int width;
        bool wide;
    } cases[] = {{2048, false}, {1920, false}, {1919, true}, {1024, true}};
    for (const Case& c : cases) {
        // The texture outlives a case, so the cells painted by the one before must go, or they
        // would be taken for this one's.
        std::fill(ws().tex.begin(), ws().tex.end(), 0);
        // Row 30 is far enough from the place that row 22 cuts the path halfway, clear of the door
        // and of the road itself. A wide path covers cells 28 to 30 there, centred on 29.
        roadRow(30);
        s_width = c.width;
        ASSERT_EQ(rd_BuildRoad(model, 23), 1) << c.width;
        EXPECT_EQ(at(29, 22), 2) << c.width;
        EXPECT_EQ(at(31, 22), 0) << "B's path is as long: A's stays, " << c.width;
        EXPECT_EQ(at(28, 22), c.wide ? 2 : 0) << c.width;
        EXPECT_EQ(at(30, 22), c.wide ? 2 : 0) << c.width;
    }
}

TEST_F(Roads, WithoutRoadLayerLayerTwoIsPainted)
{
    roadRow(16);
    ASSERT_EQ(rd_BuildRoad(model, 23), 1);
    EXPECT_EQ(at(30, 14), 2);
}

TEST_F(Roads, NoRoadWithoutPlaceKindPlaceFloorOrRoad)
{
    // With a road in reach, the first refusals can only come from the kind or the place.
    roadRow(16);
    const std::vector<uint8_t> before = ws().tex;
    EXPECT_EQ(rd_BuildRoad(model, 41), 0) << "a prototype without a place kind";
    EXPECT_EQ(ws().tex, before);
    EXPECT_EQ(ws().liveMaps, 0);
    ws().nodes[model].pos[0] = 600;     // no place within 100 units
    EXPECT_EQ(rd_BuildRoad(model, 23), 0);
    // The model goes back onto its place, so that the next refusal is due to the missing road.
    ws().nodes[model].pos[0] = 300;
    std::fill(ws().tex.begin(), ws().tex.end(), 0);
    EXPECT_EQ(rd_BuildRoad(model, 23), 0) << "no road to reach";
    EXPECT_EQ(ws().liveMaps, 0);
    ws().hasFloor = false;
    EXPECT_EQ(rd_BuildRoad(model, 23), 0);
    EXPECT_EQ(rd_BuildRoad(0, 23), 0);
}

TEST_F(Roads, FillQuadSkipsCellsOutsideTheFloor)
{
    D3FloorView floor{};
    ASSERT_TRUE(d3_ModelHooks.floorView(0, &floor));
    RdState st{};
    st.floor = &floor;
    st.map = d3_ModelHooks.createSuperMap(0, 64, false);
    // Corners are in cells. The quad reaches from -3 to 5, of which cells 0 to 4 lie on the floor
    // and are painted.
    const float low[4][2] = {{-3, -3}, {5, -3}, {5, 5}, {-3, 5}};
    rd_FillQuad(&st, low, 7, 11);
    EXPECT_EQ(at(0, 0), 7);
    EXPECT_EQ(at(4, 4), 7);
    // Unclipped, (-1, 1) would give index 1 * 64 - 1 = 63, which is cell (63, 0).
    EXPECT_EQ(at(63, 0), 0) << "(-1, 1) must not wrap into the row above";
    EXPECT_EQ(at(63, 3), 0);
    EXPECT_EQ(d3_ModelHooks.occupancy(st.map, 2, 2), 11);
    const float high[4][2] = {{60, 60}, {70, 60}, {70, 70}, {60, 70}};
    rd_FillQuad(&st, high, 7, 255);
    EXPECT_EQ(at(63, 63), 7);
    // Here the index would be 60 * 64 + 64 = 3904, the first cell of row 61.
    EXPECT_EQ(at(0, 61), 0) << "(64, 60) must not wrap into the next row";
    EXPECT_EQ(d3_ModelHooks.occupancy(st.map, 63, 63), 0) << "occupancy 255 leaves the super map alone";
    const float huge[4][2] = {{-1e9f, -1e9f}, {1e9f, -1e9f}, {1e9f, 1e9f}, {-1e9f, 1e9f}};
    rd_FillQuad(&st, huge, 9, 255);     // a broken record paints nothing and ends
    // Cell (10, 10) lies inside the huge quad, so a 0 shows that the quad is dropped as a whole
    // and not clipped to the floor.
    EXPECT_EQ(at(10, 10), 0);
    d3_ModelHooks.deleteSuperMap(st.map);
}

TEST_F(Roads, PlacesOfUnknownKindAreLoggedAndFreePlacesMarked)
{
    D3FloorView floor{};
    ASSERT_TRUE(d3_ModelHooks.floorView(0, &floor));
    RdState st{};
    st.floor = &floor;
    st.map = d3_ModelHooks.createSuperMap(0, 64, false);
    // The cell is occupied beforehand, so that the 0 expected below must come from marking the
    // place.
    d3_ModelHooks.setOccupancy(st.map, 30, 15, 6);
    uint32_t fremd = ws().add("bk_UNBEKANNT", 2, 0, 100, 0, 100);
    rd_AllBauplatzToSupermap(&st, fremd);
    EXPECT_TRUE(cmt_LogHas("rd_AllBauplatzToSupermap(): Unbekannter Bauplatz 'bk_UNBEKANNT'"));
    rd_AllBauplatzToSupermap(&st, ws().find("bk_HANDWERK"));
    EXPECT_EQ(d3_ModelHooks.occupancy(st.map, 30, 15), 0) << "a free place is open ground for paths";
    EXPECT_EQ(d3_ModelHooks.occupancy(st.map, 40, 15), 0);
    d3_ModelHooks.deleteSuperMap(st.map);
}

}  // namespace
