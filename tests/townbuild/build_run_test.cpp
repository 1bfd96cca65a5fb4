// The real client on the demo data, first turn of a new game: key M opens the town map
// over the town, a right click closes it again.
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

}  // namespace
