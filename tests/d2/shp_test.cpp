// Shapes and shape banks: grabbing, banks with a capacity, checks of banks
// from files, conversion and the software drawer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/display.h"
#include "base/memory.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/shp_shape.h"

namespace {

// Checks shapes and banks as raw bytes, reading fields at their SHP_ and BANK_ offsets. Shapes are
// grabbed from pixels or built by the shape writer, gathered in banks, checked, converted to 16
// bits and drawn in software. The key colour and the display format are globals that the grabbing
// and converting code depends on, so tests set them first.
class D2Shapes : public D2Env {};

// As stored in a shape, skip counts bytes while len counts pixels. One skipped pixel is thus 3 in
// a 24-bit shape and 2 in a 16-bit one.
struct Span { uint32_t skip, len; };
// The runs of row y of a shape.
std::vector<Span> runsOf(const uint8_t* s, int y) {
    // Two lookups: the header gives the place of the row table, and entry y of that table gives
    // the row. Both offsets count from the start of the shape.
    uint32_t p = shp_U32(s, shp_U32(s, SHP_ROWTABLE) + (uint32_t)y * 4);
    uint32_t n = shp_U32(s, p);
    // Kind 2 stores three bytes a pixel, kind 1 two bytes, and other kinds are read as one.
    int bpp = s[SHP_KIND] == 2 ? 3 : s[SHP_KIND] == 1 ? 2 : 1;
    std::vector<Span> out;
    p += 4;
    for (uint32_t i = 0; i < n; i++) {
        out.push_back({shp_U32(s, p), shp_U32(s, p + 4)});
        // A run is 8 bytes of skip and length followed by its pixels. Skipped pixels take no room,
        // so only the length moves the position on.
        p += 8 + shp_U32(s, p + 4) * bpp;
    }
    return out;
}
bool operator==(const Span& a, const Span& b) { return a.skip == b.skip && a.len == b.len; }

TEST_F(D2Shapes, Grab24BoundsRunsAndMarkers) {
    // 6 x 6 of key colour (green, as the face loader sets it), with a few pixels.
    const uint8_t key[3] = {0, 255, 0};
    // shp_GrabBit24 is not passed the key, so the global must be set before the call.
    std::memcpy(shp_KeyColor, key, 3);
    std::vector<uint8_t> px(6 * 6 * 3);
    for (size_t i = 0; i < px.size(); i += 3) std::memcpy(&px[i], key, 3);
    auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) { px[(y * 6 + x) * 3] = r; px[(y * 6 + x) * 3 + 1] = g; px[(y * 6 + x) * 3 + 2] = b; };

    // Only key colour: 1 x 1, one run of skip 1 pixel and length 0.
    uint8_t* empty = shp_GrabBit24(0, 0, 6, 6, px.data(), 0, 6);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(shp_U16(empty, SHP_LEFT), 0u);
    EXPECT_EQ(shp_U16(empty, SHP_WIDTH), 1u);
    EXPECT_EQ(shp_U16(empty, SHP_HEIGHT), 1u);
    EXPECT_EQ(runsOf(empty, 0), (std::vector<Span>{{3, 0}}));
    m_free(empty);

