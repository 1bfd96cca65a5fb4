// Floors: loading the maps, sizes and layers, the water layer and regions,
// the height and region lookups, and refused map files.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/error.h"
#include "base/memory.h"
#include "base/timebase.h"
#include "tests/d3floor/floor_fixture.h"
#include "sound/d3snd_source.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_soundlink.h"
#include "units/d3/d3_textures.h"

namespace {

// Adds one helper to the shared floor fixture: turning a vertex number into a world point. Maps
// reach the loader in two ways here: written as files under root and picked up after remount(), or
// handed over in memory through a descriptor or embedded().
class Floor : public FloorTest {
protected:
    // These tests read the floor's data, the texture entries' reference counts and the log. They
    // count no draw calls and look into no vertex buffer, so they ask the fixture for no device.
    bool withDevice() const override { return false; }
    // World point over vertex (x, z) of a floor.
    static D3Vector over(const D3Floor* f, float x, float z)
    {
        // The floor's axes lie along the world's, so one component of each is enough. Columns run
        // towards +x and rows towards -z: on the 256 floor vertex (200, 200) lies at x = -1280 +
        // 2000 = 720 and z = 1280 - 2000 = -720. The y of 0 does not matter, since the height is
        // what the lookup returns.
        return {f->origin.x + x * f->xAxis.x, 0.0f, f->origin.z + z * f->zAxis.z};
    }
};

TEST_F(Floor, HeightMapOf256GivesTilesOf32AndByte64AtZero)
{
    FloorMaps m = flw_Terrain(256);
    ASSERT_TRUE(flw_WriteMaps(root, "big", "big_tex", m));
    // The maps have to be written before remount() and loaded after it; the other tests with map
    // files keep the same order.
    remount();
    D3FloorDesc d = desc("big", "big_tex", {"SAND", "WIESE"});
    D3Floor* f = d3fl_Load(&d);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 256);
    // A floor is cut into 8 x 8 tiles whatever its size, so the tile edge is 256 / 8 = 32 cells.
    EXPECT_EQ(f->tileSize, 32);
    // Both masks rely on the size being a power of two: a column of 255 + 1 masked with 255 wraps
    // to 0, and 65535 does the same for an index into the whole map.
    EXPECT_EQ(f->indexMask, 256 * 256 - 1);
    EXPECT_EQ(f->coordMask, 255);
    // The floor is centred on the world's origin: 256 cells of 10 units reach from -1280 to 1280
    // in x, and from 1280 down in z.
    EXPECT_FLOAT_EQ(f->origin.x, -128.0f * 10.0f);
    EXPECT_FLOAT_EQ(f->origin.z, 128.0f * 10.0f);
    EXPECT_FLOAT_EQ(f->origin.x + 256.0f * f->xAxis.x, 1280.0f);
    // A vertex of byte 64 on the flat ground.
    D3Vector p = over(f, 200, 200);
    // Start values the lookup can't return for this point, so an output left unwritten shows up as
    // a failure.
    int c = -1, r = -1;
    float h = -99.0f;
    ASSERT_TRUE(d3fl_GetHeight(f, &p, 0, &c, &r, &h));
    EXPECT_EQ(c, 200);
    EXPECT_EQ(r, 200);
    EXPECT_FLOAT_EQ(h, 0.0f);
    // The hill's top: 40 above.
    p = over(f, 64, 64);
    ASSERT_TRUE(d3fl_GetHeight(f, &p, 0, &c, &r, &h));
    // Byte 64 is height 0 and a step of the byte is one unit, the same conversion the triangle
    // test below undoes, so 40 stands for a byte of 104.
    EXPECT_FLOAT_EQ(h, 40.0f);
    EXPECT_STREQ(f->layerNames[0], "SAND");
    EXPECT_NE(f->layerTextures[0], nullptr);
    d3fl_Free(f);
}

