// Heights, bounds, placement on the ground, tint and universe lookups.
#include "units/d3_tools/d3t_place.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/memory.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_pick.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

// Measures objects by the world corners of their current mesh instance and the floor by its grid
// of heights, and combines both to set an object down. The current instance is the chosen one if
// it has a stock mesh, otherwise the first detail level, and tinting writes to that same instance.
// d3t_PlaceOnGround joins the parts: it takes the object's height range, cuts a ground plan near
// its bottom, collects floor and mesh heights under that plan and shifts the object by the
// difference. World matrices are refreshed on demand through D3C_WORLDOK before corners are
// computed.
D3MeshInstance* current(D3SceneObject* o)
{
    if (!o || !o->draw) return nullptr;
    if (o->chosen && o->chosen->stock) return o->chosen;
    return o->draw->lod[0].stock ? &o->draw->lod[0] : nullptr;
}

// The eight world corners of the object's current instance (in instance->corners).
D3MeshInstance* worldBox(D3SceneObject* o)
{
    D3MeshInstance* inst = current(o);
    if (!inst) return nullptr;
    if (!(o->flagsC & D3C_WORLDOK)) d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
    D3StockMesh* s = inst->stock;
    // A stock mesh may bring its own box function, which goes before the general one. Both receive
    // the world matrix, so the refresh above has to come first.
    return s->worldBox ? s->worldBox(o, inst, &o->draw->world) : d3_GetWorldBox(o, inst, &o->draw->world);
}

// Reads the corners stored in the instance, so worldBox must have filled them for the object's
// present place.
void boxOf(const D3MeshInstance* inst, D3Vector* lo, D3Vector* hi)
{
    *lo = inst->corners[0];
    *hi = inst->corners[0];
    for (const D3Vector& c : inst->corners) {
        lo->x = std::fmin(lo->x, c.x);
        lo->y = std::fmin(lo->y, c.y);
        lo->z = std::fmin(lo->z, c.z);
        hi->x = std::fmax(hi->x, c.x);
        hi->y = std::fmax(hi->y, c.y);
        hi->z = std::fmax(hi->z, c.z);
    }
}

// Local vertices of a stock mesh: its positions, or its box corners without vertex data.
int stockVertices(const D3StockMesh* s, std::vector<D3Vector>& out)
{
    out.clear();
    // Positions are packed as x, y, z, so vertex 2 starts at index 6. The box corners as a
    // substitute still give such a mesh a ground plan.
    if (s->positions && s->vertexCount > 0) {
        for (int i = 0; i < s->vertexCount; i++)
            out.push_back({s->positions[i * 3], s->positions[i * 3 + 1], s->positions[i * 3 + 2]});
    } else {
        out.assign(s->corners, s->corners + 8);
    }
    return int(out.size());
}

// Grid position of a world point on the floor, as floats.
void toGrid(const D3Floor* f, const D3Vector& p, float* col, float* row)
{
    *col = f->xAxis.x != 0.0f ? (p.x - f->origin.x) / f->xAxis.x : 0.0f;
    *row = f->zAxis.z != 0.0f ? (p.z - f->origin.z) / f->zAxis.z : 0.0f;
}

// Search volume of the placement: x and z span the ground plan, y the whole height of the object
// being placed.
struct Box {
    D3Vector lo, hi;
};

// Starts inverted, so that the first height sets both ends: after add(3) lo and hi are 3. While
// nothing has been added, lo stays above hi and empty() holds.
struct Range {
    float lo = 1e35f, hi = -1e35f;
    void add(float y)
    {
        lo = std::fmin(lo, y);
        hi = std::fmax(hi, y);
    }
    bool empty() const { return lo > hi; }
};