    set(1, 1, 10, 20, 30);
    set(2, 1, 10, 20, 31);
    set(4, 2, 40, 50, 60);
    set(3, 4, 255, 0, 0); // marker A
    set(0, 5, 0, 0, 255); // marker B
    uint8_t* s = shp_GrabBit24(0, 0, 6, 6, px.data(), 3, 6);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[SHP_KIND], 2);
    EXPECT_EQ(s[SHP_MODE], 3);
    // A marker is stored as two 16-bit values, x and then y, so marker A reads (3, 4).
    EXPECT_EQ(shp_U16(s, SHP_MARKA), 3u);
    EXPECT_EQ(shp_U16(s, SHP_MARKA + 2), 4u);
    EXPECT_EQ(shp_U16(s, SHP_MARKB), 0u);
    EXPECT_EQ(shp_U16(s, SHP_MARKB + 2), 5u);
    EXPECT_EQ(shp_U16(s, SHP_LEFT), 0u) << "markers count for the box before they turn transparent";
    // Marker B at (0, 5) alone brings the left bound to 0 and the height to 6. The width of 5
    // comes from the pixel at column 4.
    EXPECT_EQ(shp_U16(s, SHP_WIDTH), 5u);
    EXPECT_EQ(shp_U16(s, SHP_HEIGHT), 6u);
    // Row 1: skip 1, copy 2, then the transparent end as a run of length 0.
    EXPECT_EQ(runsOf(s, 1), (std::vector<Span>{{3, 2}, {6, 0}}));
    EXPECT_EQ(runsOf(s, 2), (std::vector<Span>{{12, 1}}));
    EXPECT_EQ(runsOf(s, 4), (std::vector<Span>{{15, 0}})) << "the marker pixel became transparent";
    // Only (1, 1), (2, 1) and (4, 2) are stored; the two markers are left out.
    EXPECT_EQ(shp_U32(s, SHP_PIXELS), 3u);
    // The row table is the last part of the shape, with 4 bytes for each of the 6 rows.
    EXPECT_EQ(shp_U32(s, SHP_SIZE), shp_U32(s, SHP_ROWTABLE) + 6 * 4);
    EXPECT_EQ(px[(4 * 6 + 3) * 3], 255) << "the caller's pixels are untouched";
    // The shape is a block of its own from the program's allocator, and the caller gives it back
    // with m_free.
    EXPECT_TRUE(m_IsAllocated(s));
    m_free(s);

    // Without runs: rows whole.
    uint8_t* raw = shp_GrabBit24NoRS(0, 0, 6, 6, px.data(), 0, 6);
    EXPECT_EQ(shp_U32(raw, SHP_RUNS), SHP_NORUNS);
    // Keyed pixels are stored too: 5 x 6 pixels of 3 bytes make 90, after 50 bytes of header and
    // with no run headers in between.
    EXPECT_EQ(shp_U32(raw, SHP_SIZE), 50u + 5 * 6 * 3);
    m_free(raw);
}

TEST_F(D2Shapes, GrabFromSurfacesByDepth) {
    GfxSurface d{};
    d.width = d.height = 8;
    d.bpp = 16;
    GfxSurface* s16 = gfx_CreateSurface(&d, GFX_INTERFACE);
    ASSERT_NE(s16, nullptr);
    // The surface stays locked through the clear, the direct write to its pixels and the grab.
    gfx_LockSurface(s16);
    gfx_ClearSurface(s16);
    ((uint16_t*)s16->pixels)[2 * s16->pitchPixels + 3] = 0x1234;
    uint8_t* a = shp_GrabShape(0, 0, 8, 8, s16, 0, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[SHP_KIND], 1);
    EXPECT_EQ(shp_U16(a, SHP_LEFT), 3u);
    EXPECT_EQ(shp_U16(a, SHP_TOP), 2u);
    // Row 2 is the source row and the skip is 3 pixels of 2 bytes. Rows and skips count from the
    // corner of the grabbed rectangle, not from the stored left and top.
    EXPECT_EQ(runsOf(a, 2), (std::vector<Span>{{6, 1}}));
    m_free(a);
    gfx_UnlockSurface(s16);
    gfx_FreeSurface(s16);
    d.bpp = 32;
    GfxSurface* s32 = gfx_CreateSurface(&d, GFX_INTERFACE);
    gfx_LockSurface(s32);
    EXPECT_EQ(shp_GrabShape(0, 0, 8, 8, s32, 0, 1), nullptr) << "32 bits are not grabbed";
    EXPECT_EQ(shp_GrabShape(4, 4, 8, 8, s32, 0, 1), nullptr) << "a rectangle outside the surface";
    gfx_UnlockSurface(s32);
    gfx_FreeSurface(s32);
}

