// Building-place sizes and the roads of new buildings.
#include "world/rd_roads.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/error.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_stadt.h"

namespace {

void logName(const char* format, const char* name)
{
    char text[160];
    std::snprintf(text, sizeof text, format, name ? name : "");
    err_Message(text);
}

bool beginsWith(const char* s, const char* prefix)
{
    return s && strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

// Writes one cell into both maps; 255 for either value leaves that map as it is. Callers may pass
// cells beyond the floor's edge, which are dropped here. The texture map runs row by row: with
// size 128, cell (3, 2) is byte 259.
void setCell(RdState* st, int x, int y, int texture, int occupancy)
{
    const int size = st->floor ? st->floor->size : 0;
    if (x < 0 || y < 0 || x >= size || y >= size)
        return;
    if (texture != 255 && st->floor->texMap)
        st->floor->texMap[y * size + x] = uint8_t(texture);
    if (occupancy != 255 && st->map && d3_ModelHooks.setOccupancy)
        d3_ModelHooks.setOccupancy(st->map, x, y, occupancy);
}

int occupancy(const RdState* st, int x, int y)
{
    return st->map && d3_ModelHooks.occupancy ? d3_ModelHooks.occupancy(st->map, x, y) : -1;
}

// The place object of the kind within 100 units of the model's origin.
struct PlaceSearch {
    const char* kind;
    float at[3];
    uint32_t found;
};

// Visitor for forEachObject: returns 1 to pass a node over and 0 once s->found is set. The name
// may carry one extra character before the kind, so the comparison is tried from its first and
// from its second character.
int findPlace(uint32_t node, void* user)
{
    auto* s = static_cast<PlaceSearch*>(user);
    const char* name = d3_ModelHooks.nodeName ? d3_ModelHooks.nodeName(node) : nullptr;
    if (!name || !(beginsWith(name, s->kind) || (name[0] && beginsWith(name + 1, s->kind))))
        return 1;
    float p[3];
    if (!d3_ModelHooks.worldPosition || !d3_ModelHooks.worldPosition(node, p))
        return 1;
    float dx = p[0] - s->at[0], dy = p[1] - s->at[1], dz = p[2] - s->at[2];
    if (dx * dx + dy * dy + dz * dz > 100.0f * 100.0f)
        return 1;
    s->found = node;
    return 0;
}

// A full list drops further cells silently. Coordinates are stored as bytes, so the caller must
// hand over values from 0 to 255.
void append(uint8_t* list, int* len, int x, int y)
{
    if (*len >= RD_PATH_MAX)
        return;
    list[*len * 2] = uint8_t(x);
    list[*len * 2 + 1] = uint8_t(y);
    ++*len;
}

void freeMap(RdState* st)
{
    if (st->map && d3_ModelHooks.deleteSuperMap)
        d3_ModelHooks.deleteSuperMap(st->map);
    st->map = 0;
}

// Writes layer st->einfach on each listed cell, or on the 3 by 3 block around it when wide. It
// needs no super map, which rd_BuildRoad() has already freed by then.
void paint(RdState* st, const uint8_t* list, int len, bool wide)
{
    for (int i = 0; i < len; i++) {
        int x = list[i * 2], y = list[i * 2 + 1];
        int r = wide ? 1 : 0;
        for (int dy = -r; dy <= r; dy++)
            for (int dx = -r; dx <= r; dx++)
                setCell(st, x + dx, y + dy, st->einfach, 255);
    }
}

}  // namespace

BauplatzGroesse* rd_GetBKSize(const char* kind)
{
    for (int i = 0; kind && i < ls_BauplatzAnzahl; i++)
        if (strncasecmp(ls_Bauplatz[i].name, kind, sizeof ls_Bauplatz[i].name) == 0)
            return &ls_Bauplatz[i];
    logName("rd_GetBKSize(): Unbekannter Bauplatz '%s'", kind);
    return nullptr;
}

BauplatzGroesse* rd_AddBKSize(const char* kind, const float min[3], const float max[3])
{
    for (int i = 0; i < ls_BauplatzAnzahl; i++)
        if (strncasecmp(ls_Bauplatz[i].name, kind, sizeof ls_Bauplatz[i].name) == 0)
            return &ls_Bauplatz[i];
    if (ls_BauplatzAnzahl >= LS_BAUPLATZ_MAX) {
        logName("rd_AddBKSize(): no room for '%s'", kind);
        return nullptr;
    }
    BauplatzGroesse& b = ls_Bauplatz[ls_BauplatzAnzahl++];
    // The whole record is cleared first because digestSection() in ls_file.cpp visits all its
    // bytes: leftovers behind the name would make equal records differ.
    std::memset(&b, 0, sizeof b);
    std::snprintf(b.name, sizeof b.name, "%s", kind);
    for (int i = 0; i < 3; i++) {
        b.min[i] = min[i];
        b.max[i] = max[i];
    }
    return &b;
}

// Uses world x and z only. An origin of 100 and a cell width of 50 turn world x 225 into cell 2.5.
// Without the conversion hook the point is taken as a world position already; without a floor, or
// with a zero cell size, the result is 0.
void rd_LocalToCell(float* x, float* y, const float point[3], uint32_t object, const RdState* st)
{
    float w[3] = {point[0], point[1], point[2]};
    if (d3_ModelHooks.objectToWorld)
        d3_ModelHooks.objectToWorld(object, point, w);
    const D3FloorView* f = st->floor;
    *x = f && f->cellX != 0.0f ? (w[0] - f->origin[0]) / f->cellX : 0.0f;
    *y = f && f->cellZ != 0.0f ? (w[2] - f->origin[2]) / f->cellZ : 0.0f;
}

// The corners go round the quad. Each row runs from a point l on the side p[0]-p[3] to a point r
// on the side p[1]-p[2], and cells are sampled along it.
void rd_FillQuad(RdState* st, const float p[4][2], int texture, int occupancy)
{
    auto len2 = [](const float* a, const float* b) {
        float dx = a[0] - b[0], dy = a[1] - b[1];
        return dx * dx + dy * dy;
    };
    float top = len2(p[1], p[0]), bottom = len2(p[2], p[3]);
    // A place larger than the floor many times over is a broken record, not a road.
    const float side = std::sqrt(top > bottom ? top : bottom) + 0.9f;
    // Written as a negated comparison so that a NaN from broken corners is refused as well.
    if (!(side < 8192.0f))
        return;
    int n = 2 * int(side);
    if (n < 1)
        n = 1;
    for (int k = 0; k < n; k++) {
        float t = float(k) / float(n);
        float l[2] = {p[0][0] + (p[3][0] - p[0][0]) * t, p[0][1] + (p[3][1] - p[0][1]) * t};
        float r[2] = {p[1][0] + (p[2][0] - p[1][0]) * t, p[1][1] + (p[2][1] - p[1][1]) * t};
        const float row = std::sqrt(len2(r, l)) + 0.9f;
        if (!(row < 8192.0f))
            continue;
        // Samples lie about half a cell apart: a row 4 cells long gives int(4.9) * 2 = 8 of them.
        // A row under 0.1 cells would give 0 and a division by zero, hence the minimum of 1.
        int m = 2 * int(row);
        if (m < 1)
            m = 1;
        for (int i = 0; i < m; i++) {
            float s = float(i) / float(m);
            float cx = l[0] + (r[0] - l[0]) * s, cy = l[1] + (r[1] - l[1]) * s;
            // Cells outside the floor (negative ones too) are skipped, not wrapped.
            if (!(cx > -1.0f && cy > -1.0f) || cx >= 1e6f || cy >= 1e6f)
                continue;
            setCell(st, int(cx), int(cy), texture, occupancy);
        }
    }
}

// Gives the cells under one place the occupancy 0 in the super map and leaves the texture alone.
// The corners are listed round the rectangle, as rd_FillQuad() expects, all at the lower y.
void rd_AllBauplatzToSupermap(RdState* st, uint32_t place)
{
    const char* name = d3_ModelHooks.nodeName ? d3_ModelHooks.nodeName(place) : nullptr;
    BauplatzGroesse* b = nullptr;
    for (int i = 0; name && i < ls_BauplatzAnzahl; i++)
        if (strncasecmp(ls_Bauplatz[i].name, name, sizeof ls_Bauplatz[i].name) == 0)
            b = &ls_Bauplatz[i];
    if (!b) {
        logName("rd_AllBauplatzToSupermap(): Unbekannter Bauplatz '%s'", name);
        return;
    }
    const float pts[4][3] = {{b->min[0], b->min[1], b->min[2]},
                             {b->max[0], b->min[1], b->min[2]},
                             {b->max[0], b->min[1], b->max[2]},
                             {b->min[0], b->min[1], b->max[2]}};
    float c[4][2];
    for (int i = 0; i < 4; i++)
        rd_LocalToCell(&c[i][0], &c[i][1], pts[i], place, st);
    rd_FillQuad(st, c, 255, 0);
}

void rd_MarkBauplaetze(RdState* st)
{
    if (!lc_SetupHooks.collectFreeBauplaetze)
        return;
    uint32_t places[RD_PLAETZE_MAX];
    int total = 0;
    for (int k = 0; k < INIT_BAUPLATZ_ARTEN && total < RD_PLAETZE_MAX; k++)
        total += lc_SetupHooks.collectFreeBauplaetze(init_BauplatzArt[k], places + total, RD_PLAETZE_MAX - total);
    for (int i = 0; i < total && i < RD_PLAETZE_MAX; i++)
        rd_AllBauplatzToSupermap(st, places[i]);
}

// Each call overwrites path1 and len1, so a caller must copy a path it still needs. A result of 1
// can come with a length of 0.
int rd_PathToRoad(RdState* st, int fx, int fy, int tx, int ty)
{
    st->len1 = 0;
    if (tx < 0 || ty < 0) {
        const int size = st->floor ? st->floor->size : 0;
        // Larger than any distance between two cells of the floor: for size 256 it is 131072,
        // while opposite corners give 2 * 255 * 255 = 130050. Of equally near road cells the first
        // in row order stays.
        int64_t best = 2 * int64_t(size) * size;
        bool found = false;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                int o = occupancy(st, x, y);
                if (o != RD_ROAD && o != RD_ROAD2)
                    continue;
                int64_t d = int64_t(x - fx) * (x - fx) + int64_t(y - fy) * (y - fy);
                if (d < best) {
                    best = d;
                    tx = x;
                    ty = y;
                    found = true;
                }
            }
        if (!found)
            return 0;
    }
    if (!d3_ModelHooks.findPath)
        return 0;
    int n = d3_ModelHooks.findPath(st->map, fx, fy, tx, ty, st->path1, RD_PATH_MAX);
    if (n < 0)
        return 0;
    st->len1 = n > RD_PATH_MAX ? RD_PATH_MAX : n;
    return 1;
}

