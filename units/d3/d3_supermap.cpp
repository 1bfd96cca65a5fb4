// The super map: creation, the build from the floor and the mesh faces (a
// 16.16 scan converter), the enclosed-path fill, and the lookups.
#include "units/d3/d3_supermap.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

// Object flags C.
enum : uint8_t { kExclusion = 0x03, kObstacle = 0x04, kWalkway = 0x08, kNoWalls = 0x10 };

// The table is indexed by ground class and searched from the front, so the position of a word is
// the class it yields and the first word found wins. A layer name holding both SAND and WEG
// becomes class 2, not 11.
const char* const kKeywords[D3SM_CLASSES] = {"_ill*", "_unk*", "SAND", "ERDE", "WIESE", "MOOR", "PFLASTER", "KIESEL",
                                             "FELS", "EIS", "WASSER", "WEG", "WEG", "_ill*", ""};

// Layer classes of the floor last asked.
const D3Floor* classFloor;
// Valid only for the floor in classFloor; d3sm_GroundKind refills it whenever it is asked about
// another floor.
int32_t layerClass[D3FL_LAYERS];

// Works out one class per layer by looking for the keywords inside the layer's name. A layer with
// an empty name, or with no keyword in it, keeps D3SM_UNNAMED. The floor's own names are changed
// to upper case in the process.
void workOutClasses(D3Floor* f)
{
    classFloor = f;
    for (int l = 0; l < D3FL_LAYERS; l++) {
        layerClass[l] = D3SM_UNNAMED;
        char* name = f->layerNames[l];
        if (!name[0]) continue;
        // The cast matters: toupper is undefined for negative values, which a plain char can hold
        // for letters beyond ASCII. The D3FL_NAME bound covers a name that fills its field without
        // a terminator.
        for (int i = 0; i < D3FL_NAME && name[i]; i++) name[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
        for (int k = 0; k < D3SM_CLASSES; k++)
            if (std::strstr(name, kKeywords[k])) {
                layerClass[l] = k;
                break;
            }
    }
}

// A power of two has a single bit set, so n & (n - 1) clears it to zero: 64 & 63 is 0, while 96 &
// 95 leaves 64. The lookups rely on this when they wrap coordinates with size - 1.
bool powerOfTwo(int n) { return n >= 2 && n <= 256 && (n & (n - 1)) == 0; }

struct Box {
    D3Vector lo, hi;
};

// Picks the detail level chosen for the object, or the first one when none is chosen. Null means
// there is nothing to draw or no stock attached, and the callers skip the object.
D3MeshInstance* instanceOf(D3SceneObject* o)
{
    if (!o->draw) return nullptr;
    D3MeshInstance* inst = o->chosen ? o->chosen : &o->draw->lod[0];
    return inst->stock ? inst : nullptr;
}

// An exclusion bit counts only if the map's mask has it too, and an obstacle is never left out.
// With mask 1, flags 0x01 are left out but 0x05 stay in, because the object must still block
// cells.
bool leftOut(const D3SceneObject* o, uint32_t mask)
{
    return (o->flagsC & kExclusion & mask) && !(o->flagsC & kObstacle);
}

void worldPoint(const D3Matrix& m, float x, float y, float z, D3Vector* out)
{
    const D3Vector p = {x, y, z};
    d3_TransformPoint(&p, &m, out);
}

struct GrowArgs {
    Box* box;
};

int8_t growOne(D3SceneObject* o, void* user)
{
    auto* a = static_cast<GrowArgs*>(user);
    if (o->type != D3_MESH) return 1;
    D3MeshInstance* inst = instanceOf(o);
    if (!inst) return 1;
    // Unlike leftOut, this test ignores the map's mask: any exclusion bit keeps the object from
    // growing the box, unless it is an obstacle or a walkway.
    if ((o->flagsC & kExclusion) && !(o->flagsC & (kObstacle | kWalkway))) return 1;
    // Must come before the corners are transformed, since they are read through draw->world.
    d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
    // All eight corners are needed: once the object is rotated, two opposite corners no longer
    // bound it in world space.
    for (const D3Vector& c : inst->stock->corners) {
        D3Vector w;
        worldPoint(o->draw->world, c.x, c.y, c.z, &w);
        Box& b = *a->box;
        b.lo = {std::fmin(b.lo.x, w.x), std::fmin(b.lo.y, w.y), std::fmin(b.lo.z, w.z)};
        b.hi = {std::fmax(b.hi.x, w.x), std::fmax(b.hi.y, w.y), std::fmax(b.hi.z, w.z)};
    }
    return 1;
}

inline int toByte(double v) { return v < 0.0 ? 0 : v > 255.0 ? 255 : int(v); }

// Writes the floor into the map as its first layer; the objects are rasterised over it later and
// compared with these heights. A map at least as fine as the floor is filled by interpolation, a
// coarser one by averaging.
void addFloor(D3SuperMap* map, D3Floor* f)
{
    const int n = map->size, nf = f->size;
    // Goes from a floor height to world height and then to map height steps, so originY and
    // heightStep must be set before this runs.
    auto convert = [&](int h) {
        return toByte(std::trunc((double(h) * f->yAxis.y + f->origin.y - map->originY) / map->heightStep));
    };
    int32_t* e = map->entries;
    // Does nothing on a map that holds heights only, so the code below need not ask each time.
    auto setClass = [&](int cell, int32_t c) {
        if (e) e[cell * D3SM_WORDS] = c;
    };
    auto classAt = [&](int cell) { return e ? e[cell * D3SM_WORDS] : 0; };
    // Number of map cells per floor sample: a 256 map over a 64 floor gives 4. Zero means the
    // floor is finer than the map, which the second half handles.
    int g = n / nf;
    if (g >= 1) {
        for (int z = 0; z < nf; z++)
            for (int x = 0; x < nf; x++) {
                const int cell = z * g * n + x * g;
                map->heights[cell] = uint8_t(convert(f->heights[z * nf + x]));
                setClass(cell, d3sm_GroundKind(f, x, z));
            }
        const int m = n - 1;
        // Fills the gaps by halving the spacing: with g = 4 the first pass sets cells 2 apart, the
        // second those 1 apart. Each pass reads the corners completed by the one before, so the
        // order from coarse to fine matters.
        while (g > 1) {
            const int s = g / 2;
            for (int z = 0; z < n; z += g)
                for (int x = 0; x < n; x += g) {
                    // The mask wraps the far corners, so the last block of a row or column
                    // interpolates towards cell 0 on the other side.
                    const int ia = z * n + x, ib = z * n + ((x + g) & m), ic = ((z + g) & m) * n + x,
                              id = ((z + g) & m) * n + ((x + g) & m);
                    const int A = map->heights[ia], B = map->heights[ib], C = map->heights[ic], D = map->heights[id];
                    const int mean = (A + B + C + D) / 4;
                    const int32_t k = classAt(ia);
                    const int right = z * n + x + s, down = (z + s) * n + x, centre = (z + s) * n + x + s;
                    // An edge midpoint leans on its two ends, with a share of the block's mean.
                    // For A, B, C, D = 10, 20, 30, 40 the mean is 25, right becomes (25 + 20 + 40)
                    // / 5 = 17 and down becomes (25 + 20 + 60) / 5 = 21.
                    map->heights[right] = uint8_t((mean + 2 * A + 2 * B) / 5);
                    map->heights[down] = uint8_t((mean + 2 * A + 2 * C) / 5);
                    map->heights[centre] = uint8_t(mean);
                    // Classes cannot be averaged, so the new cells take the class of the block's
                    // first corner.
                    setClass(right, k);
                    setClass(down, k);
                    setClass(centre, k);
                }
            g = s;
        }
        return;
    }
    // Floor samples per cell along one side: a 256 floor on a 64 map gives 4, so each cell
    // averages 16 heights.
    const int step = nf / n;
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++) {
            long sum = 0;
            int counters[D3SM_CLASSES] = {};
            for (int j = 0; j < step; j++)
                for (int i = 0; i < step; i++) {
                    const int fx = x * step + i, fz = z * step + j;
                    sum += convert(f->heights[fz * nf + fx]);
                    const int c = d3sm_GroundKind(f, fx, fz);
                    if (c >= 0 && c < D3SM_CLASSES) counters[c]++;
                }
            map->heights[z * n + x] = uint8_t(sum / (step * step));
            // The most frequent class wins and a tie goes to the lower number, because only a
            // larger count replaces best. Samples outside the class range are not counted; if none
            // counts, the cell gets class 0.
            int best = 0;
            for (int c = 1; c < D3SM_CLASSES; c++)
                if (counters[c] > counters[best]) best = c;
            setClass(z * n + x, best);
        }
}