TEST_F(D2Shapes, BankAppendLimitsAndReadBack) {
    std::vector<uint8_t> small = shpw_Solid(3, 2, 1, 2, 3);
    // The capacity fits 255 shapes exactly. The offsets lie inside the header, so a shape adds
    // only its own size.
    uint32_t cap = BANK_HEADER + 255 * (uint32_t)small.size();
    uint8_t* bank = shp_NewBank(cap, "d2:test");
    for (int i = 0; i < 255; i++) ASSERT_EQ(shp_AddToBank(small.data(), bank, cap), 1) << i;
    // The larger capacity leaves room for one more shape, so the refusal must come from the count.
    EXPECT_EQ(shp_AddToBank(small.data(), bank, cap + 1000), 0) << "a 256th shape";
    EXPECT_EQ(shp_U16(bank, BANK_COUNT), 255u);
    EXPECT_EQ(shp_U32(bank, BANK_TOTAL), cap);
    EXPECT_EQ(shp_CheckBank(bank, cap, "test"), 1);
    m_free(bank);

    uint8_t* b2 = shp_NewBank(BANK_HEADER + 200, "d2:test");
    EXPECT_EQ(shp_AddToBank(small.data(), b2, BANK_HEADER + 200), 1);
    EXPECT_EQ(shp_U32(b2, BANK_TOTAL), BANK_HEADER + (uint32_t)small.size());
    EXPECT_EQ(b2[BANK_KIND], 2);
    std::vector<uint8_t> s16 = small;
    // Only the kind byte is changed, and that is enough for the bank to refuse the shape.
    s16[SHP_KIND] = 1;
    EXPECT_EQ(shp_AddToBank(s16.data(), b2, BANK_HEADER + 200), 0) << "a 16-bit shape into a 24-bit bank";
    std::vector<uint8_t> big = shpw_Solid(20, 20, 9, 9, 9);
    // The pixels alone are 20 x 20 x 3 = 1200 bytes, against 200 bytes of room for shapes.
    EXPECT_EQ(shp_AddToBank(big.data(), b2, BANK_HEADER + 200), 0) << "beyond the capacity";
    // Refused shapes leave no trace: the count stays 1 and the largest width stays 3, not 20.
    EXPECT_EQ(shp_U16(b2, BANK_COUNT), 1u);
    EXPECT_EQ(shp_U16(b2, BANK_MAXW), 3u);
    m_free(b2);

    // A bank written byte by byte reads back shape by shape.
    const uint8_t key[3] = {0, 0, 0};
    std::vector<uint8_t> pic = {0, 0, 0, 5, 6, 7, 8, 9, 10, 0, 0, 0};
    // The first shape has keyed pixels at both ends of its row, so the bank holds runs with gaps
    // as well as solid rows.
    std::vector<std::vector<uint8_t>> shapes = {shpw_FromPixels(4, 1, pic, key), shpw_Solid(7, 3, 1, 1, 1)};
    std::vector<uint8_t> file = shpw_Bank(shapes, "buttons");
    ASSERT_EQ(shp_CheckBank(file.data(), (uint32_t)file.size(), "test"), 1);
    // Shapes lie in the bank byte for byte as they were built, so a plain memory compare is
    // enough.
    EXPECT_EQ(std::memcmp(shp_GetShape(file.data(), 0), shapes[0].data(), shapes[0].size()), 0);
    EXPECT_EQ(std::memcmp(shp_GetShape(file.data(), 1), shapes[1].data(), shapes[1].size()), 0);
    EXPECT_EQ(shp_GetShape(nullptr, 0), nullptr);
}

