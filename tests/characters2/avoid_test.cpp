// Avoiding others: walkers head-on record each other, a standing character is
// walked round, marked cells come back exactly on grids of either size, and no
// new test is made within four waypoints of a repair.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "characters/ch_avoid.h"
#include "characters/ch_walk.h"
#include "tests/characters2/walk_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"

namespace {

// Helpers shared by the tests below: the world position of a cell, whether one character lists
// another as a blocker, and the distance between two bodies.
class Avoid : public WalkTest {
protected:
    D3Vector at(const D3SuperMap* map, int col, int row)
    {
        D3Vector p;
        d3sm_CellToWorld(map, col, row, &p);
        return p;
    }
    // An entry for q whose code is 0 does not count, so a hit means a recorded blocker with a
    // cause, not just a listed neighbour.
    static bool blocks(const ChCharacter* c, const ChCharacter* q)
    {
        for (const ChBlocker& b : c->blockers)
            if (b.who == q && b.code) return true;
        return false;
    }
    // Height is left out: the distance is taken over x and z, the plane of the walk grid.
    static float flat(const ChCharacter* a, const ChCharacter* b)
    {
        return std::hypot(a->body->position.x - b->body->position.x, a->body->position.z - b->body->position.z);
    }
};

TEST_F(Avoid, WalkersHeadOnRecordEachOtherAndBothArrive)
{
    D3SuperMap* map = flatGrid(0, 64, 10.0f);
    ChCharacter* a = person(1, at(map, 8, 30));
    ChCharacter* b = person(2, at(map, 52, 30));
    ch_QueueAction(a, CH_ACT_WALK, {52, 30, 0});
    ch_QueueAction(b, CH_ACT_WALK, {8, 30, 0});
    // Latched with |=, because each look shows just the blockers held after that frame. One frame
    // with a record is enough.
    bool aSawB = false, bSawA = false;
    // The bound of 3000 frames turns a walk that gets stuck into a failed check on its actions
    // instead of an endless loop.
    for (int i = 0; i < 3000 && (a->actions || b->actions); i++) {
        frames(1, 3);
        aSawB |= blocks(a, b);
        bSawA |= blocks(b, a);
    }
    EXPECT_TRUE(aSawB);
    EXPECT_TRUE(bSawA);
    EXPECT_EQ(a->actions, nullptr);
    EXPECT_EQ(b->actions, nullptr);
}

TEST_F(Avoid, AStandingCharacterIsWalkedRound)
{
    D3SuperMap* map = flatGrid(0, 64, 10.0f);
    ChCharacter* walker = person(1, at(map, 10, 30));
    ChCharacter* post = person(2, at(map, 30, 30));
    // An idle character may be sent aside, as the test of two idle neighbours shows. The flag
    // keeps the post where it is, so the distance measured is the walker's own doing.
    post->flags |= CHF_NO_STEP_ASIDE;
    ch_QueueAction(walker, CH_ACT_WALK, {50, 30, 0});
    float closest = 1e9f;
    for (int i = 0; i < 3000 && walker->actions; i++) {
        frames(1, 3);
        closest = std::min(closest, flat(walker, post));
    }
    EXPECT_EQ(walker->actions, nullptr);
    // The straight line along row 30 runs through the post's cell, so a walk without a detour
    // would come close to 0. 25 units are two and a half cells of 10.
    EXPECT_GT(closest, 25.0f);
    int col, row;
    cellOf(walker, &col, &row);
    EXPECT_LE(std::abs(col - 50), 1);
    EXPECT_LE(std::abs(row - 30), 2);
}

TEST_F(Avoid, NoNewTestWithinFourWaypointsOfARepair)
{
    D3SuperMap* map = flatGrid(0, 64, 6.0f);
    ChCharacter* walker = person(1, at(map, 10, 30));
    ChCharacter* post = person(2, at(map, 30, 30));
    post->flags |= CHF_NO_STEP_ASIDE;
    // The pointer serves as the walk's identity: the loop reads the payload only while the
    // character's current action is still this one.
    ChAction* walk = ch_QueueAction(walker, CH_ACT_WALK, {55, 30, 0});
    // The repair sets the delay to 4 and the waypoint it takes at once counts the first.
    const uint8_t* repaired = nullptr;
    std::vector<int> delays;
    for (int i = 0; i < 3000 && walker->actions == walk; i++) {
        // Noted before the frame, so that a different pointer after it shows that the path was
        // replaced during that frame.
        const uint8_t* before = walk->payload.walk.waypoints;
        frames(1, 3);
        if (walker->actions != walk) break;
        // A null pointer before the frame means that the walk has just got its first path, which
        // is no repair.
        if (!repaired && before && walk->payload.walk.waypoints != before && walker->pathDelay == 3)
            repaired = walk->payload.walk.waypoints;
        if (!repaired) continue;
        // The delay stays the same over several frames while a waypoint is approached, so only
        // changes are kept: 3, 3, 2, 2, 1, 0 becomes 3, 2, 1, 0.
        if (delays.empty() || delays.back() != walker->pathDelay) delays.push_back(walker->pathDelay);
        // At 0 a new test is allowed again and may replace the path, so the loop has to end before
        // the pointer is compared.
        if (walker->pathDelay == 0) break;
        ASSERT_EQ(walk->payload.walk.waypoints, repaired) << "a test within four waypoints";
    }
    ASSERT_NE(repaired, nullptr) << "the post was in the way";
    EXPECT_EQ(delays, (std::vector<int>{3, 2, 1, 0}));
}

TEST_F(Avoid, OfTwoIdleNeighboursTheLowerSlotStepsAside)
{
    d3_SelectUniverse(1, 1);
    D3SuperMap* map = flatGrid(1, 64, 10.0f);
    ChCharacter* a = person(1, at(map, 30, 30));
    // One row apart, which is 10 units; the character at 50, 50 is 20 cells away on both axes and
    // has no neighbour to make room for.
    ChCharacter* b = person(2, at(map, 30, 31));
    ChCharacter* far = person(3, at(map, 50, 50));
    ChCharacter* keeps = person(4, at(map, 10, 10));
    ChCharacter* close = person(5, at(map, 10, 11));
    // The second pair stands as close as the first, but one has the flag against stepping aside
    // and the other holds, so neither may get a walk.
    keeps->flags |= CHF_NO_STEP_ASIDE;
    close->flags |= CHF_HOLD;
    frames(1, 3);
    ASSERT_NE(a->actions, nullptr);
    EXPECT_EQ(a->actions->type, CH_ACT_WALK);
    EXPECT_EQ(b->actions, nullptr) << "its neighbour walks now";
    EXPECT_EQ(far->actions, nullptr);
    EXPECT_EQ(keeps->actions, nullptr) << "never steps aside";
    EXPECT_EQ(close->actions, nullptr) << "holds its pose";
}

struct GridCase {
    int universe;
    int size;
};

TEST_F(Avoid, MarkedClassesComeBackExactlyOnGridsOfEitherSize)
{
    // The interiors alternate between 128 and 64 cells; each copy fits its own map.
    const GridCase cases[] = {{1, 128}, {2, 64}, {1, 128}, {0, 64}};
    for (const GridCase& g : cases) {
        d3_SelectUniverse(g.universe, 1);
        D3SuperMap* map = flatGrid(g.universe, g.size, 10.0f);
        for (int i = 0; i < g.size * g.size; i++) {
            const int r = i / g.size, c = i % g.size;
            // Classes 1 to 9 go to the inner cells, and the border keeps what flatGrid gave it.
            // Row 1, column 1 gets 1 + 10 % 9 = 2. Cells next to each other in a row or column
            // differ, so a class put back one cell off would show.
            if (r && c && r < g.size - 1 && c < g.size - 1) map->entries[i * D3SM_WORDS] = 1 + (r * 7 + c * 3) % 9;
        }
        frames(1, 3);
        // Taken after a frame, so whatever that frame does to the classes is already part of what
        // must come back.
        const std::vector<int32_t> before = classes(map);
        ch_MarkCells(1, 1, g.universe, 13, 4);
        // Both marked diamonds reach past the edge of the map, and the two are marked before a
        // single restore has to undo them together.
        ch_MarkCells(g.size - 2, g.size / 2, g.universe, 0, 10);
        EXPECT_EQ(map->entries[(1 * g.size + 1) * D3SM_WORDS], 13);
        EXPECT_EQ(map->entries[(1 * g.size + 4) * D3SM_WORDS], 13) << "|dc| + |dr| < n";
        EXPECT_EQ(map->entries[(1 * g.size + 5) * D3SM_WORDS], before[1 * g.size + 5]);
        EXPECT_EQ(map->entries[(0 * g.size + 1) * D3SM_WORDS], before[0 * g.size + 1]) << "row 0 is kept";
        ch_RestoreCells(map);
        EXPECT_EQ(classes(map), before) << "universe " << g.universe << " size " << g.size;

        // A repair among others leaves the classes as they were.
        ChCharacter* c = person(1, at(map, 10, 20));
        ch_QueueAction(c, CH_ACT_WALK, {40, 20, g.universe});
        frames(2, 3);
        ASSERT_NE(c->actions, nullptr);
        ChCharacter* others[3] = {person(2, at(map, 12, 20)), person(3, at(map, 14, 21)), person(4, at(map, 11, 19))};
        // Taken once the walk runs and the others stand, so the comparison below covers
        // ch_GetNewPath alone.
        const std::vector<int32_t> mid = classes(map);
        const int r = ch_GetNewPath(c, 3, others);
        EXPECT_NE(r, 0) << "a conflict";
        EXPECT_EQ(classes(map), mid) << "universe " << g.universe << " size " << g.size;
        // The next case makes persons 1 to 4 again on another grid, so those of this case have to
        // go first.
        ch_DeleteAll();
    }
}

}  // namespace
