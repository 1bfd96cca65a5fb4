// Floor drawing on a recording device: the per-tile layer meshes and the base
// layers, the drawn area, culling and picking, water vertices, the step choice.
#include <algorithm>
#include <cmath>
#include <set>

#include "base/display.h"
#include "platform/d3dx_mesh.h"
#include "tests/d3floor/floor_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

// Builds floors with the fixture's default for the device, then checks the triangle and vertex
// lists of the tiles as well as the calls and render states the device recorded. Tiles are
// numbered column + 8 * row, and on a 64 floor a tile is 8 cells wide.
class FloorRender : public FloorTest {
protected:
    // A 64 x 64 floor all of layer 0 but where the test writes other values.
    static FloorMaps flat(uint8_t layer = 0)
    {
        // Height byte 64 is world height 0. The texture bytes carry the first layer's palette
        // index, which the loader takes off again.
        FloorMaps m;
        m.n = 64;
        m.heights.assign(64 * 64, 64);
        m.texture.assign(64 * 64, uint8_t(FLW_FIRST_INDEX + layer));
        return m;
    }
    // Collects the map vertices one mesh of a layer uses. The low 24 bits of a list entry are the
    // vertex, row * 64 + column; the high byte is masked off, and the set drops repeats.
    static std::set<int> cellsOf(const D3FloorLayerEntry& e, bool blend)
    {
        std::set<int> v;
        const uint32_t* list = blend ? e.blendVertices : e.fullVertices;
        const int count = blend ? e.blendVertexCount : e.fullVertexCount;
        for (int i = 0; i < count; i++) v.insert(int(list[i] & 0xffffff));
        return v;
    }
};

TEST_F(FloorRender, OneLayerTileHasOnlyAFullMesh)
{
    FloorMaps m = flat();
    // Layer 1 only in tile 9 (columns and rows 8 to 15).
    m.texture[size_t(12 * 64 + 12)] = FLW_FIRST_INDEX + 1;
    // Vertex (12, 12) lies well inside tile 9, so the four cells around it are all in that tile
    // and no neighbour gets a blend cell.
    D3Floor* f = embedded(m, {"SAND", "WIESE"});
    ASSERT_NE(f, nullptr);
    const D3FloorTile& t = f->tiles[0];
    // 8 x 8 cells of two triangles make 128. They need 9 x 9 vertices, because a tile includes the
    // edge it shares with the next one.
    EXPECT_EQ(t.layers[0].fullTriangleCount, 2 * 8 * 8);
    EXPECT_EQ(t.layers[0].fullVertexCount, 9 * 9);
    EXPECT_NE(t.layers[0].fullMesh, nullptr);
    for (int l = 0; l < D3FL_LAYERS; l++) {
        EXPECT_EQ(t.layers[l].blendTriangleCount, 0) << "layer " << l;
        EXPECT_EQ(t.layers[l].blendMesh, nullptr) << "layer " << l;
    }
    // In tile 9 the lone vertex of layer 1 makes four blend cells for both layers.
    const D3FloorTile& u = f->tiles[9];
    // The vertex touches four cells, eight triangles, and both layers have to draw them. No cell
    // has layer 1 at all four corners, so its full mesh is empty, and layer 0 keeps the other 60
    // cells.
    EXPECT_EQ(u.layers[0].blendTriangleCount, 8);
    EXPECT_EQ(u.layers[1].blendTriangleCount, 8);
    EXPECT_EQ(u.layers[1].fullTriangleCount, 0);
    EXPECT_EQ(u.layers[0].fullTriangleCount, 2 * (64 - 4));
    d3fl_Free(f);
}

