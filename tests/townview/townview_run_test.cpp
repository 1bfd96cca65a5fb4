// The real client on the demo data, first turn of a new game by profession: the town
// after the first flight and scrolled, the town hall named under the pointer, entered,
// its second room through the gate, the way back with the right button, and the
// tavern, which is closed before noon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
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

constexpr auto& red = crun_Red;
constexpr auto& green = crun_Green;
constexpr auto& blue = crun_Blue;
int grey(uint32_t c)
{
    return (red(c) + green(c) + blue(c)) / 3;
}

// The interiors' colours, which the town has nowhere: the violet walls of the council
// hall, the ochre walls of the office, the teal planks of both.
bool violet(uint32_t c)
{
    return blue(c) > green(c) + 40 && red(c) > green(c) + 25;
}
bool ochre(uint32_t c)
{
    return red(c) > 110 && green(c) > blue(c) + 50 && red(c) > green(c) + 15 && blue(c) < 70;
}
bool teal(uint32_t c)
{
    return green(c) > red(c) + 40 && blue(c) > red(c) + 35 && std::abs(green(c) - blue(c)) < 30;
}

// Share of the town part's pixels for which the test holds.
template <typename Test>
double share(const CrunPicture& p, Test test)
{
    const int n = p.count(kLeft, kTop, kRight, kBottom, test);
    return double(n) / double((kRight - kLeft) * (kBottom - kTop));
}

// The mean difference of b shifted by (dx, dy) against a, over the town part both show,
// every step-th pixel.
double difference(const CrunPicture& a, const CrunPicture& b, int dx, int dy, int step)
{
    double sum = 0.0;
    long n = 0;
    for (int y = kTop; y < kBottom; y += step)
        for (int x = kLeft; x < kRight; x += step) {
            if (x + dx < kLeft || x + dx >= kRight || y + dy < kTop || y + dy >= kBottom)
                continue;
            sum += std::abs(grey(a.at(x, y)) - grey(b.at(x + dx, y + dy)));
            ++n;
        }
    return n > 4000 ? sum / double(n) : 1e9;
}

// Dark pixels (the cursor text's letters) in the town part.
int dark(const CrunPicture& p)
{
    return p.count(kLeft, kTop, kRight, kBottom, [](uint32_t c) { return grey(c) < 35; });
}

// Pixels of the note box's parchment in the middle of the screen.
int parchment(const CrunPicture& p)
{
    return p.count(180, 200, 500, 420, [](uint32_t c) {
        return red(c) > 200 && green(c) > 180 && green(c) < 225 && blue(c) > 130 && blue(c) < 185;
    });
}

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture start, scrolled, flown, building, room, room2, back, closed;
};

const char* const kPictures[] = {"townview_start.bmp", "townview_scrolled.bmp", "townview_flown.bmp",
                                 "townview_building.bmp", "townview_room.bmp", "townview_room2.bmp",
                                 "townview_back.bmp", "townview_closed.bmp"};

const Outcome& outcome()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("townview_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        // After the first flight the pointer rests at the left edge a moment; the town
        // hall is clicked (the camera flies there; the picture with the pointer on the
        // panel strip names nothing) and, with the pointer on it, clicked again (entered);
        // its gate leads into the office; the right button goes back to the town; the
        // pointer in the lower right corner brings the tavern into view, which is
        // clicked twice at six in the morning: the note box is shot in the frame it shows
        // in (it closes by itself 500 ticks after it opened, which a few frames of a
        // loaded machine can outlast).
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 6:01\n"
                                   "wait camera\n"
                                   "move 400 300\n"
                                   "wait frames 10\n"
                                   "camera\n"
                                   "shot townview_start.bmp\n"
                                   "move 0 300\n"
                                   "wait frames 1\n"
                                   "move 400 300\n"
                                   "wait camera\n"
                                   "camera\n"
                                   "shot townview_scrolled.bmp\n"

                                   "clickobj Rathaus\n"
                                   "wait camera\n"
                                   "move 740 300\n"
                                   "wait frames 5\n"
                                   "shot townview_flown.bmp\n"
                                   "moveobj Rathaus 0 -40\n"
                                   "wait frames 10\n"
                                   "shot townview_building.bmp\n"
                                   "clickobj Rathaus 0 -40\n"
                                   "wait frames 60\n"
                                   "wait camera\n"
                                   "shot townview_room.bmp\n"
                                   "clickobj contact_gate_01_AMTSSTUBE\n"
                                   "wait frames 60\n"
                                   "wait camera\n"
                                   "shot townview_room2.bmp\n"
                                   "click 400 300 right\n"
                                   "wait frames 60\n"
                                   "wait camera\n"
                                   "shot townview_back.bmp\n"
                                   "move 799 599\n"
                                   "wait shows Wirtshaus\n"
                                   "move 400 300\n"
                                   "wait camera\n"
                                   "clickobj Wirtshaus 0 -30\n"
                                   "wait camera\n"
                                   "moveobj Wirtshaus 0 -30\n"
                                   "wait frames 5\n"
                                   "clickobj Wirtshaus 0 -30\n"
                                   "wait shown misc\\MessageBoxGreen\n"
                                   "shot townview_closed.bmp\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 300);
        CrunPicture* out[] = {&r.start, &r.scrolled, &r.flown, &r.building, &r.room, &r.room2, &r.back, &r.closed};
        r.read = true;
        for (size_t i = 0; i < sizeof out / sizeof out[0]; ++i)
            r.read = crun_ReadPicture(r.dir + kPictures[i], out[i]) && r.read;
        if (r.run.status == 0 && r.read && r.run.output.find("input script:") == std::string::npos && !std::getenv("OST_KEEP_RUN"))
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(TownViewRun, TheRunEndsWithEveryPicture)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\n" << describe(o.run);
    EXPECT_EQ(o.run.status, 0) << describe(o.run);
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << describe(o.run);
    for (const CrunPicture* p : {&o.start, &o.back, &o.closed})
        EXPECT_EQ(p->width, 800);
}