TEST_F(Floor, PaletteIndicesBecomeLayersFromZero)
{
    FloorMaps m;
    m.n = 8;
    m.heights.assign(64, 64);
    // The file holds palette indices 12 to 15 in turn. The loader takes off the first layer's
    // index, so vertex 5 with byte 13 becomes layer 1.
    for (int i = 0; i < 64; i++) m.texture.push_back(uint8_t(12 + i % 4));
    ASSERT_TRUE(flw_WriteMaps(root, "pal", "pal_tex", m));
    remount();
    // No layer names are given: the indices are converted whether or not a layer has a texture.
    D3FloorDesc d = desc("pal", "pal_tex", {});
    D3Floor* f = d3fl_Load(&d);
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 64; i++) ASSERT_EQ(f->texture[i], i % 4) << "vertex " << i;
    d3fl_Free(f);
}

TEST_F(Floor, WasserLayerGetsWaterWithoutAMap)
{
    // A name that merely begins like the water layer's is treated as an ordinary layer and needs a
    // texture with "_high" added to its name.
    D3Floor* f = embedded(flw_Terrain(64), {"SAND", "WIESE", "Wasser_klar"});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->layerNames[2][0], 0) << "no texture Wasser_klar_high: the layer stays empty";
    d3fl_Free(f);
    // The water name is matched whatever its case; other tests write it in capitals. Its place in
    // the list, 2, becomes the water layer.
    f = embedded(flw_Terrain(64), {"SAND", "WIESE", "wasser"});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->waterLayer, 2);
    ASSERT_NE(f->water, nullptr);
    EXPECT_EQ(f->regionCount, 1);
    // Pond centre: water above its ground, a region there; dry land far from it.
    const int n = 64, x = 47, z = 30;
    // Maps are stored row by row, so vertex (47, 30) is entry 30 * 64 + 47 = 1967. Water and
    // ground bytes share one scale and can be compared directly.
    EXPECT_GT(f->water[z * n + x], f->heights[z * n + x]);
    EXPECT_EQ(d3fl_GetRegion(f, x, z), 0);
    // A water byte of 0 means a dry vertex, and the region lookup answers -1 there.
    EXPECT_EQ(f->water[10 * n + 10], 0);
    EXPECT_EQ(d3fl_GetRegion(f, 10, 10), -1);
    ASSERT_NE(f->regions, nullptr);
    // No record was stored for this pond, so variation, texture and opacity are the loader's
    // defaults.
    EXPECT_FLOAT_EQ(f->regions[0].alphaVariation, 63.0f);
    ASSERT_NE(f->regions[0].texture, nullptr);
    EXPECT_STREQ(f->regions[0].texture->name, "EF_WASS_06A_2T_W_AN0");
    EXPECT_EQ(f->regions[0].opacity, 172);
    // Tiles holding the pond are marked, the far corner not.
    EXPECT_TRUE(f->tiles[5 + 8 * 3].hasWater);
    EXPECT_FALSE(f->tiles[0].hasWater);
    d3fl_Free(f);
}

TEST_F(Floor, StoredRegionsAreKeptOrCompletedWithDefaults)
{
    // Two ponds: the terrain's and one more at the top left.
    FloorMaps m = flw_Terrain(64);
    // A square of 4 x 4 water vertices, apart from the terrain's pond, so the floor must find two
    // regions.
    for (int z = 4; z < 8; z++)
        for (int x = 4; x < 8; x++) m.texture[size_t(z * 64 + x)] = FLW_FIRST_INDEX + 2;
    D3FloorWaterRegion stored[3];
    std::memset(stored, 0, sizeof stored);
    for (int i = 0; i < 3; i++) {
        // Opacity and word differ from the defaults of 172 and 0, which tells a kept record from a
        // newly made one.
        stored[i].opacity = uint8_t(90 + i);
        stored[i].word = i + 1;
        // Loading one name again adds a reference to the same entry, so these three records hold
        // three references between them.
        stored[i].texture = ts_LoadTexture("EF_WASS_06A_2T_W_AN0", 172, 0, 0);
    }
    D3TextureEntry* t = stored[0].texture;
    struct Case {
        int stored;
        // How many of the stored records survive. With three records for two ponds the third is
        // dropped; with one, the second pond gets a default record.
        int kept;
    } cases[] = {{3, 2}, {1, 1}};
    for (const Case& c : cases) {
        // Freeing the first case's floor gave back the references of the stored records, so the
        // record passed next needs a new one.
        if (c.stored == 1) stored[0].texture = ts_LoadTexture("EF_WASS_06A_2T_W_AN0", 172, 0, 0);
        D3FloorDesc d = desc("mem", "mem_tex", {"SAND", "WIESE", "WASSER"});
        // With a size and map pointers set, the maps come from memory and the names "mem" and
        // "mem_tex" need no files.
        d.size = 64;
        d.heights = m.heights.data();
        d.texture = m.texture.data();
        d.regionCount = c.stored;
        d.regions = stored;
        D3Floor* f = d3fl_Load(&d);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->regionCount, 2) << c.stored << " stored";
        for (int i = 0; i < c.kept; i++) EXPECT_EQ(f->regions[i].word, i + 1) << "record " << i << " kept";
        for (int i = c.kept; i < 2; i++) {
            EXPECT_EQ(f->regions[i].word, 0) << "record " << i << " new";
            EXPECT_EQ(f->regions[i].opacity, 172);
        }
        // Three stored: 3 references less the dropped record's 1 leaves 2. One stored: its own
        // reference plus the one the default record takes makes 2 again.
        EXPECT_EQ(t->refs, 2) << "one reference a record, none left over";
        d3fl_Free(f);
        EXPECT_EQ(ts_FindTexture("EF_WASS_06A_2T_W_AN0"), nullptr) << "the floor gave back every reference";
    }
}