// The object's mesh in object space: positions of the stock, or of its device mesh.
bool meshOf(D3StockMesh* s, std::vector<D3Vector>& points, std::vector<int>& faces)
{
    // The caller passes the same vectors for one object after another, so the previous mesh has to
    // be dropped first.
    points.clear();
    faces.clear();
    if (s->positions && s->indices && s->vertexCount > 0 && s->faceCount > 0) {
        for (int i = 0; i < s->vertexCount; i++)
            points.push_back({s->positions[i * 3], s->positions[i * 3 + 1], s->positions[i * 3 + 2]});
        for (int i = 0; i < s->faceCount * 3; i++) faces.push_back(s->indices[i]);
        return true;
    }
    return d3_ReadDeviceMesh(s, points, faces);
}

// Working storage for the whole walk over the objects, kept here so that the vectors can reuse
// their memory. The grid holds three floats per vertex: column, row and height step.
struct AddArgs {
    D3SuperMap* map;
    std::vector<D3Vector> points, world;
    std::vector<int> faces;
    std::vector<float> grid;
};

int8_t addObject(D3SceneObject* o, void* user)
{
    auto* a = static_cast<AddArgs*>(user);
    D3SuperMap* map = a->map;
    if (o->type != D3_MESH) return 1;
    D3MeshInstance* inst = instanceOf(o);
    if (!inst || leftOut(o, map->mask)) return 1;
    // Bit 1 marks cells as blocked, bit 2 writes heights, bit 4 marks a path. With mask 1, flags
    // 0x05 give mode 1, an obstacle that blocks without raising the ground; flags 0x08 give mode
    // 6, a walkway that does both.
    const int mode = ((o->flagsC & kObstacle) ? 1 : 0) | ((o->flagsC & kExclusion & map->mask) ? 0 : 2) |
                     ((o->flagsC & kWalkway) ? 4 : 0);
    // Marking radius in cells, about a quarter of 50 world units, kept within 1 to 4. A stepX of 5
    // gives 10 cells and radius 2; a stepX of 2.5 gives 20 cells, hence 5, cut to 4.
    int r = int(std::trunc(std::trunc(50.0f / map->stepX + 0.5f) / 4.0f));
    r = r < 1 ? 1 : r > 4 ? 4 : r;
    if (!meshOf(inst->stock, a->points, a->faces)) return 1;
    d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
    const int n = map->size;
    const size_t count = a->points.size();
    a->world.resize(count);
    a->grid.resize(count * 3);
    for (size_t i = 0; i < count; i++) {
        d3_TransformPoint(&a->points[i], &o->draw->world, &a->world[i]);
        const D3Vector& w = a->world[i];
        // The steps in d3sm_Build spread the box over n - 1.75 cells, so this offset leaves 0.875
        // of a cell on either side. With n = 64 the box runs from 0.875 to 63.125.
        a->grid[i * 3] = (w.x - map->originX) / map->stepX + 0.875f;
        a->grid[i * 3 + 1] = (w.z - map->originZ) / map->stepZ + 0.875f;
        float h = (w.y - map->originY) / map->heightStep;
        h = h < 1.0f ? 1.0f : h > 254.0f ? 254.0f : h;
        a->grid[i * 3 + 2] = float(int(h));
    }
    const float top = float(n - 1);
    auto clamp = [top](float v) { return v < 0.0f ? 0.0f : v > top ? top : v; };
    for (size_t f = 0; f + 2 < a->faces.size(); f += 3) {
        const int idx[3] = {a->faces[f], a->faces[f + 1], a->faces[f + 2]};
        bool bad = false;
        // One bad index drops just this triangle; without the test it would read past the vertex
        // arrays.
        for (int v : idx)
            if (v < 0 || size_t(v) >= count) bad = true;
        if (bad) continue;
        float pts[6];
        int hs[3];
        bool outside = false;
        for (int k = 0; k < 3; k++) {
            pts[k * 2] = a->grid[size_t(idx[k]) * 3];
            pts[k * 2 + 1] = a->grid[size_t(idx[k]) * 3 + 1];
            hs[k] = int(a->grid[size_t(idx[k]) * 3 + 2]);
            // A triangle with any vertex off the map is dropped whole, not clipped.
            if (pts[k * 2] < 0.0f || pts[k * 2] >= float(n) || pts[k * 2 + 1] < 0.0f || pts[k * 2 + 1] >= float(n))
                outside = true;
        }
        if (outside) continue;
        D3Vector normal;
        d3_TriangleNormal(&a->world[size_t(idx[0])], &a->world[size_t(idx[1])], &a->world[size_t(idx[2])], &normal);
        // Nearly upright faces are handled apart because they cover next to no area seen from
        // above. They also skip the winding test below, so they are drawn whichever way they face.
        const bool wall = std::fabs(normal.y) < 0.05f && !(o->flagsC & kNoWalls);
        if (wall) {
            int high = 0, low = 0;
            for (int k = 1; k < 3; k++) {
                if (a->world[size_t(idx[k])].y > a->world[size_t(idx[high])].y) high = k;
                if (a->world[size_t(idx[k])].y < a->world[size_t(idx[low])].y) low = k;
            }
            auto y = [&](int k) { return a->world[size_t(idx[k])].y; };
            const float maxY = y(high), minY = y(low);
            const float othersHigh = y((high + 1) % 3) + y((high + 2) % 3);
            const float othersLow = y((low + 1) % 3) + y((low + 2) % 3);
            // The apex is the vertex that stands alone in height, measured by its distance from
            // the other two. For heights 0, 0, 10 the top scores 20 and the bottom 10, so the top
            // one is the apex; the pair is then shifted the opposite way.
            const int apex = std::fabs(othersHigh - 2.0f * maxY) > std::fabs(othersLow - 2.0f * minY) ? high : low;
            for (int k = 0; k < 3; k++) {
                const float sgn = k == apex ? -0.875f : 0.875f;
                pts[k * 2] = clamp(pts[k * 2] + sgn * normal.x);
                pts[k * 2 + 1] = clamp(pts[k * 2 + 1] + sgn * normal.z);
            }
        } else {
            const float cross = (pts[2] - pts[0]) * (pts[5] - pts[1]) - (pts[3] - pts[1]) * (pts[4] - pts[0]);
            // Keeps only one winding as seen in the grid: (0,0), (1,0), (0,1) gives +1 and stays,
            // the reverse order gives -1 and goes. Written as a negation so that a NaN is rejected
            // as well.
            if (!(cross > 0.0f)) continue;
            for (float& p : pts) p = clamp(p);
        }
        d3sm_RasterTriangle(pts, hs, map->heights, n, mode, map->entries, r);
    }
    return 1;
}

