// The super map: sizes, the grid over a floor, lookups, ground classes, walls
// and walkways of objects, the enclosed fill and the border ring.
#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "tests/d3floor/floor_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

// Checks the grid laid over a floor, or over nothing: heights and ground classes, stored row by
// row. d3sm_Create sizes and fills it; the lookups then turn points into cells and back.
class SuperMap : public FloorTest {
protected:
    // Asks for a device, unlike the plain floor tests; some tests here place textured objects and
    // a camera.
    bool withDevice() const override { return true; }
    static FloorMaps flat(int n = 64)
    {
        FloorMaps m;
        m.n = n;
        m.heights.assign(size_t(n) * size_t(n), 64);
        m.texture.assign(size_t(n) * size_t(n), FLW_FIRST_INDEX);
        return m;
    }
    // A cell takes D3SM_WORDS words and the first is its ground class, so the index is scaled by
    // that number.
    static void setClass(D3SuperMap* map, int x, int z, int32_t c) { map->entries[(z * map->size + x) * D3SM_WORDS] = c; }
};

TEST_F(SuperMap, CreateRefusesSizesThatAreNoPowerOfTwo)
{
    // 512 is a power of two and still refused, so there is an upper limit as well. The minus sign
    // of -100 does not help a bad size through.
    for (int size : {0, 3, 100, 512, -100})
        EXPECT_EQ(d3sm_Create(nullptr, size, 1), nullptr) << size;
    // A negative size asks for a grid of that many cells with heights alone: 32 x 32 here, and no
    // class entries.
    D3SuperMap* heightsOnly = d3sm_Create(nullptr, -32, 1);
    ASSERT_NE(heightsOnly, nullptr);
    EXPECT_EQ(heightsOnly->entries, nullptr);
    EXPECT_GT(heightsOnly->stepX, 0.0f) << "an empty universe still gives a grid";
    EXPECT_GT(heightsOnly->heightStep, 0.0f);
    // Rows run towards -z, as on the floor.
    EXPECT_LT(heightsOnly->stepZ, 0.0f);
    int c, r;
    // Without classes there is nothing to search, and without a floor nothing to build; both calls
    // report it instead of failing on the missing array.
    EXPECT_FALSE(d3sm_FindNearest(heightsOnly, 3, 3, &c, &r));
    EXPECT_EQ(d3sm_Build(heightsOnly, nullptr), 0);
    d3sm_Destroy(heightsOnly);
    d3sm_Destroy(nullptr);
}

TEST_F(SuperMap, PointsMapToCellsByTruncation)
{
    D3Floor* f = embedded(flat(), {"SAND"});
    ASSERT_NE(f, nullptr);
    D3SuperMap* map = d3sm_Create(f, 64, 2);
    ASSERT_NE(map, nullptr);
    EXPECT_FLOAT_EQ(map->originX, f->origin.x);
    EXPECT_FLOAT_EQ(map->originZ, f->origin.z);
    // The floor's 640 units are divided by 64 - 1.75, not by 64, so a cell is about 10.28 units
    // wide and a little larger than a floor cell of 10.
    EXPECT_NEAR(map->stepX, 640.0f / 62.25f, 1e-3f);
    int c = -7, r = -7;
    const float z = map->originZ + 10.5f * map->stepZ;
    // The band of one cell before column 0 still counts as column 0.
    D3Vector p = {map->originX - 0.5f * map->stepX, 0, z};
    // Half a cell before the start is -0.5, which truncation turns into 0. Rounding down would
    // give column -1 and refuse the point.
    EXPECT_TRUE(d3sm_3D2SuperMap(map, &p, &c, &r, nullptr));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 10);
    p.x = map->originX + 64.0f * map->stepX;
    // 64 is one past the last column, 63.
    EXPECT_FALSE(d3sm_3D2SuperMap(map, &p, &c, &r, nullptr));
    EXPECT_EQ(c, 64) << "column and row are filled before the check";
    p.x = map->originX + 3.0f * map->stepX;
    // The point itself is inside the grid; the missing column pointer alone makes the call fail.
    EXPECT_FALSE(d3sm_3D2SuperMap(map, &p, nullptr, &r, nullptr));
    d3sm_Destroy(map);
    d3fl_Free(f);
}

