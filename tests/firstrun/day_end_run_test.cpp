// The real client's first day to its end, as a new player meets it: a new game by the
// profession list, the fast forward (End) to the evening, the day-over box, then the
// evening scroll, whose texts read once each. A program of its own: the fast forward
// through a whole day takes minutes on a loaded machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/client_run.h"
#include "tools/writers/proto_writer.h"

namespace {

namespace fs = std::filesystem;

// The first day's end, reached by the fast forward (End): the day-over box, then the
// evening scroll. Its texts read once each: every line of ink is one line of the font
// (10 rows, none written over another), the lines stand apart, and the title ("Weiter",
// text 125) is one word wide, not two.
TEST(PlayerFirstRunDayEnd, TheScrollReadsEachLineOnce)
{
    const std::string dir = pw_TempFolder("first_run_dayend");
    ASSERT_TRUE(crun_Prepare(dir, OST_CLIENT_TL, OST_DEMO_DATA)) << dir;
    const std::string script = std::string(crun_kNewGameByProfession) +
                               "wait time 6:01\n"
                               "key 207\n"
                               "wait time 22:50\n"
                               "wait form misc\\Messagebox\n"
                               "wait frames 10\n"
                               "clickform misc\\Messagebox 0 0\n"
                               "wait form misc\\scroll_perga\n"
                               "move 795 595\n"
                               "wait frames 120\n"
                               "shot dayend_scroll.bmp\n"
                               "close\n";
    const ClientRun r = crun_Start(dir, script, 600);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("input script:"), std::string::npos) << r.output;
    CrunPicture p;
    ASSERT_TRUE(crun_ReadPicture(dir + "dayend_scroll.bmp", &p)) << r.output;
    ASSERT_EQ(p.width, 800);
    // The scroll's parchment (150..650, 50..550): bands of rows holding dark ink.
    auto ink = [](uint32_t c) { return int(c >> 16) + int((c >> 8) & 0xff) + int(c & 0xff) < 150; };
    struct Band { int top, bottom, left, right; };
    std::vector<Band> bands;
    for (int y = 60; y < 540; ++y) {
        int left = 800, right = -1;
        for (int x = 160; x < 640; ++x)
            if (ink(p.at(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (right < 0)
            continue;
        if (!bands.empty() && bands.back().bottom == y - 1) {
            Band& b = bands.back();
            b.bottom = y;
            b.left = std::min(b.left, left);
            b.right = std::max(b.right, right);
        } else {
            bands.push_back({y, y, left, right});
        }
    }
    ASSERT_GE(bands.size(), 5u) << "the title, the day's lines and the balance";
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_LE(bands[i].bottom - bands[i].top + 1, 12) << "line " << i << " at y " << bands[i].top
                                                          << " is more than one line of the font";
        if (i > 0) {
            EXPECT_GE(bands[i].top - bands[i - 1].bottom, 3) << "lines " << i - 1 << " and " << i << " touch";
        }
    }
    // "Weiter" once: six glyphs of the font, centred on the scroll.
    const Band& title = bands.front();
    EXPECT_LT(title.right - title.left, 80) << "the title reads twice";
    EXPECT_NEAR((title.left + title.right) / 2, 400, 20);
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
}

}  // namespace