// Span writers.
void markAround(int32_t* entries, int n, int column, int row, int radius, int32_t mark)
{
    // Covers a diamond, not a square: the reach shrinks by one for each row away from the centre,
    // so radius 1 marks 5 cells and radius 2 marks 13. Cells off the map are skipped.
    for (int dz = -radius; dz <= radius; dz++) {
        const int z = row + dz;
        if (z < 0 || z >= n) continue;
        const int reach = radius - std::abs(dz);
        for (int x = column - reach; x <= column + reach; x++)
            if (x >= 0 && x < n) entries[(z * n + x) * D3SM_WORDS] = mark;
    }
}

// Rounds a 16.16 value up to a whole number: 1.5 becomes 2, and an exact 2 stays 2.
inline int64_t ceil16(int64_t v) { return (v + 0xffff) >> 16; }

}  // namespace

// The class cache knows its floor only by address. Call this when a floor is freed or its layer
// names change, or a later floor at the same address would get the old classes.
void d3sm_ForgetFloor(const D3Floor* floor)
{
    if (floor && floor == classFloor) classFloor = nullptr;
}

// The class of one floor sample. Coordinates wrap through coordMask, and the top bit of the
// texture value means blocked whatever the layer, so it is tested before the layer lookup.
int d3sm_GroundKind(D3Floor* f, int column, int row)
{
    if (!f || !f->texture || f->size <= 0) return D3SM_UNNAMED;
    const uint8_t v = f->texture[(row & f->coordMask) * f->size + (column & f->coordMask)];
    if (v & 0x80) return D3SM_BLOCKED;
    if (f != classFloor) workOutClasses(f);
    // A value that names no layer belongs to none.
    return v < D3FL_LAYERS ? layerClass[v] : D3SM_UNNAMED;
}