TEST_F(SuperMap, HeightsAtCornersAndTheWrapOfTheLastRow)
{
    D3SuperMap* map = d3sm_Create(nullptr, 8, 2);
    ASSERT_NE(map, nullptr);
    // A grid with unit cells at the origin, so that world x is the column and -z the row. Height
    // bytes count in steps of 2.
    map->originX = 0;
    map->originY = 0;
    map->originZ = 0;
    map->stepX = 1;
    map->stepZ = -1;
    map->heightStep = 2;
    std::memset(map->heights, 10, 64);
    map->heights[2 * 8 + 3] = 20;
    float h = 0;
    int c, r;
    D3Vector p = {3, 0, -2};
    ASSERT_TRUE(d3sm_3D2SuperMap(map, &p, &c, &r, &h));
    // 20 + 0.5 = 20.5 steps of 2 give 41. The way back below returns the plain 40, so the two
    // calls differ by half a step.
    EXPECT_FLOAT_EQ(h, (20 + 0.5f) * 2) << "the stored height plus half a step";
    D3Vector w;
    ASSERT_TRUE(d3sm_CellToWorld(map, 3, 2, &w));
    EXPECT_FLOAT_EQ(w.y, 40.0f);
    EXPECT_FLOAT_EQ(w.x, 3.0f);
    EXPECT_FLOAT_EQ(w.z, -2.0f);
    EXPECT_FALSE(d3sm_CellToWorld(map, 8, 2, &w));
    // Half way down the last row: the row after it is row 0.
    map->heights[0 * 8 + 5] = 50;
    p = {5, 0, -7.5f};
    ASSERT_TRUE(d3sm_3D2SuperMap(map, &p, &c, &r, &h));
    EXPECT_EQ(r, 7);
    // Row 7 holds 10 and row 0 holds 50: half way is 10 + 20 = 30, plus the half step 30.5, times
    // 2 gives 61.
    EXPECT_FLOAT_EQ(h, (10.5f + 0.5f * 40.0f) * 2);
    d3sm_Destroy(map);
}

