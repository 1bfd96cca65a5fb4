/*
 * Checks the BMP reader and writers with files assembled field by field by the bmpw_ helpers. Most
 * tests put their files into a fresh folder, mount it, and load by name with flags that choose
 * pixels, palette and pixel format. Expected pixels run from the top row down in red-green-blue
 * order, whatever the order in the file. Whole buffers are compared, often with a filler value, so
 * that a stray or missing write shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/bmp.h"
#include "base/vfs.h"
#include "tests/base_io/log_capture.h"
#include "tests/support/bmp_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A folder of fixture files, with the file system over it.
struct BmpFiles : ::testing::Test {
    std::string dir;
    void SetUp() override {
        // Drops log text left by earlier tests, so that logcap_Has finds only messages of this
        // one.
        logcap_Take();
        dir = logcap_FreshDir("bmp");
    }
    void put(const char* name, const Bytes& bytes) { ASSERT_TRUE(bmpw_WriteFile(dir + name, bytes)); }
    void mount() { ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1); }
    void TearDown() override { vfs_exit(0); }
};

Bytes rgbPicture(int w, int h) {
    Bytes px(size_t(w) * size_t(h) * 3);
    // Values step by 37 and wrap at 256, so the first pixel is 11, 48, 85 and the next differs in
    // each channel. A swapped channel or row therefore cannot go unnoticed.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 37 + 11);
    return px;
}

}  // namespace

TEST_F(BmpFiles, TrueColourRowsAreTurnedAndPaddingHonoured) {
    Bytes px = rgbPicture(3, 2);  // 9-byte rows: padded to 12 in a standard file
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.bpp = 24;
    s.data = bmpw_Rows(px, 3, 2, 3, false, true);
    put("padded.bmp", bmpw_Build(s));
    // A negative height means that the top row is stored first. This file also has no padding: its
    // two rows take 18 bytes, against 24 in the other one.
    s.height = -2;
    s.data = bmpw_Rows(px, 3, 2, 3, true, false);
    put("topdown.bmp", bmpw_Build(s));
    mount();

    int w = 0, h = 0, bpp = 0;
    ASSERT_TRUE(bmp_GetInfo("topdown.bmp", &w, &h, &bpp));
    EXPECT_EQ(w, 3);
    // The size is reported as positive although the header holds -2.
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bpp, 24);
    for (const char* name : {"padded.bmp", "TOPDOWN.BMP"}) {
        Bytes out(px.size());
        ASSERT_TRUE(bmp_Load(name, out.data(), nullptr, BMP_PIXELS | BMP_RGB)) << name;
        EXPECT_EQ(out, px) << name;
    }
    // 32-bit, blue-green-red-zero order.
    Bytes out(3 * 2 * 4);
    ASSERT_TRUE(bmp_Load("padded.bmp", out.data(), nullptr, BMP_PIXELS | BMP_RGB32 | BMP_BGR0));
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i * 4 + 0], px[i * 3 + 2]);
        EXPECT_EQ(out[i * 4 + 1], px[i * 3 + 1]);
        EXPECT_EQ(out[i * 4 + 2], px[i * 3 + 0]);
        EXPECT_EQ(out[i * 4 + 3], 0);
    }
}

TEST_F(BmpFiles, PalettedWithZeroColoursUsedAndExpansion) {
    Bytes pal(256 * 3);
    for (int i = 0; i < 256; ++i) {
        // Red equals the index and green falls as it rises, so each entry is distinct and a wrong
        // index or channel order shows.
        pal[size_t(i) * 3] = uint8_t(i);
        pal[size_t(i) * 3 + 1] = uint8_t(255 - i);
        pal[size_t(i) * 3 + 2] = uint8_t(i / 2);
    }
    Bytes idx = {0, 1, 2, 3, 200, 201, 202, 255};
    BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.coloursUsed = 0;  // means 256
    s.palette = bmpw_Palette(pal, 256);
    s.data = bmpw_Rows(idx, 4, 2, 1, false, true);
    put("p8.bmp", bmpw_Build(s));
    mount();

    Bytes out(8), gotPal(768);
    ASSERT_TRUE(bmp_Load("p8.bmp", out.data(), gotPal.data(), BMP_PIXELS | BMP_PALETTE));
    EXPECT_EQ(out, idx);
    EXPECT_EQ(gotPal, pal);
    Bytes rgb(8 * 3);
    ASSERT_TRUE(bmp_Load("p8.bmp", rgb.data(), nullptr, BMP_PIXELS | BMP_RGB));
    for (size_t i = 0; i < 8; ++i)
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(rgb[i * 3 + c], pal[size_t(idx[i]) * 3 + c]);
    int b = -1, g = -1, r = -1;
    ASSERT_TRUE(bmp_GetColor("p8.bmp", &b, &g, &r));
    // Red of entry i is i, so the average red is the average index: 864 / 8 = 108.
    int sum = 0;
    for (uint8_t i : idx) sum += i;
    EXPECT_EQ(r, sum / 8);
}

TEST_F(BmpFiles, RunLengthRunsLiteralsDeltasAndBounds) {
    // 4 x 3, bottom-up: row 0 of the file is the picture's last row.
    Bytes rle = {
        3, 9,              // run of three 9s
        0, 0,              // end of row
        0, 3, 1, 2, 3, 0,  // three literals, padded to four bytes
        0, 2, 1, 0,        // delta: one column right, same row
        0, 0,
        200, 5,            // a run far past the row end
        0, 2, 0, 50,       // a delta far past the picture
        7, 7,
        0, 1,              // end of picture
    };
    BmpSpec s;
    s.width = 4;
    s.height = 3;
    s.compression = 1;
    s.coloursUsed = 2;
    s.palette = bmpw_Palette({0, 0, 0, 255, 255, 255}, 2);
    s.data = rle;
    put("rle.bmp", bmpw_Build(s));
    mount();

    // The filler also marks picture pixels that no code writes; they must keep 0x77.
    Bytes out(12 + 8, 0x77);  // 8 guard bytes after the picture
    ASSERT_TRUE(bmp_Load("rle.bmp", out.data(), nullptr, BMP_PIXELS));
    // The last file row comes first. Its run of 200 is cut to four pixels, and as the delta then
    // leaves the picture, the pair 7, 7 lands nowhere: no 7 may appear.
    Bytes want = {
        5, 5, 5, 5,           // file row 2 (the run, cut at the row end)
        1, 2, 3, 0x77,        // file row 1: literals, then the delta skipped a pixel
        9, 9, 9, 0x77,        // file row 0
    };
    // Extends the twelve pixels by the eight guard bytes, so the comparison also catches writes
    // past the end.
    want.resize(20, 0x77);
    EXPECT_EQ(out, want);
}

TEST_F(BmpFiles, StoredDataOffsetIsHonoured) {
    Bytes idx = {4, 5, 6, 7};
    BmpSpec s;
    s.width = 4;
    s.height = 1;
    s.coloursUsed = 8;
    s.palette = bmpw_Palette({}, 8);
    // The headers take 54 bytes and eight palette entries 32, so the data starts at 96. A reader
    // that went by the palette's end would start at 86, inside the gap.
    s.dataOffset = 54 + 32 + 10;  // ten bytes of gap after the palette
    s.data = idx;
    put("gap.bmp", bmpw_Build(s));
    mount();
    Bytes out(4);
    ASSERT_TRUE(bmp_Load("gap.bmp", out.data(), nullptr, BMP_PIXELS));
    EXPECT_EQ(out, idx);
}

TEST_F(BmpFiles, WritersRoundTrip) {
    // The folder is mounted while still empty; the files come from the writers, which also have to
    // create out/.
    mount();
    Bytes px = rgbPicture(5, 3);
    ASSERT_TRUE(SaveBMP24("out/p24.bmp", 5, 3, px.data()));
    Bytes idx(5 * 3);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t(i * 13);
    ASSERT_TRUE(SaveBMP8("p8.bmp", 5, 3, idx.data(), nullptr));
    // Written over an existing file.
    ASSERT_TRUE(SaveBMP8("p8.bmp", 5, 3, idx.data(), nullptr));
    // Once a save has finished, nothing may remain under the temporary name.
    EXPECT_FALSE(vfs_Exists("p8.bmp.tmp"));

    Bytes out(px.size());
    ASSERT_TRUE(bmp_Load("out/p24.bmp", out.data(), nullptr, BMP_PIXELS | BMP_RGB));
    EXPECT_EQ(out, px);
    Bytes o8(idx.size()), pal(768);
    ASSERT_TRUE(bmp_Load("p8.bmp", o8.data(), pal.data(), BMP_PIXELS | BMP_PALETTE));
    EXPECT_EQ(o8, idx);
    EXPECT_EQ(pal[3 * 77 + 1], 77);  // grey ramp without a palette

    // The stored header of the 24-bit writer.
    FILE* f = fopen((dir + "out/p24.bmp").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes head(58);
    ASSERT_EQ(fread(head.data(), 1, 58, f), 58u);
    fclose(f);
    EXPECT_EQ(head[0], 'B');
    // 45 pixel bytes and 58 before them make 103, which holds only for unpadded 15-byte rows; rows
    // padded to 16 would give 106.
    EXPECT_EQ(head[2] | head[3] << 8, 5 * 3 * 3 + 58);
    EXPECT_EQ(head[10], 58);
    EXPECT_EQ(head[14], 40);

    // A true-colour file delivered as 8-bit goes through the quantiser.
    Bytes q(15), qpal(768);
    // The quantiser keeps the top five bits of a channel and sets the middle of the step of eight:
    // 11 becomes 12, 48 becomes 52, 85 becomes 84. Fifteen pixels need at most fifteen palette
    // entries, so none has to share a colour.
    ASSERT_TRUE(bmp_Load("out/p24.bmp", q.data(), qpal.data(), BMP_PIXELS | BMP_PALETTE));
    for (size_t i = 0; i < 15; ++i)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(qpal[size_t(q[i]) * 3 + c], (px[i * 3 + c] & ~7) | 4);
}

TEST_F(BmpFiles, BadFilesAreRefusedAndBuffersKept) {
    // A valid picture of 54 header bytes, 8 palette bytes and 8 data bytes, as each two-pixel row
    // is padded to four. The cases below are damaged copies of it.
    Bytes good = bmpw_Build([] {
        BmpSpec s;
        s.width = 2;
        s.height = 2;
        s.coloursUsed = 2;
        s.palette = bmpw_Palette({}, 2);
        s.data = Bytes(8, 1);
        return s;
    }());
    // Overwrites one header field, low byte first, in a copy; the other fields stay valid.
    auto with = [&](size_t at, uint32_t v, int bytes) {
        Bytes b = good;
        for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"short.bmp", Bytes(good.begin(), good.begin() + 30)},
        {"planes.bmp", with(26, 2, 2)},
        {"bits16.bmp", with(28, 16, 2)},
        {"rle24.bmp", with(28, 24, 2)},
        {"comp2.bmp", with(30, 2, 4)},
        {"width0.bmp", with(18, 0, 4)},
        {"negwidth.bmp", with(18, 0xFFFFFFF0u, 4)},
        {"huge.bmp", with(18, 100000, 4)},
        {"colours.bmp", with(46, 300, 4)},
        {"nopal.bmp", with(46, 200, 4)},
        {"nodata.bmp", Bytes(good.begin(), good.end() - 5)},
    };
    // The index is tied to the table order: entry 3 must remain the rle24 case.
    cases[3].bytes[30] = 1;  // RLE with 24 bits
    for (const Case& c : cases) put(c.name, c.bytes);
    mount();
    logcap_Take();
    for (const Case& c : cases) {
        // A refused file must leave both buffers as they were, so the checks have to come before
        // the first write to either.
        Bytes out(64, 0x5A), pal(768, 0x5A);
        EXPECT_FALSE(bmp_Load(c.name, out.data(), pal.data(), BMP_PIXELS | BMP_PALETTE)) << c.name;
        EXPECT_FALSE(bmp_GetInfo(c.name, nullptr, nullptr, nullptr)) << c.name;
        EXPECT_EQ(out, Bytes(64, 0x5A)) << c.name;
        EXPECT_EQ(pal, Bytes(768, 0x5A)) << c.name;
        // This also empties the log, so each name is looked for only among the messages of its own
        // two calls.
        EXPECT_TRUE(logcap_Has(c.name)) << c.name;
    }
    EXPECT_FALSE(bmp_Load("missing.bmp", nullptr, nullptr, BMP_PIXELS));
    EXPECT_FALSE(SaveBMP24("x.bmp", 0, 5, nullptr));
}
