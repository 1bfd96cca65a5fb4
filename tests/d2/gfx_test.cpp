// Surfaces and bitmap files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/display.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/support/bmp_writer.h"
#include "units/d2.v1/gfx_bmp.h"
#include "units/d2.v1/gfx_surface.h"

namespace {

// Helpers for surfaces on the null device. Surfaces from make belong to the test, which frees them
// with gfx_FreeSurface.
class D2Surface : public D2Env {
protected:
    GfxSurface* make(int w, int h, uint32_t kind = GFX_INTERFACE, int bpp = 32) {
        GfxSurface d{};
        d.width = w;
        d.height = h;
        d.bpp = (uint8_t)bpp;
        GfxSurface* s = gfx_CreateSurface(&d, kind);
        // This check does not stop the test, so a failed creation still hands null to the caller.
        EXPECT_NE(s, nullptr);
        return s;
    }
    // Fills every pixel with a value made of its position.
    void pattern(GfxSurface* s) {
        ASSERT_TRUE(gfx_LockSurface(s));
        // Red is x, green is y and blue is 7, so a copied pixel tells where it came from and is
        // never black, even from (0, 0). The loop covers the allocated size; coordinates above 255
        // would wrap in the byte casts.
        for (int y = 0; y < s->allocHeight; y++)
            for (int x = 0; x < s->allocWidth; x++) gfx_PutPixel(x, y, (uint8_t)x, (uint8_t)y, 7, s);
        gfx_UnlockSurface(s);
    }
    // Reads one pixel and leaves the lock as it found it. Since locks do not nest, an unlock here
    // on a surface the caller had locked would end the caller's lock, hence the saved state. The
    // colour starts at black, so a read that stored nothing would show as 0, 0, 0.
    std::vector<uint8_t> rgbAt(GfxSurface* s, int x, int y) {
        uint8_t c[3] = {0, 0, 0};
        int was = s->locked;
        gfx_LockSurface(s);
        gfx_GetPixel(x, y, s, c);
        if (!was) gfx_UnlockSurface(s);
        return {c[0], c[1], c[2]};
    }
};

TEST_F(D2Surface, CreationSizesLocksAndKinds) {
    // With these caps 300 goes up to the next power of two, 512. The height of 200 alone would
    // give 256, but it is allocated as 512 too, to match the width. The clip keeps the requested
    // 300 x 200.
    gfx_Caps = {1, 1, 1024};
    GfxSurface* s = make(300, 200);
    EXPECT_EQ(s->allocWidth, 512);
    EXPECT_EQ(s->allocHeight, 512);
    EXPECT_EQ(s->clipRight, 300);
    EXPECT_EQ(s->clipBottom, 200);
    EXPECT_EQ(s->format, (uint32_t)D8FMT_A8R8G8B8);
    EXPECT_EQ(s->bpp, 32);
    // The size counts more than the 1048576 bytes of pixels.
    EXPECT_GT(s->memSize, 512 * 512 * 4);
    // Locks do not nest: one unlock releases.
    EXPECT_EQ(gfx_LockSurface(s), 1);
    EXPECT_EQ(gfx_LockSurface(s), 1);
    // The pitch follows the allocated width, not the 300 that were asked for.
    EXPECT_EQ(s->pitchPixels, 512);
    EXPECT_EQ(gfx_UnlockSurface(s), 1);
    EXPECT_EQ(s->locked, 0);
    EXPECT_EQ(s->pixels, nullptr);
    EXPECT_EQ(gfx_UnlockSurface(s), 0);
    gfx_FreeSurface(s);
    // The caps are module state, so they are changed again before the next surfaces are made.
    gfx_Caps = {0, 0, 1024};

    // A render target is square; a screen-format surface takes the mode's format.
    GfxSurface* rt = make(64, 32, GFX_RENDERTARGET);
    // Even with the first two caps at 0, the 32 rows asked for become 64.
    EXPECT_EQ(rt->allocWidth, 64);
    EXPECT_EQ(rt->allocHeight, 64);
    gfx_FreeSurface(rt);
    // A depth of 0 leaves the choice to the mode, which here gives 32 bits.
    GfxSurface* sf = make(8, 8, GFX_SCREENFORMAT, 0);
    EXPECT_EQ(sf->format, (uint32_t)D8FMT_X8R8G8B8);
    EXPECT_EQ(sf->bpp, 32);
    gfx_FreeSurface(sf);

    // Wrapping a device surface: unlockable, and freeing releases nothing.
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
    GfxSurface d{};
    d.level = bb;
    GfxSurface* w = gfx_CreateSurface(&d, GFX_EXTERNAL);
    EXPECT_EQ(w->width, 640);
    EXPECT_EQ(w->bpp, 32);
    EXPECT_EQ(gfx_LockSurface(w), 0);
    // AddRef returns the new count, so this is the count plus one while the wrapper is alive; the
    // Release takes it back. If freeing the wrapper leaves the count alone, the AddRef after it
    // returns the same number. The two releases that follow undo that AddRef and the reference
    // from GetBackBuffer.
    uint32_t before = bb->AddRef();
    bb->Release();
    gfx_FreeSurface(w);
    EXPECT_EQ(bb->AddRef(), before) << "the wrapper released the device surface";
    bb->Release();
    bb->Release();
    EXPECT_EQ(gfx_FreeSurface(nullptr), 0);
}

// Runs each clipping case through both copy paths and checks where the first copied pixel lands
// and which source pixel it is.
TEST_F(D2Surface, BlitClipping) {
    struct Case {
        const char* what;
        int sx, sy, w, h, dx, dy;
        int srcClipTop;
        int result;
        int firstDx, firstDy, firstSx, firstSy; // where the copy starts
    };
    // What is cut at the top or left on one side moves the start on the other side as well. Source
    // row -10 loses ten rows, so the copy starts at destination row 5 + 10 = 15. Destination row
    // -2 loses two, so source row 2 lands on row 0. With the source clip at 6, row 2 loses four
    // rows and row 6 lands on row 4. An overhang on the right shortens the copy but leaves its
    // start alone.
    const Case cases[] = {
        {"plain", 2, 3, 4, 4, 10, 10, 0, 1, 10, 10, 2, 3},
        {"wholly left of the clip", 0, 0, 4, 4, -8, 0, 0, 0, 0, 0, 0, 0},
        {"source above its clip top", 0, -10, 4, 20, 5, 5, 0, 1, 5, 15, 0, 0},
        {"destination above its clip", 0, 0, 4, 4, 3, -2, 0, 1, 3, 0, 0, 2},
        {"source clip top 6", 1, 2, 4, 8, 0, 0, 6, 1, 0, 4, 1, 6},
        {"past the destination's right", 0, 0, 40, 1, 30, 0, 0, 1, 30, 0, 0, 0},
    };
    for (bool device : {false, true}) {
        for (const Case& c : cases) {
            GfxSurface* src = make(32, 32);
            GfxSurface* dst = make(32, 32);
            // Setting this flag forces the copy by rows; with 0 the device may do it.
            src->noDeviceCopy = device ? 0 : 1;
            pattern(src);
            // Set after the pattern is drawn, because gfx_PutPixel obeys the clip and would
            // otherwise leave the rows above it unfilled.
            src->clipTop = c.srcClipTop;
            int r = gfx_Blit(c.sx, c.sy, c.w, c.h, src, c.dx, c.dy, dst);
            EXPECT_EQ(r, c.result) << c.what << (device ? " (device)" : " (rows)");
            if (r) {
                EXPECT_EQ(rgbAt(dst, c.firstDx, c.firstDy), (std::vector<uint8_t>{(uint8_t)c.firstSx, (uint8_t)c.firstSy, 7}))
                    << c.what << (device ? " (device)" : " (rows)");
                // The pixel left of the start must still be black, which shows that the copy did
                // not begin too early. A copy starting at column 0 has no such neighbour.
                if (c.firstDx > 0) {
                    EXPECT_EQ(rgbAt(dst, c.firstDx - 1, c.firstDy), (std::vector<uint8_t>{0, 0, 0})) << c.what;
                }
            }
            EXPECT_EQ(src->locked, 0);
            EXPECT_EQ(dst->locked, 0);
            gfx_FreeSurface(src);
            gfx_FreeSurface(dst);
        }
    }
    // A locked destination stays locked.
    GfxSurface* src = make(8, 8);
    GfxSurface* dst = make(8, 8);
    // The copy by rows needs both surfaces locked, so it must remember which locks were its own.
    src->noDeviceCopy = 1;
    gfx_LockSurface(dst);
    EXPECT_EQ(gfx_Blit(0, 0, 8, 8, src, 0, 0, dst), 1);
    EXPECT_EQ(dst->locked, 1);
    EXPECT_EQ(src->locked, 0);
    gfx_FreeSurface(src);
    gfx_FreeSurface(dst);
}

TEST_F(D2Surface, PixelsRectanglesAndPowers) {
    GfxSurface* s = make(16, 16);
    gfx_LockSurface(s);
    // Origin 2 with size 10 covers 2 to 11 in both directions, so 11 is the last pixel inside and
    // 12 the first outside.
    gfx_SetClipRect(2, 2, 10, 10, s);
    EXPECT_EQ(gfx_PutPixel(1, 5, 9, 9, 9, s), 0);
    EXPECT_EQ(gfx_PutPixel(12, 5, 9, 9, 9, s), 0);
    EXPECT_EQ(gfx_PutPixel(11, 11, 9, 8, 7, s), 1);
    EXPECT_EQ(rgbAt(s, 11, 11), (std::vector<uint8_t>{9, 8, 7}));
    // Byte 3 of a pixel is its alpha, which gfx_PutPixel sets to opaque. The index is (11 x 16 +
    // 11) x 4 + 3 = 751.
    EXPECT_EQ(s->pixels[(11 * 16 + 11) * 4 + 3], 255);
    // An outline with blue 0 draws nothing; one with blue draws only its edge.
    gfx_DrawRect(3, 3, 4, 4, 255, 255, 0, s);
    EXPECT_EQ(rgbAt(s, 3, 3), (std::vector<uint8_t>{0, 0, 0}));
    // A 4 x 4 outline from (3, 3) ends at (6, 6), so (4, 4) lies inside it and must stay black.
    gfx_DrawRect(3, 3, 4, 4, 255, 255, 255, s);
    for (auto p : {std::pair{3, 3}, {6, 3}, {3, 6}, {6, 6}, {4, 3}, {3, 5}})
        EXPECT_EQ(rgbAt(s, p.first, p.second), (std::vector<uint8_t>{255, 255, 255})) << p.first << "," << p.second;
    EXPECT_EQ(rgbAt(s, 4, 4), (std::vector<uint8_t>{0, 0, 0}));
    // Clears (3, 3) to (4, 4), which takes one corner of the outline and leaves the one at (6, 3).
    gfx_ClearRect(3, 3, 2, 2, s);
    EXPECT_EQ(rgbAt(s, 3, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rgbAt(s, 6, 3), (std::vector<uint8_t>{255, 255, 255}));
    gfx_UnlockSurface(s);
    // Called on an unlocked surface, so the clear has to lock it for itself and release it again,
    // as checked below.
    EXPECT_EQ(gfx_ClearSurface(s), 1);
    EXPECT_EQ(rgbAt(s, 6, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(s->locked, 0);
    gfx_FreeSurface(s);

    // The result is strictly greater than the argument: 128 gives 256, not 128, and 0 gives 1.
    for (auto c : {std::pair{100u, 128u}, {128u, 256u}, {64u, 128u}, {1u, 2u}, {0u, 1u}, {3u, 4u}})
        EXPECT_EQ(gfx_NextPow2(c.first), c.second) << c.first;
    uint8_t b[4] = {1, 2, 3, 4};
    // The count is in 16-bit values, not bytes: 2 turns 1, 2, 3, 4 into 2, 1, 4, 3.
    gfx_SwapBytes16(b, 2);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[3], 3);
}

TEST_F(D2Surface, BlitFromATextureClipsNegativeCoordinates) {
    D8Texture* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &tex), D8_OK);
    D8LockedRect lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D8_OK);
    // Texel (x, y) gets red x, green y and blue 0. Rows are stepped by the returned pitch, which
    // may be wider than 8 x 4 bytes.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) ((uint32_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = 0xFF000000u | (x << 16) | (y << 8);
    tex->UnlockRect(0);
    GfxSurface* dst = make(16, 16);
    // A source 2 left of the texture: the copy starts at texel 0, 2 further right.
    EXPECT_EQ(gfx_BlitFromTexture(-2, 0, 6, 4, tex, 5, 5, dst), 1);
    EXPECT_EQ(rgbAt(dst, 7, 5), (std::vector<uint8_t>{0, 0, 0})) << "texel (0, 0) is black";
    // Of the width of 6, four columns remain, at destination x 7 to 10. So (8, 6) shows texel (1,
    // 1), and (10, 8) is the last corner, texel (3, 3).
    EXPECT_EQ(rgbAt(dst, 8, 6), (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_EQ(rgbAt(dst, 10, 8), (std::vector<uint8_t>{3, 3, 0}));
    EXPECT_EQ(rgbAt(dst, 6, 5), (std::vector<uint8_t>{0, 0, 0})) << "left of the clipped copy";
    // A negative destination moves the source forward.
    EXPECT_EQ(gfx_BlitFromTexture(0, 0, 4, 4, tex, -3, 0, dst), 1);
    EXPECT_EQ(rgbAt(dst, 0, 0), (std::vector<uint8_t>{3, 0, 0}));
    EXPECT_EQ(gfx_BlitFromTexture(0, 0, 2, 2, tex, -3, 0, dst), 0) << "nothing left";
    EXPECT_EQ(gfx_BlitFromTexture(0, 0, 2, 2, nullptr, 0, 0, dst), 0);
    gfx_FreeSurface(dst);
    uint32_t refs = tex->AddRef();
    EXPECT_EQ(tex->Release(), refs - 1);
    // One reference is the test's own from CreateTexture and one is the AddRef just made. A blit
    // that kept one would raise this.
    EXPECT_EQ(refs, 2u) << "the temporary wrapper kept no reference";
    tex->Release();
}

// --- Bitmap files ---------------------------------------------------------

std::vector<uint8_t> bmp24(int w, int h, const std::vector<uint8_t>& rgbTopDown, bool topDown = false) {
    BmpSpec s;
    s.width = w;
    // A negative height is how a BMP header marks rows stored from the top. The pixels are passed
    // from the top row down in either case.
    s.height = topDown ? -h : h;
    s.bpp = 24;
    s.data = bmpw_Rows(rgbTopDown, w, h, 3, topDown, true);
    return bmpw_Build(s);
}

// Writes small files and reads them through the probe, the raw reader and the surface loader,
// which must agree on size, row order and colours.
TEST_F(D2Surface, BitmapReadersAndProbe) {
    // 3 x 2: rows of 9 bytes plus 3 padding bytes.
    const std::vector<uint8_t> px = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 0, 0, 0, 0, 0, 9, 8, 7};
    std::string path = dir + "Three.bmp";
    ASSERT_TRUE(d2t_WriteFile(path, bmp24(3, 2, px)));
    // The width is in the low 16 bits and the height above them.
    EXPECT_EQ(gfx_ProbeBMP24(path.c_str()), 3 | (2 << 16));
    // 18 bytes are 3 x 2 pixels of three bytes, so the row padding must not reach the buffer. The
    // filler makes unwritten bytes visible.
    std::vector<uint8_t> out(18, 0xEE);
    EXPECT_EQ(gfx_ReadBMP24Pixels(path.c_str(), out.data()), 1);
    EXPECT_EQ(out, px);
    // A top-down file reads alike; its probe is negative.
    std::string td = dir + "top.bmp";
    ASSERT_TRUE(d2t_WriteFile(td, bmp24(3, 2, px, true)));
    // A height of -2 in the upper half makes the value negative although the file is readable, so
    // the sign alone does not mean failure.
    EXPECT_LT(gfx_ProbeBMP24(td.c_str()), 0);
    // The buffer still holds the right pixels from the first read; without clearing it, a read
    // that wrote nothing would pass.
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(gfx_ReadBMP24Pixels(td.c_str(), out.data()), 1);
    EXPECT_EQ(out, px);
    // Into a surface: black becomes transparent, (1, 0, 0) stays opaque.
    GfxSurface* s = gfx_LoadBMPSurface((dir + "three.BMP").c_str());
    ASSERT_NE(s, nullptr) << "the path is found case-insensitively";
    EXPECT_EQ(s->kind, (uint32_t)GFX_INTERFACE);
    EXPECT_EQ(s->format, (uint32_t)D8FMT_A8R8G8B8);
    gfx_LockSurface(s);
    EXPECT_EQ(rgbAt(s, 0, 0), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(rgbAt(s, 2, 1), (std::vector<uint8_t>{9, 8, 7}));
    // Alpha of pixel (1, 1): one pitch down, one pixel of four bytes along, byte 3.
    EXPECT_EQ(s->pixels[s->pitch + 1 * 4 + 3], 0) << "pure black";
    EXPECT_EQ(s->pixels[s->pitch + 0 * 4 + 3], 255) << "1, 0, 0";
    gfx_FreeSurface(s);
    // The stored data offset is honoured.
    BmpSpec off;
    off.width = 1;
    off.height = 1;
    off.bpp = 24;
    // The usual headers take 54 bytes, so 70 leaves the gap of 16. The file stores blue first, so
    // 30, 20, 10 reads back as 10, 20, 30; the fourth byte pads the row.
    off.dataOffset = 70;
    off.data = {30, 20, 10, 0}; // behind a gap of 16 bytes
    ASSERT_TRUE(d2t_WriteFile(dir + "off.bmp", bmpw_Build(off)));
    std::vector<uint8_t> one(3, 0);
    EXPECT_EQ(gfx_ReadBMP24Pixels((dir + "off.bmp").c_str(), one.data()), 1);
    EXPECT_EQ(one, (std::vector<uint8_t>{10, 20, 30}));
    // Too wide for a texture: an image surface.
    ASSERT_TRUE(d2t_WriteFile(dir + "wide.bmp", bmp24(2048, 1, std::vector<uint8_t>(2048 * 3, 50))));
    GfxSurface* wide = gfx_LoadBMPSurface((dir + "wide.bmp").c_str());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->kind, (uint32_t)(GFX_IMAGE | GFX_INTERFACE));
    EXPECT_EQ(wide->texture, nullptr);
    gfx_FreeSurface(wide);
}

// Every file here exists but is unsuitable, and the probe answers -2. A missing file gives -1, as
// checked at the end.
TEST_F(D2Surface, BitmapsOfAnotherKindAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t probe;
    };
    BmpSpec eight;
    eight.width = 2;
    eight.height = 2;
    eight.bpp = 8;
    eight.palette = bmpw_Palette({}, 256);
    eight.coloursUsed = 256;
    // Two rows of two pixels, each padded to four bytes.
    eight.data = std::vector<uint8_t>(8, 1);
    BmpSpec rle = eight;
    rle.compression = 1;
    // Valid RLE8 data: a run of two pixels of colour 1, end of line, the same run again, end of
    // bitmap. The refusal is therefore due to the compression and depth, not to damaged data.
    rle.data = {2, 1, 0, 0, 2, 1, 0, 1};
    BmpSpec planes;
    planes.width = 1;
    planes.height = 1;
    planes.bpp = 24;
    planes.planes = 2;
    planes.data = {1, 2, 3, 0};
    // The pixels would take 30000000000 bytes, which does not fit in 32 bits, so a size computed
    // in 32 bits would wrap to a smaller number.
    BmpSpec huge;
    huge.width = 100000;
    huge.height = 100000;
    huge.bpp = 24;
    huge.data = {1, 2, 3, 0};
    std::vector<uint8_t> truncated = bmp24(4, 4, std::vector<uint8_t>(48, 9));
    // Four rows of 12 bytes lose ten bytes, so the header is sound and the last row is incomplete.
    truncated.resize(truncated.size() - 10);
    const Case cases[] = {
        {"8 bits", bmpw_Build(eight), -2},
        {"RLE", bmpw_Build(rle), -2},
        {"two planes", bmpw_Build(planes), -2},
        {"absurd size", bmpw_Build(huge), -2},
        {"truncated rows", truncated, -2},
        {"not a bitmap", std::vector<uint8_t>(60, 'x'), -2},
        {"empty", {}, -2},
    };
    for (const Case& c : cases) {
        std::string path = dir + "bad.bmp";
        ASSERT_TRUE(d2t_WriteFile(path, c.bytes));
        EXPECT_EQ(gfx_ProbeBMP24(path.c_str()), c.probe) << c.what;
        std::vector<uint8_t> buf(64, 0xAB);
        EXPECT_EQ(gfx_ReadBMP24Pixels(path.c_str(), buf.data()), 0) << c.what;
        // The reader has to find the fault before it writes its first pixel.
        EXPECT_EQ(buf, std::vector<uint8_t>(64, 0xAB)) << c.what << ": the buffer stays untouched";
        EXPECT_EQ(gfx_LoadBMPSurface(path.c_str()), nullptr) << c.what;
    }
    EXPECT_EQ(gfx_ProbeBMP24((dir + "missing.bmp").c_str()), -1);
    EXPECT_EQ(gfx_LoadBMPSurface((dir + "missing.bmp").c_str()), nullptr);
}

} // namespace
