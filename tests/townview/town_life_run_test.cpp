// The real client on the demo data, first turn: the human players' houses fly their
// pennants, a clicked building fills the info panel at the right edge anew, and so does
// a worker the player hired and clicked.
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

// A new game: the player hires a worker for his smithy in its staff book (page two's
// first slot, the object after the page's header window, on the open book's right page;
// the fee box answered with its first button); once the worker's own figure
// shows in the workshop's room (not a visitor's, whom the player cannot select) a click
// on him selects him and the info panel describes him. The player himself has no figure
// to click.
struct Hired {
    std::string dir;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture room, person;
};

const Hired& hired()
{
    static const Hired o = [] {
        Hired r;
        r.dir = pw_TempFolder("town_life_person");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 6:01\n"
                                   "wait camera\n"
                                   "clickobj Werkstatt\n"
                                   "wait camera\n"
                                   "clickobj Werkstatt 0 -40\n"
                                   "wait frames 60\n"
                                   "wait camera\n"
                                   "clickobj ob_PERSONALBUCH\n"
                                   "wait shown Buch\\Personalbuch_2\n"
                                   "wait frames 5\n"
                                   "shot townview_book.bmp\n"
                                   "clickform Buch\\Personalbuch_2 0 1\n"
                                   "wait shown misc\\Messagebox\n"
                                   "wait frames 5\n"
                                   "shot townview_hire.bmp\n"
                                   "clickgfx 10\n"
                                   "wait frames 20\n"
                                   "click 400 300 right\n"
                                   "wait gone Buch\\Personalbuch_2\n"
                                   "wait camera\n"
                                   "wait worker\n"
                                   "wait frames 10\n"
                                   "shot townview_room_worker.bmp\n"
                                   "wait camera\n"
                                   "clickworker\n"
                                   "wait frames 10\n"
                                   "shot townview_person.bmp\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 240);
        r.read = crun_ReadPicture(r.dir + "townview_room_worker.bmp", &r.room);
        r.read = crun_ReadPicture(r.dir + "townview_person.bmp", &r.person) && r.read;
        if (r.run.status == 0 && r.read && r.run.output.find("input script:") == std::string::npos &&
            !std::getenv("OST_KEEP_RUN"))
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(TownLifeRun, AClickedWorkerFillsTheInfoPanelWithHisPerson)
{
    const Hired& o = hired();
    ASSERT_TRUE(o.read) << o.dir << "\nstatus " << o.run.status << ", output:\n" << o.run.output;
    EXPECT_EQ(o.run.status, 0) << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    const int area = kPanelW * kPanelH;
    EXPECT_GT(o.person.count(kPanelX, kPanelY, kPanelX + kPanelW, kPanelY + kPanelH, parchment), area / 3)
        << "the panel's parchment at the right edge";
    // Before, the panel named the workshop; now its title is the worker's name and
    // health, and his portrait stands below it.
    struct Part {
        const char* name;
        int y0, y1, least;
    } parts[] = {{"title", kPanelY, kPanelY + 24, 20}, {"portrait", kPanelY + 50, kPanelY + 110, 100}};
    for (const Part& part : parts) {
        int changed = 0;
        for (int y = part.y0; y < part.y1; ++y)
            for (int x = kPanelX; x < kPanelX + kPanelW; ++x)
                changed += o.person.at(x, y) != o.room.at(x, y);
        EXPECT_GT(changed, part.least) << part.name << " built anew for the selected worker";
    }
}

}  // namespace town_life_run
