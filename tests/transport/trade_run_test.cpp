// The real client on the demo data: the player flies to his smithy and opens the
// transport screen with the info panel's transport button (run_transport.bmp); the
// screen's right click closes it again. A click on the top panel's money opens the
// inventory (run_inventory.bmp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/client_run.h"
#include "tests/support/proto_writer.h"

namespace fs = std::filesystem;

namespace {

// The new game of the workshop run (its start builds the player's small smithy).
constexpr unsigned kSeed = 20702367;

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    CrunPicture picture;
    bool read = false;
};

const Outcome& transport()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("trade_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        // The building's panel lists the title, the emblem, the condition, the
        // management and the transport button in its window.
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 6:01\nwait camera\n"
                                   "clickobj Werkstatt\nwait camera\n"
                                   "wait shown panel\\infopanel_gebaeude\nwait frames 5\n"
                                   "clickform panel\\infopanel_gebaeude 0 4\n"
                                   "wait shown Handel\\Handel_Transport\nwait frames 5\n"
                                   "shot run_transport.bmp\n"
                                   "click 400 300 right\n"
                                   "wait gone Handel\\Handel_Transport\n"
                                   "close\n";
        const char* seed = std::getenv("OST_NEW_GAME_SEED");
        r.run = crun_Start(r.dir, script, 300, "OST_NEW_GAME_SEED=" + (seed ? std::string(seed) : std::to_string(kSeed)));
        r.read = crun_ReadPicture(r.dir + "run_transport.bmp", &r.picture);
        return r;
    }();
    return o;
}

// The money display at the panel's bottom right corner opens the inventory.
const Outcome& inventory()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("trade_run_inventory");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 6:01\nwait camera\n"
                                   "click 747 490\n"
                                   "wait shown panel\\inventory_2\nwait frames 5\n"
                                   "shot run_inventory.bmp\n"
                                   "click 400 300 right\n"
                                   "wait gone panel\\inventory_2\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 300);
        r.read = crun_ReadPicture(r.dir + "run_inventory.bmp", &r.picture);
        return r;
    }();
    return o;
}

int parchment(const CrunPicture& p)
{
    return p.count(340, 250, 460, 350, [](uint32_t c) {
        const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
        return r > 150 && g > 120 && b > 80 && r >= g && g >= b;
    });
}

TEST(TradeRun, TheInfoPanelsTransportButtonOpensTheScreenAtThePlayersWorkshop)
{
    const Outcome& o = transport();
    EXPECT_EQ(o.run.status, 0) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    ASSERT_TRUE(o.read) << "not shot: " << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.picture.width, 800);
    EXPECT_GT(parchment(o.picture), 120 * 100 / 2) << "the form's parchment in the middle";
    if (!::testing::Test::HasFailure() && !std::getenv("OST_KEEP_RUN"))
        fs::remove_all(o.dir);
}

TEST(TradeRun, TheTopPanelsMoneyOpensTheInventory)
{
    const Outcome& o = inventory();
    EXPECT_EQ(o.run.status, 0) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    ASSERT_TRUE(o.read) << "not shot: " << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.picture.width, 800);
    if (!::testing::Test::HasFailure() && !std::getenv("OST_KEEP_RUN"))
        fs::remove_all(o.dir);
}

}  // namespace
