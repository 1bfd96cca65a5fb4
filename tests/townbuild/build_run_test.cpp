// The real client on the demo data, first turn of a new game: key M opens the town map
// over the town, a right click closes it again; a marker picked on the map flies the
// camera there; the info panel's button opens the build screen; a house placed on the
// free plot and confirmed is saved with its construction event.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "tests/support/client_run.h"
#include "tools/demodata/dd_scenario.h"
#include "tools/writers/proto_writer.h"
#include "world/gm_records.h"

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

// The house (prototype 4, the first tab's only building a new player may build) placed:
// its button, the map's plot marker, the model over the plot, a click on it and the
// question answered; the game saved. The start money of a new game is below any house's
// price, so the run has the money switch.
struct Placement {
    std::string dir, loadError;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture town, placed;
    int events = 0, prot = -1;
    int32_t owner = -1;
    std::string file;
};

const Placement& placement()
{
    static const Placement o = [] {
        Placement r;
        r.dir = pw_TempFolder("build_run_place");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 6:01\n"
                                   "wait camera\n"
                                   "move 300 560\n"
                                   "wait frames 20\n"
                                   "click 300 560 right\n"
                                   "wait frames 20\n"
                                   "clickform panel\\infopanel_standard 0 0\n"
                                   "wait shown BAUEN\\GEB_BAUEN\n"
                                   "wait frames 20\n"
                                   "clickgfx 1067\n"
                                   // He has a house already: a further one, yes.
                                   "wait shown misc\\Messagebox\n"
                                   "wait frames 10\n"
                                   "clickform misc\\Messagebox 0 0\n"
                                   "wait form Misc\\Landkarte2\n"
                                   "wait frames 20\n"
                                   "clickgfx 1359\n"
                                   "wait gone Misc\\Landkarte2\n"
                                   "wait frames 5\n"
                                   "wait camera\n"
                                   "moveobj bk_WOHNSITZ_KL\n"
                                   "wait frames 30\n"
                                   "shot townview_placement.bmp\n"
                                   "clickobj bk_WOHNSITZ_KL\n"
                                   "wait shown misc\\Messagebox\n"
                                   "wait frames 10\n"
                                   "clickform misc\\Messagebox 0 0\n"
                                   "wait gone BAUEN\\GEB_BAUEN\n"
                                   "wait minutes 5\n"
                                   "save Bauen\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 300, "", "MO_MONEY");
        r.read = crun_ReadPicture(r.dir + "townview_placement.bmp", &r.placed);
        if (dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Bauen.SAV", &r.loadError)) {
            for (int i = 0; i <= he_HighMark(); ++i) {
                const HeEvent* e = he_Slot(i);
                if (!e || e->type != 13)
                    continue;
                ++r.events;
                std::memcpy(&r.owner, e->data + 0, 4);
                std::memcpy(&r.prot, e->data + 4, 4);
                r.file.assign(reinterpret_cast<const char*>(e->data + 68), strnlen(reinterpret_cast<const char*>(e->data + 68), 63));
            }
            dd_CloseSave();
        }
        if (r.run.status == 0 && r.read && r.events && !std::getenv("OST_KEEP_RUN"))
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(BuildRun, AHousePlacedOnTheFreePlotIsSavedWithItsConstruction)
{
    const Placement& o = placement();
    ASSERT_TRUE(o.read) << o.dir << "\n" << describe(o.run);
    EXPECT_EQ(o.run.status, 0) << describe(o.run);
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << describe(o.run);
    // The model over the plot, where the flight put it: the middle of the 3D view. Its
    // green tint is the engine's emissive colour, which the town's bright light drowns:
    // the model shows pale over the dark grass.
    const int pale = o.placed.count(260, 210, 430, 300, [](uint32_t c) {
        return crun_Red(c) > 200 && crun_Green(c) > 200 && crun_Blue(c) > 170;
    });
    EXPECT_GT(pale, 2000) << "the model over the plot";
    ASSERT_TRUE(o.loadError.empty()) << o.loadError;
    ASSERT_EQ(o.events, 1) << "the construction event in the save";
    EXPECT_EQ(o.prot, 4);
    EXPECT_EQ(o.file.rfind("gebaeude/*gb_WOHNHAUS", 0), 0u) << o.file;
}

}  // namespace
