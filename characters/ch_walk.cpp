// Walking: the walkable-cell search and path thinning that walks and stepping
// aside share, the walk handlers, carts. The walk handlers keep their minimal
// form until walking along paths is built: a walk to a cell ends at once, a
// waypoint walk keeps its buffer for the waypoints until it is aborted.
#include "characters/ch_walk.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"

namespace {

int s_footsteps;

bool walkable(const D3SuperMap* map, int c, int r)
{
    const int32_t k = d3sm_Class(map, c, r);
    return k != D3SM_BLOCKED && k != D3SM_BORDER;
}

float distance(const D3Vector& a, const D3Vector& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

D3Vector worldOf(const D3SceneObject* o)
{
    D3Vector w;
    d3_ParentToWorld(o, &o->position, &w);
    return w;
}

}  // namespace

bool ch_FindWalkableCell(const D3SuperMap* map, const D3Vector* from, const D3Vector* reference, int column, int row,
                         int* outColumn, int* outRow, int rings, int flags)
{
    if (!map || !map->entries || !outColumn || !outRow) return false;
    const int n = map->size;
    *outColumn = column;
    *outRow = row;
    if ((flags & 0x10) && column >= 0 && row >= 0 && column < n && row < n && walkable(map, column, row)) return true;
    D3Vector ref;
    if (flags & 0x10) ref = reference ? *reference : D3Vector{0, 0, 0};
    else if (!d3sm_CellToWorld(map, column < 0 ? 0 : (column >= n ? n - 1 : column), row < 0 ? 0 : (row >= n ? n - 1 : row), &ref))
        ref = {0, 0, 0};
    const D3Vector f = from ? *from : ref;
    const bool best = (flags & 0x11) != 0;
    bool found = false;
    float bestSum = 0.0f;
    for (int d = 0; d < rings; d++) {
        for (int dy = -d; dy <= d; dy++) {
            const int y = row + dy;
            if (y < 1 || y > n - 1) continue;
            const int w = d - std::abs(dy);
            for (int dx = -w; dx <= w; dx += (w ? 2 * w : 1)) {
                const int x = column + dx;
                if (x < 0 || x > n - 1 || !walkable(map, x, y)) continue;
                if (!best) {
                    *outColumn = x;
                    *outRow = y;
                    return true;
                }
                D3Vector p;
                d3sm_CellToWorld(map, x, y, &p);
                const float sum = distance(p, f) + distance(p, ref);
                if (!found || sum < bestSum) {
                    found = true;
                    bestSum = sum;
                    *outColumn = x;
                    *outRow = y;
                }
            }
        }
    }
    if (!found) {
        *outColumn = column;
        *outRow = row;
    }
    return found;
}

int ch_ThinPath(const ChCharacter*, const uint8_t* path, int length, uint8_t* out, int capacity, const D3SuperMap* map)
{
    if (!path || !out || length < 1 || capacity < 1 || !map) return 0;
    const float cell = std::fabs(map->stepX) > 0.0f ? std::fabs(map->stepX) : 1.0f;
    int step = int(std::lround(12.0f / cell));
    if (step < 1) step = 1;
    int n = 0;
    for (int i = 1; i < length && n < capacity; i += step) {
        out[2 * n] = path[2 * i];
        out[2 * n + 1] = path[2 * i + 1];
        n++;
    }
    if (n < capacity) {
        out[2 * n] = path[2 * (length - 1)];
        out[2 * n + 1] = path[2 * (length - 1) + 1];
        n++;
    }
    return n;
}

void ch_FreeWaypoints(ChAction* a)
{
    if (!a || (a->type != CH_ACT_WALK && a->type != CH_ACT_WALKPATH)) return;
    m_free(a->payload.walk.waypoints);
    a->payload.walk.waypoints = nullptr;
    a->payload.walk.count = 0;
}

void ch_WalkToCell(ChAction* a)
{
    ch_FreeWaypoints(a);
    ch_FreeAction(a);
}

void ch_WalkOnPath(ChAction* a)
{
    ChWalkState& w = a->payload.walk;
    if (a->abort) {
        ch_FreeWaypoints(a);
        ch_FreeAction(a);
        return;
    }
    if (a->step == 0 && !w.waypoints) {
        w.waypoints = static_cast<uint8_t*>(m_alloc_debug(2 * CH_WAYPOINT_BUFFER, "ch_t:waypoints"));
        w.count = w.waypoints ? CH_WAYPOINT_BUFFER : 0;
        w.waitingSince = -1;
        w.reserved = -1;
    }
}

ChAction* ch_QueueWalkToObject(ChCharacter* c, D3SceneObject* object)
{
    if (!c || !object || !object->universe) return nullptr;
    D3SuperMap* map = ch_GetUniverseGrid(object->universe);
    const D3Vector p = worldOf(object);
    int col, row;
    if (!map || !d3sm_3D2SuperMap(map, &p, &col, &row, nullptr)) return nullptr;
    ChAction* a = ch_QueueAction(c, CH_ACT_WALK, {col, row, d3_UniverseNumber(object->universe)});
    if (a) {
        a->payload.walk.exact = p;
        a->payload.walk.flags |= CH_WALK_EXACT;
    }
    return a;
}

ChAction* ch_QueueWalkToObjectFacing(ChCharacter* c, D3SceneObject* object)
{
    if (!c || !object) return nullptr;
    D3SuperMap* map = ch_GetWalkGrid(c);
    const D3Vector p = worldOf(object);
    int col, row;
    if (!map || !d3sm_3D2SuperMap(map, &p, &col, &row, nullptr)) return nullptr;
    ChAction* a = ch_QueueAction(c, CH_ACT_WALK, {col, row, d3_UniverseNumber(c->universe)});
    if (!a) return nullptr;
    a->payload.walk.exact = p;
    a->payload.walk.flags |= CH_WALK_EXACT;
    const D3Vector ahead = {0, 0, 1};
    D3Vector z;
    d3_LocalToWorld(object, &ahead, &z);
    const float heading = std::atan2(-(z.x - p.x), z.z - p.z);
    ch_QueueAction(c, CH_ACT_TURN, {-int32_t(heading * 57.2957764f), 1});
    return a;
}

ChTransport* ch_AttachTransport(ChCharacter* c, D3SceneObject* object)
{
    if (!c || !c->body || !object) return nullptr;
    if (!c->transport) {
        c->transport = static_cast<ChTransport*>(m_alloc_debug(sizeof(ChTransport), "ch:ch_AttachTransport"));
        if (!c->transport) return nullptr;
    }
    c->transport->object = object;
    object->flagsC = uint8_t((object->flagsC | 0x01) & ~0x02);
    object->flagsA &= uint8_t(~D3A_SAVED);
    object->flagsD &= uint8_t(~D3D_CLUSTER);
    ch_UpdateTransport(c, 1);
    return c->transport;
}

void ch_DetachTransport(ChCharacter* c)
{
    if (!c || !c->transport) return;
    m_free(c->transport);
    c->transport = nullptr;
}

// The cart 70 units behind the body along its z axis, with the body's rotation.
void ch_UpdateTransport(ChCharacter* c, int force)
{
    if (!c || !c->body || !c->transport || !c->transport->object) return;
    ChTransport* t = c->transport;
    const D3Vector p = c->body->position;
    if (!force && std::fabs(p.x - t->last.x) < 0.01f && std::fabs(p.y - t->last.y) < 0.01f &&
        std::fabs(p.z - t->last.z) < 0.01f)
        return;
    const float r = c->body->rotation.y;
    const D3Vector cart = {p.x + 70.0f * std::sin(r), p.y, p.z - 70.0f * std::cos(r)};
    d3_SetPosition(t->object, &cart);
    d3_SetRotation(t->object, &c->body->rotation);
    t->last = p;
}

void ch_ResetFootsteps()
{
    s_footsteps = 0;
}