// The sign of size chooses the kind of map: 64 gives heights and entries, -64 heights only. Any
// size that is not a power of two from 2 to 256 in magnitude gives null. The caller owns the
// result and ends it with d3sm_Destroy.
D3SuperMap* d3sm_Create(D3Floor* floor, int size, uint32_t mask)
{
    const int n = std::abs(size);
    if (size == 0 || !powerOfTwo(n)) return nullptr;
    auto* map = static_cast<D3SuperMap*>(m_alloc_debug(sizeof(D3SuperMap), "d3_sm:Create"));
    if (!map) return nullptr;
    map->size = n;
    map->mask = mask;
    map->heights = static_cast<uint8_t*>(m_alloc_debug(size_t(n) * size_t(n), "d3_sm:CreateHeight"));
    if (size > 0)
        map->entries = static_cast<int32_t*>(
            m_alloc_debug(sizeof(int32_t) * D3SM_WORDS * size_t(n) * size_t(n), "d3_sm:CreateEntries"));
    if (map->heights) d3sm_Build(map, floor);
    return map;
}

void d3sm_Destroy(D3SuperMap* map)
{
    if (!map) return;
    // The map owns both arrays, and their pointers lie inside it, so it must go last.
    m_free(map->heights);
    m_free(map->entries);
    m_free(map);
}