TEST_F(FloorRender, ThreeLayerCellIsInThreeBlendMeshesAndDrawnOnceByItsBase)
{
    FloorMaps m = flat();
    // Cell (4, 4): corners of layers 0, 1, 2, 0.
    m.texture[size_t(4 * 64 + 5)] = FLW_FIRST_INDEX + 1;
    m.texture[size_t(5 * 64 + 4)] = FLW_FIRST_INDEX + 2;
    D3Floor* f = embedded(m, {"SAND", "WIESE", "WEG_WIESE"});
    ASSERT_NE(f, nullptr);
    const D3FloorTile& t = f->tiles[0];
    // Entry 4 * 64 + 4 = 260, the cell's first corner.
    const int corner = 4 * 64 + 4;
    int base = 0;
    for (int l = 0; l < 3; l++) {
        EXPECT_TRUE(cellsOf(t.layers[l], true).count(corner)) << "layer " << l << " blends the cell";
        base += t.layers[l].role == 1;
    }
    EXPECT_EQ(base, 1) << "one base layer covers every blend cell of this tile";
    // The vertices of layers 1 and 2 touch four cells each and share one, which makes 7 blend
    // cells. Layer 0 has a corner in all of them, layer 1 in just four, so layer 0 alone can serve
    // as the base.
    EXPECT_EQ(t.layers[0].role, 1) << "layer 0 is partial on every blend cell";
    // Pass 2 draws the base's blend subset, pass 3 the two others.
    placeCamera({0, 400, 0}, {-D3_PI / 2, 0, 0});
    // Culling sets drawStep for the tiles, so it has to run before the test overwrites the values;
    // the other way round it would bring the other tiles back. A step of 0 leaves a tile out, so
    // the calls counted are tile 0's.
    d3fl_CullTiles(f);
    for (int i = 1; i < D3FL_TILES; i++) f->tiles[i].drawStep = 0;
    f->tiles[0].drawStep = 1;
    d3d_Device->ResetCalls();
    d3fl_Draw(f);
    EXPECT_EQ(d3d_Device->Calls(D8C_DrawIndexedPrimitive), 4u)
        << "layer 0's full mesh, its blend subset as the base, layers 1 and 2 added on top";
    // Preset to the opposite of the expected answer, so a query that wrote nothing would be
    // noticed. The next query expects 1 after this one left 0.
    uint32_t v = 1;
    d3d_Device->GetRenderState(D8RS_AlphaBlend, &v);
    EXPECT_EQ(v, 0u) << "blending is off after the floor";
    d3d_Device->GetRenderState(D8RS_DepthWrite, &v);
    EXPECT_EQ(v, 1u);
    d3fl_Free(f);
}

TEST_F(FloorRender, TwoBaseLayersSplitTheirCellsBetweenSubsets)
{
    FloorMaps m = flat();
    // Columns 0-3 layer 0, 4-7 layer 1: every blend cell holds both.
    for (int z = 0; z < 64; z++)
        for (int x = 4; x < 8; x++) m.texture[size_t(z * 64 + x)] = FLW_FIRST_INDEX + 1;
    // In tile 0 the layers meet in cell columns 3 and 7, 16 cells in all. Both layers have corners
    // in each of them, so either one could cover them alone.
    D3Floor* f = embedded(m, {"SAND", "WIESE"});
    ASSERT_NE(f, nullptr);
    const D3FloorTile& t = f->tiles[0];
    EXPECT_EQ(t.layers[0].role, 1);
    // Role 1 is the base, role 2 a layer blended over it.
    EXPECT_EQ(t.layers[1].role, 2) << "one base is cheaper than two";
    // A single base covers the whole blend mesh, so there is no second subset and no table that
    // assigns triangles to subsets.
    EXPECT_EQ(t.layers[0].secondSubset, 0);
    EXPECT_EQ(t.layers[0].blendAttributes, nullptr);
    d3fl_Free(f);
}

TEST_F(FloorRender, LayerWithoutTextureIsNeverABase)
{
    FloorMaps m = flat(0);
    // Layer 1 (no texture: the names fill the layers in order) on a stripe: only layer 0 can be the base.
    for (int z = 0; z < 64; z++) m.texture[size_t(z * 64 + 3)] = FLW_FIRST_INDEX + 1;
    // "KEINE" has no texture and takes up no layer, so WIESE moves to layer 0 and the stripe's
    // layer 1 is left without one.
    D3Floor* f = embedded(m, {"KEINE", "WIESE"});
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->layerNames[0], "WIESE");
    EXPECT_EQ(f->layerTextures[1], nullptr);
    // A base is drawn without anything beneath it, so a layer with no texture must not get that
    // role, even where it has a corner in every blend cell as on this stripe.
    for (int i = 0; i < D3FL_TILES; i++) EXPECT_NE(f->tiles[i].layers[1].role, 1) << "tile " << i;
    EXPECT_EQ(f->tiles[0].layers[0].role, 1);
    EXPECT_GT(f->tiles[0].layers[1].blendTriangleCount, 0) << "the stripe still blends";
    d3fl_Free(f);
}

