// Avoiding other characters: neighbours, the ground class copies with the
// marking and restoring of cells, the conflict test and path repair of walks,
// and the idle stepping aside.
#include "characters/ch_avoid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "base/random.h"
#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "characters/ch_walk.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "characters/path_search.h"

namespace {

// Grid on which the conflict test compares characters. It is coarser than a comparison of exact
// points and separate from the map's own cells; ch_CoarseCell resets the origin for the map it is
// given.
struct CoarseGrid {
    D3Vector origin;
    float cellSize;
};

CoarseGrid* s_grid;
// Ground classes as they were before any marking: the town's and the current interior's.
struct Copy {
    const D3SuperMap* map;
    int32_t* classes;
    int size;
};
// The map pointer tells whose classes a copy holds. With it null the copy matches no map, though
// its buffer stays for reuse.
Copy s_town, s_interior;
int s_lastUniverse = -1;
// Cells marked since the last restore: columns and rows [from, to); empty when from > to.
int s_colFrom = 256, s_colTo = 0, s_rowFrom = 256, s_rowTo = 0;

void copyInto(Copy& c, D3SuperMap* map)
{
    if (!map || !map->entries) return;
    const int n = map->size;
    // The buffer is replaced only when the map size changes. If the allocation fails, size is 0
    // and map is left alone, so ch_MarkCells can tell that there is no usable copy.
    if (c.size != n) {
        m_free(c.classes);
        c.classes = static_cast<int32_t*>(m_alloc_debug(sizeof(int32_t) * size_t(n) * size_t(n), "ch_map:Copy"));
        c.size = c.classes ? n : 0;
    }
    if (!c.classes) return;
    c.map = map;
    // The class is the first of the D3SM_WORDS words of an entry. It is taken as it stands now, so
    // marks still in the map would become the remembered state.
    for (int i = 0; i < n * n; i++) c.classes[i] = map->entries[i * D3SM_WORDS];
}

void freeCopy(Copy& c)
{
    m_free(c.classes);
    c = Copy{};
}

bool walking(const ChCharacter* q)
{
    return q->actions && q->actions->type == CH_ACT_WALK;
}

// Collects characters of the same universe and building inside a box, not a circle: with d = 300,
// offsets of 250 in x and z count although the distance is about 354. It stops at CH_NEAR_MAX in
// slot order, so the list is not the nearest ones. A null out only counts.
int near(ChCharacter* c, ChCharacter** out, float d, bool idleOnly)
{
    if (!c || !c->body) return 0;
    int n = 0;
    for (int i = 0; i < CH_MAX_CHARACTERS && n < CH_NEAR_MAX; i++) {
        ChCharacter* q = ch_Get(i);
        if (!q || q == c || !q->body || q->universe != c->universe || q->building != c->building) continue;
        if (q->body->type == D3_HIDDEN || (q->flags & CHF_HIDDEN)) continue;
        if (idleOnly && walking(q)) continue;
        const D3Vector a = c->body->position, b = q->body->position;
        if (std::fabs(a.x - b.x) > d || std::fabs(a.y - b.y) > d || std::fabs(a.z - b.z) > d) continue;
        if (out) out[n] = q;
        n++;
    }
    return n;
}

}  // namespace

void ch_OpenAvoidance()
{
    if (!s_grid) s_grid = static_cast<CoarseGrid*>(m_alloc_debug(sizeof(CoarseGrid), "ch_map"));
    if (s_grid) s_grid->cellSize = 60.0f;
    s_lastUniverse = -1;
}

void ch_CloseAvoidance()
{
    m_free(s_grid);
    s_grid = nullptr;
    freeCopy(s_town);
    freeCopy(s_interior);
    s_lastUniverse = -1;
}

int ch_FindNear(ChCharacter* c, ChCharacter** out)
{
    return near(c, out, 300.0f, false);
}

int ch_FindNearIdle(ChCharacter* c, ChCharacter** out, float d)
{
    return near(c, out, d, true);
}

