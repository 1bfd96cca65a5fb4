// Profile files: lookups with the Windows rules, lists, and line-preserving writes.
#include "platform/profile.h"
#include "tests/support/sound_bank_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// Fixture that writes one INI file full of awkward cases into its own folder, and gives the tests
// a lookup helper and the raw file text. The text helper reads in binary, so line endings are
// compared as they stand on disk.
struct Profile : ::testing::Test {
    std::filesystem::path dir;
    std::string ini;
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep tests that run at the same time out of each
        // other's folder.
        dir = std::filesystem::temp_directory_path() /
              ("ost_profile_" + std::string(info->name()) + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        ini = (dir / "game.INI").string();
        // The text holds keys and sections that differ only in case, a trailing blank after a
        // backslash, quotes, a commented key and numbers with letters behind them. The expected
        // values below depend on this order.
        ASSERT_TRUE(bank_WriteText(ini,
                                   "; settings\r\n[General]\r\nGfxPath = x:\\engine\\gfx\\ \r\n"
                                   "Language=\"deutsch\"\r\nlanguage=second\r\n\r\n[Sound]\r\n"
                                   "sfx=1\r\n;msx=0\r\nmsx_freq= 3 \r\nspeech_vol=-12\r\n"
                                   "odd=12abc\r\nword=abc\r\n[sound]\r\nsfx=0\r\n"));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string get(const char* s, const char* k, const char* def = "dflt")
    {
        char buf[128];
        // The result is cut to the 128-byte buffer, so the helper suits short values only.
        prof_GetString(ini.c_str(), s, k, def, buf, sizeof buf);
        return buf;
    }
    std::string text()
    {
        std::ifstream f(ini, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

}  // namespace

TEST_F(Profile, LookupsFollowTheProfileRules)
{
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"general", "GFXPATH", "x:\\engine\\gfx\\"},
        {"General", "Language", "deutsch"},  // quotes stripped, first key wins
        {"SOUND", "sfx", "1"},               // first section wins
        {"Sound", "msx", "dflt"},            // commented out
        {"Sound", "msx_freq", "3"},
        {"Network", "Port", "dflt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get(c.section, c.key), c.value) << c.section << "/" << c.key;
    // A default loses its trailing blanks but keeps the leading ones.
    EXPECT_EQ(get("Gfx", "none", "  padded  "), "  padded");
    char small[4];
    // The returned length leaves out the terminator: four bytes hold "deu" and its zero.
    EXPECT_EQ(prof_GetString(ini.c_str(), "General", "Language", "", small, sizeof small), 3);
    EXPECT_STREQ(small, "deu");
    EXPECT_EQ(get("x", "y", nullptr), "");
    char missing[8];
    // A file that does not exist acts like a missing key: the default "d" is copied and its length
    // 1 returned.
    EXPECT_EQ(prof_GetString((dir / "none.ini").string().c_str(), "a", "b", "d", missing, 8), 1);

    // Digits are read up to the first other character, so 12abc gives 12. A present value without
    // digits gives 0, and only a missing key gives the default.
    struct Int {
        const char* key;
        int def, value;
    } ints[] = {{"sfx", 5, 1}, {"msx_freq", 5, 3}, {"speech_vol", 5, -12},
                {"odd", 5, 12}, {"word", 5, 0},    {"msx", 5, 5}};
    for (const Int& c : ints)
        EXPECT_EQ(prof_GetInt(ini.c_str(), "sound", c.key, c.def), c.value) << c.key;
}

TEST_F(Profile, SectionAndKeyLists)
{
    char buf[64];
    int n = prof_GetString(ini.c_str(), nullptr, nullptr, "", buf, sizeof buf);
    // The explicit length 20 is needed because the names are separated by zeros: 8 + 6 + 6 bytes.
    // Sections that differ only in case are both listed.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), std::string("General\0Sound\0sound\0", 20));
    // The list ends with a second zero, which the returned length does not count.
    EXPECT_EQ(buf[n], 0);
    n = prof_GetString(ini.c_str(), "general", nullptr, "", buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
              std::string("GfxPath\0Language\0language\0", 26));
    n = prof_GetString(ini.c_str(), nullptr, nullptr, "", buf, 6);
    // A list that does not fit is cut to the buffer size less two, leaving room for both closing
    // zeros: 6 - 2 = 4.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buf, 6), std::string("Gene\0\0", 6));
}

TEST_F(Profile, WritesKeepEverythingElse)
{
    // The backslash and the different case must still reach game.INI on a file system that tells
    // them apart.
    const std::string winpath = dir.string() + "\\GAME.ini";
    ASSERT_EQ(prof_WriteString(winpath.c_str(), "SOUND", "MSX_FREQ", "4"), 1);
    EXPECT_EQ(get("Sound", "msx_freq"), "4");
    EXPECT_NE(text().find(";msx=0"), std::string::npos);
    ASSERT_EQ(prof_WriteString(ini.c_str(), "Sound", "weather", "1"), 1);
    ASSERT_EQ(prof_WriteInt(ini.c_str(), "Network", "Port", 4711), 1);
    EXPECT_EQ(prof_GetInt(ini.c_str(), "network", "port", 0), 4711);
    EXPECT_EQ(get("Sound", "weather"), "1");
    // A null value deletes only the first matching key, so the later duplicate becomes visible.
    ASSERT_EQ(prof_WriteString(ini.c_str(), "General", "language", nullptr), 1);
    EXPECT_EQ(get("General", "Language"), "second");
    // A null key removes the whole section with its lines, but not the comment that stands above
    // it.
    ASSERT_EQ(prof_WriteString(ini.c_str(), "General", nullptr, nullptr), 1);
    EXPECT_EQ(get("General", "GfxPath"), "dflt");
    EXPECT_EQ(get("Sound", "sfx"), "1");
    // rfind with position 0 tests for a prefix: the text must begin with these lines.
    EXPECT_EQ(text().rfind("; settings\r\n[Sound]\r\nsfx=1\r\n", 0), 0u) << text();
    EXPECT_EQ(prof_WriteString((dir / "no" / "such" / "x.ini").string().c_str(), "a", "b", "c"), 0);
    // Writing must leave no temporary file beside the profile.
    EXPECT_FALSE(std::filesystem::exists(ini + ".tmp"));
}