// The edge scroll moves the camera along its heading's ground axes: at the left edge
// toward its left, so the town shows moved to the right. The pictures of the grown town
// repeat too much for a matcher to tell the shift; the camera's own places do.
TEST(TownViewRun, ThePointerAtTheLeftEdgeMovesTheTownRight)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\n" << describe(o.run);
    const std::vector<CrunCamera> at = crun_CameraPlaces(o.run.output);
    ASSERT_EQ(at.size(), 2u) << describe(o.run);
    const CrunCamera &a = at[0], &b = at[1];
    EXPECT_NEAR(b.yaw, a.yaw, 1e-4) << "the scroll does not turn";
    double side = 0.0, ahead = 0.0;
    crun_CameraMove(a, b, &side, &ahead);
    const std::string moved = "from " + std::to_string(a.x) + " " + std::to_string(a.z) + " to " +
                              std::to_string(b.x) + " " + std::to_string(b.z) + ", heading " + std::to_string(a.yaw);
    EXPECT_LT(side, -1.0) << "the camera went to its left, " << moved;
    EXPECT_LT(std::fabs(ahead), std::fabs(side) * 0.25 + 1.0) << "and hardly ahead or back, " << moved;
    EXPECT_GT(difference(o.start, o.scrolled, 0, 0, 4), 2.0) << "the picture changed with it";
}

TEST(TownViewRun, TheTownHallIsNamedEnteredAndLeftThroughItsRooms)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\n" << describe(o.run);
    // Under the pointer the town hall is named: the cursor text's letters.
    EXPECT_GT(dark(o.building), dark(o.flown) + 300) << "the cursor text beside the pointer";
    // Inside: the council hall's violet walls on teal planks, then the office's ochre ones.
    struct Case {
        const char* name;
        const CrunPicture& p;
        double violet, ochre, teal;     // at least (> 0) or at most (<= 0: below 1%, the room arrows)
    } cases[] = {
        {"town after the flight", o.flown, 0, 0, 0},
        {"council hall", o.room, 0.2, 0, 0.2},
        {"office", o.room2, 0, 0.2, 0.2},
        {"back in the town", o.back, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const double v = share(c.p, violet), k = share(c.p, ochre), t = share(c.p, teal);
        if (c.violet > 0)
            EXPECT_GT(v, c.violet) << c.name;
        else
            EXPECT_LT(v, 0.01) << c.name;
        if (c.ochre > 0)
            EXPECT_GT(k, c.ochre) << c.name;
        else
            EXPECT_LT(k, 0.01) << c.name;
        if (c.teal > 0)
            EXPECT_GT(t, c.teal) << c.name;
        else
            EXPECT_LT(t, 0.01) << c.name;
    }
    // Back in the town the camera is where it flew to.
    EXPECT_LT(difference(o.flown, o.back, 0, 0, 4), 12.0) << "the town hall's view again";
}

TEST(TownViewRun, TheTavernIsClosedBeforeNoon)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\n" << describe(o.run);
    EXPECT_GT(parchment(o.closed), 30000) << "the note box";
    EXPECT_LT(parchment(o.back), 10000);
    EXPECT_LT(share(o.closed, violet) + share(o.closed, teal), 0.01) << "not entered";
}

}  // namespace