TEST_F(Floor, TriangleFormulasMeetTheCornersAndAgreeOnTheDiagonal)
{
    FloorMaps m;
    m.n = 8;
    m.heights.assign(64, 64);
    m.texture.assign(64, FLW_FIRST_INDEX);
    // Cell (2, 3): corners 10, 40, 70, 130.
    m.heights[3 * 8 + 2] = 10;
    m.heights[3 * 8 + 3] = 40;
    m.heights[4 * 8 + 2] = 70;
    m.heights[4 * 8 + 3] = 130;
    D3Floor* f = embedded(m, {});
    ASSERT_NE(f, nullptr);
    // Reads the height at a fraction t across and v down cell (2, 3). Adding 64 turns the world
    // height back into map bytes, so results compare directly with the corner values.
    auto height = [&](float t, float v) {
        const D3Vector p = {f->origin.x + (2.0f + t) * 10.0f, 0, f->origin.z - (3.0f + v) * 10.0f};
        float h = -999.0f;
        int c, r;
        EXPECT_TRUE(d3fl_GetHeight(f, &p, 0, &c, &r, &h));
        return h + 64.0f;
    };
    for (int split = 0; split < 2; split++) {
        // The cell's entry is 3 * 8 + 2 = 26. The lookup reads the split bit at the time of the
        // call, so flipping it here takes effect without a rebuild; the byte's other bits are left
        // as they were.
        uint8_t& bits = f->detail[0][3 * 8 + 2];
        bits = uint8_t(split ? (bits | D3FL_SPLIT) : (bits & ~D3FL_SPLIT));
        // A fraction of exactly 1 would fall into the next cell. This offset stays inside and
        // changes the height by about 0.01 at the most here, well within the 0.05 allowed.
        const float e = 1e-4f;
        // Corners approached from inside the cell.
        EXPECT_NEAR(height(0, 0), 10, 0.05f) << "split " << split;
        EXPECT_NEAR(height(1 - e, 0), 40, 0.05f) << "split " << split;
        EXPECT_NEAR(height(0, 1 - e), 70, 0.05f) << "split " << split;
        EXPECT_NEAR(height(1 - e, 1 - e), 130, 0.05f) << "split " << split;
        // Either side of the shared diagonal gives the same height.
        for (float s = 0.1f; s < 0.95f; s += 0.2f) {
            // With the bit clear the diagonal runs from corner (0, 0) to (1, 1), where t equals v;
            // with it set, from (1, 0) to (0, 1), where t + v is 1.
            const float v = split ? 1.0f - s : s;
            EXPECT_NEAR(height(s + e, v), height(s - e, v), 0.05f) << "split " << split << " at " << s;
        }
    }
    // The two splits differ inside the cell.
    uint8_t& bits = f->detail[0][3 * 8 + 2];
    bits = uint8_t(bits & ~D3FL_SPLIT);
    // Clear, the point lies in the triangle of 10, 40 and 130: 10 + 0.75 * 30 + 0.25 * 90 = 55.
    // Set, it lies on the diagonal between 40 and 70: 40 + 0.25 * 30 = 47.5.
    const float clear = height(0.75f, 0.25f);
    bits = uint8_t(bits | D3FL_SPLIT);
    EXPECT_NE(clear, height(0.75f, 0.25f));
    d3fl_Free(f);
}

