// The real client on the demo data, first turn: the human players' houses fly their
// pennants, and a clicked building fills the info panel at the right edge anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/client_run.h"
#include "tools/writers/proto_writer.h"

namespace town_life_run {

namespace fs = std::filesystem;

// The info panel's place: the screen width - 104, 262, 104 x 200.
constexpr int kPanelX = 696, kPanelY = 262, kPanelW = 104, kPanelH = 200;

constexpr auto& red = crun_Red;
constexpr auto& green = crun_Green;
constexpr auto& blue = crun_Blue;
bool parchment(uint32_t c)
{
    return red(c) > 180 && green(c) > 150 && blue(c) > 100 && red(c) >= green(c) && green(c) >= blue(c);
}
// The pennants' cloth (the violet wall texture).
bool violet(uint32_t c)
{
    return blue(c) > green(c) + 40 && red(c) > green(c) + 25;
}

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture pennants, panel;
};

const Outcome& outcome()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("town_life_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 6:01\n"
                                   "wait camera\n"
                                   "move 400 300\n"
                                   "wait frames 10\n"
                                   "shot townview_pennants.bmp\n"
                                   "clickobj Rathaus\n"
                                   "wait camera\n"
                                   "move 400 300\n"
                                   "wait frames 10\n"
                                   "shot townview_panel.bmp\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 120);
        r.read = crun_ReadPicture(r.dir + "townview_pennants.bmp", &r.pennants);
        r.read = crun_ReadPicture(r.dir + "townview_panel.bmp", &r.panel) && r.read;
        if (const char* keep = std::getenv("OST_KEEP_PICTURES")) {
            for (const char* name : {"townview_pennants.bmp", "townview_panel.bmp"})
                fs::copy_file(r.dir + name, std::string(keep) + "/" + name, fs::copy_options::overwrite_existing);
        }
        if (r.run.status == 0 && r.read && r.run.output.find("input script:") == std::string::npos)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(TownLifeRun, TheClickedBuildingFillsTheInfoPanel)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\nstatus " << o.run.status << ", output:\n" << o.run.output;
    const int area = kPanelW * kPanelH;
    EXPECT_GT(o.panel.count(kPanelX, kPanelY, kPanelX + kPanelW, kPanelY + kPanelH, parchment), area / 3)
        << "the panel's parchment at the right edge";
    // At the start it shows the player's house; the town hall's panel has another title.
    int changed = 0;
    for (int y = kPanelY; y < kPanelY + 24; ++y)
        for (int x = kPanelX; x < kPanelX + kPanelW; ++x)
            changed += o.panel.at(x, y) != o.pennants.at(x, y);
    EXPECT_GT(changed, 20) << "built anew for the clicked building";
}

TEST(TownLifeRun, ThePlayersHouseFliesItsPennants)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\nstatus " << o.run.status << ", output:\n" << o.run.output;
    EXPECT_GT(o.pennants.count(0, 80, 680, 600, violet), 20) << "the pennants' cloth in the town\n" << o.run.output;
}

}  // namespace town_life_run
