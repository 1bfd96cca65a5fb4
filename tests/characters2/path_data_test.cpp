// Waypoints from peers (type 79) into a running waypoint walk: well-formed
// records written, a count above the buffer clamped, malformed ones refused with
// a log line and the walk left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "characters/ch_walk.h"
#include "tests/characters2/walk_fixture.h"
#include "units/d3/d3_supermap.h"
#include "world/cm_figure.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/exec/ex_catalog.h"

namespace {

// Builds raw records and hands them straight to the executor, without the command queue in
// between.
class PathData : public WalkTest {
protected:
    // The name takes 24 bytes from byte 16 and so ends where the index begins, at 40. The count
    // follows at 44, and up to two waypoints, as pairs of cell bytes, at 48 to 51.
    cm_Command record(const char* figure, int32_t index, int32_t count, std::vector<uint8_t> cells)
    {
        cm_Command r{};
        r.type = CM_CHR_PATH_DATA;
        std::snprintf(reinterpret_cast<char*>(cm_Bytes(&r, 16)), 24, "%s", figure);
        cm_SetI32(&r, 40, index);
        cm_SetI32(&r, 44, count);
        for (size_t k = 0; k < cells.size() && k < 4; k++) cm_SetU8(&r, 48 + int(k), cells[k]);
        return r;
    }
    int run(cm_Command r)
    {
        cm_CmdStatus st{};
        return cm_ExChrPathData(&r, &st);
    }
};

TEST_F(PathData, PeersWaypointsAreCheckedBeforeTheyAreWritten)
{
    flatGrid(0, 64, 10.0f);
    ChCharacter* c = person(3, {100, 0, 100});
    ChCharacter* idle = person(4, {300, 0, 100});
    ChAction* walk = ch_QueueAction(c, CH_ACT_WALKPATH, {10, 30, 0});
    frames(1, 3);
    ASSERT_NE(walk->payload.walk.waypoints, nullptr);
    // Drops what the setup logged, so each case below finds its own line and no older one.
    takeLog();

    // The record carries waypoints 9 and 10, but with a count of 10 the last index is 9. Its pair
    // goes to bytes 18 and 19, and bytes 20 and 21 stay 0.
    EXPECT_EQ(run(record("sp_3", 9, 10, {12, 13, 14, 15})), 0);
    EXPECT_EQ(walk->payload.walk.count, 10);
    EXPECT_EQ(walk->payload.walk.waypoints[18], 12);
    EXPECT_EQ(walk->payload.walk.waypoints[20], 0) << "index 10 lies past a count of 10";
    // Waypoint 100 starts at byte 200, so byte 201 holds the second value, 21. The count of 300 is
    // cut to 256.
    EXPECT_EQ(run(record("sp_3", 100, 300, {20, 21, 22, 23})), 0) << "a long path keeps the 256 it can";
    EXPECT_EQ(walk->payload.walk.count, 256);
    EXPECT_EQ(walk->payload.walk.waypoints[201], 21);

    // Index 280 is below the count sent, 300, but past the clamped 256, so the clamp has to come
    // before the index check. On a grid of 64 the last valid cell number is 63.
    const struct {
        const char* what;
        cm_Command r;
        const char* log;
    } bad[] = {
        {"negative index", record("sp_3", -1, 10, {1, 1, 1, 1}), "waypoint index"},
        {"index past the clamped count", record("sp_3", 280, 300, {1, 1, 1, 1}), "waypoint index"},
        {"cell past N", record("sp_3", 2, 10, {5, 64, 5, 6}), "off the walk grid"},
        {"second cell past N", record("sp_3", 2, 10, {5, 6, 200, 6}), "off the walk grid"},
        {"no waypoint walk running", record("sp_4", 0, 4, {1, 1, 2, 2}), "no waypoint walk"},
        {"no such figure", record("sp_99", 0, 4, {1, 1, 2, 2}), "no figure"},
    };
    for (const auto& b : bad) {
        // 512 bytes are the whole buffer, 256 waypoints of two bytes, so a partial write anywhere
        // in it is noticed.
        std::vector<uint8_t> before(walk->payload.walk.waypoints, walk->payload.walk.waypoints + 512);
        const int count = walk->payload.walk.count;
        EXPECT_NE(run(b.r), 0) << b.what;
        EXPECT_NE(takeLog().find(b.log), std::string::npos) << b.what;
        EXPECT_EQ(walk->payload.walk.count, count) << b.what;
        EXPECT_EQ(std::vector<uint8_t>(walk->payload.walk.waypoints, walk->payload.walk.waypoints + 512), before)
            << b.what;
    }
    // A refused record must not start a walk for a figure that had none.
    EXPECT_EQ(idle->actions, nullptr);

    // The machine that made a shared path gets its own waypoints back: accepted quietly.
    ChAction* own = ch_QueueAction(idle, CH_ACT_WALK, {20, 20, 0});
    // Queued after the loop, since the case for sp_4 above needs that figure without a walk. This
    // is an ordinary walk, not a waypoint walk, and the flag makes the difference between a quiet
    // return and a refusal.
    own->payload.walk.flags |= CH_WALK_SHARE;
    EXPECT_EQ(run(record("sp_4", 0, 4, {1, 1, 2, 2})), 0);
    EXPECT_EQ(takeLog(), "");
}

}  // namespace