// The mesh scan of the placement: faces of meshes around the object that reach into the box.
void meshHeights(D3SceneObject* o, const Box& box, Range* range, bool* seen)
{
    D3MeshInstance* inst = worldBox(o);
    if (!inst) return;
    *seen = true;
    D3Vector lo, hi;
    boxOf(inst, &lo, &hi);
    // There is no lower limit in y: a mesh far below the object still counts as ground, while one
    // that begins at or above the object's top does not.
    if (o->type == D3_MESH && hi.x > box.lo.x && lo.x < box.hi.x && hi.z > box.lo.z && lo.z < box.hi.z &&
        lo.y < box.hi.y) {
        const D3StockMesh* s = inst->stock;
        if (s->positions && s->indices && s->vertexCount > 0 && s->faceCount > 0) {
            // Transforms each vertex once, however many faces share it. The buffer is freed at the
            // end of this block, so an early exit added in between has to free it as well.
            auto* world = static_cast<float*>(m_alloc_debug(sizeof(float) * 3 * size_t(s->vertexCount), "!d3t:Vertices"));
            if (!world) return;
            const D3Matrix& m = o->draw->world;
            for (int i = 0; i < s->vertexCount; i++) {
                const D3Vector p = {s->positions[i * 3], s->positions[i * 3 + 1], s->positions[i * 3 + 2]};
                D3Vector w;
                d3_TransformPoint(&p, &m, &w);
                world[i * 3] = w.x;
                world[i * 3 + 1] = w.y;
                world[i * 3 + 2] = w.z;
            }
            for (int k = 0; k < s->faceCount; k++) {
                const uint16_t* t = s->indices + k * 3;
                // The buffer holds exactly vertexCount points, so a face with an index beyond them
                // is skipped instead of read.
                if (t[0] >= s->vertexCount || t[1] >= s->vertexCount || t[2] >= s->vertexCount) continue;
                float x0 = 1e35f, x1 = -1e35f, z0 = 1e35f, z1 = -1e35f, y0 = 1e35f;
                for (int c = 0; c < 3; c++) {
                    const float* p = world + t[c] * 3;
                    x0 = std::fmin(x0, p[0]);
                    x1 = std::fmax(x1, p[0]);
                    y0 = std::fmin(y0, p[1]);
                    z0 = std::fmin(z0, p[2]);
                    z1 = std::fmax(z1, p[2]);
                }
                // Tests the face's bounding rectangle, not its exact outline, so a slanting face
                // may count although it only passes near the plan.
                if (x1 < box.lo.x || x0 > box.hi.x || z1 < box.lo.z || z0 > box.hi.z || y0 > box.hi.y) continue;
                // Adds all three corners, even those outside the box. With a box top of 5, a face
                // with corner heights 0, 2 and 9 passes because of the 0 and raises the upper end
                // to 9.
                for (int c = 0; c < 3; c++) range->add(world[t[c] * 3 + 1]);
            }
            m_free(world);
        }
    }
    for (D3SceneObject* c = o->child; c; c = c->next) meshHeights(c, box, range, seen);
}

}  // namespace

// Success is 0 here, unlike d3t_GetBoundingSphere, where it is 1. On failure the outputs stay
// unwritten.
int d3t_GetObjectHeightRange(D3SceneObject* o, float* lowest, float* highest)
{
    if (!o || o->type != D3_MESH) return 1;
    D3MeshInstance* inst = worldBox(o);
    if (!inst) return 1;
    D3Vector lo, hi;
    boxOf(inst, &lo, &hi);
    if (lowest) *lowest = lo.y;
    if (highest) *highest = hi.y;
    return 0;
}