TEST_F(Floor, LookupsAtAndPastTheEdges)
{
    D3Floor* f = embedded(flw_Terrain(64), {"SAND", "WIESE", "WASSER"});
    ASSERT_NE(f, nullptr);
    int c = -1, r = -1;
    float h = 0.0f;
    // Up to one and a half cells before the first vertex is column 0, and extrapolates.
    D3Vector p = {f->origin.x - 14.0f, 0, f->origin.z - 200.0f};
    ASSERT_TRUE(d3fl_GetHeight(f, &p, 0, &c, &r, &h));
    EXPECT_EQ(c, 0);
    // 16 units are 1.6 cells before the first vertex, past the limit of 1.5, so the lookup refuses
    // the point.
    p.x = f->origin.x - 16.0f;
    EXPECT_FALSE(d3fl_GetHeight(f, &p, 0, &c, &r, nullptr));
    // The last column's +1 neighbour is column 0.
    f->heights[20 * 64 + 0] = 100;
    // The height was written straight into the map, so the floor is updated before the next
    // lookup.
    d3fl_Update(f);
    p = {f->origin.x + 63.5f * 10.0f - 0.01f, 0, f->origin.z - 20.0f * 10.0f};
    ASSERT_TRUE(d3fl_GetHeight(f, &p, 0, &c, &r, &h));
    EXPECT_EQ(c, 63);
    // Column 0 stands at 100 - 64 = 36, so half way from a level column 63 comes to about 18.
    // Without the wrap the raised vertex would have no part in the result.
    EXPECT_GT(h, 10.0f) << "half way towards column 0's 100";
    // The last three would hit foreign entries if the index were computed unchecked: (-1, 30)
    // gives 1919, which is column 63 of row 29, (64, 30) is column 0 of row 31, and row 64 lies
    // behind the map's 4096 entries.
    const struct {
        int column, row;
    } outside[] = {{0, 30}, {47, 0}, {-1, 30}, {64, 30}, {47, 64}};
    for (const auto& o : outside) EXPECT_EQ(d3fl_GetRegion(f, o.column, o.row), -1) << o.column << "," << o.row;
    EXPECT_EQ(d3fl_GetRegion(f, 47, 30), 0);
    d3fl_Free(f);
}

TEST_F(Floor, SmallRoutines)
{
    uint8_t ramp[6] = {};
    // Both ends are included and values are rounded to the nearest: thirds of the way from 10 to
    // 20 are 13.33 and 16.67, stored as 13 and 17. The entries outside 1 to 4 stay 0.
    d3fl_FillRamp(ramp, 1, 4, 10, 20);
    EXPECT_EQ(std::vector<uint8_t>(ramp, ramp + 6), (std::vector<uint8_t>{0, 10, 13, 17, 20, 0}));
    // With equal ends there is no distance to divide by; the first value is written and 99 is
    // ignored.
    d3fl_FillRamp(ramp, 5, 5, 7, 99);
    EXPECT_EQ(ramp[5], 7);
    // Four-connected: the diagonal neighbour stays.
    uint8_t map[16] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    // Starting at (0, 0), the fill goes right to entry 1 and down to entry 5. Entry 10 touches
    // entry 5 only by a corner.
    d3fl_FloodFill(map, 4, 0, 0, 1, 5);
    EXPECT_EQ(map[0], 5);
    EXPECT_EQ(map[1], 5);
    EXPECT_EQ(map[5], 5);
    EXPECT_EQ(map[10], 1);
}

