/*
 * Checks bmp_Quantize, which reduces a 24-bit picture to one index per pixel plus a palette, and
 * bmp_QuantizeColourCount, which reports the entries used by the call before it. The palette is
 * planar: 256 bytes of the first channel, then 256 of the second and 256 of the third. The tests
 * cover exact palette values for few colours, the limit on entries, and the sixth argument, which
 * turns dithering on.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/quantize.h"

namespace {
struct Picture {
    int w, h;
    std::vector<uint8_t> rgb;
    Picture(int w_, int h_) : w(w_), h(h_), rgb(size_t(w_) * size_t(h_) * 3) {}
    void set(int x, int y, int r, int g, int b) {
        // Pixels are packed without row padding: in a picture 4 wide, (1, 1) starts at byte (1 * 4
        // + 1) * 3 = 15.
        uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        p[0] = uint8_t(r);
        p[1] = uint8_t(g);
        p[2] = uint8_t(b);
    }
};
}  // namespace

TEST(Quantize, FewColoursKeepTheirCellCentres) {
    Picture p(4, 2);
    const int cols[4][3] = {{0, 0, 0}, {255, 0, 0}, {17, 200, 99}, {250, 251, 252}};
    for (int x = 0; x < 4; ++x) {
        p.set(x, 0, cols[x][0], cols[x][1], cols[x][2]);
        // same 15-bit cell, other low bits
        p.set(x, 1, cols[x][0] ^ 7, cols[x][1] ^ 5, cols[x][2] ^ 3);
    }
    std::vector<uint8_t> out(8);
    uint8_t pal[768];
    ASSERT_EQ(bmp_Quantize(p.rgb.data(), out.data(), 4, 2, 256, 0, pal), 1);
    ASSERT_EQ(bmp_QuantizeColourCount(), 4);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(out[size_t(x)], out[size_t(4 + x)]) << x;
        int i = out[size_t(x)];
        // A cell spans eight values per channel and the palette holds its middle: 17 and 17 ^ 7 =
        // 22 both lie in 16..23 and give 20.
        EXPECT_EQ(pal[i], (cols[x][0] & ~7) | 4);
        EXPECT_EQ(pal[256 + i], (cols[x][1] & ~7) | 4);
        EXPECT_EQ(pal[512 + i], (cols[x][2] & ~7) | 4);
    }
}

TEST(Quantize, NeverMoreColoursThanAsked) {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) p.set(x, y, x * 4, y * 4, (x * y) & 255);
    std::vector<uint8_t> out(64 * 64);
    uint8_t pal[768];
    // The odd limits 1 and 255 run with dithering, the even ones without.
    for (int n : {1, 2, 16, 255, 256}) {
        ASSERT_EQ(bmp_Quantize(p.rgb.data(), out.data(), 64, 64, n, n % 2, pal), 1);
        EXPECT_LE(bmp_QuantizeColourCount(), n);
        EXPECT_GE(bmp_QuantizeColourCount(), 1);
        for (uint8_t i : out) ASSERT_LT(i, bmp_QuantizeColourCount());
    }
}

TEST(Quantize, DitherMixesTwoNeighbouringColours) {
    // Black and white halves get their own entries; a grey strip between
    // them dithers to a pattern of two entries.
    Picture p(60, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 60; ++x) {
            int v = x < 25 ? 0 : (x < 35 ? 128 : 255);
            p.set(x, y, v, v, v);
        }
    std::vector<uint8_t> out(60 * 8);
    uint8_t pal[768];
    ASSERT_EQ(bmp_Quantize(p.rgb.data(), out.data(), 60, 8, 2, 1, pal), 1);
    ASSERT_EQ(bmp_QuantizeColourCount(), 2);
    std::set<int> strip;
    // Columns 26 to 33 leave out the outermost grey column on either side, 25 and 34.
    for (int y = 0; y < 8; ++y)
        for (int x = 26; x < 34; ++x) strip.insert(out[size_t(y) * 60 + size_t(x)]);
    EXPECT_EQ(strip.size(), 2u);
    // Without dithering the strip is one colour.
    ASSERT_EQ(bmp_Quantize(p.rgb.data(), out.data(), 60, 8, 2, 0, pal), 1);
    strip.clear();
    for (int y = 0; y < 8; ++y)
        for (int x = 26; x < 34; ++x) strip.insert(out[size_t(y) * 60 + size_t(x)]);
    EXPECT_EQ(strip.size(), 1u);
}
