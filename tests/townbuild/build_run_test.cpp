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

// The map's window inside the form (the form centred on the 800 x 600 screen).
constexpr int kLeft = 250, kTop = 200, kRight = 550, kBottom = 400;

std::string describe(const ClientRun& r)
{
    return "status " + std::to_string(r.status) + ", output:\n" + r.output;
}

double difference(const CrunPicture& a, const CrunPicture& b)
{
    double sum = 0.0;
    long n = 0;
    for (int y = kTop; y < kBottom; y += 2)
        for (int x = kLeft; x < kRight; x += 2) {
            const uint32_t p = a.at(x, y), q = b.at(x, y);
            for (int s : {0, 8, 16})
                sum += std::abs(int(p >> s & 0xff) - int(q >> s & 0xff));
            ++n;
        }
    return n ? sum / double(n) : 0.0;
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
    const double opened = difference(o.town, o.map), closed = difference(o.town, o.closed);
    EXPECT_GT(opened, 30.0) << "the map covers the middle of the town";
    EXPECT_LT(closed, opened * 0.5) << "closed, the town shows again";
}

}  // namespace
