// Textured-quad shapes: the texture plan, bank conversion, the quad queue,
// clipping and texture coordinates.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/support/picture.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"

namespace {

// Checks the way from a shape bank to queued quads: first the plan of texture sides, then the
// texels written into the tiles, then the vertices. Tests that look at vertices leave their quads
// undrawn, and setting plyshp_QueueLength to 0 drops these without a draw. The queue and its
// counters are globals, so TearDown empties the queue before the environment goes down.
class D2Quads : public D2Env {
protected:
    void TearDown() override {
        plyshp_QueueLength = 0;
        D2Env::TearDown();
    }
};

// Returns just the sides the plan filled in, the first count entries, so that a case can compare
// the number of textures and their sizes in one step.
std::vector<int32_t> plan(int n, int w, int h, int remainder = 1) {
    PlyPlan p{};
    plyshp_PlanTextures(n, w, h, &p, remainder);
    return std::vector<int32_t>(p.sides, p.sides + p.count);
}

TEST_F(D2Quads, TexturePlan) {
    struct Case { int n, w, h, maxSide; std::vector<int32_t> sides; };
    // Two shapes of 10 x 200 fit side by side, but their height needs a side of 256. For 30 shapes
    // of 100 x 100, a side of 512 holds 5 x 5; the five left over need 512 again, as 256 holds
    // only 2 x 2.
    const Case cases[] = {
        {10, 40, 40, 1024, {128, 64}},   // 3 x 3 cells in 128, the tenth in 64
        {1, 40, 40, 1024, {64}},
        {9, 40, 40, 1024, {128}},
        {4, 300, 300, 1024, {512, 512, 512, 512}}, // 900 in 1024 is below 0.9: halved
        {8, 512, 512, 512, std::vector<int32_t>(8, 512)},
        {2, 10, 200, 1024, {256}},
        {30, 100, 100, 1024, {512, 512}}, // 25 in the halved 512, five in another
    };
    for (const Case& c : cases) {
        // The limit is a global that the planner reads, so it is set for each case and put back to
        // 1024 after the loop.
        gfx_Caps.maxSide = c.maxSide;
        EXPECT_EQ(plan(c.n, c.w, c.h), c.sides) << c.n << " of " << c.w << " x " << c.h;
    }
    gfx_Caps.maxSide = 1024;
}

TEST_F(D2Quads, AtlasBankConversion) {
    std::vector<std::vector<uint8_t>> shapes;
    // Red differs from shape to shape, so a texel tells which shape was written there.
    for (int i = 0; i < 10; i++) shapes.push_back(shpw_Solid(40, 40, (uint8_t)(10 * i), 100, 200));
    std::vector<uint8_t> bank = shpw_Bank(shapes, "ten");
    // The counter is global, so the checks compare differences from this value.
    int32_t before = plyshp_TileTextures;
    // Uncompressed textures hold plain 16-bit texels that can be read one by one further down.
    plyshp_Compress = 0;
    PlyBank* b = plyshp_FromBank(bank.data());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->count, 10);
    // Ten cells of 40 x 40 follow the first case of the texture plan: nine in a side of 128, the
    // tenth in a side of 64.
    EXPECT_EQ(plyshp_TileTextures - before, 2);
    PlyShape* s0 = plyshp_GetShape(b, 0);
    PlyShape* s9 = plyshp_GetShape(b, 9);
    EXPECT_EQ(s0->tiles[0]->allocWidth, 128);
    EXPECT_EQ(s9->tiles[0]->allocWidth, 64);
    // Cells fill row by row, three to a row, so shape 4 sits in column 1 of row 1 and starts at
    // texel (40, 40).
    EXPECT_EQ(plyshp_GetShape(b, 4)->coords[0].u, 40.0f / 128);
    EXPECT_EQ(plyshp_GetShape(b, 4)->coords[0].v, 40.0f / 128);
    EXPECT_EQ(s0->tiles[0]->format, (uint32_t)D8FMT_A1R5G5B5);
    // The nine shapes in the larger texture share it, and each counts as one reference.
    EXPECT_EQ(s0->tiles[0]->tileRefs, 9);
    // A1R5G5B5 texels: the top bit set, channels shifted by 3.
    D8Surface* lv = s0->tiles[0]->level;
    D8LockedRect lr;
    ASSERT_EQ(lv->LockRect(&lr, nullptr, D8LOCK_READONLY), D8_OK);
    // Pitch is in bytes, so the row is found on a byte pointer before the cast to 16-bit texels.
    auto texel = [&](int x, int y) { return ((const uint16_t*)((const uint8_t*)lr.pBits + y * lr.Pitch))[x]; };
    // Shape 1 is (10, 100, 200); shifted right by 3 this gives 1, 12 and 25.
    EXPECT_EQ(texel(41, 1), 0x8000 | (1 << 10) | (12 << 5) | 25) << "shape 1 at cell (40, 0)";
    // Three cells take 120 of the 128 columns, which leaves columns 120 to 127 empty.
    EXPECT_EQ(texel(125, 10), 0) << "the strip beside the cells stays transparent";
    lv->UnlockRect();
    // Index 10 is one past the last shape. The lookup gives null and the draw call returns 0, as
    // it does for a null bank.
    EXPECT_EQ(plyshp_GetShape(b, 10), nullptr);
    EXPECT_EQ(shp_ShowShape(0, 0, nullptr, b, 10), 0);
    EXPECT_EQ(shp_ShowShape(0, 0, nullptr, nullptr, 0), 0);
    plyshp_FreeBank(b);
    EXPECT_EQ(plyshp_TileTextures, before);
    plyshp_Compress = 1;

