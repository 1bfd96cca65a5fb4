// The real client on the demo data: the info panel's person button opens the chooser,
// whose council 1 shows its holders; the town hall's office information opens the
// council chooser and council 1's office list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/client_run.h"
#include "tests/support/proto_writer.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture picture;
};

Outcome play(const char* tag, const std::string& steps, const char* picture)
{
    Outcome r;
    r.dir = pw_TempFolder(tag);
    if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
        return r;
    const std::string script =
        std::string(crun_kNewGameByProfession) + "wait time 6:01\n" "wait camera\n" + steps + "close\n";
    r.run = crun_Start(r.dir, script, 300);
    r.read = crun_ReadPicture(r.dir + picture, &r.picture);
    return r;
}

void expectRan(const Outcome& o)
{
    ASSERT_TRUE(o.read) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.status, 0) << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    EXPECT_EQ(o.picture.width, 800);
    // The office list's parchment covers the middle of the screen.
    const int parchment = o.picture.count(100, 100, 600, 500, [](uint32_t c) {
        return crun_Red(c) > 190 && crun_Green(c) > 160 && crun_Blue(c) > 110 && crun_Red(c) > crun_Blue(c) + 30;
    });
    EXPECT_GT(parchment, 500 * 400 / 2) << "the office list is not shown";
}

// Council 1's button (graphic 1418) in the chooser, then its holders' list.
const char* const kCouncilOne = "wait shown special\\amt1\n"
                                "wait frames 5\n"
                                "clickgfx 1418\n"
                                "wait shown special\\amt2\n"
                                "wait frames 5\n";

// The town hall (brought into view by the pointer at the left edge), flown to and
// entered: its room's info panel shows.
const char* const kIntoTownHall = "move 400 300\n"
                                  "wait frames 10\n"
                                  "move 0 300\n"
                                  "wait frames 6\n"
                                  "move 400 300\n"
                                  "wait camera\n"
                                  "clickobj Rathaus\n"
                                  "wait camera\n"
                                  "move 740 300\n"
                                  "wait frames 5\n"
                                  "moveobj Rathaus 0 -40\n"
                                  "wait frames 10\n"
                                  "clickobj Rathaus 0 -40\n"
                                  "wait frames 60\n"
                                  "wait camera\n";

// Both lists closed again with the right button.
const char* const kClose = "click 400 300 right\n"
                           "wait gone special\\amt2\n"
                           "click 400 300 right\n"
                           "wait gone special\\amt1\n";

// The panel's person button: the second button row of the panel at the screen's right
// edge (the form at 696, 262; the row 166 below it, 96 wide).
TEST(CouncilScreensRun, TheInfoPanelsPersonButtonLeadsToCouncilOnesHolders)
{
    const Outcome o = play("council_run_panel",
                           std::string(kIntoTownHall) +
                               "wait shown panel\\infopanel_gebaeude\n"
                               "wait frames 5\n"
                               "click 747 438\n" +
                               kCouncilOne + "shot run_office_holders.bmp\n" + kClose,
                           "run_office_holders.bmp");
    expectRan(o);
    if (!::testing::Test::HasFailure())
        fs::remove_all(o.dir);
}

TEST(CouncilScreensRun, TheTownHallsOfficeInformationListsCouncilOne)
{
    const Outcome o = play("council_run_info",
                           std::string(kIntoTownHall) + "clickobj contact_AMT_INFO\n" + kCouncilOne +
                               "shot run_office_info.bmp\n" + kClose,
                           "run_office_info.bmp");
    expectRan(o);
    if (!::testing::Test::HasFailure())
        fs::remove_all(o.dir);
}

}  // namespace
