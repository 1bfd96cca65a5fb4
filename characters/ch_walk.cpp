// Walking: the walkable-cell search and path thinning that walks and stepping
// aside share, the walk handlers of 45 (own path, repaired round others) and 58
// (waypoints that arrive from the machine that made the path), turning,
// following the ground, footsteps, following another character, carts.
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
#include "base/error.h"
#include "characters/ch_anim.h"
#include "characters/ch_avoid.h"
#include "characters/ch_frame.h"
#include "world/cm_figure.h"
#include "characters/path_search.h"
#include "sound/d3snd_source.h"
#include "sound/sb_library.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_floor.h"

// Used in place of the sample picked from the ground class wherever floorOf finds no floor.
// Whoever writes it has 31 characters plus the terminating zero.
char ch_StepSample[32] = "normal_s";

namespace {

// Raised by playFootstep and cleared only by ch_ResetFootsteps. Once it stands at 3, further steps
// stay silent until that reset.
int s_footsteps;

bool walkable(const D3SuperMap* map, int c, int r)
{
    const int32_t k = d3sm_Class(map, c, r);
    return k != D3SM_BLOCKED && k != D3SM_BORDER;
}

// Height counts here, unlike in flatDistance.
float distance(const D3Vector& a, const D3Vector& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// An object's position is relative to its parent, while walk targets and grid lookups work in
// world coordinates.
D3Vector worldOf(const D3SceneObject* o)
{
    D3Vector w;
    d3_ParentToWorld(o, &o->position, &w);
    return w;
}

}  // namespace

// The outputs receive the starting cell before the search and keep it when nothing is found, so
// startWalk can ignore the result and let the path search decide. Only a missing map or output
// pointer returns without writing them.
bool ch_FindWalkableCell(const D3SuperMap* map, const D3Vector* from, const D3Vector* reference, int column, int row,
                         int* outColumn, int* outRow, int rings, int flags)
{
    if (!map || !map->entries || !outColumn || !outRow) return false;
    const int n = map->size;
    *outColumn = column;
    *outRow = row;
    // Only 0x10 accepts the given cell outright. With 0x01 it is merely the first candidate and
    // may lose to a neighbour with a smaller sum.
    if ((flags & 0x10) && column >= 0 && row >= 0 && column < n && row < n && walkable(map, column, row)) return true;
    D3Vector ref;
    // The caller's reference matters only with 0x10. Otherwise, even with 0x01, the reference is
    // the world position of the starting cell, clamped into the grid.
    if (flags & 0x10) ref = reference ? *reference : D3Vector{0, 0, 0};
    else if (!d3sm_CellToWorld(map, column < 0 ? 0 : (column >= n ? n - 1 : column), row < 0 ? 0 : (row >= n ? n - 1 : row), &ref))
        ref = {0, 0, 0};
    // Without a from point both distances are measured to the same reference, so the cell closest
    // to it wins.
    const D3Vector f = from ? *from : ref;
    const bool best = (flags & 0x11) != 0;
    bool found = false;
    float bestSum = 0.0f;
    // Ring d holds the cells with |dx| + |dy| = d, starting with the cell itself. With rings = 8
    // the farthest candidates are therefore 7 steps away.
    for (int d = 0; d < rings; d++) {
        for (int dy = -d; dy <= d; dy++) {
            const int y = row + dy;
            if (y < 1 || y > n - 1) continue;
            const int w = d - std::abs(dy);
            // Only the two ends of the row lie on the diamond: for d = 2 and dy = -1, w is 1 and
            // dx takes -1 and 1. At the tips w is 0, and the step of 1 is what ends the loop.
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
                // The sum favours cells lying between the two points, so a walker is not sent past
                // its goal. The strict comparison below keeps the first cell met on a tie.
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

// The start cell is left out unless it is the only one. With step 2, a path of 5 cells gives the
// cells 1, 3 and 4; a path of 4 gives 1, 3 and 3 again, so the last waypoint can appear twice.
int ch_ThinPath(const ChCharacter*, const uint8_t* path, int length, uint8_t* out, int capacity, const D3SuperMap* map)
{
    if (!path || !out || length < 1 || capacity < 1 || !map) return 0;
    // The fallback of 1 avoids a division by zero on a map without a step width.
    const float cell = std::fabs(map->stepX) > 0.0f ? std::fabs(map->stepX) : 1.0f;
    // Waypoints lie about 12 units apart: cells 5 wide give lround(2.4) = 2, so every second cell
    // is taken. Cells 50 wide give 0, which is raised to 1, or the loop below would not advance.
    int step = int(std::lround(12.0f / cell));
    if (step < 1) step = 1;
    int n = 0;
    for (int i = 1; i < length && n < capacity; i += step) {
        out[2 * n] = path[2 * i];
        out[2 * n + 1] = path[2 * i + 1];
        n++;
    }
    // The goal is added only while there is room. searchPath passes one pair more than the longest
    // path, so there the goal is kept at this stage.
    if (n < capacity) {
        out[2 * n] = path[2 * (length - 1)];
        out[2 * n + 1] = path[2 * (length - 1) + 1];
        n++;
    }
    return n;
}


namespace {

constexpr float PI2 = 6.2831853f;

bool isBig(const ChCharacter* c)
{
    return (c->kind & CH_KIND_BIG) != 0;
}

bool inTown(const ChCharacter* c)
{
    return c->universe == &d3_Universes[0];
}

// The floor of the current universe is read from d3_Work, that of others from their own record. A
// null result also matters to callers: it keeps the arrival tolerances tight and selects
// ch_StepSample.
D3Floor* floorOf(const ChCharacter* c)
{
    if (!c->universe) return nullptr;
    return c->universe == d3_Universe ? d3_Work.floor : c->universe->floor;
}

// Never returns zero, so callers may divide by it.
float cellSize(const D3SuperMap* map)
{
    const float s = std::fabs(map->stepX);
    return s > 0.0f ? s : 1.0f;
}

// On false the callers put in a point of their own: takeWaypoint keeps the previous one,
// ch_WalkOnPath uses the body's position.
bool cellWorld(const D3SuperMap* map, int col, int row, D3Vector* out)
{
    return map && d3sm_CellToWorld(map, col, row, out);
}

// A slot counts as the character's only while it still carries the remembered stream. aim,
// setSpeed and halt do nothing otherwise, so they cannot alter an animation that has taken over
// the slot.
bool liveCurrent(const ChCharacter* c)
{
    return c->current && c->currentStream && c->current->stream == c->currentStream;
}

// Whether the walk animation has reached the point it was aimed at (or no longer plays).
bool reached(const ChCharacter* c)
{
    // A lost animation counts as arrival, so the walk moves on instead of waiting for a flag that
    // would not come.
    return !liveCurrent(c) || (c->current->state & D3AS_REACHED) != 0;
}

void aim(ChCharacter* c, const D3Vector& point, float tolerance)
{
    if (!liveCurrent(c)) return;
    D3AnimSlot* s = c->current;
    s->target = point;
    s->targetTolerance = tolerance;
    // The old arrival has to be cleared together with setting the new target, or reached() would
    // report the new point as reached at once.
    s->state = (s->state | D3AS_ACTIVE | D3AS_TARGET) & ~D3AS_REACHED;
    s->playFlags &= ~D3AF_ENDED;
}

void setSpeed(ChCharacter* c, float speed)
{
    if (liveCurrent(c)) c->current->speed = speed;
}

// Halts the walk animation where it is, as if it had reached its target.
void halt(ChCharacter* c)
{
    if (!liveCurrent(c)) return;
    // Setting the reached flag makes reached() true on the next update, which is how an overshot
    // waypoint is passed and the next one taken.
    c->current->state = (c->current->state & ~D3AS_ACTIVE) | D3AS_REACHED;
    c->current->playFlags |= D3AF_ENDED;
}

float flatDistance(const D3Vector& a, const D3Vector& b)
{
    const float x = a.x - b.x, z = a.z - b.z;
    return std::sqrt(x * x + z * z);
}

// Compares axis by axis, a box and not a sphere: an offset of 25 in both x and z is about 35 away,
// yet not farther than 30 here.
bool fartherThan(const D3Vector& a, const D3Vector& b, float d)
{
    return std::fabs(a.x - b.x) > d || std::fabs(a.y - b.y) > d || std::fabs(a.z - b.z) > d;
}

bool fartherFlat(const D3Vector& a, const D3Vector& b, float d)
{
    return std::fabs(a.x - b.x) > d || std::fabs(a.z - b.z) > d;
}

void forgetBlockers(ChCharacter* c)
{
    std::memset(c->blockers, 0, sizeof c->blockers);
}

// The cell under a point, kept within 1 to N - 2.
bool innerCell(const D3SuperMap* map, const D3Vector& p, int* col, int* row)
{
    if (!d3sm_3D2SuperMap(map, &p, col, row, nullptr)) {
        // Off the grid: the nearest border cell inside.
        const float fx = (p.x - map->originX) / map->stepX, fz = (p.z - map->originZ) / map->stepZ;
        *col = int(fx);
        *row = int(fz);
    }
    // On a grid of 100 cells, column 0 becomes 1 and column 99 becomes 98, so paths start and end
    // off the outermost ring.
    const int n = map->size;
    *col = *col < 1 ? 1 : (*col > n - 2 ? n - 2 : *col);
    *row = *row < 1 ? 1 : (*row > n - 2 ? n - 2 : *row);
    // True in every case, since any point is clamped into the grid; callers need not check it.
    return true;
}

// A path into waypoints of the walk (at most limit of them); false when none.
bool searchPath(ChCharacter* c, D3SuperMap* map, int sx, int sy, int gx, int gy, uint8_t** out, int* count,
                int limit, const char* tag)
{
    uint8_t cells[2 * CH_PATH_CELLS];
    PathBuffer buffer{0, CH_PATH_CELLS, cells};
    // On failure neither output is written, so a caller can keep its old path until a new one is
    // certain.
    if (path_FindPath(&buffer, map, sx, sy, gx, gy, c->movementClass) < 0 || buffer.count < 1) return false;
    uint8_t thin[2 * (CH_PATH_CELLS + 1)];
    int n = ch_ThinPath(c, cells, buffer.count, thin, CH_PATH_CELLS + 1, map);
    // Cutting to the limit drops the end of the path, the goal included. The walk then ends at the
    // last waypoint that fitted.
    if (n > limit) n = limit;
    if (n < 1) return false;
    // The buffer passes to the caller, which stores it in the walk; ch_FreeWaypoints releases it.
    auto* w = static_cast<uint8_t*>(m_alloc_debug(size_t(2 * n), tag));
    if (!w) return false;
    std::memcpy(w, thin, size_t(2 * n));
    *out = w;
    *count = n;
    return true;
}

const char* figureName(const ChCharacter* c)
{
    return c->body ? c->body->name : "";
}

// Sends the waypoints from local index first on (flag 0x02), two a command.
void share(ChAction* a, int first)
{
    // Indices are sent relative to the whole shared walk, not to the current buffer. With
    // shareBase 10, count 5 and first 1, the commands carry the points 11 and 12, then 13 and 14,
    // each with a total of 15.
    ChWalkState& w = a->payload.walk;
    if (!(w.flags & CH_WALK_SHARE) || !w.waypoints) return;
    const int total = w.shareBase + w.count;
    for (int i = first; i < w.count; i += 2) {
        const int n = i + 1 < w.count ? 2 : 1;
        cm_ShareChrPathData(figureName(a->owner), w.shareBase + i, total, w.waypoints + 2 * i, n);
    }
    w.sharedCount = total;
}

// Waypoints a shared walk may hold from its base on: the receivers keep 256.
int shareLimit(const ChWalkState& w)
{
    // A shared walk that has already used 250 places may add only 6 more. Unshared walks are bound
    // by the path buffer alone.
    return (w.flags & CH_WALK_SHARE) ? CH_WAYPOINT_BUFFER - w.shareBase : CH_PATH_CELLS + 1;
}

// The waypoints go first because ch_FreeWaypoints reads the action's type and payload. Callers
// must not touch the action afterwards.
void endWalk(ChAction* a)
{
    ch_FreeWaypoints(a);
    ch_FreeAction(a);
}

// Tolerance at a waypoint taken from the table (inner or last, x 3 with a floor).
float waypointTolerance(const ChCharacter* c, bool last)
{
    // Inner waypoints get 15 and the last one 8, for big characters 45 and 24. With a floor these
    // become 45 and 24, or 135 and 72.
    float t = last ? (isBig(c) ? 24.0f : 8.0f) : (isBig(c) ? 45.0f : 15.0f);
    if (floorOf(c)) t *= 3.0f;
    return t;
}

// Sets the three values ch_WalkOnPathRotation works from: the point, the turn still to make, and
// the length of the leg for noticing an overshoot. w.position must already be a valid index.
void takeWaypoint(ChAction* a, D3SuperMap* map)
{
    ChWalkState& w = a->payload.walk;
    ChCharacter* c = a->owner;
    D3Vector p;
    // If the cell has no world position, the previous target stays in force.
    if (!cellWorld(map, w.waypoints[2 * w.position], w.waypoints[2 * w.position + 1], &p)) p = w.point;
    w.point = p;
    w.turnLeft = d3_AngleToPoint(c->body, &p);
    w.legLength = flatDistance(c->body->position, p);
    aim(c, p, waypointTolerance(c, w.position >= w.count - 1));
}

// Starts the walk animation aimed at the waypoint point; false when it cannot be attached.
bool startWalkAnimation(ChAction* a, float tolerance)
{
    ChCharacter* c = a->owner;
    ch_StopAllAnims(c);
    if (!ch_DrawnInstance(c)) ch_InflateMeshes(c);
    D3AnimSlot* s = ch_AttachAni(c, c->transport ? "bewegung/karren_ziehen" : "bewegung/gehen", 1);
    if (!s) return false;
    s->playFlags &= ~D3AF_STOP;
    s->rootMode = 1;
    aim(c, a->payload.walk.point, tolerance);
    // Set only on success. While it is 0 the handlers wait for the previous animation to end and
    // then come here; on false they end the walk.
    a->payload.walk.started = 1;
    return true;
}

void playFootstep(ChAction* a, int klass)
{
    ChCharacter* c = a->owner;
    ChWalkState& w = a->payload.walk;
    if (!liveCurrent(c)) return;
    const int frame = c->current->cur;
    // One animation frame can last several updates, and without this check the same step would
    // sound more than once.
    if (frame == w.footFrame) return;
    w.footFrame = uint8_t(frame);
    if (frame != 4 && frame != 12 && frame != 18 && frame != 24) return;
    // The kind must be exactly a person, so any extra bit in it silences the steps, as does being
    // in town.
    if (c->kind != CH_KIND_PERSON || inTown(c) || s_footsteps >= 3 || !ch_FootstepBank) return;
    if (c->universe != d3_Universe || !ch_AtLocation(c)) return;
    const char* name = "Normal_s";
    switch (klass) {
    case 3: name = "Erde_s"; break;
    case 4: name = "Wiese_s"; break;
    case 6: case 8: case 11: name = "Stein_s"; break;
    case 10: name = "Pfuetze_s"; break;
    default: break;
    }
    // Comes after the switch on purpose: without a floor the ground class has no say in the sound.
    if (!floorOf(c)) name = ch_StepSample;
    SbHandle h = sb_GetSampleHandle(ch_FootstepBank, name);
    // Counted before the handle is checked, so a step whose sample is not found also takes one of
    // the three places.
    s_footsteps++;
    if (h) d3snd_PlayAt(h, c->body, 40, 500.0f);
}

void speedFromGround(ChAction* a, int klass, bool waypointWalk)
{
    ChCharacter* c = a->owner;
    // On blocked or border cells the last speed is kept, so a body brushing an edge does not
    // stall.
    if (klass == D3SM_BLOCKED || klass == D3SM_BORDER) return;
    const bool person = c->body && std::strncmp(c->body->name, "sp_", 3) == 0;
    // Only bodies named "sp_..." that are outside any building (-1) use the adjustable factor; the
    // rest walk at 0.7.
    float g = (c->building == -1 && person) ? ch_WalkSpeedFactor : 0.7f;
    if (waypointWalk && !c->transport) g += 0.2f;
    float ground = (klass == 6 || klass == 11) ? (isBig(c) ? 1.9f : 2.5f) : (isBig(c) ? 1.7f : 2.2f);
    // A normal-sized character with both factors at 1 gets 0.7 x 2.2 = 1.54 on ordinary ground,
    // and 0.9 x 2.2 = 1.98 on a waypoint walk without a cart. It is set anew on each walking
    // update, so changes of yieldFactor take effect at once.
    setSpeed(c, g * c->speedFactor * c->yieldFactor * ground);
}

// A new path towards the followed character (flag 0x08).
void followAgain(ChAction* a, D3SuperMap* map)
{
    ChWalkState& w = a->payload.walk;
    ChCharacter* c = a->owner;
    ChCharacter* f = w.followed;
    if (!f || !f->body || ch_Handle(f) == 0) return;
    int cc, cr, sc, sr, fc, fr, gc, gr;
    innerCell(map, c->body->position, &cc, &cr);
    if (!ch_FindWalkableCell(map, &c->body->position, &c->body->position, cc, cr, &sc, &sr, 8, 0x01)) return;
    innerCell(map, f->body->position, &fc, &fr);
    // With flags 0 the first walkable cell met around the followed character will do, at most 3
    // steps from it. Any failure in this function leaves the old path in use.
    if (!ch_FindWalkableCell(map, &c->body->position, &w.exact, fc, fr, &gc, &gr, 4, 0)) return;
    // Peers number waypoints across the whole walk, so the new path continues at the place of the
    // waypoint just reached.
    const int base = w.shareBase + w.position;
    // The copy lets the limit be worked out for the new base without changing the walk before a
    // path is found.
    ChWalkState probe = w;
    probe.shareBase = base;
    const int limit = shareLimit(probe);
    if (limit < 2) return;
    uint8_t* points;
    int n;
    if (!searchPath(c, map, sc, sr, gc, gr, &points, &n, limit, "ch_t:waypoints")) return;
    // The old buffer is released only now that its replacement exists.
    m_free(w.waypoints);
    w.waypoints = points;
    w.count = n;
    // waypointStep raises the position right after this call, so point 0 is passed over and
    // walking resumes at point 1. That is why sharing below also begins at 1.
    w.position = 0;
    w.reserved = -1;
    // The next renewal is measured from here, not from where the followed character stood at the
    // start of the walk.
    w.followedPosition = f->body->position;
    if (w.flags & CH_WALK_SHARE) {
        w.shareBase = base;
        share(a, 1);
    }
}

// Starting a walk of type 45 (at step 0 or on a restart request); false when it ended.
bool startWalk(ChAction* a)
{
    ChCharacter* c = a->owner;
    ChWalkState& w = a->payload.walk;
    const int u = a->data[2];
    if (ch_AwaitingScene && ch_AwaitingScene(d3_UniverseNumber(c->universe))) {
        endWalk(a);
        return false;
    }
    ch_StopAllAnims(c);
    c->yieldFactor = 1.0f;
    ch_FreeWaypoints(a);
    w.started = 0;
    w.waitingSince = -1;
    forgetBlockers(c);
    bool ok = false;
    D3SuperMap* map = nullptr;
    if (u >= 0 && u < D3_UNIVERSES && c->universe == &d3_Universes[u] && c->body) {
        // The followed character is looked up by name on each start, so a restart does not rely on
        // an old pointer.
        if (w.flags & CH_WALK_FOLLOWING) w.followed = ch_FindByName(w.followedName);
        map = ch_GetWalkGrid(c);
        if (map && map->entries) {
            int sc, sr, tc, tr;
            innerCell(map, c->body->position, &sc, &sr);
            const D3Vector from = c->body->position;
            const D3Vector toward = (w.flags & CH_WALK_EXACT) ? w.exact : from;
            // The result is not needed: without a walkable cell nearby the requested cell stays in
            // tc and tr, and the path search settles whether the walk can start.
            ch_FindWalkableCell(map, &from, &toward, a->data[0], a->data[1], &tc, &tr, 8, int(w.flags));
            w.shareBase = 0;
            uint8_t* points;
            int n;
            if (searchPath(c, map, sc, sr, tc, tr, &points, &n, shareLimit(w), "ch_t:waypoints")) {
                ok = true;
                w.waypoints = points;
                w.count = n;
                w.position = 0;
                w.reserved = -1;
                cellWorld(map, points[0], points[1], &w.point);
                D3Vector target;
                cellWorld(map, tc, tr, &target);
                if (w.followed && w.followed->body) {
                    w.followedPosition = w.followed->body->position;
                } else {
                    w.followedPosition = target;
                    // An exact point more than 30 from the goal cell on some axis is replaced by
                    // the cell's own position. Otherwise the arrival check in waypointStep could
                    // keep restarting the walk for a spot the path does not lead to.
                    if ((w.flags & CH_WALK_EXACT) && fartherThan(target, w.exact, 30.0f)) w.exact = target;
                }
                share(a, 0);
            }
        }
    }
    if (!ok) {
        w.followed = nullptr;
        ch_FreeWaypoints(a);
        // The failure callback may free the action or let it be reused. Only if the handler is
        // still set and the serial is unchanged is it the same action, which then has to be freed
        // here.
        const uint32_t serial = a->serial;
        if (w.failure) w.failure(a);
        if (a->handler && a->serial == serial) ch_FreeAction(a);
        return false;
    }
    return true;
}

// The waypoint step of type 45; true: stop for this frame.
bool waypointStep(ChAction* a, D3SuperMap* map)
{
    ChCharacter* c = a->owner;
    ChWalkState& w = a->payload.walk;
    const bool big = isBig(c);
    // Base tolerance for the detour aim below.
    const float e = big ? 30.0f : 15.0f;
    // Blocking: a shared walk keeps the path every machine walks.
    if (c->pathDelay == 0 && c->kind == CH_KIND_PERSON && !reached(c) && !(w.flags & CH_WALK_SHARE) &&
        (c->universe == d3_Universe || inTown(c))) {
        ChCharacter* list[CH_NEAR_MAX];
        const int n = ch_FindNear(c, list);
        if (n > 0) {
            const int r = ch_GetNewPath(c, n, list);
            if (r == -1) {
                // Nearly stops the character. ch_WalkToCell then returns early for 225 ticks, so
                // this speed stays in force until it resets it to 1.
                setSpeed(c, 0.01f);
                w.waitingSince = int32_t(ch_Time());
                return true;
            }
            if (r == -2) {
                // -2 gives the walk up altogether.
                ch_BlendToRest(c);
                endWalk(a);
                return true;
            }
            if (r > 0) {
                const float k = 50.0f / cellSize(map);
                // Cells 50 wide give k = 1 and a tolerance of 16 for a normal character, cells 25
                // wide give 17. For cells 10 wide k is 5, so the base is doubled to 30 instead.
                float t = e + (k <= 2.0f ? k : e);
                if (floorOf(c)) t *= 3.0f;
                // After a detour the running animation has to be aimed again, and the leg length
                // renewed, or the overshoot test would use the old leg.
                aim(c, w.point, t);
                w.legLength = flatDistance(c->body->position, w.point);
            }
        }
    }
    // At position 0 nothing has to be reached: the first waypoint is passed over at once, since
    // the walker already stands near it.
    if (w.position != 0 && !reached(c)) return false;
    // The followed character is checked only at every fourth waypoint and must have moved more
    // than 70 on an axis, which limits how often a path search runs.
    if ((w.flags & CH_WALK_FOLLOWING) && w.followed && (w.position % 4) == 0 && w.followed->body &&
        fartherThan(w.followed->body->position, w.followedPosition, 70.0f))
        followAgain(a, map);
    w.position++;
    // pathDelay counts waypoints, not time. While it is above zero no new detour is sought, and
    // when it runs out the remembered blockers are dropped.
    if (c->pathDelay > 0 && --c->pathDelay == 0) forgetBlockers(c);
    if (w.position >= w.count) {
        // From here on the missing buffer tells ch_WalkToCell that only the final approach is
        // left.
        ch_FreeWaypoints(a);
        if (w.flags & CH_WALK_EXACT) {
            // Cells 10 wide give 30, cells 50 wide give 75, and a big character gets three times
            // that.
            float tol = std::fmax(1.5f * cellSize(map), 30.0f);
            if (big) tol *= 3.0f;
            // In town the exact point is given up after five retries, so a crowded goal cannot
            // keep the walk going without end.
            if (inTown(c) && w.retries > 4) w.flags &= ~CH_WALK_EXACT;
            const D3Vector p = c->body->position;
            if ((w.flags & CH_WALK_EXACT) && fartherFlat(p, w.exact, tol)) {
                int col, row;
                innerCell(map, w.exact, &col, &row);
                // Too far off: the walk rests for the waiting time and then searches a path
                // afresh, with the cell of the exact point as its goal.
                w.flags |= CH_WALK_RESTART;
                a->step = -1;
                a->data[0] = col;
                a->data[1] = row;
                w.waitingSince = int32_t(ch_Time());
                ch_BlendToRest(c);
                w.retries++;
                return true;
            }
            if ((w.flags & CH_WALK_EXACT) && fartherFlat(p, w.exact, 5.0f)) {
                w.point = w.exact;
                // Any non-zero value makes ch_WalkOnPathRotation measure the angle anew; the
                // number itself is not used as an angle.
                w.turnLeft = -1.0f;
                w.legLength = flatDistance(p, w.exact);
                aim(c, w.exact, 5.0f);
                // Near enough for a straight last leg. The waypoints are gone, so the next updates
                // take the exact branch of ch_WalkToCell, which waits for arrival and then sets
                // the position.
                w.retries++;
                return true;
            }
            // Within 5 units the jump is small enough to place the body directly.
            if (w.flags & CH_WALK_EXACT) d3_SetPosition(c->body, &w.exact);
        }
        ch_BlendToRest(c);
        ch_FreeAction(a);
        return true;
    }
    takeWaypoint(a, map);
    return false;
}

}  // namespace

void ch_FreeWaypoints(ChAction* a)
{
    // payload.walk is valid only for the two walk types, so other actions are left alone.
    if (!a || (a->type != CH_ACT_WALK && a->type != CH_ACT_WALKPATH)) return;
    m_free(a->payload.walk.waypoints);
    a->payload.walk.waypoints = nullptr;
    a->payload.walk.count = 0;
}

// Returns 0 when there is no body, grid or cell. Both walk handlers feed the class on to the
// footstep and the speed.
int ch_FollowGround(ChAction* a)
{
    ChCharacter* c = a ? a->owner : nullptr;
    if (!c || !c->body) return 0;
    D3SuperMap* map = ch_GetWalkGrid(c);
    if (!map || !map->entries) return 0;
    int col, row;
    float sm = 0.0f;
    if (!d3sm_3D2SuperMap(map, &c->body->position, &col, &row, &sm)) return 0;
    const int klass = d3sm_Class(map, col, row);
    const bool ok = klass != D3SM_BLOCKED && klass != D3SM_BORDER;
    D3Floor* floor = floorOf(c);
    // Without a floor a blocked cell gives no usable height, so the body keeps its own.
    if (!ok && !floor) return klass;
    float h = sm;
    float fh;
    // The floor's height wins unless it lies more than 5 below the map on a walkable cell. With
    // the map at 20, a floor at 16 is used while one at 14 is ignored.
    if (floor && d3fl_GetHeight(floor, &c->body->position, 0, nullptr, nullptr, &fh) && !(ok && fh < sm - 5.0f))
        h = fh;
    if (inTown(c)) h += 3.0f;
    D3Vector p = c->body->position;
    // Closing a quarter of the gap per call smooths steps: from 0 towards ground at 8 the body
    // goes to 2, then 3.5.
    p.y += (h - p.y) * 0.25f;
    d3_SetPosition(c->body, &p);
    return klass;
}

void ch_WalkOnPathRotation(ChAction* a)
{
    ChCharacter* c = a->owner;
    ChWalkState& w = a->payload.walk;
    const bool path58 = a->type == CH_ACT_WALKPATH;
    const bool big = isBig(c);
    const D3Vector rot = c->body->rotation;
    const float r = rot.y;
    if (w.turnLeft == 0.0f) {
        // The body already faces the point, so a straight-line distance well beyond the leg means
        // it is walking past. For a leg of 100 the limit is 140, or 120 on a waypoint walk.
        if (flatDistance(c->body->position, w.point) > (path58 ? 1.2f : 1.4f) * w.legLength) {
            // At the last waypoint there is no next one to correct the error, so the body is put
            // on the point.
            if (w.position >= w.count - 1) d3_SetPosition(c->body, &w.point);
            halt(c);
        }
        return;
    }
    // Measured on each update, because the body moves while it turns.
    const float b = d3_AngleToPoint(c->body, &w.point);
    float angle;
    if (std::fabs(b) <= 0.04f) {
        angle = r + b;
        w.turnLeft = 0.0f;
    } else {
        // The first update after the table opened has no previous tick.
        const uint32_t now = ch_Time(), last = ch_LastTime();
        uint32_t ticks = last && now >= last ? now - last : 0;
        // Keeps a long pause from turning into one huge turn.
        if (ticks > 1000) ticks = 1000;
        float step = float(ticks) * 0.9090909f;
        if (big) step *= 0.4f;
        const float m = std::fabs(b);
        float band;
        // The sharper the turn, the faster it goes; the limits are 120, 90, 60 and 30 degrees. For
        // an angle of 1.7 and 2 ticks the step is 1.82 x 0.2, about 0.36 radians, leaving roughly
        // 1.34.
        if (m > 2.0943952f && !big && path58) band = 0.32f;
        else if (m > 1.5707964f) band = 0.2f;
        else if (m > 1.0471976f) band = 0.14f;
        else if (m > 0.5235988f) band = path58 ? 0.08f : 0.06f;
        else band = 0.04f;
        // On turns beyond 120 degrees the character slows to 0.4 so it does not swing out wide.
        // The handler adds 0.01 per update, so full speed is back after about 60.
        if (m > 2.0943952f && !big && !path58) c->yieldFactor = 0.4f;
        step *= band;
        // A step that would pass the target angle ends exactly on it, which prevents swinging to
        // and fro.
        if (step >= m) {
            angle = r + b;
            w.turnLeft = 0.0f;
        } else {
            angle = b < 0.0f ? r - step : r + step;
        }
    }
    angle = std::fmod(angle, PI2);
    // fmod keeps the sign, so negative angles are lifted into the range 0 to 2 pi.
    if (angle < 0.0f) angle += PI2;
    d3_SetRotation3f(c->body, rot.x, angle, rot.z);
}

void ch_WalkToCell(ChAction* a)
{
    ChCharacter* c = a->owner;
    ChWalkState& w = a->payload.walk;
    if (!c || !c->body) {
        endWalk(a);
        return;
    }
    // After arrival the action stays only until the blend to the rest pose is over, so whatever
    // follows does not cut into it.
    if (w.flags & CH_WALK_ARRIVED) {
        if (!c->transition) ch_FreeAction(a);
        return;
    }
    if (a->abort) {
        ch_StopCurrent(c);
        ch_FollowGround(a);
        endWalk(a);
        return;
    }
    if (w.waitingSince != -1) {
        // Nothing else runs while waiting, not even the ground following. Only an abort, tested
        // above, gets through.
        if (int32_t(ch_Time()) < w.waitingSince + 225) return;
        setSpeed(c, 1.0f);
        w.waitingSince = -1;
    }
    if (a->step == 0 || (w.flags & CH_WALK_RESTART)) {
        w.flags &= ~CH_WALK_RESTART;
        if (!startWalk(a)) return;
    }
    D3SuperMap* map = ch_GetWalkGrid(c);
    if (!map) {
        endWalk(a);
        return;
    }
    if (!w.started) {
        if (c->current && !ch_CurrentEnded(c)) return;
        // Cells 50 wide give 15, cells of 25 or less give 30; big characters get twice that.
        float t = (isBig(c) ? 30.0f : 15.0f) * std::fmin(50.0f / cellSize(map), 2.0f);
        if (!startWalkAnimation(a, t)) {
            endWalk(a);
            return;
        }
    }
    const int klass = ch_FollowGround(a);
    playFootstep(a, klass);
    if (c->yieldFactor < 1.0f) c->yieldFactor = std::fmin(1.0f, c->yieldFactor + 0.01f);
    if (w.waypoints) {
        const uint32_t serial = a->serial;
        // waypointStep may have ended the walk and freed the action, so handler and serial are
        // checked before it is used again.
        if (waypointStep(a, map) || !a->handler || a->serial != serial) return;
    } else if (w.flags & CH_WALK_EXACT) {
        // Final approach to the exact point, after waypointStep has freed the waypoints.
        if (reached(c)) {
            ch_BlendToRest(c);
            w.flags |= CH_WALK_ARRIVED;
            d3_SetPosition(c->body, &w.exact);
            return;
        }
    } else {
        // Neither waypoints nor an exact point remain, so there is nothing left to walk to.
        ch_StopCurrent(c);
        ch_FollowGround(a);
        endWalk(a);
        return;
    }
    ch_WalkOnPathRotation(a);
    speedFromGround(a, klass, false);
}

void ch_WalkOnPath(ChAction* a)
{
    ChCharacter* c = a->owner;
    ChWalkState& w = a->payload.walk;
    if (!c || !c->body) {
        endWalk(a);
        return;
    }
    if (a->abort) {
        ch_StopCurrent(c);
        ch_FollowGround(a);
        endWalk(a);
        return;
    }
    if (w.waitingSince != -1) {
        if (int32_t(ch_Time()) < w.waitingSince + 200) return;
        setSpeed(c, 1.0f);
        w.waitingSince = -1;
    }
    D3SuperMap* map = ch_GetWalkGrid(c);
    if (a->step == 0) {
        const int u = a->data[2];
        if (u < 0 || u >= D3_UNIVERSES || c->universe != &d3_Universes[u] || !map) {
            endWalk(a);
            return;
        }
        if (!w.waypoints) {
            // The full 256 pairs are reserved because ch_WritePathData may write at any index. The
            // count below is provisional until the first points arrive and bring the real total.
            w.waypoints = static_cast<uint8_t*>(m_alloc_debug(2 * CH_WAYPOINT_BUFFER, "ch_t:waypoints"));
            if (!w.waypoints) {
                endWalk(a);
                return;
            }
            w.count = CH_WAYPOINT_BUFFER;
        }
        w.position = 0;
        w.started = 0;
        if (!cellWorld(map, a->data[0], a->data[1], &w.point)) w.point = c->body->position;
    }
    if (!map || !w.waypoints) {
        endWalk(a);
        return;
    }
    if (!w.started) {
        if (c->current && !ch_CurrentEnded(c)) return;
        if (!startWalkAnimation(a, isBig(c) ? 30.0f : 15.0f)) {
            endWalk(a);
            return;
        }
    }
    const int klass = ch_FollowGround(a);
    playFootstep(a, klass);
    if (c->yieldFactor < 1.0f) c->yieldFactor = std::fmin(1.0f, c->yieldFactor + 0.01f);
    if (w.position == 0 || reached(c)) {
        if (w.position + 1 >= w.count) {
            ch_BlendToRest(c);
            endWalk(a);
            return;
        }
        // Looks at most 32 places ahead, so a gap left by points that have not arrived is skipped
        // instead of holding up the walk.
        int last = w.position + 32;
        if (last > w.count - 1) last = w.count - 1;
        if (last > CH_WAYPOINT_BUFFER - 1) last = CH_WAYPOINT_BUFFER - 1;
        int next = -1;
        for (int i = w.position + 1; i <= last && next < 0; i++)
            if (w.waypoints[2 * i] || w.waypoints[2 * i + 1]) next = i;
        // A pair of zeros counts as not yet arrived. With none ready the walk halts, and since
        // halt marks the target reached, the next update searches again.
        if (next < 0) {
            halt(c);
            return;
        }
        w.position = next;
        takeWaypoint(a, map);
    }
    ch_WalkOnPathRotation(a);
    speedFromGround(a, klass, true);
}

int ch_WritePathData(ChCharacter* c, int32_t index, int32_t count, const uint8_t points[4])
{
    // Only the first action in the character's list is considered; a waypoint walk queued behind
    // another gets no points.
    ChAction* a = c ? c->actions : nullptr;
    // The machine that made the path gets its own waypoints back from the server.
    if (a && a->type == CH_ACT_WALK && (a->payload.walk.flags & CH_WALK_SHARE)) return CH_PATHDATA_OWN;
    if (!a || a->type != CH_ACT_WALKPATH || !a->payload.walk.waypoints) return CH_PATHDATA_NO_WALK;
    if (count > CH_WAYPOINT_BUFFER) count = CH_WAYPOINT_BUFFER;
    if (index < 0 || count < 1 || index >= count) return CH_PATHDATA_BAD_INDEX;
    const D3SuperMap* map = c->universe ? c->universe->superMap : nullptr;
    const int n = map ? map->size : CH_WAYPOINT_BUFFER;
    // Both pairs are checked before anything is written, so a bad command leaves the walk
    // unchanged. The second counts only if it lies inside the path: with count 5 and index 4 just
    // the first pair is used.
    for (int k = 0; k < 2 && index + k < count; k++)
        if (points[2 * k] >= n || points[2 * k + 1] >= n) return CH_PATHDATA_BAD_CELL;
    ChWalkState& w = a->payload.walk;
    // The newest total applies, so the path can grow when the sender finds a new way during the
    // walk.
    w.count = count;
    for (int k = 0; k < 2 && index + k < count; k++) {
        w.waypoints[2 * (index + k)] = points[2 * k];
        w.waypoints[2 * (index + k) + 1] = points[2 * k + 1];
    }
    return CH_PATHDATA_OK;
}

ChAction* ch_QueueWalkToObject(ChCharacter* c, D3SceneObject* object)
{
    if (!c || !object || !object->universe) return nullptr;
    D3SuperMap* map = ch_GetUniverseGrid(object->universe);
    const D3Vector p = worldOf(object);
    int col, row;
    if (!map || !d3sm_3D2SuperMap(map, &p, &col, &row, nullptr)) return nullptr;
    // The universe is the object's. startWalk fails the walk if the character is not in that
    // universe when its turn comes.
    ChAction* a = ch_QueueAction(c, CH_ACT_WALK, {col, row, d3_UniverseNumber(object->universe)});
    if (a) {
        a->payload.walk.exact = p;
        a->payload.walk.flags |= CH_WALK_EXACT;
    }
    return a;
}

// Unlike ch_QueueWalkToObject this uses the character's own grid and universe, so both are
// expected to be in the same one.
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
    // The difference between the object's position and a point one unit ahead of it gives the
    // direction it faces.
    const float heading = std::atan2(-(z.x - p.x), z.z - p.z);
    // Queued behind the walk, so the turn follows the arrival. The angle is cut to whole degrees,
    // and the walk is returned whether or not the turn could be queued.
    ch_QueueAction(c, CH_ACT_TURN, {-int32_t(heading * 57.2957764f), 1});
    return a;
}

namespace {

// The cart's height on the ground under it, like a body's; false off the grid.
bool cartGround(const ChCharacter* c, const D3Vector& p, float* h)
{
    const D3SuperMap* map = c->universe ? c->universe->superMap : nullptr;
    int col, row;
    float sm = 0.0f;
    if (!map || !map->entries || !d3sm_3D2SuperMap(map, &p, &col, &row, &sm)) return false;
    const int klass = d3sm_Class(map, col, row);
    const bool ok = klass != D3SM_BLOCKED && klass != D3SM_BORDER;
    float fh;
    *h = sm;
    D3Floor* floor = floorOf(c);
    // The same choice between floor and map as in ch_FollowGround, but a blocked cell without a
    // floor still yields the map's height.
    if (floor && d3fl_GetHeight(floor, &p, 0, nullptr, nullptr, &fh) && !(ok && fh < sm - 5.0f)) *h = fh;
    if (inTown(c)) *h += 3.0f;
    return true;
}

}  // namespace

ChTransport* ch_AttachTransport(ChCharacter* c, D3SceneObject* object)
{
    if (!c || !c->body || !object) return nullptr;
    // A character that already has a cart keeps its record and only the object is exchanged. The
    // record belongs to the character, the object does not.
    if (!c->transport) {
        c->transport = static_cast<ChTransport*>(m_alloc_debug(sizeof(ChTransport), "ch:ch_AttachTransport"));
        if (!c->transport) return nullptr;
    }
    c->transport->object = object;
    object->flagsC = uint8_t((object->flagsC | 0x01) & ~0x02);
    object->flagsA &= uint8_t(~D3A_SAVED);
    object->flagsD &= uint8_t(~D3D_CLUSTER);
    const D3Vector behind = {0, 0, -70.0f};
    D3Vector p;
    d3_LocalToWorld(c->body, &behind, &p);
    // The cart starts at the body's height; ch_UpdateTransport brings it to the ground beneath it.
    p.y = c->body->position.y;
    d3_SetPosition(object, &p);
    d3_SetRotation(object, &c->body->rotation);
    c->transport->last = c->body->position;
    return c->transport;
}

void ch_DetachTransport(ChCharacter* c)
{
    if (!c || !c->transport) return;
    // Only the record is freed. The object stays where it is, with the flags set on attaching.
    m_free(c->transport);
    c->transport = nullptr;
}

// The cart follows on the line from the body through a point ahead of it, 70 behind.
void ch_UpdateTransport(ChCharacter* c, int force)
{
    if (!c || !c->body || !c->transport || !c->transport->object) return;
    ChTransport* t = c->transport;
    D3SceneObject* cart = t->object;
    const D3Vector p = c->body->position;
    // t->last changes only when the cart is really moved, so slow motion adds up: at 0.004 per
    // update the third one passes the threshold.
    if (!force && std::fabs(p.x - t->last.x) < 0.01f && std::fabs(p.y - t->last.y) < 0.01f &&
        std::fabs(p.z - t->last.z) < 0.01f)
        return;
    ChUniverseScope scope(c->universe);
    const D3Vector hitch = {p.x + c->body->offset.x, p.y + c->body->offset.y, p.z + c->body->offset.z};
    const float moved = distance(hitch, t->last);
    const D3Vector ahead = {0, 0, 1};
    D3Vector z;
    d3_LocalToWorld(cart, &ahead, &z);
    const D3Vector cp = cart->position;
    // The cart is first pushed forward along its own heading by the distance covered. This makes
    // it swing in behind the body gradually instead of snapping into line.
    const D3Vector front = {cp.x + (z.x - cp.x) * moved, cp.y, cp.z + (z.z - cp.z) * moved};
    float dx = front.x - p.x, dz = front.z - p.z;
    float len = std::sqrt(dx * dx + dz * dz);
    // If that point falls on the body there is no direction to take, so the cart's present
    // position supplies it.
    if (len < 1e-4f) {
        dx = cp.x - p.x;
        dz = cp.z - p.z;
        len = std::sqrt(dx * dx + dz * dz);
    }
    D3Vector np = cp;
    // With the body at (0, 0) and the point at (3, -4) the length is 5 and the cart goes to (42,
    // -56), again 70 away. If both lengths vanish it stays put.
    if (len > 1e-4f) np = {p.x + dx / len * 70.0f, cp.y, p.z + dz / len * 70.0f};
    float h;
    // A forced update sets the height at once, others close a quarter of the gap like
    // ch_FollowGround.
    if (cartGround(c, np, &h)) np.y = force ? h : cp.y + (h - cp.y) * 0.25f;
    d3_SetPosition(cart, &np);
    // Taken after the move, so the cart faces the body from its new place.
    const float turn = d3_AngleToPoint(cart, &p);
    D3Vector rot = cart->rotation;
    rot.y = std::fmod(rot.y + turn + PI2, PI2);
    d3_SetRotation(cart, &rot);
    t->last = p;
}

// Has to run once per frame, or footsteps fall silent after the third.
void ch_ResetFootsteps()
{
    s_footsteps = 0;
}

int ch_FootstepsThisFrame()
{
    return s_footsteps;
}