TEST_F(FloorRender, LastFourRowsAndColumnsAreNeverDrawn)
{
    FloorMaps m = flw_Terrain(64);
    D3Floor* f = embedded(m, {"SAND", "WIESE", "WASSER"});
    ASSERT_NE(f, nullptr);
    // The largest column seen. Without it the two limits below would also pass for a floor with
    // empty lists.
    int most = 0;
    for (const D3FloorTile& t : f->tiles)
        for (const D3FloorLayerEntry& e : t.layers)
            for (bool blend : {false, true})
                for (int v : cellsOf(e, blend)) {
                    // The column is the entry's remainder by 64 and the row its quotient. Vertex
                    // 60 closes the last drawn cell, number 59.
                    EXPECT_LE(v % 64, 60);
                    EXPECT_LE(v / 64, 60);
                    most = std::max(most, v % 64);
                }
    EXPECT_EQ(most, 60) << "vertices up to N - 4";
    d3fl_Free(f);
}

TEST_F(FloorRender, CulledTilesAreNotPicked)
{
    D3Floor* f = embedded(flat(), {"SAND"});
    ASSERT_NE(f, nullptr);
    // Looking down from 364 above on vertex (35, 35) of tile 36 (columns and rows 32 to 40).
    placeCamera({30, 364, -30}, {-D3_PI / 2, 0, 0});
    d3_FrameFarDepth = 0.0f;
    const int visible = d3fl_CullTiles(f);
    // At least one of the 64 tiles must be visible and at least one culled, or the picking below
    // would prove nothing.
    EXPECT_GT(visible, 0);
    EXPECT_LT(visible, 64);
    EXPECT_EQ(f->tiles[0].drawStep, 0) << "the far corner is out of view";
    D3Vector w;
    // The camera's x and z give column (30 + 320) / 10 = 35 and row (320 + 30) / 10 = 35, so the
    // screen's centre must hit close to that vertex.
    const int hit = d3fl_PickPoint(f, d3_View.centreX + 0.5f, d3_View.centreY, 40.0f, &w);
    ASSERT_NE(hit, -1);
    // The result packs the row into the high 16 bits and the column into the low ones: (35, 35) is
    // 35 * 65536 + 35 = 2293795. A miss is -1 and has to be ruled out before unpacking.
    const int c = hit & 0xffff, r = hit >> 16;
    EXPECT_NEAR(c, 35, 1);
    EXPECT_NEAR(r, 35, 1);
    EXPECT_NEAR(w.y, 0.0f, 1e-3f);
    // With the tile culled, no vertex of its own is picked.
    f->tiles[36].drawStep = 0;
    const int again = d3fl_PickPoint(f, d3_View.centreX + 0.5f, d3_View.centreY, 40.0f, &w);
    const int ac = again & 0xffff, ar = again >> 16;
    EXPECT_FALSE(again != -1 && ac > 32 && ac < 40 && ar > 32 && ar < 40) << ac << "," << ar;
    for (D3FloorTile& t : f->tiles) t.drawStep = 0;
    EXPECT_EQ(d3fl_PickPoint(f, d3_View.centreX, d3_View.centreY, 40.0f, &w), -1);
    d3fl_Free(f);
}

