// The real client on the demo data, first turn of a new game: the pointer held at
// the right edge scrolls the town to the left, then the wheel lifts the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/client_run.h"
#include "tools/writers/proto_writer.h"

namespace {

namespace fs = std::filesystem;

// The town part of the frame: left of the panel strip, below the top line.
constexpr int kLeft = 0, kTop = 80, kRight = 680, kBottom = 600;

std::string describe(const ClientRun& r)
{
    return "status " + std::to_string(r.status) + ", output:\n" + r.output;
}

int grey(uint32_t c)
{
    return int((c >> 16 & 0xff) + (c >> 8 & 0xff) + (c & 0xff)) / 3;
}

// The mean difference of b shifted by dx against a (b's pixel x - dx beside a's x),
// over the town part both show.
double difference(const CrunPicture& a, const CrunPicture& b, int dx)
{
    double sum = 0.0;
    long n = 0;
    for (int y = kTop; y < kBottom; y += 2)
        for (int x = kLeft; x < kRight; x += 2) {
            if (x + dx < kLeft || x + dx >= kRight)
                continue;
            sum += std::abs(grey(a.at(x, y)) - grey(b.at(x + dx, y)));
            ++n;
        }
    return n > 20000 ? sum / double(n) : 1e9;
}

// The sideways shift from a to b that matches best, and its match.
int shift(const CrunPicture& a, const CrunPicture& b, double* best)
{
    int at = 0;
    *best = 1e9;
    for (int dx = -340; dx <= 340; ++dx) {
        const double d = difference(a, b, dx);
        if (d < *best) {
            *best = d;
            at = dx;
        }
    }
    return at;
}

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture start, scrolled, zoomed;
};

const Outcome& outcome()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("town_camera_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        // The pointer stops at its rectangle's side, 8 pixels before the screen's
        // right side. A first touch of the left edge brings the camera inside the
        // floor's border, so that the picture before the scroll shows it at rest
        // where it scrolls right from.
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 6:01\n"
                                   "move 0 300\n"
                                   "wait frames 2\n"
                                   "move 400 300\n"
                                   "wait frames 30\n"
                                   "camera\n"
                                   "shot camera_start.bmp\n"
                                   "move 799 300\n"
                                   "wait frames 4\n"
                                   "move 400 300\n"
                                   "wait camera\n"
                                   "camera\n"
                                   "shot camera_scrolled.bmp\n"
                                   "wheel 6\n"
                                   "wait frames 20\n"
                                   "shot camera_zoomed.bmp\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 240);
        r.read = crun_ReadPicture(r.dir + "camera_start.bmp", &r.start) &&
                 crun_ReadPicture(r.dir + "camera_scrolled.bmp", &r.scrolled) &&
                 crun_ReadPicture(r.dir + "camera_zoomed.bmp", &r.zoomed);
        if (r.run.status == 0 && r.read)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(TownCameraRun, ThePointerAtTheRightEdgeMovesTheTownLeft)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\n" << describe(o.run);
    EXPECT_EQ(o.run.status, 0) << describe(o.run);
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << describe(o.run);
    ASSERT_EQ(o.start.width, 800);
    ASSERT_EQ(o.scrolled.width, 800);
    // The camera's own places: the grown town's pictures repeat too much for a matcher.
    const std::vector<CrunCamera> at = crun_CameraPlaces(o.run.output);
    ASSERT_EQ(at.size(), 2u) << describe(o.run);
    EXPECT_NEAR(at[1].yaw, at[0].yaw, 1e-4) << "the scroll does not turn";
    double side = 0.0, ahead = 0.0;
    crun_CameraMove(at[0], at[1], &side, &ahead);
    EXPECT_GT(side, 1.0) << "the camera went to its right, so the town lies left of where it was";
    EXPECT_LT(std::fabs(ahead), std::fabs(side) * 0.25 + 1.0) << "and hardly ahead or back";
    EXPECT_GT(difference(o.start, o.scrolled, 0), 2.0) << "the picture changed with it";
}

// Pixels of house walls (light cream) and of roofs (red) in the town part.
double wallsPerRoof(const CrunPicture& p)
{
    const int walls = p.count(kLeft, kTop, kRight, kBottom, [](uint32_t c) {
        const int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
        return r > 190 && g > 180 && b > 160 && r - b < 60;
    });
    const int roofs = p.count(kLeft, kTop, kRight, kBottom, [](uint32_t c) {
        const int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
        return r > 120 && r > g + 40 && r > b + 40;
    });
    return roofs ? double(walls) / double(roofs) : 1e9;
}

TEST(TownCameraRun, TheWheelLooksFromHigherUp)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\n" << describe(o.run);
    // From higher up and steeper the houses show their roofs and hardly their walls;
    // the picture is no sideways shift of the one before.
    const double before = wallsPerRoof(o.scrolled), after = wallsPerRoof(o.zoomed);
    EXPECT_GT(before, 0.1) << "walls show from the low camera";
    EXPECT_LT(after, before * 0.5) << "walls per roof pixel from higher up";
    double best = 0.0;
    shift(o.scrolled, o.zoomed, &best);
    EXPECT_GT(best, 4.0);
}

}  // namespace