// Rebuilds the map from scratch: extent first, then steps, floor, objects, enclosed paths and
// border, each resting on the one before. The result is 1 only for a map with entries; a map of
// heights alone is filled too but gives 0.
int d3sm_Build(D3SuperMap* map, D3Floor* floor)
{
    if (!map || map->size <= 0 || !map->heights || !d3_ActiveCamera) return 0;
    const int n = map->size;
    // Starts inside out so that the first corner replaces both ends. If no object grows it, lo
    // stays above hi, which widen below recognises.
    Box box = {{1e10f, 1e10f, 1e10f}, {-1e10f, -1e10f, -1e10f}};
    GrowArgs grow = {&box};
    d3_ForEachObject(nullptr, nullptr, D3M_MESH, growOne, &grow);
    if (map->entries) {
        std::memset(map->entries, 0, sizeof(int32_t) * D3SM_WORDS * size_t(n) * size_t(n));
        // The first word of each cell's record is its class; the other words stay zero from the
        // memset.
        for (int i = 0; i < n * n; i++) map->entries[i * D3SM_WORDS] = D3SM_UNNAMED;
    }
    const bool withFloor = floor && floor->size > 0 && floor->heights;
    if (withFloor) {
        int lo = 255, hi = 0;
        for (const D3FloorTile& t : floor->tiles) {
            if (t.minHeight < lo) lo = t.minHeight;
            if (t.maxHeight > hi) hi = t.maxHeight;
        }
        const float nf = float(floor->size);
        const float x0 = floor->origin.x, x1 = floor->origin.x + nf * floor->xAxis.x;
        const float z0 = floor->origin.z, z1 = floor->origin.z + nf * floor->zAxis.z;
        const float y0 = float(lo) * floor->yAxis.y + floor->origin.y, y1 = float(hi) * floor->yAxis.y + floor->origin.y;
        // In x and z the floor's extent replaces that of the objects, while in y the box only
        // grows, so tall objects still fit. The min and max allow for floor axes that point the
        // negative way.
        box.lo.x = std::fmin(x0, x1);
        box.hi.x = std::fmax(x0, x1);
        box.lo.z = std::fmin(z0, z1);
        box.hi.z = std::fmax(z0, z1);
        box.lo.y = std::fmin(box.lo.y, y0);
        box.hi.y = std::fmax(box.hi.y, y1);
    }
    // An empty or flat box would give no steps (or negative ones): keep every extent at least 1.
    auto widen = [](float& lo, float& hi) {
        if (lo > hi) {
            lo = -0.5f;
            hi = 0.5f;
        } else if (hi - lo < 1.0f) {
            const float mid = (lo + hi) * 0.5f;
            lo = mid - 0.5f;
            hi = mid + 0.5f;
        }
    };
    widen(box.lo.x, box.hi.x);
    widen(box.lo.y, box.hi.y);
    widen(box.lo.z, box.hi.z);
    map->originX = box.lo.x;
    map->originY = box.lo.y + 1.0f;
    // Row 0 lies at the highest z and stepZ is negative, so rows run towards smaller z.
    map->originZ = box.hi.z;
    map->stepX = (box.hi.x - box.lo.x) / (float(n) - 1.75f);
    map->stepZ = (box.lo.z - box.hi.z) / (float(n) - 1.75f);
    // Leaves room within a byte: for a box 253 high the step is 1, and its top, measured from the
    // raised originY, lands on 252.
    map->heightStep = (box.hi.y - box.lo.y) / 253.0f;
    if (withFloor)
        addFloor(map, floor);
    else
        std::memset(map->heights, 0, size_t(n) * size_t(n));
    AddArgs add;
    add.map = map;
    d3_ForEachObject(nullptr, nullptr, D3M_MESH, addObject, &add);
    if (!map->entries) return 0;
    // Has to run before the border is drawn: border cells are neither kind of path, so paths next
    // to the edge would no longer count as enclosed.
    d3sm_FillEnclosed(map, D3SM_PATH, D3SM_INNERPATH);
    for (int i = 0; i < n; i++) {
        map->entries[i * D3SM_WORDS] = D3SM_BORDER;
        map->entries[((n - 1) * n + i) * D3SM_WORDS] = D3SM_BORDER;
        map->entries[(i * n) * D3SM_WORDS] = D3SM_BORDER;
        map->entries[(i * n + n - 1) * D3SM_WORDS] = D3SM_BORDER;
    }
    return 1;
}