TEST_F(FloorRender, AdditiveWaterIsGreyWithFullAlpha)
{
    D3Floor* f = embedded(flw_Terrain(64), {"SAND", "WIESE", "WASSER"});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->regionCount, 1);
    // Above the pond: column (150 + 320) / 10 = 47 and row (320 - 20) / 10 = 30, which is in tile
    // 5 + 8 * 3 = 29.
    placeCamera({150, 300, 20}, {-D3_PI / 2, 0, 0});
    d3fl_CullTiles(f);
    const int tile = 5 + 8 * 3;
    const D3FloorTile& t = f->tiles[tile];
    ASSERT_NE(t.waterVertices, nullptr);
    ASSERT_GT(t.regionCount, 0);
    // Mirrors the layout of a water vertex, 24 bytes with the colour after the position. The
    // buffer is cast to it, so the order of the fields must match what the floor writes.
    struct V {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // Bit 0 of the material selects additive blending.
    for (uint8_t material : {uint8_t(0), uint8_t(1)}) {
        f->regions[0].material = material;
        d3d_Device->ResetCalls();
        d3fl_DrawTileWater(f, tile);
        // One call for each region the tile touches. The vertices are read after the draw, which
        // is where the new material reaches their colours.
        EXPECT_EQ(d3d_Device->Calls(D8C_DrawIndexedPrimitive), uint32_t(t.regionCount));
        const V* v = reinterpret_cast<const V*>(t.waterVertices->Data());
        const uint32_t c = v[0].colour;
        // Colours are stored as alpha, red, green, blue from the top byte down. Additive water
        // puts its strength into three equal colour channels and leaves the alpha full; otherwise
        // the alpha carries it.
        if (material & 1) {
            EXPECT_EQ(c >> 24, 0xffu);
            EXPECT_EQ((c >> 16) & 255, c & 255);
            EXPECT_EQ((c >> 8) & 255, c & 255);
        } else {
            EXPECT_NE(c >> 24, 0xffu) << "alpha from opacity 172 and the view";
        }
    }
    d3fl_Free(f);
}

TEST_F(FloorRender, BuffersGoAndComeBack)
{
    D3Floor* f = embedded(flw_Terrain(64), {"SAND", "WIESE", "WASSER"});
    ASSERT_NE(f, nullptr);
    // Direct3D wants resources of the default pool released before a device is reset, so the count
    // shows whether the floor lets go of its share.
    const uint32_t withFloor = d3d_Device->DefaultPoolCount();
    d3fl_ReleaseBuffers(f);
    EXPECT_LT(d3d_Device->DefaultPoolCount(), withFloor);
    for (const D3FloorTile& t : f->tiles) {
        EXPECT_EQ(t.layers[0].fullMesh, nullptr);
        EXPECT_EQ(t.waterVertices, nullptr);
    }
    EXPECT_GT(f->tiles[0].layers[0].fullTriangleCount, 0) << "the lists stay";
    d3fl_RestoreBuffers(f);
    // The same count as before: nothing was created twice and nothing is missing. The meshes are
    // made again from the lists that stayed.
    EXPECT_EQ(d3d_Device->DefaultPoolCount(), withFloor);
    EXPECT_NE(f->tiles[0].layers[0].fullMesh, nullptr);
    d3fl_Free(f);
}

