// Walks on generated floors: thinning, reaching a cell and an exact point, the
// slow sharp turn, footsteps per frame, waypoint walks that wait for their
// waypoints, and a cart dragged behind.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "characters/ch_walk.h"
#include "sound/sb_library.h"
#include "tests/characters2/walk_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_supermap.h"

namespace {

class Walk : public WalkTest {};

// One path for ch_ThinPath: the cell size that sets the step, the number of path cells, and the
// waypoints expected.
struct ThinCase {
    float cell;
    int length;
    std::vector<int> expected;  // path cell indices that become waypoints
};

TEST_F(Walk, PathsThinToWaypointsByCellSize)
{
    // The walk over the path starts at index 1 and the last cell is added after it, whether
    // already taken or not. With cells of 6 the step is 2: length 7 takes 1, 3, 5 and adds 6,
    // while length 6 takes 1, 3, 5 and adds 5 again.
    const ThinCase cases[] = {
        {10.0f, 2, {1, 1}},             // the goal twice: the walk never aims at waypoint 0
        {6.0f, 7, {1, 3, 5, 6}},        // every second cell, then the last
        {6.0f, 6, {1, 3, 5, 5}},        // the last cell taken by the loop stands twice
        {12.0f, 4, {1, 2, 3, 3}},
        {40.0f, 3, {1, 2, 2}},          // a step below one is one
    };
    for (const ThinCase& t : cases) {
        D3SuperMap* map = flatGrid(0, 64, t.cell);
        std::vector<uint8_t> path;
        for (int i = 0; i < t.length; i++) {
            // The column is 10 plus the path index, so a waypoint's column tells which path cell
            // it came from.
            path.push_back(uint8_t(10 + i));
            path.push_back(uint8_t(20));
        }
        uint8_t out[64];
        const int n = ch_ThinPath(nullptr, path.data(), t.length, out, 32, map);
        // Has to stop the test on a wrong count, because the loop below reads expected up to n.
        ASSERT_EQ(n, int(t.expected.size())) << "cell " << t.cell << " length " << t.length;
        for (int k = 0; k < n; k++) EXPECT_EQ(out[2 * k], 10 + t.expected[k]) << "cell " << t.cell << " waypoint " << k;
    }
}

TEST_F(Walk, AWalkToACellEndsOnItAndAnExactTargetExactly)
{
    D3SuperMap* map = flatGrid(0, 64, 10.0f);
    D3Vector start;
    d3sm_CellToWorld(map, 10, 10, &start);
    ChCharacter* c = person(1, start);
    ASSERT_NE(ch_QueueAction(c, CH_ACT_WALK, {30, 18, 0}), nullptr);
    const int nf = walkUntilIdle(c);
    // walkUntilIdle returns its limit of 2000 when the walk has not ended by then, so a smaller
    // number means that it came to an end.
    EXPECT_LT(nf, 2000) << "the walk ends";
    int col, row;
    cellOf(c, &col, &row);
    EXPECT_LE(std::abs(col - 30), 1);
    EXPECT_LE(std::abs(row - 18), 1);
    // The ended walk must have given its action back, not just left the character's list.
    EXPECT_EQ(ch_ActionsInUse(), 0);

    bodyMesh("krug");
    // The spot lies off the 10 unit raster of the grid, so a walk that merely ended on the right
    // cell would not pass the exact comparison.
    const D3Vector spot = {123.5f, 0.0f, 271.25f};
    const D3Vector zero = {0, 0, 0};
    D3SceneObject* jug = d3_CreateObject(nullptr, &spot, &zero, "krug");
    ASSERT_NE(ch_QueueWalkToObject(c, jug), nullptr);
    EXPECT_LT(walkUntilIdle(c), 2000);
    EXPECT_FLOAT_EQ(c->body->position.x, spot.x);
    EXPECT_FLOAT_EQ(c->body->position.z, spot.z);
}

TEST_F(Walk, ASharpTurnSlowsToFourTenthsAndRecoversByAHundredthAFrame)
{
    D3SuperMap* map = flatGrid(0, 64, 10.0f);
    D3Vector start;
    d3sm_CellToWorld(map, 30, 30, &start);
    ChCharacter* c = person(1, start);
    // Facing +z; the goal lies behind it.
    int col, row;
    d3sm_3D2SuperMap(map, &start, &col, &row, nullptr);
    D3Vector ahead = {start.x, 0, start.z + 10.0f}, behind;
    int ac, ar;
    d3sm_3D2SuperMap(map, &ahead, &ac, &ar, nullptr);
    // ar - row is the way rows count towards +z. Going 15 rows against it puts the goal behind the
    // walker whichever way that is: if +z leads from row 30 to 31, the goal is row 15.
    const int goalRow = row - (ar - row) * 15;
    d3sm_CellToWorld(map, col, goalRow, &behind);
    ASSERT_NE(ch_QueueAction(c, CH_ACT_WALK, {col, goalRow, 0}), nullptr);
    std::vector<float> yield;
    for (int i = 0; i < 200 && c->actions; i++) {
        frames(1, 3);
        yield.push_back(c->yieldFactor);
    }
    // Finds the first frame with a factor of exactly 0.4, then the last frame of that unbroken
    // run, from which the recovery is measured.
    size_t slow = 0;
    while (slow < yield.size() && yield[slow] != 0.4f) slow++;
    ASSERT_LT(slow, yield.size()) << "the turn slowed the walk";
    size_t last = slow;
    while (last + 1 < yield.size() && yield[last + 1] == 0.4f) last++;
    // The loop below reads up to last + 9, so that many frames must have been recorded after the
    // slow stretch.
    ASSERT_LT(last + 10, yield.size());
    // Nine steps of 0.01, from 0.41 up to 0.49.
    for (size_t k = last + 1; k < last + 10; k++) EXPECT_NEAR(yield[k] - yield[k - 1], 0.01f, 1e-5f) << k;
}

TEST_F(Walk, AtMostThreeFootstepsAFrameAndNoneInTheTown)
{
    ch_FootstepBank = sb_LoadSampleBank("Lebewesen\\schritte.sbf", 0);
    ASSERT_NE(ch_FootstepBank, nullptr);
    // The same six walkers go once in universe 1, where steps are heard, and once in universe 0,
    // so the silence there cannot come from the setup.
    for (int u : {1, 0}) {
        d3_SelectUniverse(u, 1);
        D3SuperMap* map = flatGrid(u, 64, 10.0f);
        std::vector<ChCharacter*> walkers;
        for (int k = 0; k < 6; k++) {
            D3Vector p;
            d3sm_CellToWorld(map, 5 + 8 * k, 5, &p);
            ChCharacter* c = person(10 + k, p);
            // They start together on parallel columns 8 cells apart with the same distance to go,
            // so their steps fall in the same frames and the limit of three is put to use.
            ch_QueueAction(c, CH_ACT_WALK, {5 + 8 * k, 50, u});
            walkers.push_back(c);
        }
        int most = 0, total = 0;
        for (int f = 0; f < 300; f++) {
            // One frame at a time, since the count read below is that of the latest frame.
            frames(1, 1);
            most = std::max(most, ch_FootstepsThisFrame());
            total += ch_FootstepsThisFrame();
        }
        if (u == 1) {
            EXPECT_EQ(most, 3) << "six in step: three heard";
        } else {
            EXPECT_EQ(total, 0) << "none in the town";
        }
        // Removed before the next round, which makes persons 10 to 15 again.
        for (ChCharacter* c : walkers) ch_Delete(c);
    }
    sb_UnloadSampleBank(ch_FootstepBank);
    // The bank is a global, so the pointer is cleared once the bank is unloaded, and later tests
    // do not find a freed one.
    ch_FootstepBank = nullptr;
}

TEST_F(Walk, AWaypointWalkStopsAtAMissingWaypointAndGoesOnWhenItArrives)
{
    D3SuperMap* map = flatGrid(0, 64, 10.0f);
    D3Vector start;
    d3sm_CellToWorld(map, 10, 10, &start);
    ChCharacter* c = person(1, start);
    ChAction* a = ch_QueueAction(c, CH_ACT_WALKPATH, {10, 20, 0});
    ASSERT_NE(a, nullptr);
    frames(1, 3);
    ASSERT_NE(a->payload.walk.waypoints, nullptr);
    // Waypoints 0 and 1 of a path of 4, as pairs of column and row. Waypoints 2 and 3 are still
    // missing.
    const uint8_t first[4] = {10, 10, 10, 14};
    ASSERT_EQ(ch_WritePathData(c, 0, 4, first), CH_PATHDATA_OK);
    // Waypoint 1 is 4 cells or 40 units away, about 20 frames at 2 units each, so 300 frames leave
    // ample time to arrive and then wait.
    for (int i = 0; i < 300; i++) frames(1, 3);
    ASSERT_EQ(c->actions, a) << "waiting for waypoint 2";
    EXPECT_EQ(a->payload.walk.position, 1);
    // A copy, so the body's position after 20 more frames can be held against it.
    const D3Vector held = c->body->position;
    frames(20, 3);
    EXPECT_FLOAT_EQ(c->body->position.z, held.z) << "halted";
    // The missing waypoints go to indices 2 and 3 of the same path, and the waiting action takes
    // them up without being queued again.
    const uint8_t rest[4] = {10, 18, 10, 20};
    ASSERT_EQ(ch_WritePathData(c, 2, 4, rest), CH_PATHDATA_OK);
    EXPECT_LT(walkUntilIdle(c), 2000);
    int col, row;
    cellOf(c, &col, &row);
    EXPECT_EQ(col, 10);
    EXPECT_LE(std::abs(row - 20), 1);
}

TEST_F(Walk, ACartFollowsSeventyBehindTheWalker)
{
    D3SuperMap* map = flatGrid(0, 64, 10.0f);
    D3Vector start;
    d3sm_CellToWorld(map, 10, 10, &start);
    ChCharacter* c = person(1, start);
    bodyMesh("karren");
    const D3Vector zero = {0, 0, 0};
    D3SceneObject* cart = d3_CreateObject(nullptr, &zero, &zero, "karren");
    ASSERT_NE(ch_AttachTransport(c, cart), nullptr);
    auto flat = [](const D3Vector& a, const D3Vector& b) { return std::hypot(a.x - b.x, a.z - b.z); };
    // The cart was made at the origin, so attaching it must already place it 70 behind the walker,
    // before any frame has run.
    EXPECT_NEAR(flat(cart->position, c->body->position), 70.0f, 1e-3f);
    ch_QueueAction(c, CH_ACT_WALK, {40, 40, 0});
    for (int i = 0; i < 400 && c->actions; i++) {
        frames(1, 3);
        // Checked after each frame, turns included, with a wider tolerance than at rest. The first
        // frame out of range ends the test.
        ASSERT_NEAR(flat(cart->position, c->body->position), 70.0f, 0.5f) << "frame " << i;
    }
    EXPECT_EQ(c->actions, nullptr);
    // At rest the cart trails the way the walker came.
    const float towards = std::atan2(c->body->position.x - cart->position.x, c->body->position.z - cart->position.z);
    EXPECT_NEAR(std::cos(towards), std::cos(std::atan2(30.0f, 30.0f)), 0.2f);
}

}  // namespace