    // Compressed: one DXT5 texture per atlas, opaque black keyed away.
    b = plyshp_FromBank(bank.data());
    EXPECT_EQ(plyshp_GetShape(b, 0)->tiles[0]->format, (uint32_t)D8FMT_DXT5);
    EXPECT_EQ(plyshp_TileTextures - before, 2);
    plyshp_FreeBank(b);
    bank[BANK_HINT] = 2;
    b = plyshp_FromBank(bank.data());
    EXPECT_EQ(plyshp_GetShape(b, 0)->tiles[0]->format, (uint32_t)D8FMT_A1R5G5B5) << "the bank asks to stay uncompressed";
    plyshp_FreeBank(b);
}

TEST_F(D2Quads, PerShapeTilesOfVariedBanks) {
    std::vector<uint8_t> bank = shpw_Bank({shpw_Solid(640, 480, 9, 9, 9), shpw_Solid(20, 20, 1, 2, 3)}, "pics");
    int32_t before = plyshp_TileTextures;
    PlyBank* b = plyshp_FromBank(bank.data());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->count, 2);
    PlyShape* big = plyshp_GetShape(b, 0);
    // 640 columns need two tiles of 512, and 480 rows fit in one. With the single tile of the
    // small shape, that makes three textures.
    EXPECT_EQ(big->tileSize, 512);
    EXPECT_EQ(big->tileCount, 2);
    EXPECT_EQ(big->coordCount, 2);
    PlyShape* small = plyshp_GetShape(b, 1);
    EXPECT_EQ(small->tileSize, 64) << "at least 64";
    EXPECT_EQ(plyshp_TileTextures - before, 3);
    // The second tile of the big shape holds columns 512 to 639; beyond is transparent.
    D8Surface* t1 = big->tiles[1]->level;
    EXPECT_EQ(pic_Argb(t1, 10, 10), 0xFF101010u) << "9 x 1.25 is held at 16";
    // Only 640 - 512 = 128 columns of this tile hold picture, so column 200 is past the end.
    EXPECT_EQ(pic_Argb(t1, 200, 10) >> 24, 0u);
    plyshp_FreeBank(b);
    EXPECT_EQ(plyshp_TileTextures, before);
}

TEST_F(D2Quads, EdgeAlphaOfRuns) {
    // One row: runs of 5 and of 2 pixels behind transparent gaps.
    std::vector<ShpwRow> rows = {{{1, std::vector<uint8_t>(15, 100)}, {2, std::vector<uint8_t>(6, 200)}}};
    std::vector<uint8_t> shape = shpw_Shape(10, rows);
    GfxSurface d{};
    d.width = d.height = 16;
    d.bpp = 32;
    GfxSurface* s = gfx_CreateSurface(&d, GFX_IMAGE);
    gfx_LockSurface(s);
    // Without the clear, the zeros expected in the gaps would depend on what the new surface held.
    gfx_ClearSurface(s);
    plyshp_DrawShape(shape.data(), s, 0, 0);
    std::vector<int> alpha, red;
    for (int x = 0; x < 10; x++) {
        // A 32-bit pixel lies in memory as blue, green, red, alpha, so alpha is byte 3 and red is
        // byte 2.
        alpha.push_back(s->pixels[x * 4 + 3]);
        red.push_back(s->pixels[x * 4 + 2]);
    }
    // The run of five gets 192 at both ends. In the run of two only the last pixel does, and the
    // first stays at 255.
    EXPECT_EQ(alpha, (std::vector<int>{0, 192, 255, 255, 255, 192, 0, 0, 255, 192}));
    EXPECT_EQ(red[1], 125) << "100 x 1.25";
    EXPECT_EQ(red[8], 250) << "200 x 1.25";
    gfx_UnlockSurface(s);
    gfx_FreeSurface(s);
}

