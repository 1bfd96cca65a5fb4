// The grid path search: two fronts grow from start and goal in turn, their open
// lists threaded through the cells' words, until they touch or one reaches the other end.
#include "characters/path_search.h"

#include <cstdlib>
#include <cstring>

#include "units/d3/d3_supermap.h"

// One row for each movement class, one column for each ground class; a negative cost bars the
// ground. In row 3 a straight step onto ground 6 costs 1 and onto ground 1 costs 50, while grounds
// 10 and 13 cannot be entered.
const float path_ClassCosts[PATH_CLASSES][PATH_GROUND_CLASSES] = {
    {999, 20, 30, 30, 30, 30, 1, 30, 40, 30, -1, 10, 0.5f, -1, 99},
    {99, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.25f, 0.75f, -1, 99},
    {99, 50, 50, 50, 50, 50, 1, 50, 60, 50, -1, 10, 0.5f, -1, 99},
    {99, 50, 50, 50, 50, 50, 1, 50, 50, 50, -1, 1, 1, -1, 99},
    {99, 1, 1, 1, 1, 1, 1, 1, 1, 1, 99, 1, 1, -1, 1},
    {999, 99, 90, 90, 90, 90, 90, 90, 90, 90, 99, 10, 0.5f, -1, 99},
};

namespace {

// The seven words of a super-map cell as the search reads them.
struct Cell {
    int32_t klass;
    // The search that last wrote this cell. Flags, costs and links count only while it equals
    // s_search, which spares clearing the map before each search.
    uint16_t stamp;
    uint8_t flags;
    uint8_t pad0;
    float f, g, h;
    uint16_t next, prev;
    // The cell this one was reached from. After reverse it is the next cell of the way instead.
    uint16_t link, pad1;
};
static_assert(sizeof(Cell) == D3SM_WORDS * 4, "a cell is the map's seven words");

enum : uint8_t { OPEN = 0x01, CLOSED = 0x02, FROM_START = 0x04, FROM_GOAL = 0x08 };
constexpr uint16_t NONE = 0xFFFF;
// Weighs the columns plus rows left to the target: 3 and 2 give 35. This is more than cheap ground
// costs, so the search presses towards the target and the way found need not be the cheapest.
constexpr float HEURISTIC = 7.0f;

uint16_t s_search;
// After the number wrapped, each map is cleared once before its first search of the new round.
uint32_t s_round;
struct Cleared {
    const D3SuperMap* map;
    uint32_t round;
};
Cleared s_cleared[64];

struct Front {
    uint16_t first;
    uint8_t flag;
};

struct Search {
    Cell* cells;
    int n, shift;
    int offset[8];
    const float* costs;
    uint16_t meet;
};

const int DX[8] = {-1, 0, 1, 0, -1, 1, 1, -1};
const int DY[8] = {0, -1, 0, 1, -1, -1, 1, 1};
const float STEP[8] = {1, 1, 1, 1, 1.41421f, 1.41421f, 1.41421f, 1.41421f};

// Sets all but the ground class to zero. Stamp 0 matches no search, as raiseSearch never leaves
// the number at 0.
void clearScratch(D3SuperMap* map)
{
    Cell* c = reinterpret_cast<Cell*>(map->entries);
    const int total = map->size * map->size;
    for (int i = 0; i < total; i++) {
        const int32_t k = c[i].klass;
        std::memset(&c[i], 0, sizeof c[i]);
        c[i].klass = k;
    }
}

void raiseSearch(D3SuperMap* map)
{
    // After 65535 the number goes on at 1, and stamps left from the earlier round could match
    // again. Hence the new round, in which each map is cleared before its first search.
    if (++s_search == 0) {
        s_search = 1;
        s_round++;
    }
    if (!s_round) return;
    for (Cleared& e : s_cleared)
        if (e.map == map) {
            if (e.round != s_round) {
                clearScratch(map);
                e.round = s_round;
            }
            return;
        }
    // When all 64 entries belong to this round, the map is not remembered and is cleared again
    // before each of its searches.
    clearScratch(map);
    for (Cleared& e : s_cleared)
        if (!e.map || e.round != s_round) {
            e = {map, s_round};
            return;
        }
}

float costOf(const Search& s, const Cell& c)
{
    if (c.klass < 0 || c.klass >= PATH_GROUND_CLASSES) return -1.0f;
    return s.costs[c.klass];
}

void unlink(Search& s, Front& f, uint16_t i)
{
    Cell& c = s.cells[i];
    if (c.prev != NONE) s.cells[c.prev].next = c.next;
    else f.first = c.next;
    if (c.next != NONE) s.cells[c.next].prev = c.prev;
    c.next = c.prev = NONE;
}

// Before the first cell of greater f, comparing only cells that have a successor.
void insert(Search& s, Front& f, uint16_t i)
{
    Cell& c = s.cells[i];
    if (f.first == NONE) {
        f.first = i;
        c.next = c.prev = NONE;
        return;
    }
    uint16_t at = f.first;
    while (s.cells[at].next != NONE) {
        if (s.cells[at].f > c.f) {
            c.next = at;
            c.prev = s.cells[at].prev;
            if (c.prev != NONE) s.cells[c.prev].next = i;
            else f.first = i;
            s.cells[at].prev = i;
            return;
        }
        at = s.cells[at].next;
    }
    s.cells[at].next = i;
    c.prev = at;
    c.next = NONE;
}

// Closes the cheapest cell of f and looks at its eight neighbours. Gives that cell when it touches
// the other front, with the touched neighbour in s.meet; otherwise the new head of the list, or
// NONE when the list has run out.
uint16_t expand(Search& s, Front& f, const Front& o, uint16_t target)
{
    const uint16_t a = f.first;
    if (a == NONE) return NONE;
    Cell& ca = s.cells[a];
    f.first = ca.next;
    if (f.first != NONE) s.cells[f.first].prev = NONE;
    ca.next = ca.prev = NONE;
    ca.flags = uint8_t((ca.flags & ~OPEN) | CLOSED);
    const int ax = a & (s.n - 1), ay = a >> s.shift;
    const int tx = target & (s.n - 1), ty = target >> s.shift;
    for (int k = 0; k < 8; k++) {
        const int x = ax + DX[k], y = ay + DY[k];
        if (x < 0 || y < 0 || x >= s.n || y >= s.n) continue;
        const uint16_t ni = uint16_t(a + s.offset[k]);
        Cell& cn = s.cells[ni];
        const bool touched = cn.stamp == s_search;
        // Tested before the ground's cost, since the other front has already entered this cell.
        // Both cells get both flags, by which path_FindPath knows a meeting.
        if (touched && (cn.flags & o.flag)) {
            cn.flags |= f.flag;
            ca.flags |= o.flag;
            s.meet = ni;
            return a;
        }
        const float c = costOf(s, cn);
        if (c < 0.0f) continue;
        // The cost is that of the cell being entered: a diagonal step onto ground of cost 50 adds
        // about 70.7.
        const float g = ca.g + STEP[k] * c;
        if (touched && !(g < cn.g)) continue;
        float h;
        if (touched && (cn.flags & OPEN)) {
            // The cell leaves the list before its f changes, so that insert can place it anew. Its
            // h depends only on its position and is kept.
            unlink(s, f, ni);
            h = cn.h;
        } else {
            h = HEURISTIC * float(std::abs(tx - x) + std::abs(ty - y));
        }
        cn.link = a;
        cn.g = g;
        cn.h = h;
        cn.f = g + h;
        // A closed cell takes the cheaper cost and link but does not go back on the list.
        if (!(touched && (cn.flags & CLOSED))) {
            cn.stamp = s_search;
            cn.flags = uint8_t(OPEN | f.flag);
            insert(s, f, ni);
        }
        if (ni == target) break;
    }
    return f.first;
}

// Turns the links of the chain ending at e round, so that they run from its origin to e.
void reverse(Search& s, uint16_t e)
{
    const int limit = s.n * s.n;
    // The open lists are finished by now, so next is free to hold the turned chain until it is
    // copied into link. The limits end both loops after as many steps as the map has cells.
    s.cells[e].next = NONE;
    uint16_t c = e;
    for (int i = 0; i < limit && s.cells[c].link != NONE; i++) {
        const uint16_t p = s.cells[c].link;
        s.cells[p].next = c;
        c = p;
    }
    for (int i = 0; i <= limit && c != NONE; i++) {
        const uint16_t nx = s.cells[c].next;
        s.cells[c].link = nx;
        c = nx;
    }
}

void writeWay(const Search& s, PathBuffer* b, uint16_t start)
{
    const int limit = s.n * s.n;
    uint16_t c = start;
    // Stops when the buffer is full, so a long way loses its end. With 128 cells a side, index 261
    // is written as column 5, row 2.
    for (int i = 0; i < limit && c != NONE && b->count < b->capacity; i++) {
        b->cells[2 * b->count] = uint8_t(c & (s.n - 1));
        b->cells[2 * b->count + 1] = uint8_t(c >> s.shift);
        b->count++;
        c = s.cells[c].link;
    }
}

void open(Search& s, uint16_t i, uint8_t front)
{
    Cell& c = s.cells[i];
    c.stamp = s_search;
    c.f = c.g = c.h = 0.0f;
    c.flags = uint8_t(OPEN | front);
    c.next = c.prev = c.link = NONE;
}

}  // namespace