void ch_CopyCells(D3SuperMap* map)
{
    if (!map) return;
    // The town is tested first, because while the town is current both pointers are the same map
    // and it must land in s_town.
    if (map == d3_Universes[0].superMap) copyInto(s_town, map);
    else if (map == d3_Universe->superMap) copyInto(s_interior, map);
}

void ch_RefreshCopies()
{
    // Copies are renewed only when the current universe number has changed; -1 in s_lastUniverse
    // forces it on the next call.
    if (d3_CurrentUniverse == s_lastUniverse) return;
    s_lastUniverse = d3_CurrentUniverse;
    copyInto(s_town, d3_Universes[0].superMap);
    if (d3_CurrentUniverse != 0 && d3_Universe->superMap) copyInto(s_interior, d3_Universe->superMap);
}

void ch_ForgetCopies()
{
    // Without map pointers ch_RestoreCells writes nothing back from the old copies, and the next
    // ch_MarkCells takes a fresh one.
    s_town.map = s_interior.map = nullptr;
    s_lastUniverse = -1;
}

D3Vector ch_StepAsideSpot(ChCharacter* c)
{
    // The result falls back in steps: the body's position, then the point of its own cell, then a
    // walkable cell found near a random one. The caller must pass a character with a body.
    D3Vector out = c->body->position;
    D3SuperMap* map = ch_GetWalkGrid(c);
    int col, row;
    if (!map || !d3sm_3D2SuperMap(map, &c->body->position, &col, &row, nullptr)) return out;
    D3Vector own;
    if (d3sm_CellToWorld(map, col, row, &own)) out = own;
    const int n = map->size;
    int x = col + rnd_Int(10) - 4, y = row + rnd_Int(10) - 4;
    // Keeps the random cell between 2 and n - 2, so on a 128-cell map column 130 becomes 126.
    x = x < 2 ? 2 : (x > n - 2 ? n - 2 : x);
    y = y < 2 ? 2 : (y > n - 2 ? n - 2 : y);
    int fx, fy;
    D3Vector from;
    d3sm_CellToWorld(map, x, y, &from);
    if (ch_FindWalkableCell(map, &from, &from, x, y, &fx, &fy, 600, 0)) d3sm_CellToWorld(map, fx, fy, &out);
    return out;
}

void ch_StepAside(ChCharacter* c)
{
    // Only a character with an empty queue steps aside, and only for a neighbour that is not
    // walking and lies within 20 units on each axis.
    if (!c || !c->body || c->actions) return;
    ChCharacter* list[CH_NEAR_MAX];
    if (ch_FindNearIdle(c, list, 20.0f) < 1) return;
    D3SuperMap* map = ch_GetWalkGrid(c);
    if (!map) return;
    const D3Vector spot = ch_StepAsideSpot(c);
    int col, row;
    if (!d3sm_3D2SuperMap(map, &spot, &col, &row, nullptr)) return;
    ch_QueueAction(c, CH_ACT_WALK, {col, row, d3_UniverseNumber(c->universe)});
}

void ch_CoarseCell(const D3SuperMap* map, const D3Vector* p, int* column, int* row)
{
    // Positions round to the nearest coarse cell: with 60-unit cells an offset of 89 gives cell 1
    // and 91 gives cell 2. Without a map the origin is the world's zero point.
    const D3Vector o = map ? D3Vector{map->originX, map->originY, map->originZ} : D3Vector{0, 0, 0};
    if (s_grid) s_grid->origin = o;
    const float size = s_grid ? s_grid->cellSize : 60.0f;
    *column = int(std::lround((p->x - o.x) / size));
    *row = int(std::lround((p->z - o.z) / size));
}