int rd_BuildRoad(uint32_t model, int gebProt)
{
    // One shared work state, cleared on each call, so the function must not be entered twice at
    // once. s.floor points at a local and holds only during the call.
    static RdState s;
    std::memset(&s, 0, sizeof s);
    D3FloorView floor{};
    if (!model || !d3_ModelHooks.floorView || !d3_ModelHooks.floorView(0, &floor) || floor.size <= 0)
        return 0;
    s.floor = &floor;
    s.map = d3_ModelHooks.createSuperMap ? d3_ModelHooks.createSuperMap(0, floor.size, false) : 0;
    if (!s.map)
        return 0;
    s.einfach = 2;
    s.prunk = 1;
    for (int i = 0; i < 8; i++) {
        char up[72];
        std::snprintf(up, sizeof up, "%.64s", floor.layer[i] ? floor.layer[i] : "");
        for (char* c = up; *c; c++)
            *c = char(std::toupper(static_cast<unsigned char>(*c)));
        if (std::strstr(up, "EINFACHER_WEG"))
            s.einfach = i;
        if (std::strstr(up, "PRUNK_WEG"))
            s.prunk = i;
    }
    // Must come before the path searches, which all run on this super map.
    rd_MarkBauplaetze(&s);
    char kind[64] = "";
    // An empty kind must stop here: as a prefix it would match every named node in findPlace().
    if (!lc_SetupHooks.gebaeudeKindName || !lc_SetupHooks.gebaeudeKindName(gebProt, kind) || !kind[0]) {
        freeMap(&s);
        return 0;
    }
    PlaceSearch search{kind, {0, 0, 0}, 0};
    if (d3_ModelHooks.worldPosition)
        d3_ModelHooks.worldPosition(model, search.at);
    if (d3_ModelHooks.forEachObject)
        d3_ModelHooks.forEachObject(0, 0, 0x180, findPlace, &search);
    BauplatzGroesse* b = search.found ? rd_GetBKSize(kind) : nullptr;
    if (!b) {
        freeMap(&s);
        return 0;
    }
    // The two road starts lie one cell in from the place's corners on the edge of smallest z: with
    // x from 0 to 400 and a cell of 50 they are at x 50 and 350.
    const float a3[3] = {b->min[0] + floor.cellX, b->min[1], b->min[2] + floor.cellZ};
    const float b3[3] = {b->max[0] - floor.cellX, b->min[1], b->min[2] + floor.cellZ};
    float ax, ay, bx, by;
    rd_LocalToCell(&ax, &ay, a3, search.found, &s);
    rd_LocalToCell(&bx, &by, b3, search.found, &s);
    // Bounds a value before it is converted to int; NaN fails too.
    auto near = [](float v) { return v > -65536.0f && v < 65536.0f; };
    if (!near(ax) || !near(ay) || !near(bx) || !near(by) || !rd_PathToRoad(&s, int(ax), int(ay), -1, -1)) {
        freeMap(&s);
        return 0;
    }
    // The next search overwrites path1, so the first corner's path moves to path2.
    std::memcpy(s.path2, s.path1, size_t(s.len1) * 2);
    s.len2 = s.len1;
    if (!rd_PathToRoad(&s, int(bx), int(by), -1, -1)) {
        freeMap(&s);
        return 0;
    }
    // A first path under 5 cells is kept together with the second; otherwise only the shorter one
    // stays. Lengths 3 and 9 give 12 cells, 8 and 6 give the second's 6, 6 and 8 leave the first's
    // 6.
    if (s.len2 < 5) {
        for (int i = 0; i < s.len1; i++)
            append(s.path2, &s.len2, s.path1[i * 2], s.path1[i * 2 + 1]);
    } else if (s.len1 < s.len2) {
        std::memcpy(s.path2, s.path1, size_t(s.len1) * 2);
        s.len2 = s.len1;
    }
    // The front between both corners, in unit steps along the longer axis.
    {
        // From (10, 20) to (14, 22) the steps are 1 and 0.5, giving the cells (10, 20), (11, 20),
        // (12, 21) and (13, 21); the loop stops on reaching column 14, so the end cell is not
        // added.
        float dx = bx - ax, dy = by - ay;
        bool alongX = std::fabs(dx) >= std::fabs(dy);
        float steps = std::fabs(alongX ? dx : dy);
        float sx = alongX ? (dx < 0 ? -1.0f : 1.0f) : (steps > 0 ? dx / steps : 0.0f);
        float sy = alongX ? (steps > 0 ? dy / steps : 0.0f) : (dy < 0 ? -1.0f : 1.0f);
        float x = ax, y = ay;
        for (int guard = 0; guard <= RD_PATH_MAX; guard++) {
            if (alongX ? int(x) == int(bx) : int(y) == int(by))
                break;
            // Front cells become road in the super map, so the door's search below can end at the
            // new front instead of an older road.
            if (d3_ModelHooks.setOccupancy && x >= 0 && y >= 0)
                d3_ModelHooks.setOccupancy(s.map, int(x), int(y), RD_ROAD);
            if (x >= 0 && y >= 0 && x < 256 && y < 256)
                append(s.path2, &s.len2, int(x), int(y));
            x += sx;
            y += sy;
        }
    }
    uint32_t door = d3_ModelHooks.findObject ? d3_ModelHooks.findObject(model, "dummy_TUER") : 0;
    if (!door)
        door = model;
    float dp[3] = {0, 0, 0};
    if (d3_ModelHooks.worldPosition)
        d3_ModelHooks.worldPosition(door, dp);
    const float fx = floor.cellX != 0.0f ? (dp[0] - floor.origin[0]) / floor.cellX : 0.0f;
    const float fy = floor.cellZ != 0.0f ? (dp[2] - floor.origin[2]) / floor.cellZ : 0.0f;
    if (!near(fx) || !near(fy) || !rd_PathToRoad(&s, int(fx), int(fy), -1, -1)) {
        freeMap(&s);
        return 0;
    }
    // Nothing has been painted up to here, so every failed return above leaves the floor's texture
    // untouched.
    freeMap(&s);
    int width = lc_SetupHooks.townMapWidth ? lc_SetupHooks.townMapWidth() : 2048;
    paint(&s, s.path1, s.len1, width < 1920);
    paint(&s, s.path2, s.len2, width < 1920);
    int flags = d3_ModelHooks.universeFlags ? d3_ModelHooks.universeFlags(0) : 0;
    if (!(flags & 2) && lc_SetupHooks.requestFloorRefresh)
        lc_SetupHooks.requestFloorRefresh();
    return 1;
}