// Turns each cell of class a whose four neighbours are a or b into b. Accepting b is what lets
// this work in place, since neighbours to the left and above may already be converted. A 5 by 5
// block of path keeps its outer 16 cells and gets 9 inner ones.
void d3sm_FillEnclosed(D3SuperMap* map, int32_t a, int32_t b)
{
    if (!map || !map->entries) return;
    const int n = map->size;
    int32_t* e = map->entries;
    auto at = [&](int x, int z) { return e[(z * n + x) * D3SM_WORDS]; };
    auto ok = [&](int32_t c) { return c == a || c == b; };
    for (int z = 1; z < n - 1; z++)
        for (int x = 1; x < n - 1; x++)
            if (at(x, z) == a && ok(at(x - 1, z)) && ok(at(x + 1, z)) && ok(at(x, z - 1)) && ok(at(x, z + 1)))
                e[(z * n + x) * D3SM_WORDS] = b;
}

void d3sm_RasterTriangle(const float* points, const int* heights, uint8_t* heightMap, int n, int mode,
                         int32_t* entries, int radius)
{
    if (!points || !heights || n <= 0) return;
    // Drops the mode bits whose target array is absent, so the loops below can use the arrays
    // without testing again.
    if (!entries) mode &= 2;
    if (!heightMap) mode &= 5;
    if (mode == 0) return;
    struct V {
        int64_t x, r, h;
    } v[3];
    for (int k = 0; k < 3; k++)
        v[k] = {int64_t(points[k * 2] * 65536.0f), int64_t(points[k * 2 + 1] * 65536.0f), int64_t(heights[k]) << 16};
    // Brings both windings to the same order, so callers may pass either.
    const int64_t cross = (v[1].x - v[0].x) * (v[2].r - v[0].r) - (v[1].r - v[0].r) * (v[2].x - v[0].x);
    if (cross > 0) std::swap(v[1], v[2]);
    // Top vertex: the smallest row, the later one on a tie; then the others in winding order.
    int top = 0;
    for (int k = 1; k < 3; k++)
        if (v[k].r <= v[top].r) top = k;
    V a = v[top], b = v[(top + 1) % 3], c = v[(top + 2) % 3];
    // Slope of the height plane along a row, the same across the whole triangle. For (0,0), (0,4),
    // (4,0) with heights 0, 0, 8 it is 2 per column, stored as 131072. A triangle without area has
    // div 0 and keeps slope 0.
    const double div = double((c.r - b.r) * (a.x - b.x) - (a.r - b.r) * (c.x - b.x));
    int64_t dhdx = 0;
    if (div != 0.0)
        dhdx = int64_t(std::llround(65536.0 * double((c.r - b.r) * (a.h - b.h) - (a.r - b.r) * (c.h - b.h)) / div));
    // The edge from the top to the lowest vertex spans all rows; the other side changes edges at
    // the middle vertex.
    const V* lowest = b.r > c.r ? &b : &c;
    const V* middle = b.r > c.r ? &c : &b;
    // Blocked wins when an object is both obstacle and walkway.
    const int32_t mark = (mode & 1) ? D3SM_BLOCKED : D3SM_PATH;
    // Position and height of an edge at row R (16.16), from its slopes.
    auto edgeAt = [](const V& p, const V& q, int64_t R, int64_t* x, int64_t* h) {
        const int64_t dr = q.r - p.r;
        // A level edge has no row difference, so its slopes are set to 0 instead of dividing by
        // it.
        const int64_t sx = dr ? ((q.x - p.x) << 16) / dr : 0, sh = dr ? ((q.h - p.h) << 16) / dr : 0;
        *x = p.x + (((R - p.r) * sx) >> 16);
        *h = p.h + (((R - p.r) * sh) >> 16);
    };
    // The start is included and the end is not, for rows and for columns below: an edge from 1.5
    // to 4.0 covers rows 2 and 3. Triangles that share an edge therefore do not both claim the
    // cells on it.
    const int64_t first = ceil16(a.r), end = ceil16(lowest->r);
    for (int64_t row = first; row < end; row++) {
        if (row < 0 || row >= n) continue;
        const int64_t R = row << 16;
        int64_t xl, hl, xr, hr;
        edgeAt(a, *lowest, R, &xl, &hl);
        if (R < middle->r)
            edgeAt(a, *middle, R, &xr, &hr);
        else
            edgeAt(*middle, *lowest, R, &xr, &hr);
        // The long edge may lie on either side, and the heights must change places along with the
        // columns.
        if (xr < xl) {
            std::swap(xl, xr);
            std::swap(hl, hr);
        }
        for (int64_t col = ceil16(xl); col < ceil16(xr); col++) {
            if (col < 0 || col >= n) continue;
            const int64_t h16 = hl + ((((col << 16) - xl) * dhdx) >> 16);
            int h = int(h16 >> 16);
            h = h < 0 ? 0 : h > 255 ? 255 : h;
            const int cell = int(row) * n + int(col);
            if (mode & 2) {
                // The higher surface wins, and an equal one still passes. Cells where the face
                // lies below what is already there get neither height nor mark.
                if (h < heightMap[cell]) continue;
                heightMap[cell] = uint8_t(h);
                if (mode & 5) markAround(entries, n, int(col), int(row), radius, mark);
            } else {
                // The same height test, but nothing is stored: the obstacle blocks cells and
                // leaves the ground height as it was.
                if (heightMap && h < heightMap[cell]) continue;
                markAround(entries, n, int(col), int(row), radius, mark);
            }
        }
    }
}