TEST_F(Floor, WaterAnimatesOnlyWithASpeedOfOneToTen)
{
    D3Floor* f = embedded(flw_Terrain(64), {"SAND", "WIESE", "WASSER"});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->regionCount, 1);
    D3FloorWaterRegion& r = f->regions[0];
    r.scroll[0] = 0.3f;
    // The step is worked out from the ticks since lastTick, so the test counts from the value the
    // loader left there.
    const uint32_t start = uint32_t(r.lastTick);
    d3fl_AnimateWater(start + 10, 1, &r);
    // Ten ticks at 0.3 scroll by 3.0; the offset keeps just the part within one repeat of the
    // texture, here 0.
    EXPECT_NEAR(r.offset[0], std::fmod(3.0f, 1.0f), 1e-5f);
    EXPECT_EQ(r.lastTick, int32_t(start + 10));
    EXPECT_NE(r.wave[5][3], 0.0f);
    const float before = r.wave[5][3];
    d3fl_AnimateWater(start + 10, 1, &r);
    EXPECT_EQ(r.wave[5][3], before) << "no time, no step";
    // A texture of frames with speed 12 has no divisor: its frame stays.
    D3TextureEntry* t = r.texture;
    t->frameCount = 3;
    t->speed = 12;
    // Null serves as a marker: if a frame were chosen in the 40 ticks that follow, the pointer
    // would be set.
    r.frameTexture = nullptr;
    d3fl_AnimateWater(start + 50, 1, &r);
    EXPECT_EQ(r.frameTexture, nullptr);
    // The entry and the region get their single-frame state back before the floor is freed.
    t->frameCount = 1;
    t->speed = 0;
    r.frameTexture = t;
    d3fl_Free(f);
}

// A refused map leaves no floor, nothing allocated and a log line.
TEST_F(Floor, BadMapFilesAreRefused)
{
    const FloorMaps good = flw_Terrain(64);
    ASSERT_TRUE(flw_WriteMap(root + "boden/odd.bmp", 100, 100, std::vector<uint8_t>(100 * 100, 64)));
    ASSERT_TRUE(flw_WriteMap(root + "boden/wide.bmp", 64, 32, std::vector<uint8_t>(64 * 32, 64)));
    ASSERT_TRUE(flw_WriteMap(root + "boden/huge.bmp", 512, 512, std::vector<uint8_t>(512 * 512, 64)));
    ASSERT_TRUE(flw_WriteMap(root + "boden/good.bmp", 64, 64, good.heights));
    ASSERT_TRUE(flw_WriteMap(root + "boden/good_tex.bmp", 64, 64, good.texture));
    ASSERT_TRUE(flw_WriteMap(root + "boden/small_tex.bmp", 32, 32, std::vector<uint8_t>(32 * 32, 12)));
    ASSERT_TRUE(flw_WriteMap(root + "boden/good_w.bmp", 32, 32, std::vector<uint8_t>(32 * 32, 60)));
    // A whole valid file, cut short at three places. A BMP of this kind starts with 54 bytes of
    // headers, then the palette, then the pixels: 10 ends inside the headers, 60 just inside the
    // palette and 3000 among the 4096 pixels.
    std::vector<uint8_t> bytes = flw_MapFile(64, 64, good.heights);
    for (size_t cut : {size_t(10), size_t(60), size_t(3000)}) {
        std::ofstream out(root + "boden/cut" + std::to_string(cut) + ".bmp", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(cut));
    }
    remount();
    // The log is reopened with other flags for this test, because the refusals are read from the
    // captured stderr. The end of the test puts flags of 0 back.
    err_Close();
    err_Open([] {}, nullptr, nullptr, ERR_DEBUGGER | ERR_FILES);
    const struct {
        const char* name;
        const char* texture;
        // Used just to label a failure; the check itself looks for the word "refused" in the log.
        const char* why;
    } cases[] = {
        {"odd", "good_tex", "100 x 100 is no power of two"},
        {"wide", "good_tex", "not square"},
        {"huge", "good_tex", "512 is too large"},
        {"good", "small_tex", "texture map of another size"},
        {"good", "missing_tex", "no texture map"},
        {"missing", "good_tex", "no height map"},
        {"cut10", "good_tex", "truncated header"},
        {"cut60", "good_tex", "truncated palette"},
        {"cut3000", "good_tex", "truncated pixels"},
        {"good", "cut3000", "truncated texture map"},
    };
    for (const auto& c : cases) {
        // Counted before the region's texture is loaded, so blocks that belong to that texture
        // must be gone too once the map is refused.
        const int blocks = liveBlocks();
        D3FloorDesc d = desc(c.name, c.texture, {"SAND"});
        // Region records hand their texture reference over, kept or not.
        D3FloorWaterRegion region;
        std::memset(&region, 0, sizeof region);
        region.texture = ts_LoadTexture("EF_WASS_06A_2T_W_AN0", 172, 0, 0);
        d.regionCount = 1;
        d.regions = &region;
        testing::internal::CaptureStderr();
        D3Floor* f = d3fl_Load(&d);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f, nullptr) << c.why;
        // Should a bad map be accepted after all, its floor is freed so that the following cases
        // are not disturbed.
        if (f) d3fl_Free(f);
        EXPECT_NE(log.find("refused"), std::string::npos) << c.why << ": " << log;
        EXPECT_EQ(liveBlocks(), blocks) << c.why << ": blocks left behind";
        EXPECT_EQ(ts_FindTexture("EF_WASS_06A_2T_W_AN0"), nullptr) << c.why << ": the region's texture stays";
    }
    // Embedded maps of a bad size.
    std::vector<uint8_t> maps(100 * 100, 64);
    // One array serves as both maps: size 100 is refused for not being a power of two, whatever
    // the bytes are.
    D3FloorDesc d = desc("mem", "mem_tex", {});
    d.size = 100;
    d.heights = maps.data();
    d.texture = maps.data();
    testing::internal::CaptureStderr();
    // The log line is captured and dropped; just the refusal counts here.
    EXPECT_EQ(d3fl_Load(&d), nullptr);
    testing::internal::GetCapturedStderr();
    // A water map of another size only leaves the water heights out.
    D3FloorWaterRegion region;
    std::memset(&region, 0, sizeof region);
    // good_w.bmp, written above with 32 x 32, is the water map that goes with the 64 x 64
    // good.bmp.
    d = desc("good", "good_tex", {"SAND"});
    d.regionCount = 1;
    d.regions = &region;
    testing::internal::CaptureStderr();
    D3Floor* f = d3fl_Load(&d);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->water, nullptr);
    d3fl_Free(f);
    err_Close();
    err_Open([] {}, nullptr, nullptr, 0);
}

}  // namespace

