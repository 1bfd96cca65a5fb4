// The real client on the demo data, first turn of a new game: key M opens the town map
// over the town, a right click closes it again; a marker picked on the map flies the
// camera there; the info panel's button opens the build screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/client_run.h"
#include "tools/writers/proto_writer.h"

namespace {

namespace fs = std::filesystem;

// The map's window inside the form (the form centred over the town part of the screen).
constexpr int kLeft = 90, kTop = 130, kRight = 600, kBottom = 480;

std::string describe(const ClientRun& r)
{
    return "status " + std::to_string(r.status) + ", output:\n" + r.output;
}

// Pixels of the map's river (its colour in the demo data's town map) in the map's window.
int river(const CrunPicture& p)
{
    return p.count(kLeft, kTop, kRight, kBottom, [](uint32_t c) {
        const int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
        return std::abs(r - 52) < 16 && std::abs(g - 96) < 16 && std::abs(b - 170) < 16;
    });
}

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture town, map, closed;
};

const Outcome& outcome()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("build_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 6:01\n"
                                   "wait camera\n"
                                   "move 400 300\n"
                                   "wait frames 20\n"
                                   "shot townview_town.bmp\n"
                                   "key 0x32\n"
                                   "wait frames 20\n"
                                   "shot townview_map.bmp\n"
                                   "click 400 300 right\n"
                                   "wait frames 20\n"
                                   "shot townview_closed.bmp\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 240);
        r.read = crun_ReadPicture(r.dir + "townview_town.bmp", &r.town) &&
                 crun_ReadPicture(r.dir + "townview_map.bmp", &r.map) &&
                 crun_ReadPicture(r.dir + "townview_closed.bmp", &r.closed);
        if (r.run.status == 0 && r.read && !std::getenv("OST_KEEP_RUN"))
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(BuildRun, KeyMShowsTheTownMapAndARightClickClosesIt)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\n" << describe(o.run);
    EXPECT_EQ(o.run.status, 0) << describe(o.run);
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << describe(o.run);
    EXPECT_GT(river(o.map), 3000) << "the town map's river in the map window";
    EXPECT_LT(river(o.town), 1000) << "no map before key M";
    EXPECT_LT(river(o.closed), 1000) << "closed, the town shows again";
}

// The building markers (1151 + a prototype).
const std::string kBuildingMarkers = "1152 1239";

struct Build {
    std::string dir;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture town, flown, screen;
};

const Build& build()
{
    static const Build o = [] {
        Build r;
        r.dir = pw_TempFolder("build_run_house");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 6:01\n"
                                   "wait camera\n"
                                   "move 300 560\n"
                                   "wait frames 20\n"
                                   "shot townview_town.bmp\n"
                                   "key 0x32\n"
                                   "wait form Misc\\Landkarte2\n"
                                   "wait frames 20\n"
                                   "shot townview_map.bmp\n"
                                   // A building's marker: the map closes, the camera flies there; a
                                   // right click leaves the building for the town's panel.
                                   "clickgfx " + kBuildingMarkers + "\n"
                                   "wait frames 5\n"
                                   "wait camera\n"
                                   "wait frames 20\n"
                                   "shot townview_flown.bmp\n"
                                   "click 300 560 right\n"
                                   "wait frames 20\n"
                                   "clickform panel\\infopanel_standard 0 0\n"
                                   "wait form BAUEN\\GEB_BAUEN\n"
                                   "wait frames 20\n"
                                   "shot townview_build.bmp\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 300);
        r.read = crun_ReadPicture(r.dir + "townview_town.bmp", &r.town) &&
                 crun_ReadPicture(r.dir + "townview_flown.bmp", &r.flown) &&
                 crun_ReadPicture(r.dir + "townview_build.bmp", &r.screen);
        if (r.run.status == 0 && r.read && !std::getenv("OST_KEEP_RUN"))
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(BuildRun, AMarkerFliesThereAndThePanelOpensTheBuildScreen)
{
    const Build& o = build();
    ASSERT_TRUE(o.read) << o.dir << "\n" << describe(o.run);
    EXPECT_EQ(o.run.status, 0) << describe(o.run);
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << describe(o.run);
    // The 3D view left of the panel: the flight changed it.
    int moved = 0;
    for (int y = 60; y < 560; y += 4)
        for (int x = 0; x < 690; x += 4)
            moved += o.town.at(x, y) != o.flown.at(x, y);
    EXPECT_GT(moved, 2000) << "the camera flew to the building";
    // The build screen's parchment over the middle of the town.
    const int parchment = o.screen.count(200, 250, 600, 450, [](uint32_t c) {
        return crun_Red(c) > 180 && crun_Green(c) > 160 && crun_Blue(c) > 110 && crun_Red(c) >= crun_Green(c) &&
               crun_Green(c) >= crun_Blue(c);
    });
    EXPECT_GT(parchment, 400 * 200 / 2) << "the build screen";
}

}  // namespace
