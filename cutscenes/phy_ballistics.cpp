// Ball bodies, launch and scatter, the flight step against the ground of universe
// 0's super map, and the closed-form aiming search.
#include "cutscenes/phy_ballistics.h"

#include <cmath>

#include "base/random.h"
#include "base/timebase.h"
#include "cutscenes/phy_wind.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"

namespace {

// Simulates ball shots over the height grid of universe 0. phy_LaunchProjectile fills a record,
// phy_ScatterProjectile may vary it before the first step, and repeated calls of one stepper move
// it until it has landed or is lost. Steps have a fixed length and are counted in local ticks, so
// a late call catches up by making more of them. A record that arrives in flight must pass
// phy_ReceiveShot first, which ties it to the local tick. Velocities are in metres per second and
// positions in world units. phy_AimSolution is separate and solves a windless arc.
const float kGravity = 9.81f;
const float kAirDensity = 1.2f;
const float kAirForce = 1.5f;
// 2.5 metres in world units (2.5 x 39.370079): a ball counts as touching the ground when it is
// lower than this above it.
const float kClearance = 98.4252f;
const float kUnitsPerMetre = 39.370079f;
// 1/74 of a second; kStepB is half of it, 1/148.
const float kStepA = 0.013513514f;
const float kStepB = 0.0067567569f;
// Ground contact ends a flight only from step 51 on, so a ball starting close to the ground is not
// stopped at once.
const uint32_t kLandAfter = 50;
// Steps one call makes at most; a longer catch-up goes on in the next calls.
const int32_t kMaxStepsPerCall = 100000;

int32_t localTick()
{
    return int32_t(tb_Tick.load());
}

bool finite(const D3Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The cell and ground height of a point; false off the map. Points the grid's
// arithmetic cannot turn into a cell (not finite, or far beyond any map) are off it.
bool lookup(const D3SuperMap* map, const D3Vector& p, int* cx, int* cz, float* height)
{
    if (!map || !finite(p) || map->stepX == 0.0f || map->stepZ == 0.0f)
        return false;
    const float fx = (p.x - map->originX) / map->stepX, fz = (p.z - map->originZ) / map->stepZ;
    // 2 to the power of 30, which leaves room within a 32-bit cell number. The negated comparison
    // below also rejects a quotient that is not a number.
    const float far = 1073741824.0f;
    if (!(std::fabs(fx) < far && std::fabs(fz) < far))
        return false;
    return d3sm_3D2SuperMap(map, &p, cx, cz, height);
}

// Universe 0 is fixed here, whichever universe is current.
const D3SuperMap* groundMap()
{
    return d3_Universes[0].superMap;
}

float airForce(float area, float x)
{
    return 0.5f * kAirDensity * kAirForce * area * x * std::fabs(x);
}

int step(BallisticShot* s, float dt)
{
    if (s->state != PHY_SHOT_FLYING)
        return 0;
    // Subtracted as unsigned numbers so that the elapsed ticks stay right when the counter wraps.
    int32_t n = int32_t(uint32_t(localTick()) - uint32_t(s->stepTick));
    const D3SuperMap* map = groundMap();
    int cx = 0, cz = 0;
    float h = 0.0f;
    // Done even when no tick has passed: the loop needs the starting cell, and a shot off the map
    // is lost at once.
    if (!lookup(map, s->position, &cx, &cz, &h)) {
        s->state = PHY_SHOT_LOST;
        s->energy = 0.0f;
        return 0;
    }
    const float area = s->area, mass = s->mass;
    const D3Vector fw = {airForce(area, s->wind.x), airForce(area, s->wind.y), airForce(area, s->wind.z)};
    if (n <= 0)
        return 1;
    if (n > kMaxStepsPerCall)
        n = kMaxStepsPerCall;
    // Returns the change of velocity over one step, not an acceleration, since dt is already
    // multiplied in. Gravity acts on y alone and is not divided by the mass.
    auto accel = [&](const D3Vector& v) {
        return D3Vector{(airForce(area, v.x) + fw.x) * dt / mass,
                        (airForce(area, v.y) + fw.y) * dt / mass - kGravity * dt,
                        (airForce(area, v.z) + fw.z) * dt / mass};
    };
    for (int32_t i = 0; i < n; ++i) {
        D3Vector v = s->velocity;
        const D3Vector a0 = accel(v);
        const D3Vector vp = {v.x + a0.x, v.y + a0.y, v.z + a0.z};
        const D3Vector a1 = accel(vp);
        // Averages the change at the old velocity and at the predicted one; the position then
        // moves with this new velocity.
        v = {v.x + 0.5f * (a0.x + a1.x), v.y + 0.5f * (a0.y + a1.y), v.z + 0.5f * (a0.z + a1.z)};
        s->velocity = v;
        const D3Vector p = s->position;
        D3Vector q = {p.x + v.x * kUnitsPerMetre * dt, p.y + v.y * kUnitsPerMetre * dt,
                      p.z + v.z * kUnitsPerMetre * dt};
        // Advanced by one for each step made, not set to the current tick, so steps cut off by the
        // limit per call stay due for the next call.
        s->stepTick = int32_t(uint32_t(s->stepTick) + 1u);
        s->steps += 1;
        int qx = 0, qz = 0;
        const int hit = phy_GroundHit(map, &p, &q, cx, cz, &qx, &qz);
        // phy_GroundHit may have moved q back to the point of contact. The lookup further down
        // therefore finds the cell again from q.
        s->position = q;
        if (hit && s->steps > kLandAfter) {
            s->state = PHY_SHOT_LANDED;
            s->energy = 0.5f * mass * (v.x * v.x + v.y * v.y + v.z * v.z);
            return 0;
        }
        // Off the map (or no longer a number): lost at once, so a machine that makes
        // its steps in larger batches ends with the same record.
        if (!lookup(map, q, &qx, &qz, &h) || !finite(v)) {
            s->state = PHY_SHOT_LOST;
            s->energy = 0.0f;
            return 0;
        }
        cx = qx;
        cz = qz;
    }
    return 1;
}

}  // namespace

int phy_InitBall(float density, float radius, BallisticBody* body)
{
    if (!body || density < 0.0f || radius < 0.0f)
        return 0;
    body->density = density;
    body->radius = radius;
    // A radius of 0.1 and a density of 1000 give a volume of about 0.00419, a mass of about 4.19
    // and an area of about 0.0628.
    body->area = 2.0f * 3.1415927f * radius * radius;
    body->volume = 4.1887903f * radius * radius * radius;
    body->mass = density * body->volume;
    return 1;
}

// The body needs a mass above 0. A force of 100 on a mass of 2 gives 5.
void phy_AccelFromForce(float forceA, float forceB, const BallisticBody* body, float out[2])
{
    out[0] = forceA / body->mass * 0.1f;
    out[1] = forceB / body->mass * 0.1f;
}

void phy_LaunchProjectile(BallisticShot* s, const D3Vector* position, const D3Vector* direction, float force,
                          float radius, float density)
{
    BallisticBody body{};
    phy_InitBall(density, radius, &body);
    // A mass of 4 and a force of 800 give a speed of 20. The direction must have length 1,
    // otherwise launchSpeed and the velocity disagree.
    const float speed = force / body.mass * 0.1f;
    s->launchVelocity = {direction->x * speed, direction->y * speed, direction->z * speed};
    s->launchSpeed = speed;
    s->velocity = s->launchVelocity;
    s->speed = speed;
    s->start = *position;
    s->position = *position;
    s->reserved44 = s->reserved60 = 0;
    const PhyWindVector w = *phy_GetWindVector();
    float ws = w.speed;
    // Written as a negation so that a wind speed that is not a number also becomes 0; the result
    // lies between 0 and 60.
    if (!(ws > 0.0f))
        ws = 0.0f;
    else if (ws > 60.0f)
        ws = 60.0f;
    s->wind = {w.x * ws, w.y * ws, w.z * ws};
    s->windSpeed = ws;
    s->area = body.area;
    s->mass = body.mass;
    s->state = PHY_SHOT_FLYING;
    s->stepTick = localTick();
    s->steps = 0;
}

int phy_ScatterProjectile(BallisticShot* s, float spreadU, const D3Vector* axisU, float spreadW,
                          const D3Vector* axisW, float speedSpread)
{
    // Refused once the shot has made a step, because the velocity is replaced by the launch
    // velocity below.
    if (s->steps != 0)
        return 0;
    const float r1 = rnd_Float();
    // Lopsided on purpose of the formula: with a speedSpread of 0.1 a draw of 0 gives 0.9 and a
    // draw near 1 gives almost 1.05.
    const float k = 1.0f + speedSpread * (1.5f * r1 - 1.0f);
    s->launchVelocity = {s->launchVelocity.x * k, s->launchVelocity.y * k, s->launchVelocity.z * k};
    s->launchSpeed *= k;
    const float sp = s->launchSpeed;
    const float r2 = rnd_Float();
    const float e = spreadU * sp * (2.0f * r2 - 1.0f);
    const float r3 = rnd_Float();
    const float m = 1.0f + spreadW * sp * (2.0f * r3 - 1.0f);
    D3Vector& v = s->launchVelocity;
    v = {v.x + m * axisW->x + e * axisU->x, v.y + m * axisW->y + e * axisU->y, v.z + m * axisW->z + e * axisU->z};
    // Holds the scaled launch speed, not the length of the scattered velocity.
    s->speed = sp;
    s->velocity = v;
    return 1;
}

// Records that are free, landed or lost are left as they are. Any other must be flying with finite
// numbers and a mass above 0, which step divides by; otherwise it becomes lost.
int phy_ReceiveShot(BallisticShot* s)
{
    if (s->state == PHY_SHOT_FREE || s->state == PHY_SHOT_LANDED || s->state == PHY_SHOT_LOST)
        return 0;
    const bool numbers = finite(s->launchVelocity) && finite(s->velocity) && finite(s->start) &&
                         finite(s->position) && finite(s->wind) && std::isfinite(s->launchSpeed) &&
                         std::isfinite(s->speed) && std::isfinite(s->windSpeed) && std::isfinite(s->area) &&
                         std::isfinite(s->mass) && s->mass > 0.0f;
    if (s->state != PHY_SHOT_FLYING || !numbers) {
        s->state = PHY_SHOT_LOST;
        s->energy = 0.0f;
        return 0;
    }
    // The tick in the record may come from another machine's counter; restarting at the local one
    // keeps the next call from making a false number of steps.
    s->stepTick = localTick();
    return 1;
}

// Both steppers make one step per tick, so B covers half the flight time of A per tick. A shot
// should stay with one of them, or its path changes.
int phy_StepProjectileA(BallisticShot* shot)
{
    return step(shot, kStepA);
}

int phy_StepProjectileB(BallisticShot* shot)
{
    return step(shot, kStepB);
}

int phy_GroundHit(const D3SuperMap* map, const D3Vector* from, D3Vector* to, int fromCellX, int fromCellZ,
                  int* toCellX, int* toCellZ)
{
    float h = 0.0f;
    // A sample off the map has no ground.
    if (!lookup(map, *to, toCellX, toCellZ, &h))
        return 0;
    const int dx = *toCellX - fromCellX, dz = *toCellZ - fromCellZ;
    // Within neighbouring cells the end point alone is tested, and it is not moved on a hit.
    if (dx >= -1 && dx <= 1 && dz >= -1 && dz <= 1)
        return h + kClearance > to->y ? 1 : 0;
    // Longer moves are sampled about once per cell. For dx = 2 and dz = 0, f is 0.5, so the middle
    // and the end are tested. On a hit the end point becomes the sample, while the cell outputs
    // still belong to the old end.
    const float f = 1.0f / std::sqrt(float(dx * dx + dz * dz));
    const D3Vector d = {(to->x - from->x) * f, (to->y - from->y) * f, (to->z - from->z) * f};
    D3Vector p = *from;
    float t = 0.0f;
    do {
        p = {p.x + d.x, p.y + d.y, p.z + d.z};
        int sx = 0, sz = 0;
        if (lookup(map, p, &sx, &sz, &h) && h + kClearance > p.y) {
            *to = p;
            return 1;
        }
        t += f;
    } while (t < 1.0f);
    return 0;
}

// Returns 0 with all outputs set, or -1, when only yaw has been written. Limits are least and
// greatest speed, then least and greatest elevation in radians.
int phy_AimSolution(const D3Vector* from, const D3Vector* to, const float limits[4], float* elevation, float* yaw,
                    float* speed, D3Vector* direction, D3Vector* up, D3Vector* side)
{
    D3Vector d = {to->x - from->x, to->y - from->y, to->z - from->z};
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    D3Vector hd = {d.x, 0.0f, d.z};
    d3_VecNormalize(&d);
    d3_VecNormalize(&hd);
    const D3Vector north = {0.0f, 0.0f, 1.0f};
    *yaw = d3_VecAngleWrapped(&north, &d);
    // World units to metres, the inverse of kUnitsPerMetre.
    const float hm = std::fabs(to->y - from->y) * 0.0254f;
    const float dist = horizontal * 0.0254f;
    const float drop = from->y > to->y ? hm : (from->y < to->y ? -hm : 0.0f);
    const float vMin = limits[0], vMax = limits[1], eMin = limits[2], eMax = limits[3];
    // Starts steep and slow. A short shot gains speed while a long one loses speed, or elevation
    // once at the least speed. Speeds of 10 to 50 start with a change of 20, then 10, so the
    // greatest is approached but not passed.
    float e = eMax, v = vMin;
    float dv = (vMax - vMin) / 2.0f, de = (eMax - eMin) / 2.0f;
    for (int round = 0; round < 16; ++round) {
        const float se = std::sin(e);
        const float apex = v * v * se * se / (2.0f * kGravity);
        const float rise = v * se / kGravity;
        // A target above the apex has no real fall time: the shot falls short.
        const float fallHeight = apex + drop;
        float r = -1e30f;
        if (fallHeight >= 0.0f) {
            // Time up plus time down. At 20 m/s, 45 degrees and level ground this is about 2.88 s,
            // a range of about 40.8 m; a target at 40 m is then within the 2.5 m allowed.
            const float t = rise + std::sqrt(2.0f * fallHeight / kGravity);
            r = v * std::cos(e) * t - dist;
        }
        if (r > 2.5f) {
            if (v > vMin) {
                v -= dv;
                dv /= 2.0f;
            } else if (e > eMin) {
                e -= de;
                de /= 2.0f;
            } else {
                return -1;
            }
        } else if (r < -2.5f) {
            if (e < eMax) {
                e += de;
                de /= 2.0f;
            } else if (v < vMax) {
                v += dv;
                dv /= 2.0f;
            } else {
                return -1;
            }
        } else {
            *elevation = e;
            *speed = v;
            const float ce = std::cos(e);
            *direction = {hd.x * ce, se, hd.z * ce};
            *up = {-hd.x * se, ce, -hd.z * se};
            const D3Vector& a = *direction;
            const D3Vector& b = *up;
            *side = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            return 0;
        }
    }
    return -1;
}