namespace {

// What positional sound reads of the floor: the ground height and the water kind kept in the
// region's last word.
TEST_F(Floor, SoundReadsGroundHeightAndWaterKind)
{
    D3Floor* f = embedded(flw_Terrain(64), {"SAND", "WIESE", "WASSER"});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->regionCount, 1);
    // The default record has word 0, so a 3 from the sound side can only come from this region.
    f->regions[0].word = 3;
    // Linking provides the two callbacks. They take a point and no floor, and look at the floor
    // set in d3_Work at the time of the call.
    d3_LinkSound();
    const D3sndWorld* w = d3snd_World();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->terrain_height, nullptr);
    ASSERT_NE(w->water_kind, nullptr);
    // Points over the pond's centre (47, 30), the hill's top (16, 16), and ten cells to the left
    // of the floor.
    const D3sndVec pond = {f->origin.x + 47 * 10.0f, 0, f->origin.z - 30 * 10.0f};
    const D3sndVec hill = {f->origin.x + 16 * 10.0f, 0, f->origin.z - 16 * 10.0f};
    const D3sndVec off = {f->origin.x - 100.0f, 0, 0};
    EXPECT_EQ(w->water_kind(&pond), -1) << "no floor in the scene yet";
    d3_Work.floor = f;
    EXPECT_EQ(w->water_kind(&pond), 3);
    // Dry ground and missing ground are told apart: 0 is a floor without water at that point, -1
    // no floor there. The height callback answers 0 for both level ground and a point off the
    // floor.
    EXPECT_EQ(w->water_kind(&hill), 0);
    EXPECT_EQ(w->water_kind(&off), -1);
    EXPECT_FLOAT_EQ(w->terrain_height(&hill), 40.0f);
    EXPECT_FLOAT_EQ(w->terrain_height(&off), 0.0f);
    f->regions[0].word = 9;
    EXPECT_EQ(w->water_kind(&pond), 0) << "a word outside 0-5 is no water kind";
    // The scene's pointer is cleared before the floor is freed, or the callbacks would be left
    // with a dangling one.
    d3_Work.floor = nullptr;
    d3fl_Free(f);
}

}  // namespace