bool d3sm_3D2SuperMap(const D3SuperMap* map, const D3Vector* p, int* column, int* row, float* height)
{
    if (!map || !p || !column || !row || map->stepX == 0.0f || map->stepZ == 0.0f) return false;
    const int n = map->size;
    const float fx = (p->x - map->originX) / map->stepX, fz = (p->z - map->originZ) / map->stepZ;
    const int c = int(fx), r = int(fz);
    *column = c;
    *row = r;
    // The cell is already handed out at this point, so a caller can see how far off the map the
    // point lies even when the result is false.
    if (c < 0 || c > n - 1 || r < 0 || r > n - 1) return false;
    if (height) {
        const int m = n - 1;
        auto H = [&](int x, int z) {
            return map->originY + (float(map->heights[(z & m) * n + (x & m)]) + 0.5f) * map->heightStep;
        };
        // Height on the plane through this cell and its right and lower neighbours. With 10 here,
        // 14 to the right, 12 below and fractions 0.5 and 0.25, it is 10 + 0.25 * 2 + 0.5 * 4 =
        // 12.5. The mask in H wraps neighbours past the last cell.
        const float h0 = H(c, r);
        *height = h0 + (fz - float(r)) * (H(c, r + 1) - h0) + (fx - float(c)) * (H(c + 1, r) - h0);
    }
    return true;
}

// Uses the plain height step, without the half step that d3sm_3D2SuperMap adds. On false the
// output is untouched.
bool d3sm_CellToWorld(const D3SuperMap* map, int column, int row, D3Vector* out)
{
    if (!map || !out || column < 0 || row < 0 || column >= map->size || row >= map->size) return false;
    *out = {map->originX + float(column) * map->stepX,
            map->originY + float(map->heights[row * map->size + column]) * map->heightStep,
            map->originZ + float(row) * map->stepZ};
    return true;
}