TEST_F(D2Quads, QueueFlushesAtFullAndClips) {
    std::vector<uint8_t> bank = shpw_Bank({shpw_Solid(40, 40, 9, 9, 9)}, "one");
    PlyBank* b = plyshp_FromBank(bank.data());
    ASSERT_NE(b, nullptr);
    // Counting starts here, so that device calls made during bank conversion stay out of the
    // totals.
    dev->ResetCalls();
    for (int i = 0; i < 1024; i++) ASSERT_EQ(shp_ShowShape(i % 600, 10, nullptr, b, 0), 1);
    EXPECT_EQ(plyshp_QueueLength, 1024);
    EXPECT_EQ(dev->Calls(D8C_DrawPrimitive), 0u);
    EXPECT_EQ(shp_ShowShape(5, 5, nullptr, b, 0), 1);
    EXPECT_EQ(plyshp_QueueLength, 1) << "the 1025th quad flushed the first 1024";
    EXPECT_EQ(dev->Calls(D8C_DrawPrimitive), 1u) << "one texture, one draw";
    // Each quad is two triangles: 1024 x 2 = 2048.
    EXPECT_EQ(dev->PrimitivesDrawn(), 2048u);
    // This counter runs on across flushes, while the queue length starts again at 1.
    EXPECT_EQ(plyshp_FrameQuads, 1025);
    EXPECT_GE(plyshp_Queue[0].v[0].z, 0.0f) << "depth stays in range past 1000 quads";
    plyshp_Flush(0, nullptr, nullptr);
    EXPECT_EQ(plyshp_QueueLength, 0);
    plyshp_ResetQueue();

    // Tint, position, depth and texture coordinates of a clipped quad.
    d2_SetClip(100, 50, 300, 400);
    // The shape spans x 90 to 129 and the clip starts at 100, so 10 columns go. Its left edge
    // lands on 100 - 0.5 = 99.5, the half pixel that lines texels up with pixels in Direct3D of
    // this generation.
    PlyQuad* q = plyshp_DrawShapeAt(90, 60, plyshp_GetShape(b, 0), 1.0f, 10, 20, 30);
    ASSERT_NE(q, nullptr);
    const PlyVertex& tl = q->v[0];
    const PlyVertex& br = q->v[4];
    EXPECT_EQ(tl.x, 99.5f);
    EXPECT_EQ(tl.y, 59.5f);
    EXPECT_EQ(br.x, 99.5f + 30) << "10 of 40 pixels cut off at the left";
    EXPECT_EQ(br.y, 59.5f + 40);
    EXPECT_FLOAT_EQ(tl.u, 10.0f / 64) << "starts 10 texels further in";
    EXPECT_FLOAT_EQ(br.u, 40.0f / 64);
    // Alpha 255, then the tint 10, 20, 30 as 0A, 14, 1E.
    EXPECT_EQ(tl.color, 0xFF0A141Eu);
    EXPECT_EQ(tl.z, 1.0f);
    EXPECT_FLOAT_EQ(tl.rhw, 0.01f);
    // The shape would cover x 50 to 89, which ends before the clip's left edge at 100.
    EXPECT_EQ(plyshp_DrawShapeAt(50, 60, plyshp_GetShape(b, 0), 1.0f, 1, 1, 1), nullptr) << "wholly left of the clip";
    EXPECT_EQ(plyshp_DrawShapeAt(310, 60, plyshp_GetShape(b, 0), 1.0f, 1, 1, 1), nullptr) << "right of the clip";
    // A repeat rectangle smaller than the quad repeats the texture.
    const D8Rect repeat = {0, 0, 16, 16};
    // 64 / 16 = 4 repeats across and 32 / 16 = 2 down.
    PlyQuad* r = plyshp_DrawQuad(120, 100, 64, 32, plyshp_GetShape(b, 0)->tiles[0]->texture, &repeat);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->v[4].u, 4.0f);
    EXPECT_EQ(r->v[4].v, 2.0f);
    plyshp_SetQuadAlpha(r, 7);
    EXPECT_EQ(r->v[2].color >> 24, 7u);
    // The quads queued above were never flushed and refer to a texture of this bank, so they are
    // dropped before it is freed.
    plyshp_QueueLength = 0;
    plyshp_FreeBank(b);
}

TEST_F(D2Quads, ShapesCutFromSurfaces) {
    GfxSurface d{};
    d.width = 100;
    d.height = 40;
    d.bpp = 32;
    GfxSurface* src = gfx_CreateSurface(&d, GFX_INTERFACE);
    gfx_LockSurface(src);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 100; x++) gfx_PutPixel(x, y, 200, 100, (uint8_t)x, src);
    gfx_PutPixel(50, 5, 0, 255, 0, src);
    gfx_UnlockSurface(src);
    const uint8_t key[3] = {0, 255, 0};
    // The key colour is a global and not an argument, so it must be set before the shape is cut.
    std::memcpy(shp_KeyColor, key, 3);
    PlyShape* s = plyshp_FromSurface(0, 0, 100, 40, src, 0);
    ASSERT_NE(s, nullptr);
    // Tiles take the height of 40 as their side, so 100 columns need three, the last only half
    // filled.
    EXPECT_EQ(s->tileSize, 40);
    EXPECT_EQ(s->tileCount, 3);
    ASSERT_NE(s->tiles[1], nullptr);
    // Tile 1 starts at source column 40, so its column 10 is the keyed pixel at 50.
    EXPECT_EQ(pic_Argb(s->tiles[1]->level, 10, 5) >> 24, 0u) << "key colour -> black -> transparent";
    // Source column 51 is 0x33 in blue. Red and green stay 200 and 100, without the 1.25 gain.
    EXPECT_EQ(pic_Argb(s->tiles[1]->level, 11, 5), 0xFFC86433u);
    plyshp_Free(s);
    gfx_FreeSurface(src);
}

} // namespace
