// Image resampling and pixel conversion between locked surface descriptions,
// and the picture of an enlarged and a shrunk image (dd_scale.bmp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ddraw/dd_fixture.h"
#include "units/dd_vesa/dd_scale.h"

namespace {

// An image in memory with a pitch of its own (padding bytes 0xEE).
struct Image {
    std::vector<uint8_t> bytes;
    D6SurfaceDesc desc{};

    Image(uint32_t w, uint32_t h, uint32_t bits, int32_t pad = 0)
    {
        desc.width = w;
        desc.height = h;
        desc.format.bitCount = bits;
        if (bits == 8) {
            desc.format.flags = D6PF_PALETTEINDEXED8;
        } else if (bits == 16) {
            desc.format.flags = D6PF_RGB;
            desc.format.rMask = 0xF800;
            desc.format.gMask = 0x07E0;
            desc.format.bMask = 0x001F;
        } else {
            desc.format.flags = D6PF_RGB;
            desc.format.rMask = 0xFF0000;
            desc.format.gMask = 0x00FF00;
            desc.format.bMask = 0x0000FF;
        }
        desc.pitch = (int32_t)(w * ((bits + 7) / 8)) + pad;
        bytes.assign((size_t)desc.pitch * h + 16, 0xEE);
        desc.surface = bytes.data();
    }
    uint32_t bpp() const { return (desc.format.bitCount + 7) / 8; }
    uint32_t get(uint32_t x, uint32_t y) const
    {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + (size_t)y * desc.pitch + x * bpp(), bpp());
        return v;
    }
    void set(uint32_t x, uint32_t y, uint32_t v) { std::memcpy(bytes.data() + (size_t)y * desc.pitch + x * bpp(), &v, bpp()); }
};

uint16_t rgb565(int r, int g, int b) { return uint16_t((r << 11) | (g << 5) | b); }

TEST(DdScale, ThePartsCases)
{
    // Shrinking 4 x 4 to 2 x 2 averages each 2 x 2 block per channel.
    Image s(4, 4, 16), d(2, 2, 16);
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++) s.set(x, y, rgb565(int(x * 4 + y), int(x * 8), int(y * 3)));
    dd_ScaleImage(&d.desc, &s.desc);
    EXPECT_EQ(d.get(0, 0), rgb565((0 + 1 + 4 + 5) / 4, (0 + 0 + 8 + 8) / 4, (0 + 3 + 0 + 3) / 4));
    EXPECT_EQ(d.get(1, 1), rgb565((10 + 11 + 14 + 15) / 4, (16 + 16 + 24 + 24) / 4, (6 + 9 + 6 + 9) / 4));

    // Enlarging 2 x 2 to 4 x 4 keeps the top-left pixel and repeats the edges towards right and bottom.
    Image e(2, 2, 16), big(4, 4, 16);
    e.set(0, 0, rgb565(0, 0, 0));
    e.set(1, 0, rgb565(8, 0, 0));
    e.set(0, 1, rgb565(0, 16, 0));
    e.set(1, 1, rgb565(8, 16, 8));
    dd_ScaleImage(&big.desc, &e.desc);
    EXPECT_EQ(big.get(0, 0), rgb565(0, 0, 0));
    EXPECT_EQ(big.get(1, 0), rgb565(4, 0, 0)) << "half way to the right neighbour";
    EXPECT_EQ(big.get(0, 1), rgb565(0, 8, 0));
    EXPECT_EQ(big.get(2, 0), rgb565(8, 0, 0)) << "the last column repeats";
    EXPECT_EQ(big.get(3, 0), rgb565(8, 0, 0));
    EXPECT_EQ(big.get(3, 3), rgb565(8, 16, 8));
    EXPECT_EQ(big.get(0, 3), rgb565(0, 16, 0));

    // Palettised 2 x 2 to 4 x 4: each index in a 2 x 2 block.
    Image p(2, 2, 8), pb(4, 4, 8);
    p.set(0, 0, 1);
    p.set(1, 0, 2);
    p.set(0, 1, 3);
    p.set(1, 1, 4);
    dd_ScaleImage(&pb.desc, &p.desc);
    const uint32_t want[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(pb.get(x, y), want[y][x]) << x << "," << y;

    // Same widths: row copies whatever the pitches; the padding stays.
    Image a(3, 2, 24, 5), b(3, 2, 24, 1);
    for (uint32_t y = 0; y < 2; y++)
        for (uint32_t x = 0; x < 3; x++) a.set(x, y, 0x102030u + x + 16 * y);
    dd_ScaleImage(&b.desc, &a.desc);
    for (uint32_t y = 0; y < 2; y++)
        for (uint32_t x = 0; x < 3; x++) EXPECT_EQ(b.get(x, y), a.get(x, y));
    EXPECT_EQ(b.bytes[9], 0xEE) << "the destination's padding is not written";

    // A 32-bit source and a 16-bit destination: both routines leave it unchanged.
    Image w32(2, 2, 32), w16(2, 2, 16);
    w32.set(0, 0, 0xFFFFFF);
    dd_ScaleImage(&w16.desc, &w32.desc);
    dd_ConvertImage(&w16.desc, &w32.desc, nullptr);
    EXPECT_EQ(w16.get(0, 0), 0xEEEEu);
}

