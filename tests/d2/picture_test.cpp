// Shapes and a faded quad drawn through the GL device headless, read back
// pixel by pixel and saved as a BMP file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/display.h"
#include "platform/d3dx.h"
#include "platform/window.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/support/picture.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"
#include "units/d3/d3_device.h"

namespace {

// Sets up a 256 x 256 engine with the quad renderer on top, so that the tests can draw and then
// read single pixels back. Shapes become banks in memory, plyshp_FromBank turns these into
// textures, and the show calls only queue quads. Pixels are therefore checked after plyshp_Flush,
// which draws the queue to the back buffer or into a given render target.
class D2Picture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override {
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "d2 picture", .width = 256, .height = 256}));
        gfx_Caps = {0, 0, 1024};
        plyshp_Compress = 1;
        // A failed ASSERT in SetUp makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(plyshp_Open());
        d2_SetClip(0, 0, 256, 256);
    }
    void TearDown() override {
        // The picture is kept before the engine closes, and the renderer closes before the engine
        // it was opened on.
        keepOnFailure("d2_picture_failed.bmp");
        plyshp_Close();
        closeEngine();
    }
};

TEST_F(D2Picture, KeyedShapesEdgeAlphaAndAFadedQuad) {
    const uint8_t key[3] = {0, 0, 0};
    // A 32 x 32 tile with a keyed 8 x 8 hole: the atlas path (1-bit alpha).
    std::vector<uint8_t> ring(32 * 32 * 3);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            // The hole spans 12 to 19 on both axes, so with the shape drawn at (16, 16) it covers
            // screen pixels 28 to 35.
            bool hole = x >= 12 && x < 20 && y >= 12 && y < 20;
            uint8_t* p = &ring[(y * 32 + x) * 3];
            p[0] = hole ? 0 : 200;
            p[1] = hole ? 0 : 120;
            p[2] = hole ? 0 : 40;
        }
    std::vector<uint8_t> atlas = shpw_Bank({shpw_FromPixels(32, 32, ring, key), shpw_Solid(16, 16, 9, 9, 9)}, "ring");
    // A 200 x 40 band with a keyed gap at columns 90 to 99 and a small shape:
    // a varied bank, each shape on tiles of its own with edge alpha.
    std::vector<uint8_t> band(200 * 40 * 3, 100);
    for (int y = 0; y < 40; y++)
        for (int x = 90; x < 100; x++) std::fill_n(&band[(y * 200 + x) * 3], 3, 0);
    std::vector<uint8_t> varied = shpw_Bank({shpw_FromPixels(200, 40, band, key), shpw_Solid(20, 20, 1, 1, 1)}, "band");
    PlyBank* a = plyshp_FromBank(atlas.data());
    PlyBank* v = plyshp_FromBank(varied.data());
    ASSERT_TRUE(a && v);
    PlyShape* bandShape = plyshp_GetShape(v, 0);
    // 200 columns in tiles of 64 need four tiles, the last holding only columns 192 to 199. The
    // second tile starts at texture x 64 and at band column 64, so texture x 64 + 25 is band
    // column 89.
    ASSERT_EQ(bandShape->tileSize, 64);
    ASSERT_EQ(bandShape->tileCount, 1) << "four 64 tiles packed into one texture of 128";
    D8Surface* tile = bandShape->tiles[0]->level;
    EXPECT_EQ(pic_Argb(tile, 0, 0) >> 24, 192u) << "first pixel of a long run";
    EXPECT_EQ(pic_Argb(tile, 1, 0) >> 24, 255u);
    EXPECT_EQ(pic_Argb(tile, 64 + 25, 0) >> 24, 192u) << "last pixel before the gap (x 89)";
    EXPECT_EQ(pic_Argb(tile, 64 + 30, 0) >> 24, 0u) << "the gap";

    // Red, for the faded quad.
    D8Texture* red = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &red), D8_OK);
    D8LockedRect lr;
    ASSERT_EQ(red->LockRect(0, &lr, nullptr, 0), D8_OK);
    // Each row is reached through Pitch, which counts bytes and may be larger than the two pixels
    // of a row.
    for (int i = 0; i < 2; i++) ((uint32_t*)((uint8_t*)lr.pBits + i * lr.Pitch))[0] = ((uint32_t*)((uint8_t*)lr.pBits + i * lr.Pitch))[1] = 0xFFFF0000;
    red->UnlockRect(0);

    // This colour is the background that the later checks expect as 0x000040.
    ASSERT_EQ(dev->Clear(0, nullptr, D8CLEAR_TARGET, 0xFF000040, 1.0f, 0), D8_OK);
    EXPECT_EQ(shp_ShowShapeBright(16, 16, nullptr, a, 0), 1);
    EXPECT_EQ(shp_ShowShapeBright(20, 100, nullptr, v, 0), 1);
    // The ring takes one quad, the band one for each of its four tiles.
    EXPECT_EQ(plyshp_QueueLength, 1 + 4);
    ASSERT_EQ(plyshp_Flush(0, nullptr, nullptr), 1);
    // This quad bypasses the queue, so it comes after the flush. It covers x 150 to 213, and half
    // of red 255 with half of blue 0x40 gives the 0x800020 checked below.
    plyshp_DrawTextureNow(150, 16, 64, 64, red, 0.5f);
    plyshp_ResetQueue();

    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
    // The ring keeps its source colour, 200, 120, 40 or 0xC87828. The band is brightened, from 100
    // to 125 or 0x7D.
    EXPECT_TRUE(pic_Near(bb, 18, 18, 0xC87828u, 8, "opaque ring pixel"));
    EXPECT_TRUE(pic_Near(bb, 16 + 11, 16 + 15, 0xC87828u, 8, "left of the hole"));
    EXPECT_TRUE(pic_Near(bb, 16 + 12, 16 + 15, 0x000040u, 8, "keyed hole shows the background"));
    EXPECT_TRUE(pic_Near(bb, 16 + 19, 16 + 19, 0x000040u, 8, "keyed hole, last pixel"));
    EXPECT_TRUE(pic_Near(bb, 16 + 20, 16 + 19, 0xC87828u, 8, "right of the hole"));
    EXPECT_TRUE(pic_Near(bb, 16 + 32, 16 + 5, 0x000040u, 8, "right of the shape"));
    // Edge alpha must not blend here: at 192 of 255 over the background, red would come to about
    // 94 instead of 125.
    EXPECT_TRUE(pic_Near(bb, 20, 110, 0x7D7D7Du, 8, "band: first pixel, alpha 192, passes the alpha test"));
    EXPECT_TRUE(pic_Near(bb, 20 + 50, 110, 0x7D7D7Du, 8, "band: 100 x 1.25"));
    EXPECT_TRUE(pic_Near(bb, 20 + 89, 110, 0x7D7D7Du, 8, "band: edge before the gap"));
    EXPECT_TRUE(pic_Near(bb, 20 + 95, 110, 0x000040u, 8, "band: keyed gap"));
    // Row 139 is the last of the 40 rows that start at 100.
    EXPECT_TRUE(pic_Near(bb, 20 + 100, 139, 0x7D7D7Du, 8, "band: edge after the gap, last row"));
    EXPECT_TRUE(pic_Near(bb, 20 + 100, 140, 0x000040u, 8, "below the band"));
    EXPECT_TRUE(pic_Near(bb, 180, 40, 0x800020u, 8, "half red over the background"));
    EXPECT_TRUE(pic_Near(bb, 149, 40, 0x000040u, 8, "left of the faded quad"));

    const char* out = std::getenv("OST_PICTURE_BMP");
    std::string path = out ? out : logcap_Dir() + "d2_picture.bmp";
    ASSERT_TRUE(pic_Save(bb, path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    // 54 bytes are the two BMP headers, 14 + 40. A row of 256 x 3 = 768 bytes is already a
    // multiple of four, so no padding is added.
    EXPECT_EQ(std::ftell(f), 54 + 256 * 256 * 3);
    std::fclose(f);
    bb->Release();
    plyshp_FreeBank(a);
    plyshp_FreeBank(v);
    // The texture is unbound from stage 0 before the test gives up its own reference.
    dev->SetTexture(0, nullptr);
    red->Release();
}

TEST_F(D2Picture, BlitsAndQuadsIntoARenderTarget) {
    ASSERT_TRUE(gfx_CreateRenderToSurface());
    GfxSurface d{};
    d.width = d.height = 32;
    d.bpp = 32;
    GfxSurface* src = gfx_CreateSurface(&d, GFX_INTERFACE);
    ASSERT_TRUE(gfx_LockSurface(src));
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) gfx_PutPixel(x, y, 255, 0, 0, src);
    gfx_UnlockSurface(src);
    d.width = 64;
    d.height = 48;
    GfxSurface* rt = gfx_CreateSurface(&d, GFX_RENDERTARGET);
    ASSERT_NE(rt, nullptr);
    // The height of 48 is rounded up to 64, so the probe at (50, 50) below reads a row past the
    // requested height but inside the allocation.
    ASSERT_EQ(rt->allocWidth, 64);
    ASSERT_EQ(rt->allocHeight, 64);
    // A blit into a render target draws a quad after clearing to blue with alpha 0.
    EXPECT_EQ(gfx_Blit(0, 0, 32, 32, src, 8, 8, rt), 1);
    EXPECT_EQ(pic_Argb(rt->level, 10, 10), 0xFFFF0000u);
    EXPECT_EQ(pic_Argb(rt->level, 50, 50), 0x000000FFu);
    // The quad queue flushed into the render target.
    std::vector<uint8_t> bank = shpw_Bank({shpw_Solid(16, 16, 0, 200, 0)}, "green");
    PlyBank* b = plyshp_FromBank(bank.data());
    ASSERT_NE(b, nullptr);
    // The green shape covers x 40 to 55 and y 20 to 35, just beside the red area, so both can be
    // checked after the flush.
    EXPECT_EQ(shp_ShowShapeBright(40, 20, nullptr, b, 0), 1);
    EXPECT_EQ(plyshp_Flush(0, gfx_RenderToSurface, rt), 1);
    uint32_t c = pic_Argb(rt->level, 45, 25);
    EXPECT_NEAR((int)((c >> 8) & 255), 200, 8);
    EXPECT_EQ(c >> 24, 255u);
    EXPECT_EQ(pic_Argb(rt->level, 10, 10), 0xFFFF0000u) << "the flush does not clear";
    plyshp_FreeBank(b);
    gfx_FreeSurface(rt);
    gfx_FreeSurface(src);
    gfx_ReleaseRenderToSurface();
}

} // namespace
