// The scenarios of the generated set in the real client: the main menu's load menu
// lists each in its slot, the load plays its turn from the saved time, the state
// digest after the load is the generator's and Markttag's picture shows the town.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/client_run.h"
#include "tools/writers/proto_writer.h"

namespace {

namespace fs = std::filesystem;

const std::string kSaves = std::string(OST_DEMO_DATA) + "gamedata/Saves/";

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line of the output that begins with the text, without its end; empty when none.
std::string lineOf(const std::string& output, const std::string& begin)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(begin, 0) == 0)
            return line;
    return "";
}

// The town's colours: its green ground and its red roofs, which neither the panel nor
// the parchment of the menus holds.
bool green(uint32_t c)
{
    const int r = c >> 16 & 0xff, g = c >> 8 & 0xff, b = c & 0xff;
    return g > r + 8 && g > b + 8;
}
bool roofRed(uint32_t c)
{
    const int r = c >> 16 & 0xff, g = c >> 8 & 0xff, b = c & 0xff;
    return r > g + 40 && r > b + 40;
}

struct Outcome {
    std::string dir;
    ClientRun run{-1, ""};
    bool shot = false;
    CrunPicture picture;
};

// Main menu, its load entry, the scenario's slot (the list window at 116, 110, slots
// 130 high), the turn at the saved time (the digest before the clock's first step),
// five game minutes later the picture.
Outcome play(const std::string& name, int slot, const std::string& saved, const std::string& later)
{
    Outcome r;
    r.dir = pw_TempFolder(("scenario_" + name).c_str());
    if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nspeed=160\n", name))
        return r;
    const std::string script = "wait form MENU\\MAIN_MENU\n"
                               "wait frames 5\n"
                               "clickform MENU\\MAIN_MENU 0 1\n"
                               "wait form menu\\loadgame_new\n"
                               "wait frames 10\n"
                               "click 300 " + std::to_string(110 + slot * 130 + 2) + "\n"
                               "wait time " + saved + "\n"
                               "digest\n"
                               "wait time " + later + "\n"
                               "wait frames 10\n"
                               "shot " + name + ".bmp\n"
                               "close\n";
    r.run = crun_Start(r.dir, script, 240);
    r.shot = crun_ReadPicture(r.dir + name + ".bmp", &r.picture);
    if (r.run.status == 0 && r.shot && !::testing::Test::HasFailure())
        fs::remove_all(r.dir);
    return r;
}

const Outcome& outcome()
{
    static const Outcome o = play("Markttag", 2, "8:00", "8:05");
    return o;
}

// The scenario whose computer persons hold offices and run their methods.
const Outcome& ratstag()
{
    static const Outcome o = play("Ratstag", 3, "10:00", "10:05");
    return o;
}

void expectTheGeneratorsDigest(const std::string& name, const Outcome& o)
{
    ASSERT_TRUE(fs::exists(kSaves + name + ".SAV")) << "the set holds the scenario";
    const std::string digest = readAll(kSaves + name + ".digest");
    ASSERT_EQ(digest.rfind("state digest ", 0), 0u) << digest;
    EXPECT_EQ(o.run.status, 0) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << "a wait gave up (the load or the turn):\n"
                                                                    << o.run.output;
    EXPECT_EQ(lineOf(o.run.output, "state digest "), digest.substr(0, digest.find('\n')))
        << "the loaded game differs from the generator's\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("left allocated"), std::string::npos) << o.run.output;
}

TEST(ScenarioSave, MarkttagLoadsFromTheLoadMenuWithTheGeneratorsDigest)
{
    expectTheGeneratorsDigest("Markttag", outcome());
}

TEST(ScenarioSave, RatstagLoadsWithItsOfficeHoldersAndPlaysOn)
{
    expectTheGeneratorsDigest("Ratstag", ratstag());
}

TEST(ScenarioSave, MarkttagShowsTheTown)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.shot) << "the frame was saved in " << o.dir << "\n" << o.run.output;
    ASSERT_EQ(o.picture.width, 800);
    ASSERT_EQ(o.picture.height, 600);
    // The town: the 3D view left of the panel strip, below the top line.
    std::map<uint32_t, int> colours;
    int top = 0, all = 0;
    for (int y = 80; y < 600; ++y)
        for (int x = 0; x < 680; ++x) {
            top = std::max(top, ++colours[o.picture.at(x, y)]);
            ++all;
        }
    EXPECT_GE(colours.size(), 100u) << "colours in the town area";
    EXPECT_LT(top, all / 2) << "the town area is mostly one colour";
    EXPECT_GT(o.picture.count(0, 80, 680, 600, green), all / 10) << "the town's green ground";
    EXPECT_GT(o.picture.count(0, 80, 680, 600, roofRed), all / 100) << "the houses' red roofs";
}

}  // namespace