void ch_MarkCells(int column, int row, int universe, int32_t klass, int n)
{
    if (universe < 0 || universe >= D3_UNIVERSES || n < 1) return;
    D3SuperMap* map = d3_Universes[universe].superMap;
    // Only the town's map and the current universe's map have a copy to be restored from, so no
    // other map may be marked.
    if (!map || !map->entries || (map != d3_Universes[0].superMap && map != d3_Universe->superMap)) return;
    Copy& copy = map == d3_Universes[0].superMap ? s_town : s_interior;
    if (copy.map != map || copy.size != map->size) copyInto(copy, map);
    // Without a copy the marks could not be undone, so nothing is marked.
    if (copy.map != map) return;
    const int size = map->size;
    auto clampTo = [size](int v) { return v < 0 ? 0 : (v > size ? size : v); };
    // Grows the dirty rectangle to take in the new mark, the upper bounds exclusive. Column 10
    // with n = 3 gives [7, 14); from the empty state, min(256, 7) and max(0, 14) give just that.
    const int cf = std::min(s_colFrom, clampTo(column - n)), ct = std::max(s_colTo, clampTo(column + n + 1));
    const int rf = std::min(s_rowFrom, clampTo(row - n)), rt = std::max(s_rowTo, clampTo(row + n + 1));
    // Cells the rectangle takes in now are unmarked: the copy takes them as they are.
    for (int y = rf; y < rt; y++)
        for (int x = cf; x < ct; x++)
            if (x < s_colFrom || x >= s_colTo || y < s_rowFrom || y >= s_rowTo)
                copy.classes[y * size + x] = map->entries[(y * size + x) * D3SM_WORDS];
    // The bounds move only after the loop above, which needs the old ones to tell new cells from
    // cells already marked. Copying a marked cell would make the mark permanent.
    s_colFrom = cf;
    s_colTo = ct;
    s_rowFrom = rf;
    s_rowTo = rt;
    // The mark is a diamond reaching n - 1 cells: n = 3 covers 5 cells in the middle row, 3 in the
    // rows beside it and 1 in the outer rows, 13 in all. The outermost rows and columns of the map
    // are left alone.
    for (int dr = -(n - 1); dr <= n - 1; dr++) {
        const int y = row + dr;
        if (y < 1 || y > size - 2) continue;
        const int w = n - 1 - std::abs(dr);
        for (int dc = -w; dc <= w; dc++) {
            const int x = column + dc;
            if (x < 1 || x > size - 2) continue;
            map->entries[(y * size + x) * D3SM_WORDS] = klass;
        }
    }
}

void ch_RestoreCells(D3SuperMap* map)
{
    if (map && map->entries) {
        // Both maps share one dirty rectangle, so marks in one map have to be restored before the
        // other is marked.
        const Copy* copy = map == s_town.map ? &s_town : (map == s_interior.map ? &s_interior : nullptr);
        if (copy && copy->classes && copy->size == map->size) {
            const int n = map->size;
            for (int y = s_rowFrom; y < s_rowTo && y < n; y++)
                for (int x = s_colFrom; x < s_colTo && x < n; x++)
                    map->entries[(y * n + x) * D3SM_WORDS] = copy->classes[y * n + x];
        }
    }
    // Emptied even if nothing could be written back; 256 and 0 make the next mark define the
    // rectangle alone.
    s_colFrom = s_rowFrom = 256;
    s_colTo = s_rowTo = 0;
}