TEST_F(SuperMap, GroundClassesOfTheLayers)
{
    FloorMaps m = flat(8);
    // The first row carries layers 0 to 7 in turn, so the column is also the layer.
    for (int i = 0; i < 8; i++) m.texture[size_t(i)] = uint8_t(FLW_FIRST_INDEX + i);
    m.texture[8] = FLW_FIRST_INDEX + 20;          // names no layer
    // The high bit blocks the vertex whatever layer the lower bits name; its class is 0.
    m.texture[9] = FLW_FIRST_INDEX + 0x81;        // blocked
    // WEG_WIESE contains two keywords and comes out as 4, the same as plain WIESE, so meadow wins
    // over path.
    D3Floor* f = embedded(m, {"SAND", "WEG_WIESE", "WIESE"});
    ASSERT_NE(f, nullptr);
    // Layers past the loaded ones: one named without a keyword, the others unnamed.
    std::snprintf(f->layerNames[3], D3FL_NAME, "%s", "stroh");
    const struct {
        int column;
        // Class 14 is for a named layer without a keyword, class 1 for a layer without a name or a
        // number past the eight layers. Vertex 16 is the first of row 2, sand again.
        int kind;
    } cases[] = {{0, 2}, {1, 4}, {2, 4}, {3, 14}, {4, 1}, {7, 1}, {8, 1}, {9, 0}, {8 + 8, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(d3sm_GroundKind(f, c.column % 8, c.column / 8), c.kind) << "vertex " << c.column;
    EXPECT_STREQ(f->layerNames[3], "STROH") << "the name is upper-cased in place";
    d3fl_Free(f);
    // A new floor gets its own classes, even where the old one lay.
    f = embedded(m, {"ERDE"});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(d3sm_GroundKind(f, 0, 0), 3);
    d3fl_Free(f);
}

TEST_F(SuperMap, WallOfAnObstacleBlocksBothSides)
{
    D3Floor* f = embedded(flat(), {"SAND"});
    ASSERT_NE(f, nullptr);
    // A thin wall along z through x = 0, 200 long.
    D3TextureEntry* grey = frame_Texture("*wall", 0xff808080u, 0xff);
    const FrameBox wall = {{-0.5f, 0, -100}, {0.5f, 60, 100}, 0};
    frame_BoxMesh("wall", &wall, 1, &grey, 1);
    const char* levels[] = {"wall"};
    D3SceneObject* o = frame_Mesh("w", levels, 1, {0, 0, 0});
    // The flag that makes the object an obstacle has to be set before the map is created, since
    // that is when the objects are entered.
    o->flagsC |= 0x04;
    D3SuperMap* map = d3sm_Create(f, 64, 2);
    ASSERT_NE(map, nullptr);
    int c, r;
    D3Vector p = {0, 0, 0};
    ASSERT_TRUE(d3sm_3D2SuperMap(map, &p, &c, &r, nullptr));
    // The wall's line lies at column c + 1 of the grid (faces are placed 0.875 cells on).
    EXPECT_EQ(d3sm_Class(map, c, r), 0) << "left of the wall";
    EXPECT_EQ(d3sm_Class(map, c + 1, r), 0) << "on the wall";
    EXPECT_EQ(d3sm_Class(map, c + 2, r), 0) << "right of the wall";
    EXPECT_EQ(d3sm_Class(map, c - 2, r), 2) << "sand farther off";
    EXPECT_EQ(d3sm_Class(map, c + 8, r), 2) << "sand farther off";
    // The wall reaches 100 units from the middle, under 10 rows of 10.28, so 15 rows on the ground
    // is free.
    EXPECT_EQ(d3sm_Class(map, c, r + 15), 2) << "past the wall's end";
    EXPECT_GT(map->heights[r * 64 + c + 1], map->heights[r * 64 + c + 8]) << "the wall's top raises the ground";
    int fc, fr;
    // The search starts on a blocked cell and therefore has to move to another one.
    ASSERT_TRUE(d3sm_FindNearest(map, c, r, &fc, &fr));
    EXPECT_NE(d3sm_Class(map, fc, fr), 0);
    d3sm_Destroy(map);
    d3fl_Free(f);
}

TEST_F(SuperMap, WalkwaysFillInsideThenTheBorderRing)
{
    D3Floor* f = embedded(flat(16), {"WEG"});
    ASSERT_NE(f, nullptr);
    D3SuperMap* map = d3sm_Create(f, 16, 2);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(d3sm_Class(map, 0, 0), 13);
    EXPECT_EQ(d3sm_Class(map, 15, 7), 13);
    // Cell (1, 1) borders on the ring. Had the ring been set to 13 first, the cell would no longer
    // have had path on all sides and would have stayed unfilled.
    EXPECT_EQ(d3sm_Class(map, 1, 1), 12) << "the fill ran before the ring";
    EXPECT_EQ(d3sm_Class(map, 7, 7), 12);
    // By hand: a ring of 11 around 11s, one gap of another class.
    for (int z = 0; z < 16; z++)
        for (int x = 0; x < 16; x++) setClass(map, x, z, 4);
    for (int z = 3; z < 8; z++)
        for (int x = 3; x < 8; x++) setClass(map, x, z, 11);
    // The gap lies in the top edge of a 5 x 5 block, above cell (5, 4).
    setClass(map, 5, 3, 4);
    d3sm_FillEnclosed(map, 11, 12);
    // The gap touches this cell by a corner and does not stop the fill, so it goes by the
    // neighbours across the edges.
    EXPECT_EQ(d3sm_Class(map, 4, 4), 12);
    EXPECT_EQ(d3sm_Class(map, 5, 4), 11) << "its upper neighbour is meadow";
    // Its neighbours have become 12 themselves, which must not keep the cell from being filled.
    EXPECT_EQ(d3sm_Class(map, 6, 6), 12);
    EXPECT_EQ(d3sm_Class(map, 3, 5), 11) << "the ring stays";
    d3sm_Destroy(map);
    d3fl_Free(f);
}

TEST_F(SuperMap, FindNearestPrefersTheUpperThenTheLeftCell)
{
    D3SuperMap* map = d3sm_Create(nullptr, 8, 2);
    ASSERT_NE(map, nullptr);
    for (int i = 0; i < 64; i++) map->entries[i * D3SM_WORDS] = 0;
    const struct {
        // Column and row of the two usable cells in each case.
        int free[2][2];
        int start[2];
        int found[2];
    } cases[] = {
        {{{4, 3}, {3, 4}}, {4, 4}, {4, 3}},   // above and left: above
        {{{3, 4}, {5, 4}}, {4, 4}, {3, 4}},   // left and right: left
        {{{4, 5}, {6, 6}}, {4, 4}, {4, 5}},   // nearer first
        {{{4, 4}, {4, 3}}, {4, 4}, {4, 4}},   // a usable start is itself
    };
    for (const auto& c : cases) {
        // The rest is a mix of classes 0 and 13, neither of which the search may accept, so the
        // two free cells are the only candidates.
        for (int i = 0; i < 64; i++) map->entries[i * D3SM_WORDS] = i % 2 ? 0 : 13;
        for (const auto& p : c.free) setClass(map, p[0], p[1], 4);
        int x = -1, z = -1;
        ASSERT_TRUE(d3sm_FindNearest(map, c.start[0], c.start[1], &x, &z));
        EXPECT_EQ(x, c.found[0]);
        EXPECT_EQ(z, c.found[1]);
    }
    for (int i = 0; i < 64; i++) map->entries[i * D3SM_WORDS] = 13;
    int x, z;
    // With no usable cell on the whole grid the search ends and reports failure.
    EXPECT_FALSE(d3sm_FindNearest(map, 1, 1, &x, &z));
    d3sm_Destroy(map);
}

TEST_F(SuperMap, FinerAndCoarserGridsOverAFloor)
{
    FloorMaps m = flat(32);
    for (int z = 0; z < 32; z++)
        for (int x = 16; x < 32; x++) m.texture[size_t(z * 32 + x)] = FLW_FIRST_INDEX + 1;
    D3Floor* f = embedded(m, {"SAND", "MOOR"});
    ASSERT_NE(f, nullptr);
    // Half, equal and double the floor's 32 vertices a side.
    for (int n : {16, 32, 64}) {
        D3SuperMap* map = d3sm_Create(f, n, 2);
        ASSERT_NE(map, nullptr);
        // The columns lie in the middle of the sand half and the moor half: 4 and 12 at size 16,
        // which are about vertices 8 and 24 of the floor.
        EXPECT_EQ(d3sm_Class(map, n / 4, n / 2), 2) << n;
        EXPECT_EQ(d3sm_Class(map, 3 * n / 4, n / 2), 5) << n;
        const uint8_t h = map->heights[(n / 2) * n + n / 4];
        // Sampling between vertices must not bring in steps on level ground.
        EXPECT_EQ(map->heights[(n / 2) * n + n / 4 + 1], h) << "flat ground is flat at " << n;
        d3sm_Destroy(map);
    }
    d3fl_Free(f);
}

TEST_F(SuperMap, ScreenRayMeetsTheGround)
{
    D3Floor* f = embedded(flat(), {"SAND"});
    ASSERT_NE(f, nullptr);
    D3SuperMap* map = d3sm_Create(f, 64, 2);
    ASSERT_NE(map, nullptr);
    placeCamera({0, 300, -200}, {-0.6f, 0, 0});
    int c = -1, r = -1;
    ASSERT_TRUE(d3sm_ScreenToCell(map, d3_View.centreX, d3_View.centreY, &c, &r));
    // The view axis meets the ground in front of the camera.
    D3Vector ground;
    ASSERT_TRUE(d3sm_CellToWorld(map, c, r, &ground));
    // From 300 up, looking down at 0.6 radians, the ray meets the ground 300 / 0.684 = 438 units
    // ahead, near z = 238 and still on the floor. Three rows of tolerance allow for the coarse
    // grid.
    const float along = 300.0f / std::tan(0.6f);
    EXPECT_NEAR(ground.z, -200.0f + along, 3 * std::fabs(map->stepZ));
    EXPECT_NEAR(ground.x, 0.0f, 2 * map->stepX);
    // Straight down from above the map.
    placeCamera({0, 300, 0}, {-D3_PI / 2, 0, 0});
    ASSERT_TRUE(d3sm_ScreenToCell(map, d3_View.centreX, d3_View.centreY, &c, &r));
    // x = 0 is 320 units from the left edge, and 320 / 10.28 is about 31.1.
    EXPECT_NEAR(c, 31, 1);
    d3sm_Destroy(map);
    d3fl_Free(f);
}

TEST_F(SuperMap, RasterFillsCellsByTheTopLeftRule)
{
    uint8_t heights[64] = {};
    int32_t entries[64 * D3SM_WORDS] = {};
    // A right triangle over columns and rows 0..4: cells with c + r below 4 and their heights.
    const float pts[6] = {0, 0, 4, 0, 0, 4};
    const int hs[3] = {40, 40, 40};
    // Without entries the triangle just writes heights; further down it is the other way round,
    // with no heights and marks alone.
    d3sm_RasterTriangle(pts, hs, heights, 8, 2, nullptr, 1);
    int filled = 0;
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            if (heights[r * 8 + c]) {
                filled++;
                EXPECT_LT(c + r, 4) << c << "," << r;
                EXPECT_EQ(heights[r * 8 + c], 40);
            }
    // Rows of 4, 3, 2 and 1 cells. Cells on the long side, where c + r is 4, are left out, so a
    // triangle joined there would not fill them twice.
    EXPECT_EQ(filled, 10);
    // Marks only: the cell and its Manhattan neighbours become blocked.
    for (int i = 0; i < 64; i++) entries[i * D3SM_WORDS] = 9;
    // Reaches from 5 to 5.9, so it covers a single cell, (5, 5).
    const float small[6] = {5, 5, 5.9f, 5, 5, 5.9f};
    d3sm_RasterTriangle(small, hs, nullptr, 8, 1, entries, 1);
    EXPECT_EQ(entries[(5 * 8 + 5) * D3SM_WORDS], 0);
    EXPECT_EQ(entries[(5 * 8 + 6) * D3SM_WORDS], 0);
    // Two steps away counted along rows and columns, so it keeps its class.
    EXPECT_EQ(entries[(6 * 8 + 6) * D3SM_WORDS], 9);
}

}  // namespace
