// Start settings and switches as win_main reads them, the command line as
// main() rebuilds it, and the display-mode choice.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "app/spine_entry.h"
#include "base/display.h"
#include "platform/profile.h"
#include "tests/support/proto_writer.h"

namespace {

// Feeds INI texts and command lines to main_ReadStartSettings and compares the resulting
// StartSettings field by field. The INI file supplies values, the command line overrides them, and
// built-in defaults fill what neither names. The other tests cover the step before, where
// main_BuildCommandLine joins argv into that line, and main_ChooseMode, which picks a display mode
// by the resolution in main_Start.
TEST(StartSettings, SwitchesAndKeys)
{
    const std::string dir = pw_TempFolder("start_settings");
    const std::string ini = dir + "game.INI";
    struct Case {
        const char* iniText;
        const char* line;
        // The whole INI value has to match, so DIRECTWINDOW2 does not count; on the command line
        // FULLSCREEN beats DIRECTWINDOW.
        int windowed;
        // A town from the command line is put in capitals. With its closing quote missing it
        // becomes empty and does not fall back to the default.
        const char* town;
        const char* host;
        // ip records that the switch was present, so it is 1 even when a broken quote leaves the
        // host empty.
        int ip, money, port;
    } cases[] = {
        {"[General]\nBildmodus=directwindow\n", "", 1, "Augsburg", "127.0.0.1", 0, 0, 7531},
        {"[General]\nBildmodus=DIRECTWINDOW2\n", "", 0, "Augsburg", "127.0.0.1", 0, 0, 7531},
        {"", "DIRECTWINDOW FULLSCREEN", 0, "Augsburg", "127.0.0.1", 0, 0, 7531},
        {"", "directwindow", 1, "Augsburg", "127.0.0.1", 0, 0, 7531},
        {"[General]\nStadt=Lübeck\n", "STADT=\"Ulm\"", 0, "ULM", "127.0.0.1", 0, 0, 7531},
        {"", "STADT=\"Ulm", 0, "", "127.0.0.1", 0, 0, 7531},
        {"[Network]\nHost=127.0.0.9\nPort=99\n", "IP=\"127.0.0.5\" PORT=\"8000\" mo_money", 0, "Augsburg",
         "127.0.0.5", 1, 1, 8000},
        {"", "IP=\"", 0, "Augsburg", "", 1, 0, 7531},
    };
    for (const Case& c : cases) {
        // Truncating keeps the keys of the previous row out of this one.
        std::ofstream(ini, std::ios::trunc) << c.iniText;
        StartSettings s;
        main_ReadStartSettings(ini.c_str(), c.line, &s);
        SCOPED_TRACE(std::string(c.iniText) + " | " + c.line);
        EXPECT_EQ(s.windowed, c.windowed);
        EXPECT_STREQ(s.town, c.town);
        EXPECT_STREQ(s.host, c.host);
        EXPECT_EQ(s.ipSwitch, c.ip);
        EXPECT_EQ(s.moneyFlag, c.money);
        EXPECT_EQ(s.port, c.port);
    }
}

TEST(StartSettings, FieldsAreCutAndResolutionKeptInRange)
{
    const std::string dir = pw_TempFolder("start_cut");
    const std::string ini = dir + "game.INI";
    std::ofstream(ini, std::ios::trunc) << "[Gfx]\ncur_res=5\n";
    // Both are longer than their fields, so the lengths checked below are the field sizes less the
    // terminator.
    const std::string longTown(200, 'A'), longHost(300, '1');
    const std::string line = "STADT=\"" + longTown + "\" IP=\"" + longHost + "\"";
    StartSettings s;
    main_ReadStartSettings(ini.c_str(), line.c_str(), &s);
    EXPECT_EQ(std::strlen(s.town), size_t(MAIN_TOWN_SIZE - 1));
    EXPECT_EQ(std::strlen(s.host), size_t(MAIN_HOST_SIZE - 1));
    EXPECT_EQ(s.curRes, 0);
    // The fallback -1 tells a missing key from a stored 0.
    EXPECT_EQ(prof_GetInt(ini.c_str(), "Gfx", "cur_res", -1), 0) << "written back";
    std::ofstream(ini, std::ios::trunc) << "[Gfx]\ncur_res=-1\n";
    main_ReadStartSettings(ini.c_str(), "", &s);
    EXPECT_EQ(s.curRes, 0);
}

TEST(StartSettings, CommandLineGetsItsQuotesBack)
{
    // The program name is dropped, a bare value gets quotes, a quoted one is left alone, and "=x"
    // has no name before the sign and stays as it is.
    const char* argv[] = {"Ostrand_TL", "STADT=Ulm", "directwindow", "IP=\"1.2.3.4\"", "=x"};
    char line[256];
    main_BuildCommandLine(5, const_cast<char**>(argv), line, sizeof line);
    EXPECT_STREQ(line, "STADT=\"Ulm\" directwindow IP=\"1.2.3.4\" =x");
    // Eight bytes hold seven characters and the terminator.
    char small[8];
    main_BuildCommandLine(5, const_cast<char**>(argv), small, sizeof small);
    EXPECT_EQ(std::strlen(small), 7u);
}

TEST(StartSettings, ModeChoicePrefersTheSixteenBitFormats)
{
    main_Start.curRes = 0;
    // Size comes before format: the 640 x 480 entry is passed over, and among the three of 800 x
    // 600 format 24 wins although it is listed last.
    DdModeInfo modes[] = {{640, 480, 0, 23}, {800, 600, 0, 22}, {800, 600, 0, 25}, {800, 600, 0, 24}};
    EXPECT_EQ(main_ChooseMode(4, modes), 3);
    EXPECT_EQ(main_ChooseMode(2, modes), 1) << "first of the size";
    // Only 640 x 480 is offered here, and no other size is taken in place of the wanted one.
    EXPECT_EQ(main_ChooseMode(1, modes), -1);
}

}  // namespace