namespace {

// One coarse cell a character occupies or is about to enter, with the reason in the flags.
struct Entry {
    int col, row;
    uint8_t flags;
};

enum : uint8_t { OCC_BODY = 0x01, OCC_WAYPOINT = 0x02, OCC_DIAGONAL = 0x04, OCC_TRANSPORT = 0x08 };

ChAction* walkOf(const ChCharacter* q)
{
    return q->actions && q->actions->type == CH_ACT_WALK ? q->actions : nullptr;
}

// Walking: a walk 45 first, with waypoints and not waiting for a path.
bool walksNow(const ChCharacter* q)
{
    const ChAction* a = walkOf(q);
    return a && a->payload.walk.waypoints && a->payload.walk.waitingSince == -1;
}

// A waitingSince of -1 means no wait; any other value means the walk is still waiting for its
// path.
bool waitsForPath(const ChCharacter* q)
{
    const ChAction* a = walkOf(q);
    return a && a->payload.walk.waitingSince != -1;
}

bool waypointWorld(const D3SuperMap* map, const ChWalkState& w, int i, D3Vector* out)
{
    // Waypoint i is the byte pair at 2 * i. An index past the end gives false, so callers may ask
    // beyond the last waypoint.
    if (!w.waypoints || i < 0 || i >= w.count) return false;
    return d3sm_CellToWorld(map, w.waypoints[2 * i], w.waypoints[2 * i + 1], out);
}

// Lists the coarse cells a character takes up, in order: transport, body, then the next waypoint,
// or the next two with a transport. That is at most 4 entries plus 2 corners for each of 3 gaps,
// 10 in all, within the caller's 32.
int occupancy(const D3SuperMap* map, const ChCharacter* q, Entry* out)
{
    Entry e[8];
    int n = 0;
    int col, row;
    if (q->transport && q->transport->object) {
        ch_CoarseCell(map, &q->transport->object->position, &col, &row);
        e[n++] = {col, row, OCC_TRANSPORT};
    }
    ch_CoarseCell(map, &q->body->position, &col, &row);
    e[n++] = {col, row, OCC_BODY};
    if (walksNow(q)) {
        const ChWalkState& w = walkOf(q)->payload.walk;
        D3Vector p;
        const int ahead = q->transport ? 2 : 1;
        for (int k = 0; k < ahead; k++)
            if (waypointWorld(map, w, w.position + k, &p)) {
                ch_CoarseCell(map, &p, &col, &row);
                e[n++] = {col, row, OCC_WAYPOINT};
            }
    }
    int m = 0;
    for (int i = 0; i < n && m < 32; i++) {
        out[m++] = e[i];
        // A diagonal step also claims both corner cells: from (2, 3) to (3, 4) these are (3, 3)
        // and (2, 4). They inherit the earlier entry's flags, so a corner next to a body counts as
        // a body in ch_GetNewPath.
        if (i + 1 < n && e[i].col != e[i + 1].col && e[i].row != e[i + 1].row) {
            const uint8_t f = uint8_t(e[i].flags | OCC_DIAGONAL);
            if (m < 32) out[m++] = {e[i + 1].col, e[i].row, f};
            if (m < 32) out[m++] = {e[i].col, e[i + 1].row, f};
        }
    }
    return m;
}

bool same(const Entry& e, int col, int row)
{
    return e.col == col && e.row == row;
}

// Whether q has already recorded that it slows down for c. ch_GetNewPath then makes c look for
// another way, so the two do not both wait for each other.
bool slowsFor(const ChCharacter* q, const ChCharacter* c)
{
    for (const ChBlocker& b : q->blockers)
        if (b.who == c && (b.code & 0x02)) return true;
    return false;
}

float bodyDistance(const D3Vector& a, const D3Vector& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Cell in the map's own grid, which marking and path search work on, not the coarse grid of the
// conflict test.
int cellOf(const D3SuperMap* map, const D3Vector& p, int* col, int* row)
{
    if (d3sm_3D2SuperMap(map, &p, col, row, nullptr)) return 1;
    return 0;
}

}  // namespace

// Tests the walk against the listed characters and, on a conflict, replaces the near part of its
// waypoints. Returns -1 when there is no usable walk or no path, 0 when the path stays (perhaps at
// a slower pace), -2 when the new path starts on its goal cell, else the number of new points.
int ch_GetNewPath(ChCharacter* c, int count, ChCharacter** list)
{
    ChAction* a = c ? walkOf(c) : nullptr;
    if (!a || !a->payload.walk.waypoints || !c->body) return -1;
    ChWalkState& w = a->payload.walk;
    D3SuperMap* map = ch_GetWalkGrid(c);
    if (!map || !map->entries) return -1;
    const float cell = std::fabs(map->stepX) > 0.0f ? std::fabs(map->stepX) : 1.0f;
    // Radius of about 50 world units in map cells, held to 1 to 10: a cell of 10 units gives 5.
    int r = int(std::lround(50.0f / cell));
    if (r > 10) r = 10;
    if (r < 1) r = 1;
    // A value no real cell has, so a missing waypoint or transport matches nothing.
    int wc = -99999, wr = -99999, tc = -99999, tr = -99999, bc, br;
    D3Vector wp;
    if (waypointWorld(map, w, w.position, &wp)) ch_CoarseCell(map, &wp, &wc, &wr);
    if (c->transport && c->transport->object) ch_CoarseCell(map, &c->transport->object->position, &tc, &tr);
    ch_CoarseCell(map, &c->body->position, &bc, &br);
    if (count > CH_NEAR_MAX) count = CH_NEAR_MAX;

    // Bit 0x01 asks for a new path and ends the test; 2 only slows the character down. A later
    // entry may still turn a 2 into a 1 or 5.
    uint32_t code = 0;
    bool stop = false;
    for (int i = 0; i < count && !(code & 0x01) && !stop; i++) {
        ChCharacter* q = list[i];
        if (!q || !q->body || q == c) continue;
        Entry e[32];
        const int n = occupancy(map, q, e);
        const bool qWalks = walksNow(q);
        for (int k = 0; k < n; k++) {
            const uint8_t f = e[k].flags;
            if ((f & OCC_WAYPOINT) && same(e[k], wc, wr)) {
                code = 1;
                break;
            }
            if (f & OCC_BODY) {
                if (same(e[k], bc, br)) {
                    code = 5;
                    stop = true;
                    break;
                }
                if (same(e[k], wc, wr)) {
                    if (!qWalks) {
                        code = 5;
                        break;
                    }
                    if (slowsFor(q, c)) {
                        code = 1;
                        break;
                    }
                    // Slower the closer the other body is: 100 units give 0.5, and from 200 units
                    // on the factor is 1.
                    c->yieldFactor = std::min(1.0f, bodyDistance(c->body->position, q->body->position) * 0.01f * 0.5f);
                    code = 2;
                    continue;
                }
                // A walking body elsewhere is passed over here, so it is not compared with the own
                // transport's cell.
                if (qWalks) continue;
            }
            if ((f & OCC_TRANSPORT) && same(e[k], wc, wr)) {
                if (!qWalks) {
                    code = 5;
                    break;
                }
                if (slowsFor(q, c)) {
                    code = 1;
                    break;
                }
                const D3Vector& tp = q->transport->object->position;
                c->yieldFactor = std::min(1.0f, bodyDistance(c->body->position, tp) * 0.01f * 0.5f);
                code = 2;
                continue;
            }
            if ((f & (OCC_BODY | OCC_TRANSPORT)) && same(e[k], tc, tr)) {
                code = 1;
                break;
            }
        }
    }
    if (code == 0) return 0;
    // All listed characters get the same code, not just the one in the way. slowsFor reads these
    // entries when a neighbour runs its own test.
    std::memset(c->blockers, 0, sizeof c->blockers);
    for (int i = 0; i < count; i++) c->blockers[i] = {list[i], code};
    if (!(code & 0x01)) return 0;
    if (c->yieldFactor < 0.5f) c->yieldFactor = 0.5f;

    // The others' cells made expensive or impassable for this one search.
    const int u = d3_UniverseNumber(c->universe);
    for (int i = 0; i < count; i++) {
        ChCharacter* q = list[i];
        if (!q || !q->body || q == c) continue;
        int col, row;
        if (walksNow(q)) {
            const ChWalkState& qw = walkOf(q)->payload.walk;
            // Marks two waypoints, starting two earlier when there is a transport, whose path
            // trails behind: position 4 marks 2 and 3 with one, 4 and 5 without. Index 0 is left
            // out.
            int from = qw.position - (q->transport ? 2 : 0);
            if (from < 1) from = 1;
            for (int k = from; k < from + 2 && k < qw.count; k++)
                ch_MarkCells(qw.waypoints[2 * k], qw.waypoints[2 * k + 1], u, k == qw.count - 1 ? D3SM_BORDER : 1,
                             std::min(r, 3));
            if (cellOf(map, q->body->position, &col, &row)) ch_MarkCells(col, row, u, D3SM_BLOCKED, r);
            if (q->transport && q->transport->object && cellOf(map, q->transport->object->position, &col, &row))
                ch_MarkCells(col, row, u, D3SM_BLOCKED, 2 * r);
        } else {
            if (cellOf(map, q->body->position, &col, &row))
                ch_MarkCells(col, row, u, waitsForPath(q) ? D3SM_BLOCKED : D3SM_BORDER, std::min(r, 9));
            if (q->transport && q->transport->object && cellOf(map, q->transport->object->position, &col, &row))
                ch_MarkCells(col, row, u, D3SM_BORDER, 2 * r);
        }
    }

    // Only the next 16 waypoints are searched anew and the rest is kept: position 3 of 40 gives g
    // = 19 and 20 kept points.
    const int g = std::min(w.position + 16, w.count - 1);
    const int rings = (c->universe == &d3_Universes[0] || c->universe->floor) ? 5 * r : 2 * r;
    const D3Vector toward = (w.flags & CH_WALK_EXACT) ? w.exact : c->body->position;
    // The marks may cover the goal, so a walkable cell near it is accepted. From here on every
    // return has to restore the cells, or the marks would stay in the map for everyone.
    int gc, gr;
    if (!ch_FindWalkableCell(map, &c->body->position, &toward, w.waypoints[2 * g], w.waypoints[2 * g + 1], &gc, &gr,
                             rings, 0x01)) {
        ch_RestoreCells(map);
        return -1;
    }
    int sc, sr;
    if (!cellOf(map, c->body->position, &sc, &sr)) {
        ch_RestoreCells(map);
        return -1;
    }
    // A neighbour's mark can cover the start cell as well; the search then begins from a walkable
    // cell close by, if there is one.
    if (d3sm_Class(map, sc, sr) == D3SM_BORDER) {
        int x, y;
        if (ch_FindWalkableCell(map, &c->body->position, &toward, sc, sr, &x, &y, rings, 0x01)) {
            sc = x;
            sr = y;
        }
    }
    uint8_t cells[2 * CH_PATH_CELLS];
    PathBuffer buffer{0, CH_PATH_CELLS, cells};
    if (path_FindPath(&buffer, map, sc, sr, gc, gr, c->movementClass) < 0 || buffer.count < 1) {
        ch_RestoreCells(map);
        return -1;
    }
    uint8_t thin[2 * (CH_PATH_CELLS + 1)];
    const int n = ch_ThinPath(c, cells, buffer.count, thin, CH_PATH_CELLS + 1, map);
    const int kept = w.count - 1 - g;
    int total = n + kept;
    auto* points = static_cast<uint8_t*>(m_alloc_debug(size_t(2 * (total > 0 ? total : 1)), "ch:GetNewPath"));
    if (!points || n < 1) {
        m_free(points);
        ch_RestoreCells(map);
        return -1;
    }
    std::memcpy(points, thin, size_t(2 * n));
    // Joins the untouched tail to the new points: 6 new and 20 kept make 26.
    if (kept > 0) std::memcpy(points + 2 * n, w.waypoints + 2 * (g + 1), size_t(2 * kept));
    // A last point equal to the one before it is dropped, so the walk does not end with a step of
    // no length.
    if (total >= 2 && points[2 * total - 2] == points[2 * total - 4] && points[2 * total - 1] == points[2 * total - 3])
        total--;
    // The old list is freed only now, after its tail has been copied and no failure can follow; a
    // failed search leaves the walk as it was.
    m_free(w.waypoints);
    w.waypoints = points;
    w.count = total;
    w.position = 0;
    w.reserved = -1;
    d3sm_CellToWorld(map, points[2 * (total - 1)], points[2 * (total - 1) + 1], &w.point);
    ch_RestoreCells(map);
    c->pathDelay = 4;
    if (sc == gc && sr == gr) return -2;
    return n;
}