int d3t_GetFootprint(D3SceneObject* o, float h, D3Vector* c1, D3Vector* c2, D3Vector* c3, D3Vector* c4)
{
    if (!o || o->type != D3_MESH) return 1;
    D3MeshInstance* inst = current(o);
    if (!inst) return 1;
    if (!(o->flagsC & D3C_WORLDOK)) d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
    std::vector<D3Vector> v;
    stockVertices(inst->stock, v);
    D3Vector lo = {1e35f, 1e35f, 1e35f}, hi = {-1e35f, -1e35f, -1e35f};
    bool any = false;
    // The height test uses world coordinates, but the extent is gathered in local ones. The plan
    // thus turns with the object and fits closer than a rectangle along the world axes.
    for (const D3Vector& p : v) {
        D3Vector w;
        d3_TransformPoint(&p, &o->draw->world, &w);
        if (w.y > h) continue;
        any = true;
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    // A cut below every vertex has no plan.
    if (!any) return 1;
    // The corners run around the rectangle, all at the lowest local y found. d3t_QuadHeightRange
    // splits along the diagonal from the first to the third and depends on this order.
    const D3Vector local[4] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
    D3Vector* out[4] = {c1, c2, c3, c4};
    for (int i = 0; i < 4; i++)
        if (out[i]) d3_LocalToWorld(o, &local[i], out[i]);
    return 0;
}

int d3t_GetBoundingSphere(D3SceneObject* o, D3SceneObject* camera, D3Vector* centre, float* radius)
{
    (void)camera;
    // Needs a stock mesh in the first detail level even when another instance is chosen. Asking
    // for neither output also returns 0.
    if (!o || (!centre && !radius) || !o->draw || !o->draw->lod[0].stock) return 0;
    D3MeshInstance* inst = worldBox(o);
    if (!inst) return 0;
    D3Vector c;
    float r;
    d3_CornerSphere(inst, &c, &r);
    if (centre) *centre = c;
    if (radius) *radius = r;
    return 1;
}

namespace {

void boundsOf(D3SceneObject* o, D3Vector* lo, D3Vector* hi, bool* any, bool withChildren)
{
    D3MeshInstance* inst = worldBox(o);
    if (!inst) return;
    D3Vector a, b;
    boxOf(inst, &a, &b);
    // The first box found sets the limits, so the caller passes lo and hi uninitialised and may
    // read them only once any is true.
    if (!*any) {
        *lo = a;
        *hi = b;
        *any = true;
    } else {
        *lo = {std::fmin(lo->x, a.x), std::fmin(lo->y, a.y), std::fmin(lo->z, a.z)};
        *hi = {std::fmax(hi->x, b.x), std::fmax(hi->y, b.y), std::fmax(hi->z, b.z)};
    }
    if (withChildren)
        for (D3SceneObject* c = o->child; c; c = c->next) boundsOf(c, lo, hi, any, true);
}

}  // namespace

void d3t_GetObjectBounds(D3Vector* minimum, D3Vector* maximum, D3SceneObject* o)
{
    // Without a current instance the outputs keep their old values, and no result reports it;
    // callers should set them beforehand.
    if (!minimum || !maximum || !current(o)) return;
    D3Vector lo, hi;
    bool any = false;
    boundsOf(o, &lo, &hi, &any, true);
    if (!any) return;
    *minimum = lo;
    *maximum = hi;
}

void d3t_GetObjectBox(D3Vector* minimum, D3Vector* maximum, D3SceneObject* o)
{
    if (!minimum || !maximum || !current(o)) return;
    D3Vector lo, hi;
    bool any = false;
    // Leaves the children out, which is the difference from d3t_GetObjectBounds.
    boundsOf(o, &lo, &hi, &any, false);
    if (!any) return;
    *minimum = lo;
    *maximum = hi;
}

int d3t_RowHeightRange(const D3Floor* f, int* lowest, int* highest, int first, int last, int row)
{
    if (!f || !f->heights || !lowest || !highest) return 0;
    const int n = f->size;
    if (row < 0 || row > n - 1) return 0;
    // The ends may come in either order. On a floor of size 64, cells 5 to -3 become 0 to 5, while
    // 70 to 80 lie wholly outside and return 0.
    if (first > last) std::swap(first, last);
    if (last < 0 || first > n - 1) return 0;
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    for (int c = first; c <= last; c++) {
        // Rows lie one after another: with size 64, row 2 and cell 3 are at index 131. The range
        // is widened, never reset, so the caller must start it inverted or with an earlier result.
        const int h = f->heights[row * n + c];
        *lowest = std::min(*lowest, h);
        *highest = std::max(*highest, h);
    }
    return 1;
}

// Walks the grid rows the triangle touches, finds its x extent within each row and lets
// d3t_RowHeightRange widen one shared range by those cells.
int d3t_TriangleHeightRange(const D3Floor* f, float* lowest, float* highest, const D3Vector* a, const D3Vector* b,
                            const D3Vector* c)
{
    if (!f || !f->heights || !a || !b || !c) return 1;
    float gx[3], gz[3];
    toGrid(f, *a, &gx[0], &gz[0]);
    toGrid(f, *b, &gx[1], &gz[1]);
    toGrid(f, *c, &gx[2], &gz[2]);
    const int n = f->size;
    const float zlo = std::fmin(gz[0], std::fmin(gz[1], gz[2])), zhi = std::fmax(gz[0], std::fmax(gz[1], gz[2]));
    const float xlo = std::fmin(gx[0], std::fmin(gx[1], gx[2])), xhi = std::fmax(gx[0], std::fmax(gx[1], gx[2]));
    // Wholly off the floor: nothing is scanned.
    if (zhi < 0.0f || zlo >= float(n) || xhi < 0.0f || xlo >= float(n)) return 1;
    // An inverted byte range, so that the first cell read replaces both ends.
    int lo = 255, hi = 0;
    bool hit = false;
    // Rounds down rather than towards zero: -0.5 belongs to row -1, which the loop's limits leave
    // out, and not to row 0.
    const int r0 = int(std::floor(zlo)), r1 = int(std::floor(zhi));
    for (int r = std::max(r0, 0); r <= std::min(r1, n - 1); r++) {
        // The triangle's x extent over the slab of this row.
        const float s0 = std::fmax(float(r), zlo), s1 = std::fmin(float(r + 1), zhi);
        float x0 = 1e35f, x1 = -1e35f;
        for (int i = 0; i < 3; i++) {
            // A corner inside the slab can be the outermost point of this row, which the edge
            // crossings alone would miss.
            if (gz[i] >= s0 && gz[i] <= s1) {
                x0 = std::fmin(x0, gx[i]);
                x1 = std::fmax(x1, gx[i]);
            }
            const int j = (i + 1) % 3;
            for (float z : {s0, s1}) {
                const float dz = gz[j] - gz[i];
                if (dz == 0.0f) continue;
                // Where the edge crosses the slab border. From x 2, z 1 to x 6, z 3, the border z
                // 2 gives t 0.5 and x 4, the border z 3 gives t 1 and x 6. Edges of constant z are
                // left out to avoid dividing by zero; their ends are covered by the corner test.
                const float t = (z - gz[i]) / dz;
                if (t < 0.0f || t > 1.0f) continue;
                const float x = gx[i] + t * (gx[j] - gx[i]);
                x0 = std::fmin(x0, x);
                x1 = std::fmax(x1, x);
            }
        }
        if (x0 > x1) continue;
        if (d3t_RowHeightRange(f, &lo, &hi, int(std::floor(x0)), int(std::floor(x1)), r)) hit = true;
    }
    if (!hit) return 1;
    // Turns grid heights into world y: height 100 with a y axis of 0.5 and an origin at -10 gives
    // 40.
    if (lowest) *lowest = float(lo) * f->yAxis.y + f->origin.y;
    if (highest) *highest = float(hi) * f->yAxis.y + f->origin.y;
    return 0;
}

int d3t_QuadHeightRange(const D3Floor* f, float* lowest, float* highest, const D3Vector* c1, const D3Vector* c2,
                        const D3Vector* c3, const D3Vector* c4)
{
    float lo1, hi1, lo2, hi2;
    const bool first = d3t_TriangleHeightRange(f, &lo1, &hi1, c1, c2, c3) == 0;
    const bool second = d3t_TriangleHeightRange(f, &lo2, &hi2, c3, c4, c1) == 0;
    if (!first && !second) return 1;
    // Each pair of values is set only if its triangle met the floor, so a half lying off it must
    // not enter the result.
    float lo = first ? lo1 : lo2, hi = first ? hi1 : hi2;
    if (first && second) {
        lo = std::fmin(lo1, lo2);
        hi = std::fmax(hi1, hi2);
    }
    if (lowest) *lowest = lo;
    if (highest) *highest = hi;
    return 0;
}

float d3t_GetTerrainHeight(const D3Vector* position)
{
    const D3SuperMap* m = d3_Universe ? d3_Universe->superMap : nullptr;
    if (!position || !m || !m->heights || m->size < 1) return 0.0f;
    int col, row;
    float here = 0.0f;
    // Returns 0 for a point off the map as well as for a missing map, which a caller cannot tell
    // from real ground at height 0.
    if (!d3sm_3D2SuperMap(m, position, &col, &row, &here)) return 0.0f;
    const int n = m->size;
    float sum = 0.0f;
    // Averages 8 by 8 cells, from 4 before the point's cell to 3 after it. The factor 0.015625
    // below is 1/64 and has to change along with these limits.
    for (int dr = -4; dr <= 3; dr++)
        for (int dc = -4; dc <= 3; dc++) {
            const int c = col + dc, r = row + dr;
            // Cells on or beyond the border count with the height at the point.
            if (c <= 0 || r <= 0 || c >= n - 1 || r >= n - 1) sum += here;
            else sum += m->originY + float(m->heights[r * n + c]) * m->heightStep;
        }
    return sum * 0.015625f;
}

int d3t_PlaceOnGround(D3SceneObject* o, int floorOnly, int useHighest, int unused)
{
    (void)unused;
    if (!o) return 1;
    D3SceneObject* parent = o->parent;
    // A child is detached and set upright, keeping its heading, so that the world height
    // difference found below can be added to its position directly.
    if (parent) {
        d3_Reparent(o, nullptr);
        const D3Vector r = {0.0f, o->rotation.y, 0.0f};
        d3_SetRotation(o, &r);
    }
    // Each return from here on must go through done, or a child would stay without its parent.
    auto done = [&](int result) {
        if (parent) d3_Reparent(o, parent);
        return result;
    };
    if (!current(o)) return done(1);
    // Has to precede the measuring, since the world matrix is recomputed only when it is marked as
    // out of date.
    d3_InvalidateObject(o, 1);
    float lowest, highest;
    if (d3t_GetObjectHeightRange(o, &lowest, &highest)) return done(1);
    // Cuts at a tenth of the height: an object from y 2 to y 12 is cut at 3. Only vertices up to
    // there shape the plan, so wide upper parts do not catch ground beside the foot.
    const float cut = lowest + 0.1f * (highest - lowest);
    D3Vector c[4];
    if (d3t_GetFootprint(o, cut, &c[0], &c[1], &c[2], &c[3])) return done(1);
    Range range;
    D3Floor* floor = d3_Work.floor;
    if (floor) {
        float lo, hi;
        // When a floor exists, an object wholly off it is not placed, even if meshes lie beneath
        // it.
        if (d3t_QuadHeightRange(floor, &lo, &hi, &c[0], &c[1], &c[2], &c[3])) return done(1);
        range.add(lo);
        range.add(hi);
    } else if (floorOnly) {
        return done(1);
    }
    if (!floorOnly) {
        Box box;
        box.lo = {c[0].x, lowest, c[0].z};
        box.hi = {c[0].x, highest, c[0].z};
        // The plan may be turned against the world axes, so its four corners are enclosed in an
        // upright box for the mesh scan.
        for (const D3Vector& p : c) {
            box.lo.x = std::fmin(box.lo.x, p.x);
            box.lo.z = std::fmin(box.lo.z, p.z);
            box.hi.x = std::fmax(box.hi.x, p.x);
            box.hi.z = std::fmax(box.hi.z, p.z);
        }
        bool seen = false;
        D3SceneObject* first = o->parent ? o->parent->child : d3_Head.next;
        // d3_Tail marks the end of the top-level list and is not scanned. The object itself is
        // left out along with its children, since otherwise it would be set down on its own faces.
        for (D3SceneObject* s = first; s && s != &d3_Tail; s = d3_NextSibling(s))
            if (s != o) meshHeights(s, box, &range, &seen);
        if (!floor && !seen) return done(1);
    }
    // Nothing under the object at all: it stays where it is.
    if (range.empty()) return done(1);
    const float ground = useHighest ? range.hi : range.lo;
    // Moves by a difference, because the object's origin need not be at its bottom. With a range
    // of 3 to 5, a lowest point of 2 and position y 2.5, the highest ground gives 5.5 and the
    // lowest 3.5.
    const D3Vector p = {o->position.x, o->position.y + ground - lowest, o->position.z};
    d3_SetPosition(o, &p);
    d3_InvalidateObject(o, 1);
    return done(0);
}

void d3t_SetObjectColor(D3SceneObject* o, int red, int green, int blue)
{
    D3MeshInstance* inst = current(o);
    if (!inst) return;
    // Each part keeps its low 8 bits, so 256 becomes 0 and -1 becomes 255. Red 255, green 128,
    // blue 0 give 0xffff8000. Only the instance current at this moment is coloured.
    inst->tint = 0xff000000u | (uint32_t(red & 0xff) << 16) | (uint32_t(green & 0xff) << 8) | uint32_t(blue & 0xff);
}

void d3t_HighlightObject(D3SceneObject* o, int on)
{
    // Switching off writes black instead of restoring, so a tint set before the highlight is lost.
    if (on) d3t_SetObjectColor(o, 128, 128, 128);
    else d3t_SetObjectColor(o, 0, 0, 0);
}

void d3t_SetObjectTreeColor(D3SceneObject* o, int red, int green, int blue)
{
    if (!o) return;
    std::vector<D3SceneObject*> all;
    // The object's next link is hidden for the walk, so that its following siblings stay out.
    D3SceneObject* next = o->next;
    if (!(o->flagsA & D3A_ROOT)) o->next = nullptr;
    // The callback only collects; colouring waits until the next link is back in place, so no
    // other code runs on the shortened list.
    d3_ForEachObject(nullptr, o, D3M_ALL | D3M_ONLY, [](D3SceneObject* x, void* user) -> int8_t {
        static_cast<std::vector<D3SceneObject*>*>(user)->push_back(x);
        return 1;
    }, &all);
    o->next = next;
    for (D3SceneObject* x : all) d3t_SetObjectColor(x, red, green, blue);
}

int d3t_FindFreeUniverse()
{
    // Finds a slot but does not reserve it: a second call returns the same number until the
    // universe is marked loaded or in use.
    for (int i = 0; i < D3_UNIVERSES; i++)
        if (!d3_Universes[i].loaded && !d3_Universes[i].inUse) return i;
    return -1;
}

int d3t_UniverseIndex(const D3Universe* u) { return u ? d3_UniverseNumber(u) : -1; }

void d3t_InflateTree(D3SceneObject*) {}