TEST_F(FloorRender, SunLightsSlopesFacingIt)
{
    FloorMaps m = flat();
    D3Floor* f = embedded(m, {"SAND"});
    ASSERT_NE(f, nullptr);
    D3SceneObject* sun = frame_Light("pSun", {255, 255, 255}, 100.0f, 0, 0, {0, 0, 0});
    ASSERT_EQ(sun->type, D3_DIRLIGHT);
    d3_SetRotation3f(sun, -D3_PI / 2, 0, 0);   // shining straight down
    // Light is worked out while the tiles are built, so the test rebuilds after adding a light or
    // changing a height.
    d3fl_BuildTiles(f);
    // Half of the strength 100, times the last entry of the shading table, for light that meets
    // the ground head on.
    const int lit = int(std::lrint(50.0f * d3l_Shading[1023]));
    // The low seven bits hold the brightness; the top bit is the mark for lamps tested further
    // down.
    EXPECT_EQ(f->light[20 * 64 + 20] & 127, lit) << "half the strength on level ground";
    EXPECT_FLOAT_EQ(f->lightFactor[0], 1.0f);
    // Brightness is doubled and raised by 64. With a lit value of 50 the grey would be 164, or
    // 0xa4, and the colour 0xffa4a4a4.
    const uint32_t grey = uint32_t(2 * lit + 64);
    const uint32_t c = d3fl_VertexColour(f, 20 * 64 + 20, 255);
    EXPECT_EQ(c, 0xff000000u | grey << 16 | grey << 8 | grey) << std::hex << c;
    // A slope turned away from the sun stays dark.
    f->heights[20 * 64 + 19] = 200;
    // The neighbour to the left now stands 136 higher over a single cell of 10, so the ground at
    // (20, 20) is tilted far from level.
    d3fl_BuildTiles(f);
    EXPECT_LT(f->light[20 * 64 + 20] & 127, lit);
    // A lamp marks the vertices around it.
    D3SceneObject* lamp = frame_Light("lamp", {255, 200, 100}, 1.0f, 50.0f, 1.0f, {0, 10, 0});
    ASSERT_EQ(lamp->type, D3_LIGHT);
    d3fl_BuildTiles(f);
    // The lamp stands over vertex (32, 32). Column 35 is 30 units away and within its 50, column
    // 40 is 80 away and outside.
    EXPECT_TRUE(f->light[32 * 64 + 32] & 0x80);
    EXPECT_TRUE(f->light[32 * 64 + 35] & 0x80);
    EXPECT_FALSE(f->light[32 * 64 + 40] & 0x80);
    // Hidden lamps do not count; showing one relights the floor at once, with it.
    d3_Work.floor = f;
    // The scene's floor is set first, because neither showing an object nor refreshing is given a
    // floor. Hiding is followed by an explicit refresh here; showing needs none.
    d3_ShowObject(lamp, 0);
    d3fl_Refresh(1);
    EXPECT_FALSE(f->light[32 * 64 + 32] & 0x80);
    d3_ShowObject(lamp, 1);
    EXPECT_TRUE(f->light[32 * 64 + 32] & 0x80);
    d3_Work.floor = nullptr;
    d3fl_Free(f);
}

TEST_F(FloorRender, StepChoiceHoldsTheOldStepForEightFrames)
{
    D3Floor* f = embedded(flat(), {"SAND"});
    ASSERT_NE(f, nullptr);
    D3FloorTile& t = f->tiles[0];
    const struct {
        float distance;   // in cells
        int step;
    } cases[] = {{10, 1}, {45, 2}, {70, 4}};
    for (const auto& c : cases) {
        // 255 means there is no earlier step to hold on to, so the choice follows the distance at
        // once.
        t.stepState = 255;
        t.distance = c.distance * 10.0f;
        EXPECT_EQ(d3fl_ChooseTileStep(f, 0, 0), c.step) << c.distance << " cells";
    }
    // Now there is an old step. At 600 units, 60 cells, the distance asks for step 4, but eight
    // calls still answer 1; the ninth changes over and the hold counter is back at 0.
    t.stepState = 1;
    t.stepHold = 0;
    t.distance = 600.0f;
    for (int i = 0; i < 8; i++) EXPECT_EQ(d3fl_ChooseTileStep(f, 0, 0), 1) << "frame " << i;
    EXPECT_EQ(d3fl_ChooseTileStep(f, 0, 0), 4);
    EXPECT_EQ(t.stepHold, 0);
    // The forced step is kept in the flags from bit 2 upwards. It wins over the distance and does
    // not wait for the hold.
    f->flags |= 2 << 2;
    EXPECT_EQ(d3fl_ChooseTileStep(f, 0, 0), 2) << "a forced step";
    d3fl_Free(f);
}

TEST_F(FloorRender, ViewDistanceIsTheFarthestDrawnCorner)
{
    D3Floor* f = embedded(flat(), {"SAND"});
    ASSERT_NE(f, nullptr);
    D3Matrix m;
    d3_MatrixIdentity(&m);
    // Looking along +z from the floor's near edge: the far drawn edge lies 60 cells away.
    const D3Vector at = {0, 0, f->origin.z - 600.0f};
    // The result is depth along the view axis and not straight distance: the corner at x = -320 is
    // about 680 away in a straight line but 600 deep.
    EXPECT_NEAR(d3fl_ViewDistance(f, &at, &m), 600.0f, 1e-3f);
    d3fl_Free(f);
}

}  // namespace