namespace {

TEST_F(Floor, LayersLoadSwapAndReload)
{
    D3Floor* f = embedded(flw_Terrain(64), {"SAND", "WIESE"});
    ASSERT_NE(f, nullptr);
    D3TextureEntry* sand = f->layerTextures[0];
    ASSERT_NE(sand, nullptr);
    EXPECT_EQ(sand->refs, 1);
    // Swapping a layer gives the old texture back and marks the tiles.
    for (D3FloorTile& t : f->tiles) t.stepState = 1;
    // Step state and flags are put into a known state first, so the 255 and the changed flag below
    // can only come from the swap.
    f->flags = 0;
    EXPECT_EQ(d3fl_SetLayer(f, "ERDE", 0), 0);
    EXPECT_STREQ(f->layerNames[0], "ERDE");
    // The layer held the single reference, so giving it back removes the entry. Entries are found
    // by the name with "_high".
    EXPECT_EQ(ts_FindTexture("SAND_high"), nullptr);
    EXPECT_EQ(f->tiles[7].stepState, 255);
    EXPECT_TRUE(f->flags & D3FL_CHANGED);
    // A name without a "_high" texture leaves the layer empty.
    EXPECT_EQ(d3fl_SetLayer(f, "SCHNEE", 1), -1);
    EXPECT_EQ(f->layerNames[1][0], 0);
    EXPECT_EQ(f->layerTextures[1], nullptr);
    // Layers run from 0 to 7; -2 shows that -1 alone has a special meaning among the negative
    // numbers.
    const struct {
        int layer, result;
    } refused[] = {{8, -1}, {-2, -1}};
    for (const auto& c : refused) EXPECT_EQ(d3fl_LoadLayerTexture(f, "SAND", c.layer), c.result) << c.layer;
    // -1 takes the first empty layer; with all eight full there is none.
    EXPECT_EQ(d3fl_LoadLayerTexture(f, "MOOR", -1), 1);
    for (int i = 2; i < D3FL_LAYERS; i++) EXPECT_EQ(d3fl_LoadLayerTexture(f, "WEG", -1), i);
    EXPECT_EQ(d3fl_LoadLayerTexture(f, "WEG", -1), -1);
    D3TextureEntry* weg = f->layerTextures[2];
    // Layers 2 to 7 share one entry: six layers, six references.
    EXPECT_EQ(weg->refs, 6) << "one reference a layer";
    // Reloading keeps every layer whose texture exists.
    d3fl_ReloadLayers(f);
    EXPECT_STREQ(f->layerNames[0], "ERDE");
    EXPECT_STREQ(f->layerNames[7], "WEG");
    // The count is the same as before, so a reload gives back as many references as it takes. The
    // entry is read from the layer again rather than through the older pointer.
    EXPECT_EQ(f->layerTextures[7]->refs, 6);
    d3fl_Free(f);
    EXPECT_EQ(ts_FindTexture("WEG_high"), nullptr);
}

TEST_F(Floor, WaterMapGivesTheWaterHeights)
{
    FloorMaps m = flw_Terrain(64);
    m.water = flw_PondWater(64);
    ASSERT_TRUE(flw_WriteMaps(root, "pond", "pond_tex", m));
    remount();
    D3FloorWaterRegion region;
    std::memset(&region, 0, sizeof region);
    // The word marks the record: the terrain has one pond, so the one stored record must be kept
    // for it.
    region.word = 2;
    D3FloorDesc d = desc("pond", "pond_tex", {"SAND", "WIESE", "WASSER"});
    d.regionCount = 1;
    d.regions = &region;
    D3Floor* f = d3fl_Load(&d);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->water, nullptr);
    // Byte 60 is 4 below the level ground's 64.
    EXPECT_EQ(f->water[30 * 64 + 47], 60) << "from the map, not the ramp";
    EXPECT_EQ(f->water[10 * 64 + 10], 0);
    ASSERT_EQ(f->regionCount, 1);
    EXPECT_EQ(f->regions[0].word, 2);
    d3fl_Free(f);
}

}  // namespace
