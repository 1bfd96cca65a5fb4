/*
 * Checks the savegame header byte by byte and the range of versions that is accepted. header()
 * writes one into memory, so the tests can compare fixed offsets and feed the same bytes back to
 * ls_LoadHeader. The version test goes through files on disk instead, and separates being listed
 * from being loaded.
 */
#include "tests/savegame/save_fixture.h"
#include "platform/bytes.h"

namespace {

class SaveHeader : public SaveTest {
protected:
    // The header as ls_SaveHeader writes it, plain.
    std::vector<uint8_t> header(int flags)
    {
        // Larger than a header, and cut afterwards to the length written.
        std::vector<uint8_t> buf(70000);
        VfsFile* f = vfs_MemOpen(buf.data(), buf.size(), "wbn");
        // EXPECT rather than ASSERT, because the fatal macros cannot be used in a function that
        // returns a value.
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(ls_SaveHeader(f, flags), 1);
        int n = vfs_fclose(f);
        // A failed close gives an empty vector, which the callers' length checks then report.
        buf.resize(size_t(n > 0 ? n : 0));
        return buf;
    }
};

// At file scope because the hooks are lambdas without captures. Saving reads the picture from here
// and loading writes it back here.
uint16_t s_thumb[LS_THUMB_W * LS_THUMB_H];
int s_format;

TEST_F(SaveHeader, HasOneLengthWithOrWithoutAPlayer)
{
    std::vector<uint8_t> with = header(LS_FLAG_RUNNING);
    AktSpieler = GM_NO_SPIELER;
    std::vector<uint8_t> without = header(LS_FLAG_RUNNING);
    ASSERT_EQ(with.size(), size_t(LS_HEADER_BYTES));
    ASSERT_EQ(without.size(), size_t(LS_HEADER_BYTES));
    EXPECT_EQ(std::memcmp(&with[61], SpielerTab[town.spieler].vorname, 16), 0);
    // The array is padded with zeros to 16 bytes, so the comparison covers the rest of the name
    // field as well.
    const char scenario[16] = "SCENARIO";
    EXPECT_EQ(std::memcmp(&without[61], scenario, 16), 0);
    for (int i = 77; i < 106; ++i)
        EXPECT_EQ(without[size_t(i)], 0) << "person field at " << i;
    EXPECT_EQ(by_GetI32(&with[0]), LS_VERSION);
    EXPECT_EQ(with[4], LS_FLAG_RUNNING);
    // Ten bytes: the nine letters and the terminator.
    EXPECT_EQ(std::memcmp(&with[5], "Teststadt", 10), 0);
}

TEST_F(SaveHeader, ThumbnailPixelsSplitByTheDisplayFormat)
{
    struct Case {
        int format;
        uint16_t pixel;
        // Channels are shifted up to 8 bits with the low bits left at 0: five bits give at most 31
        // * 8 = 248, the six of green 63 * 4 = 252.
        uint8_t rgb[3];
    } cases[] = {
        {LS_PIXEL_R5G6B5, 0xFFFF, {248, 252, 248}},
        {LS_PIXEL_R5G6B5, 0x07E0, {0, 252, 0}},
        {LS_PIXEL_X1R5G5B5, 0x7FFF, {248, 248, 248}},
        {LS_PIXEL_X1R5G5B5, 0x001F, {0, 0, 248}},
        // A 32-bit display keeps its thumbnail in R5G6B5: all three colours stay.
        {LS_PIXEL_32, 0x07FF, {0, 252, 248}},
        {LS_PIXEL_OTHER, 0xFFFF, {0, 0, 0}},
    };
    ls_Hooks.thumbnail = [] { return s_thumb; };
    ls_Hooks.pixelFormat = [] { return s_format; };
    for (const Case& c : cases) {
        s_format = c.format;
        s_thumb[0] = c.pixel;
        s_thumb[LS_THUMB_W * LS_THUMB_H - 1] = c.pixel;
        std::vector<uint8_t> h = header(LS_FLAG_RUNNING);
        ASSERT_EQ(h.size(), size_t(LS_HEADER_BYTES));
        EXPECT_EQ(h[147], c.rgb[0]) << c.format << " " << c.pixel;
        EXPECT_EQ(h[148], c.rgb[1]) << c.format << " " << c.pixel;
        EXPECT_EQ(h[149], c.rgb[2]) << c.format << " " << c.pixel;
        // At three bytes a pixel, 57597 = 3 * 19199 is the start of the last of 19200 pixels, so
        // the whole picture was written.
        EXPECT_EQ(h[147 + 57597], c.rgb[0]);
        // Read back, the pixel is the display's value again.
        s_thumb[0] = 0x1234;
        VfsFile* f = vfs_MemOpen(h.data(), h.size(), "rbn");
        SaveHeaderInfo info{};
        ASSERT_EQ(ls_LoadHeader(f, &info), 1);
        vfs_fclose(f);
        EXPECT_EQ(s_thumb[0], c.format == LS_PIXEL_OTHER ? 0 : c.pixel);
    }
}

TEST_F(SaveHeader, VersionsListedAndLoaded)
{
    struct Case {
        int32_t version;
        // Listing reaches further than loading: 65573 and 65625 show their header but are refused
        // as games, while 65572 is not even listed.
        int listed;
        int loads;
        // The two oldest listed versions report 2, and those from 65592 on report 1.
        int32_t difficulty;
        const char* name;
    } cases[] = {
        {65572, 0, 0, 0, ""},
        {65573, 1, 0, 2, "Savegame"},
        {65575, 1, 1, 2, "Savegame"},
        {65592, 1, 1, 1, "Savegame"},
        {65623, 1, 1, 1, "Handgemacht"},
        {65624, 1, 1, 1, "Handgemacht"},
        {65625, 1, 0, 1, "Handgemacht"},
    };
    for (const Case& c : cases) {
        SvwFile file(c.version);
        file.standard(LS_FLAG_RUNNING);
        ASSERT_TRUE(file.save("saves/v.sav"));
        VfsFile* f = vfs_Tfopen("saves/v.sav", "rb");
        ASSERT_NE(f, nullptr);
        SaveHeaderInfo info{};
        EXPECT_EQ(ls_LoadHeader(f, &info), c.listed) << c.version;
        vfs_fclose(f);
        if (c.listed) {
            EXPECT_EQ(info.version, c.version);
            EXPECT_EQ(info.schwierigkeit, c.difficulty) << c.version;
            EXPECT_STREQ(info.saveName, c.name) << c.version;
            EXPECT_STREQ(info.stadt, "Teststadt");
        }
        // Taken anew for each case, because a version that loads does change the game.
        uint64_t before = gm_Digest();
        EXPECT_EQ(ls_LoadGame("saves/v.sav", 1), c.loads) << c.version << cmt_TakeLog();
        if (!c.loads) {
            EXPECT_EQ(gm_Digest(), before) << "a refused file changed the game, version " << c.version;
        }
    }
}

}  // namespace