uint16_t path_SearchNumber()
{
    return s_search;
}

// The next search uses the number after this one.
void path_SetSearchNumber(uint16_t number)
{
    s_search = number;
}

// Gives the start cell's index on success, not a length; the length is in buffer->count. The side
// must be a power of two because columns and rows are split by mask and shift, and at most 256 so
// that each fits a byte.
int path_FindPath(PathBuffer* buffer, D3SuperMap* map, int sx, int sy, int gx, int gy, int movementClass)
{
    if (!buffer || !map || !map->entries) return -1;
    const int n = map->size;
    if (n < 2 || n > 256 || (n & (n - 1))) return -1;
    if (sx < 0 || sy < 0 || gx < 0 || gy < 0 || sx >= n || sy >= n || gx >= n || gy >= n) return -1;
    if (movementClass < 0 || movementClass >= PATH_CLASSES) return -1;
    buffer->count = 0;
    Search s{};
    s.cells = reinterpret_cast<Cell*>(map->entries);
    s.n = n;
    while ((1 << s.shift) < n) s.shift++;
    for (int k = 0; k < 8; k++) s.offset[k] = DX[k] + DY[k] * n;
    s.costs = path_ClassCosts[movementClass];
    s.meet = NONE;
    raiseSearch(map);

    const uint16_t start = uint16_t(sx + (sy << s.shift));
    const uint16_t goal = uint16_t(gx + (gy << s.shift));
    open(s, start, FROM_START);
    // Comes before the ground is tested, so a way from a cell to itself is that one cell even on
    // barred ground.
    if (start == goal) {
        writeWay(s, buffer, start);
        return start;
    }
    open(s, goal, FROM_GOAL);
    if (costOf(s, s.cells[start]) < 0.0f || costOf(s, s.cells[goal]) < 0.0f) return -1;
    Front fs{start, FROM_START}, fg{goal, FROM_GOAL};
    const uint8_t both = FROM_START | FROM_GOAL;
    for (;;) {
        uint16_t r = expand(s, fs, fg, goal);
        if (r == NONE) return -1;
        if (r == goal) {
            reverse(s, goal);
            break;
        }
        if ((s.cells[r].flags & both) == both) {
            // The start's front touched the goal's. Links from s.meet already run to the goal, so
            // only the chain up to r is turned, then joined to it.
            reverse(s, r);
            s.cells[r].link = s.meet;
            break;
        }
        r = expand(s, fg, fs, start);
        if (r == NONE) return -1;
        if (r == start) break;
        if ((s.cells[r].flags & both) == both) {
            // Here the goal's front did the touching, so s.meet is the start's cell: its chain is
            // turned and led on to r.
            reverse(s, s.meet);
            s.cells[s.meet].link = r;
            break;
        }
    }
    writeWay(s, buffer, start);
    return start;
}