// Searches rings of growing distance, counted as columns plus rows, up to size - 1. Distance 0 is
// the start cell itself. Within a ring the smallest row comes first, then the left cell before the
// right.
bool d3sm_FindNearest(const D3SuperMap* map, int column, int row, int* outColumn, int* outRow)
{
    if (!map || !map->entries || !outColumn || !outRow) return false;
    const int n = map->size;
    for (int d = 0; d < n; d++)
        for (int z = row - d; z <= row + d; z++) {
            if (z < 0 || z >= n) continue;
            const int reach = d - std::abs(z - row);
            const int xs[2] = {column - reach, column + reach};
            // At the tips of the ring both columns are the same cell, so it is looked at once.
            for (int k = 0; k < (reach ? 2 : 1); k++) {
                const int x = xs[k];
                if (x < 0 || x >= n) continue;
                const int32_t c = d3sm_Class(map, x, z);
                if (c != D3SM_BLOCKED && c != D3SM_BORDER) {
                    *outColumn = x;
                    *outRow = z;
                    return true;
                }
            }
        }
    return false;
}

// Follows the line of sight through a screen point over the height map and returns the first cell
// whose ground reaches it. The ray is worked out in grid units, so one step compares directly with
// the stored heights.
bool d3sm_ScreenToCell(const D3SuperMap* map, float sx, float sy, int* column, int* row)
{
    const D3SceneObject* cam = d3_ActiveCamera;
    if (!map || !cam || !column || !row || map->stepX == 0.0f || map->stepZ == 0.0f || map->heightStep == 0.0f)
        return false;
    const D3View& v = d3_View;
    const float scaleX = v.distance != 0.0f ? v.distance : 1.0f;
    const float scaleY = v.verticalScale != 0.0f ? v.verticalScale : -1.0f;
    const D3Vector view = {(sx - v.centreX) / scaleX, (sy - v.centreY) / scaleY, 1.0f};
    const D3Matrix& m = cam->matrix;
    D3Vector d = {view.x * m.m[0][0] + view.y * m.m[0][1] + view.z * m.m[0][2],
                  view.x * m.m[1][0] + view.y * m.m[1][1] + view.z * m.m[1][2],
                  view.x * m.m[2][0] + view.y * m.m[2][1] + view.z * m.m[2][2]};
    D3Vector pos;
    d3_ParentToWorld(cam, &cam->position, &pos);
    float gx = (pos.x - map->originX) / map->stepX, gy = (pos.y - map->originY) / map->heightStep,
          gz = (pos.z - map->originZ) / map->stepZ;
    d = {d.x / map->stepX, d.y / map->heightStep, d.z / map->stepZ};
    const int n = map->size;
    auto inside = [n](float x, float z) { return x >= 0.0f && z >= 0.0f && x < float(n) && z < float(n); };
    // Looking straight up or down, the ray never leaves its cell and the division by longest below
    // would fail, so the cell under the camera is the answer, unless the ray climbs away from
    // ground beneath it.
    if (std::fabs(d.x) < 0.0001f && std::fabs(d.z) < 0.0001f) {
        if (!inside(gx, gz)) return false;
        const int c = int(gx), r = int(gz);
        if (d.y > 0.0f && gy > float(map->heights[r * n + c])) return false;
        *column = c;
        *row = r;
        return true;
    }
    if (gx < 0.0f) return false;
    const float longest = std::fmax(std::fabs(d.x), std::fabs(d.z));
    // Scales the ray to one full cell per step along its main axis: (4, -2, 1) becomes (1, -0.5,
    // 0.25). Each step then moves steadily towards an edge, which ends the loop after about n
    // steps at most.
    d = {d.x / longest, d.y / longest, d.z / longest};
    // A camera that stands outside the map fails this at once, so the ray is not followed in from
    // beyond the edge.
    while (inside(gx, gz)) {
        const int c = int(gx), r = int(gz);
        if (float(map->heights[r * n + c]) >= gy) {
            *column = c;
            *row = r;
            return true;
        }
        gx += d.x;
        gy += d.y;
        gz += d.z;
    }
    return false;
}

// Bytes held by the map, counting only the arrays it has; null gives 0.
int d3sm_MemSize(const D3SuperMap* m)
{
    if (!m) return 0;
    const int n = m->size < 0 ? -m->size : m->size;
    int total = int(sizeof(D3SuperMap));
    if (m->heights) total += n * n;
    if (m->entries) total += n * n * int(7 * sizeof(int32_t));
    return total;
}