TEST_F(D2Shapes, BrokenBanksAreRefused) {
    std::vector<uint8_t> good = shpw_Bank({shpw_Solid(4, 3, 1, 2, 3), shpw_Solid(2, 2, 4, 5, 6)}, "bank");
    // The first shape starts right after the bank header. Its row table offset counts from the
    // shape, so s0 is added to get a place in the bank.
    const uint32_t s0 = BANK_HEADER, rows0 = s0 + shp_U32(good.data(), s0 + SHP_ROWTABLE);
    struct Case {
        const char* what;
        uint32_t at;       // byte offset to patch (32 bits), or 0 for a cut
        uint32_t value;
        size_t cut;        // bytes to drop from the end
    };
    // Each case damages one thing in a good bank. A patch writes 32 bits, so where a field has
    // only 16, the upper half repeats the neighbour's correct value, such as the 4 next to the
    // count of 256. From SHP_DATA on, the first row holds its run count, then skip, then length: a
    // length of 9 exceeds the width of 4, and a skip of 1 is not a multiple of 3 bytes.
    const Case cases[] = {
        {"truncated header", 0, 0, good.size() - 100},
        {"truncated shapes", 0, 0, 10},
        {"shape offset beyond the bank", BANK_OFFSETS + 4, 0x7FFFFFFF, 0},
        {"shape offset inside the header", BANK_OFFSETS, 12, 0},
        {"count above 255", BANK_COUNT, 256 | (4u << 16), 0},
        {"shape size beyond the bank", s0 + SHP_SIZE, 100000, 0},
        {"row table beyond the shape", s0 + SHP_ROWTABLE, 5000, 0},
        {"row offset beyond the rows", rows0 + 4, 100000, 0},
        {"run longer than the width", s0 + SHP_DATA + 8, 9, 0},
        {"run count too high", s0 + SHP_DATA, 40, 0},
        {"skip not whole pixels", s0 + SHP_DATA + 4, 1, 0},
        {"wider than the bank's largest", BANK_MAXW, 2 | (3u << 16), 0},
        {"frame table beyond the bank", BANK_FRAMES, 0x10000, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        // A cut of 0 means a patch, so at and value have no effect in the two truncation cases.
        if (c.cut) b.resize(b.size() - c.cut);
        else shp_Put32(b.data(), c.at, c.value);
        logcap_Take();
        // The size passed is that of the vector after the cut, so the checker gets the true length
        // of the data.
        EXPECT_EQ(shp_CheckBank(b.data(), (uint32_t)b.size(), "test"), 0) << c.what;
        // The third argument of shp_CheckBank is the name that the log message starts with.
        EXPECT_TRUE(logcap_Has("test: broken shape bank")) << c.what;
    }
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    EXPECT_EQ(shp_CheckBank(magic.data(), (uint32_t)magic.size(), "test"), 0);
}

TEST_F(D2Shapes, ConversionTo16Bits) {
    // dd_PackColor of this mode packs 32 bits; take the 16-bit mode for shapes.
    dd_CurrentMode.format = D8FMT_R5G6B5;
    const uint8_t key[3] = {0, 0, 0};
    // Row 0 is a keyed pixel, white and a near black; row 1 has one visible pixel between two
    // keyed ones.
    std::vector<uint8_t> pic = {0, 0, 0, 255, 255, 255, 1, 1, 1, 0, 0, 0, 248, 0, 0, 0, 0, 0};
    std::vector<uint8_t> s24 = shpw_FromPixels(3, 2, pic, key);
    uint8_t* s16 = shp_ConvertShape(s24.data(), 1);
    ASSERT_NE(s16, nullptr);
    EXPECT_EQ(s16[SHP_KIND], 1);
    // Three visible pixels go from 3 bytes to 2. Headers, runs and row table keep their size.
    EXPECT_EQ(shp_U32(s16, SHP_SIZE), s24.size() - 3) << "one byte less a pixel";
    // The skip is still one pixel but is now counted as 2 bytes.
    EXPECT_EQ(runsOf(s16, 0), (std::vector<Span>{{2, 2}}));
    // The first pixel comes after 4 bytes of run count and 8 bytes of skip and length.
    uint32_t first = shp_U32(s16, shp_U32(s16, SHP_ROWTABLE)) + 12;
    EXPECT_EQ(shp_U16(s16, first), 0xFFFFu);
    // In 5-6-5, the colour 1, 1, 1 loses all its bits and would become 0. The converter stores the
    // packed form of 5, 5, 5 instead, where one green bit survives.
    EXPECT_EQ(shp_U16(s16, first + 2), dd_PackColor(5, 5, 5)) << "a pixel packing to 0 stays visible";
    m_free(s16);
    // Draw mode 1 halves the pixels.
    s24[SHP_MODE] = 1;
    // The offset in first still fits, because the draw mode changes pixel values and not the
    // layout.
    s16 = shp_Convert24To16(s24.data());
    EXPECT_EQ(shp_U16(s16, first), (0xFFFFu >> 1) & 0xBDEF);
    m_free(s16);
    // Kind 2 is what the shape already has, and asking for it gives null rather than a copy.
    EXPECT_EQ(shp_ConvertShape(s24.data(), 2), nullptr);

    // A bank converted whole.
    std::vector<uint8_t> bank = shpw_Bank({s24, shpw_Solid(4, 4, 9, 9, 9)}, "b");
    uint8_t* copy = shp_NewBank((uint32_t)bank.size(), "d2:test");
    std::memcpy(copy, bank.data(), bank.size());
    uint8_t* nb = shp_ResizeBank(copy, 1, 0);
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(nb[BANK_KIND], 1);
    EXPECT_EQ(shp_U16(nb, BANK_COUNT), 2u);
    // One byte less for each visible pixel: 3 in the first shape and 4 x 4 = 16 in the second.
    EXPECT_EQ(shp_U32(nb, BANK_TOTAL), bank.size() - 3 - 16);
    // The converted bank must pass the same check as a bank from a file, so its offsets and sizes
    // have to match the smaller shapes.
    EXPECT_EQ(shp_CheckBank(nb, shp_U32(nb, BANK_TOTAL), "test"), 1);
    m_free(nb);
    dd_CurrentMode.format = D8FMT_X8R8G8B8;
}

TEST_F(D2Shapes, SoftwareDrawer) {
    // The conversion packs colours for the current display format, so this comes before it. The
    // last line of the test puts the global back.
    dd_CurrentMode.format = D8FMT_R5G6B5;
    std::vector<uint8_t> s24 = shpw_Solid(4, 2, 255, 255, 255);
    uint8_t* s16 = shp_Convert24To16(s24.data());
    GfxSurface d{};
    d.width = d.height = 16;
    d.bpp = 16;
    GfxSurface* surf = gfx_CreateSurface(&d, GFX_INTERFACE);
    gfx_LockSurface(surf);
    gfx_ClearSurface(surf);
    shp_InitDrawer(0, 1);
    d2_SetClip(2, 0, 16, 16);
    // The shape covers columns 0 to 3 and the clip starts at 2. The call returns 1 but draws
    // nothing: the last drawn width is 0 and column 2, although inside the clip, stays empty.
    EXPECT_EQ(shp_DrawShape(0, 0, surf, s16), 1) << "crosses the left clip edge";
    EXPECT_EQ(shp_LastDrawn[0], 0);
    EXPECT_EQ(((uint16_t*)surf->pixels)[2], 0);
    EXPECT_EQ(shp_DrawShape(3, 5, surf, s16), 1);
    EXPECT_EQ(shp_LastDrawn[0], 4);
    // The pointer is to 16-bit pixels, so the row step is pitchPixels and not a byte pitch. The
    // shape covers columns 3 to 6, which makes column 7 the first one past it.
    EXPECT_EQ(((uint16_t*)surf->pixels)[5 * surf->pitchPixels + 3], 0xFFFF);
    EXPECT_EQ(((uint16_t*)surf->pixels)[5 * surf->pitchPixels + 7], 0);
    EXPECT_EQ(shp_DrawShape(20, 5, surf, s16), 0) << "right of the clip";
    // A first argument of 1 turns drawing off: the same call that returned 1 above now returns 0.
    // The setting outlasts the call, so it is put back afterwards.
    shp_InitDrawer(1, 1);
    EXPECT_EQ(shp_DrawShape(3, 5, surf, s16), 0) << "suppressed";
    shp_InitDrawer(0, 1);
    gfx_UnlockSurface(surf);
    gfx_FreeSurface(surf);
    m_free(s16);
    dd_CurrentMode.format = D8FMT_X8R8G8B8;
}

} // namespace