TEST(DdScale, ATallerDestinationAndShortSourcesStayInside)
{
    // Shrinking the width while the height grows: the nearest source row, no empty box.
    Image s(4, 2, 16), d(2, 5, 16);
    for (uint32_t y = 0; y < 2; y++)
        for (uint32_t x = 0; x < 4; x++) s.set(x, y, rgb565(int(y * 10), 0, int(x)));
    dd_ScaleImage(&d.desc, &s.desc);
    EXPECT_EQ(d.get(0, 0), rgb565(0, 0, 0));
    EXPECT_EQ(d.get(1, 4), rgb565(10, 0, 2)) << "row 4 of 5 takes source row 1; columns 2 and 3 averaged";
    // A row copy into a taller image stops at the source's rows.
    Image top(2, 1, 16), tall(2, 3, 16);
    top.set(0, 0, 0x1234);
    dd_ScaleImage(&tall.desc, &top.desc);
    EXPECT_EQ(tall.get(0, 0), 0x1234u);
    EXPECT_EQ(tall.get(0, 1), 0xEEEEu);
    // No pixels, no work.
    D6SurfaceDesc none{};
    dd_ScaleImage(&none, &top.desc);
    dd_ScaleImage(&tall.desc, &none);
}

TEST(DdConvert, PalettesAnd24BitInto16)
{
    D6PaletteEntry pal[256] = {};
    pal[7] = {255, 128, 8, 0};
    Image p(2, 1, 8), d(2, 1, 16);
    p.set(0, 0, 7);
    p.set(1, 0, 0);
    dd_ConvertImage(&d.desc, &p.desc, pal);
    EXPECT_EQ(d.get(0, 0), rgb565(31, 32, 1));
    EXPECT_EQ(d.get(1, 0), 0u);

    Image t(1, 1, 24), d16(1, 1, 16);
    t.bytes[0] = 255;   // byte 0 red
    t.bytes[1] = 0;
    t.bytes[2] = 64;
    dd_ConvertImage(&d16.desc, &t.desc, nullptr);
    EXPECT_EQ(d16.get(0, 0), rgb565(31, 0, 8));

    Image other(2, 2, 16);
    dd_ConvertImage(&other.desc, &p.desc, pal);   // sizes differ
    EXPECT_EQ(other.get(0, 0), 0xEEEEu);
}

// A 4 x 4 image enlarged to 64 x 48 beside a 128 x 96 gradient shrunk to 64 x 48.
TEST(DdScale, Picture)
{
    Image small(4, 4, 16);
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++) small.set(x, y, rgb565(int(x * 10), int(y * 20), int((x + y) * 4)));
    Image large(128, 96, 16);
    for (uint32_t y = 0; y < 96; y++)
        for (uint32_t x = 0; x < 128; x++) large.set(x, y, rgb565(int(x / 4), int(y * 63 / 95), (x / 8 + y / 8) % 2 ? 31 : 0));
    Image up(64, 48, 16), down(64, 48, 16);
    dd_ScaleImage(&up.desc, &small.desc);
    dd_ScaleImage(&down.desc, &large.desc);
    EXPECT_EQ(up.get(0, 0), small.get(0, 0));
    EXPECT_EQ(up.get(63, 47), small.get(3, 3)) << "the edge block repeats the last pixel";
    EXPECT_EQ(down.get(0, 0) >> 11, (0u + 0 + 0 + 0) / 4) << "box of (0..1, 0..1)";
    EXPECT_EQ(down.get(63, 0) >> 11, 31u);
    std::vector<uint16_t> both(128 * 48);
    for (uint32_t y = 0; y < 48; y++)
        for (uint32_t x = 0; x < 64; x++) {
            both[y * 128 + x] = (uint16_t)up.get(x, y);
            both[y * 128 + 64 + x] = (uint16_t)down.get(x, y);
        }
    EXPECT_TRUE(dd_SavePicture565("dd_scale.bmp", both.data(), 128, 48, 128));
}

}  // namespace
