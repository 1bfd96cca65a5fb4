// The grid path search on hand-made grids: trivial ways, walls, cheap ground,
// the buffer's capacity, the search number's wrap
// and refused arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/path_search.h"
#include "units/d3/d3_supermap.h"

namespace {

// A grid of n x n cells, all of one ground class, with its own storage.
struct Grid {
    explicit Grid(int n, int klass = 1) : n(n), words(size_t(n) * size_t(n) * D3SM_WORDS, 0), heights(size_t(n) * size_t(n), 0)
    {
        map = {};
        map.size = n;
        map.entries = words.data();
        map.heights = heights.data();
        map.stepX = map.stepZ = 10.0f;
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) set(c, r, klass);
    }
    void set(int c, int r, int klass) { words[size_t(r * n + c) * D3SM_WORDS] = klass; }
    void border() {
        for (int i = 0; i < n; i++) {
            set(i, 0, D3SM_BORDER);
            set(i, n - 1, D3SM_BORDER);
            set(0, i, D3SM_BORDER);
            set(n - 1, i, D3SM_BORDER);
        }
    }
    int n;
    std::vector<int32_t> words;
    std::vector<uint8_t> heights;
    D3SuperMap map;
};

struct Way {
    explicit Way(int capacity = 512) : cells(size_t(capacity) * 2), buffer{0, capacity, cells.data()} {}
    std::vector<uint8_t> cells;
    PathBuffer buffer;
    std::pair<int, int> at(int i) const { return {cells[size_t(2 * i)], cells[size_t(2 * i + 1)]}; }
    std::string text() const
    {
        std::string s;
        for (int i = 0; i < buffer.count; i++) s += "(" + std::to_string(at(i).first) + "," + std::to_string(at(i).second) + ")";
        return s;
    }
    // Every step moves to one of the eight neighbours.
    bool connected() const
    {
        for (int i = 1; i < buffer.count; i++) {
            const int dx = at(i).first - at(i - 1).first, dy = at(i).second - at(i - 1).second;
            if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) return false;
        }
        return true;
    }
};

TEST(PathSearch, StartEqualToGoalIsTheStartCellAlone)
{
    Grid g(16);
    Way w;
    EXPECT_EQ(path_FindPath(&w.buffer, &g.map, 5, 7, 5, 7, 0), 5 + (7 << 4));
    ASSERT_EQ(w.buffer.count, 1);
    EXPECT_EQ(w.at(0), std::make_pair(5, 7));
}

TEST(PathSearch, NeighboursGiveStartThenGoal)
{
    Grid g(16);
    Way w;
    for (auto [dx, dy] : std::vector<std::pair<int, int>>{{1, 0}, {0, -1}, {-1, 1}}) {
        EXPECT_EQ(path_FindPath(&w.buffer, &g.map, 6, 6, 6 + dx, 6 + dy, 0), 6 + (6 << 4));
        ASSERT_EQ(w.buffer.count, 2) << w.text();
        EXPECT_EQ(w.at(0), std::make_pair(6, 6));
        EXPECT_EQ(w.at(1), std::make_pair(6 + dx, 6 + dy));
    }
}

TEST(PathSearch, AGoalWalledInFails)
{
    Grid g(32);
    g.border();
    for (int d = -1; d <= 1; d++) {
        g.set(20 + d, 19, 10);
        g.set(20 + d, 21, 10);
        g.set(19, 20 + d, 10);
        g.set(21, 20 + d, 10);
    }
    Way w;
    w.buffer.count = 5;
    EXPECT_EQ(path_FindPath(&w.buffer, &g.map, 3, 3, 20, 20, 0), -1);
    EXPECT_EQ(w.buffer.count, 0);
    // Movement class 1 enters class 10 at cost 1.
    EXPECT_NE(path_FindPath(&w.buffer, &g.map, 3, 3, 20, 20, 1), -1);
    EXPECT_TRUE(w.connected());
    // A start the class cannot enter fails at once.
    EXPECT_EQ(path_FindPath(&w.buffer, &g.map, 20, 19, 3, 3, 0), -1);
}

TEST(PathSearch, HalfCostGroundIsPreferredOverALongerRoute)
{
    // Class 1 costs 20 for movement class 0, class 12 costs 0.5: the way bends through
    // a band of class 12 three rows away instead of going straight.
    Grid g(32);
    g.border();
    for (int c = 2; c <= 29; c++) g.set(c, 8, 12);
    for (int r = 5; r <= 8; r++) {
        g.set(2, r, 12);
        g.set(29, r, 12);
    }
    Way w;
    ASSERT_NE(path_FindPath(&w.buffer, &g.map, 2, 5, 29, 5, 0), -1);
    ASSERT_TRUE(w.connected()) << w.text();
    int onPath = 0;
    for (int i = 0; i < w.buffer.count; i++) onPath += w.at(i).second == 8;
    EXPECT_GE(onPath, 20) << w.text();
    EXPECT_EQ(w.at(w.buffer.count - 1), std::make_pair(29, 5));
    // Movement class 4 crosses cost-99 ground only when it must: here it goes straight.
    ASSERT_NE(path_FindPath(&w.buffer, &g.map, 2, 5, 29, 5, 4), -1);
    for (int i = 0; i < w.buffer.count; i++) EXPECT_EQ(w.at(i).second, 5) << w.text();
}

TEST(PathSearch, AWayLongerThanTheBufferIsCutAtItsCapacity)
{
    Grid g(64);
    g.border();
    Way full, cut(5);
    const int start = path_FindPath(&full.buffer, &g.map, 2, 30, 60, 30, 0);
    ASSERT_NE(start, -1);
    ASSERT_GT(full.buffer.count, 5);
    EXPECT_EQ(path_FindPath(&cut.buffer, &g.map, 2, 30, 60, 30, 0), start);
    ASSERT_EQ(cut.buffer.count, 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(cut.at(i), full.at(i)) << i;
}

TEST(PathSearch, AWrappedSearchNumberDoesNotReadStaleCells)
{
    Grid g(32);
    g.border();
    Way w;
    path_SetSearchNumber(0);
    ASSERT_NE(path_FindPath(&w.buffer, &g.map, 3, 3, 25, 25, 0), -1) << "stamps the cells with 1";
    // Wall the goal in; the next search after the wrap is number 1 again.
    for (int d = -1; d <= 1; d++) {
        g.set(25 + d, 24, 13);
        g.set(25 + d, 26, 13);
        g.set(24, 25 + d, 13);
        g.set(26, 25 + d, 13);
    }
    path_SetSearchNumber(65535);
    EXPECT_EQ(path_FindPath(&w.buffer, &g.map, 3, 3, 25, 25, 0), -1);
    EXPECT_EQ(w.buffer.count, 0);
    EXPECT_EQ(path_SearchNumber(), 1);
}

TEST(PathSearch, RefusedArgumentsLeaveTheBufferAlone)
{
    Grid g(16);
    Way w;
    w.buffer.count = 77;
    EXPECT_EQ(path_FindPath(&w.buffer, &g.map, 1, 1, 3, 3, 6), -1) << "movement class 6";
    EXPECT_EQ(path_FindPath(&w.buffer, &g.map, 1, 1, 3, 3, -1), -1);
    EXPECT_EQ(path_FindPath(&w.buffer, &g.map, 1, 1, 16, 3, 0), -1);
    EXPECT_EQ(path_FindPath(&w.buffer, nullptr, 1, 1, 3, 3, 0), -1);
    EXPECT_EQ(w.buffer.count, 77);
}

}  // namespace
