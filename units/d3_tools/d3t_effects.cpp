// Particle effects on top of the particle systems: creation and step of the
// fountain, blood, explosion, smoke and earth clods.
#include "units/d3_tools/d3t_effects.h"

#include <cmath>
#include <cstring>

#include "base/random.h"
#include "base/timebase.h"
#include "units/d3/d3_particles.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"

namespace {

// Creates particle systems for five effects and moves them on step by step. Each create function
// hands its step function to d3par_Create and packs its parameters into the system's user slots,
// from which the step reads them back. The system's dead word differs by effect: flag bits for
// fountain and clods, a flag plus burst size for blood, the duration for explosion and smoke. The
// particles' wobble and velocity fields are likewise reused, so a create function and its step
// must be changed together. Apart from the fountain, a step returns 0 once its effect has run out.
constexpr float kPi = 3.1415927f;
// Flag word bits (the system's dead-count word).
constexpr int32_t kEmit = 0x01, kKeep = 0x02;

// Maps draws of 0 to 32767 onto 0 to 1, both ends included.
inline float unitRandom() { return float(rnd_Draw()) / 32767.0f; }

// The float's bits are stored unconverted, so a slot must be read back through user(); memcpy
// keeps this within the aliasing rules.
inline void setUser(D3ParticleSystem* ps, int i, float v) { std::memcpy(&ps->user[i], &v, sizeof v); }

inline float user(const D3ParticleSystem* ps, int i)
{
    float v;
    std::memcpy(&v, &ps->user[i], sizeof v);
    return v;
}

inline bool alive(const D3Particle& p) { return p.flags & D3PAR_ALIVE; }
inline void kill(D3Particle& p) { p.flags &= uint8_t(~D3PAR_ALIVE); }

// Clamps before the cast, because converting a float outside the byte's range is undefined.
inline uint8_t alphaByte(float a) { return uint8_t(a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a); }

// The low three bytes of word are the base colour and the top byte masks a separate random offset
// for each channel. A base of 0x40 with mask 0x1F gives 0x40 to 0x5F. The sum is cut to a byte, so
// base plus mask should stay within 255 to avoid wrapping to a dark value. Alpha is left to the
// step functions.
void colourFrom(D3Particle& p, uint32_t word)
{
    const uint32_t mask = word >> 24;
    for (int c = 0; c < 3; c++) p.colour[c] = uint8_t(((word >> (8 * c)) & 0xff) + (mask & uint32_t(rnd_Draw())));
}

// Prefers the chosen instance over the first level of detail. An instance without stock counts as
// none, because the fountain reads the radius from it.
D3MeshInstance* meshOf(D3SceneObject* o)
{
    if (!o) return nullptr;
    D3MeshInstance* inst = o->chosen ? o->chosen : (o->draw ? &o->draw->lod[0] : nullptr);
    return inst && inst->stock ? inst : nullptr;
}

inline float len(const D3Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// Indices outside 0 to 7 and a null system give 0, which a caller can't tell from a stored 0.
float d3t_UserFloat(const D3ParticleSystem* ps, int i) { return ps && i >= 0 && i < 8 ? user(ps, i) : 0.0f; }

// ---- fountain

D3ParticleSystem* d3t_CreateParticleEffect(D3SceneObject* object, const char* textureName, int flags,
                                           uint32_t colour, const D3Vector* centre, int count, int, float size,
                                           float speed, float slowLimit, float bounce, float gravity)
{
    D3MeshInstance* inst = meshOf(object);
    if (!inst || !centre) return nullptr;
    const uint32_t key = 0x2007Fu | ((flags & 1) ? TS_ADDITIVE : 0u);
    D3ParticleSystem* ps = d3par_Create(count, textureName, key, size, object, d3t_StepFountain);
    if (!ps) return nullptr;
    const float radius = inst->stock->radius;
    setUser(ps, 0, centre->x);
    // The source sits one mesh radius above the given centre, while the sphere the drops bounce
    // off has only 0.75 of that radius and lies around the origin of the particle coordinates.
    setUser(ps, 1, centre->y + radius);
    setUser(ps, 2, centre->z);
    setUser(ps, 3, 0.75f * radius);
    setUser(ps, 4, speed);
    setUser(ps, 5, slowLimit);
    setUser(ps, 6, bounce);
    setUser(ps, 7, gravity);
    ps->lastStep = 2;   // at most two births a step
    std::memcpy(ps->params.colourBase, &colour, 3);
    ps->params.colourMask = uint8_t(colour >> 24);
    return ps;
}

// Moves the fountain by one step: refills dead slots, moves the living drops, bounces them off the
// sphere of radius R and fades them by height. For a valid system it returns 1 even when no drop
// lives, and records that case in kKeep, which is cleared again at the start of the next step.
int d3t_StepFountain(D3ParticleSystem* ps, uint32_t tick)
{
    if (!ps) return 0;
    ps->dead &= ~kKeep;
    const D3Vector c = {user(ps, 0), user(ps, 1), user(ps, 2)};
    const float R = user(ps, 3), speed = user(ps, 4), slow = user(ps, 5), bounce = user(ps, 6),
                gravity = user(ps, 7);
    const float span = 2.0f * R + c.y;
    // Scales the birth velocity. With R 30, c.y 40 and speed 10 the span is 100 and k is 0.1, so a
    // drop starts with a vertical speed of -1 and sideways speeds between -6 and 6.
    const float k = span != 0.0f ? speed / span : 0.0f;
    uint32_t word;
    // Only three bytes are copied, so the top byte of word is undefined until the next line
    // replaces it with the mask.
    std::memcpy(&word, ps->params.colourBase, 3);
    word = (word & 0xffffffu) | (uint32_t(ps->params.colourMask) << 24);
    int born = 0, living = 0;
    for (int i = 0; i < ps->count; i++) {
        D3Particle& p = ps->particles[i];
        // kEmit restarts every slot at once, living drops included, and ignores the birth limit.
        // Otherwise only dead slots are filled, up to lastStep of them in one step.
        if ((ps->dead & kEmit) || (!alive(p) && born < ps->lastStep)) {
            p.position = {c.x + 10.0f * unitRandom() - 5.0f, c.y + 10.0f * unitRandom() - 5.0f,
                          c.z + 10.0f * unitRandom() - 5.0f};
            const float a = unitRandom(), b = unitRandom();
            p.velocity = {k * (4.0f * R * a - 2.0f * R), k * (R - c.y), k * (4.0f * R * b - 2.0f * R)};
            colourFrom(p, word);
            p.size = ps->baseSize;
            p.lastUpdate = int32_t(tick);
            p.flags |= D3PAR_ALIVE;
            born++;
        } else if (alive(p)) {
            // Velocities are distances per three ticks, so the movement follows the elapsed time
            // and not the number of steps.
            const float e = float(int32_t(tick) - p.lastUpdate) / 3.0f;
            p.lastUpdate = int32_t(tick);
            p.position.x += e * p.velocity.x;
            p.position.y += e * p.velocity.y;
            p.position.z += e * p.velocity.z;
            const float dist = len(p.position), v = len(p.velocity);
            // Outside the sphere, or too slow to bounce, a drop just falls. A fast drop inside it
            // is handled as a hit below.
            if (dist > R || v <= slow) {
                p.velocity.y -= e * gravity;
            } else if (dist > 0.0f) {
                const D3Vector n = {p.position.x / dist, p.position.y / dist, p.position.z / dist};
                if (n.y >= 0.0f) {
                    // Put back on the surface before the velocity is mirrored about the normal (v
                    // - 2(v.n)n), so the drop doesn't start its rebound from inside the sphere.
                    // Hits on the lower half end the drop instead.
                    p.position = {R * n.x, R * n.y, R * n.z};
                    const float d = n.x * p.velocity.x + n.y * p.velocity.y + n.z * p.velocity.z;
                    p.velocity = {p.velocity.x - 2.0f * d * n.x, p.velocity.y - 2.0f * d * n.y,
                                  p.velocity.z - 2.0f * d * n.z};
                    if (len(p.velocity) > slow)
                        p.velocity = {p.velocity.x * bounce, p.velocity.y * bounce, p.velocity.z * bounce};
                } else {
                    kill(p);
                }
            }
        } else {
            continue;
        }
        if (!alive(p)) continue;
        // Opacity follows height relative to the source, plus 0.2: at half the source height it is
        // 0.7 * 255, stored as 178, and from 0.8 of that height upwards it is full. A drop at or
        // below height 0 is removed.
        const float ratio = c.y != 0.0f ? p.position.y / c.y : (p.position.y > 0.0f ? 1.0f : 0.0f);
        const float a = 255.0f * std::fmin(1.0f, std::fmax(0.0f, ratio) + 0.2f);
        p.wobble[0] = a;
        p.colour[3] = alphaByte(a);
        if (!(a > 0.0f) || !(p.position.y > 0.0f)) {
            kill(p);
            continue;
        }
        living++;
    }
    ps->dead &= ~kEmit;
    if (!living) ps->dead |= kKeep;
    return 1;
}

// ---- blood

D3ParticleSystem* d3t_CreateBlood(D3SceneObject* object, int burst, float factorZ, float spread, float factorY,
                                  float height)
{
    D3ParticleSystem* ps = d3par_Create(200, "Blut", 0x2007F, 1.0f, object, d3t_StepBlood);
    if (!ps) return nullptr;
    setUser(ps, 0, factorZ);
    setUser(ps, 1, spread);
    setUser(ps, 2, factorY);
    setUser(ps, 3, height);
    // Bit 0 is kEmit and the bits above hold the burst size: a burst of 30 gives 61, which the
    // step shifts back to 30. The kKeep bit therefore has no meaning of its own here.
    ps->dead = burst * 2 + 1;
    return ps;
}

int d3t_StepBlood(D3ParticleSystem* ps, uint32_t tick)
{
    if (!ps) return 0;
    int deadCount = 0;
    for (int i = 0; i < ps->count; i++) {
        D3Particle& p = ps->particles[i];
        if (!alive(p)) {
            deadCount++;
            continue;
        }
        // lastUpdate stays at the birth tick, so e is the drop's whole age in thousands of ticks.
        // Growth and fall thus speed up with age, while the position advances by the full velocity
        // at each step.
        const float e = float(int32_t(tick) - p.lastUpdate) * 0.001f;
        p.position = {p.wobble[0] + p.velocity.x, p.wobble[1] + p.velocity.y, p.wobble[2] + p.velocity.z};
        p.wobble[0] = p.position.x;
        p.wobble[1] = p.position.y;
        p.wobble[2] = p.position.z;
        p.size += 0.8f * e;
        p.velocity.y -= e;
        // Alpha is 50 at height 0 and 35 at -10, below which the drop is removed; from about 137
        // upwards it is full.
        p.colour[3] = alphaByte(std::fmax(0.0f, 1.5f * p.position.y + 50.0f));
        if (p.position.y < -10.0f) {
            kill(p);
            deadCount++;
        }
    }
    const bool emit = ps->dead & kEmit;
    const int burst = ps->dead >> 1;
    // Tests the flag as it was on entry, so a new system whose drops are all still dead isn't
    // ended before its burst.
    if (!emit && deadCount == ps->count) return 0;
    // The burst waits, with kEmit still set, until more slots are dead than it needs. It runs
    // after the movement loop, so new drops make their first move in the next step.
    if (emit && deadCount > burst) {
        const float spread = user(ps, 1), fy = user(ps, 2), fz = user(ps, 0), h = user(ps, 3);
        for (int i = 0; i < burst && i < ps->count; i++) {
            D3Particle& p = ps->particles[i];
            if (alive(p)) continue;
            p.position = {unitRandom() - 0.5f, (spread + 1.0f) * unitRandom() + h, unitRandom() - 0.5f};
            p.velocity.x = spread * (2.0f * unitRandom() - 1.0f);
            p.velocity.y = (p.position.y - 55.0f) * fy - (0.2f + 0.1f * unitRandom());
            p.velocity.z = (p.position.y - 55.0f + p.velocity.y) * fz + 0.4f + 0.05f * unitRandom();
            p.lastUpdate = int32_t(tick);
            p.size = ps->baseSize;
            p.wobble[0] = p.position.x;
            p.wobble[1] = p.position.y;
            p.wobble[2] = p.position.z;
            p.flags |= D3PAR_ALIVE;
        }
        ps->dead &= ~kEmit;
    }
    return 1;
}

// ---- explosion

D3ParticleSystem* d3t_CreateExplosion(D3SceneObject* object, const D3Vector* position, int count, float radius,
                                      float height, float lift, float size, int duration)
{
    D3ParticleSystem* ps = d3par_Create(count, "Explosion", 0x100FF, size, object, d3t_StepExplosion);
    if (!ps) return nullptr;
    if (position) d3par_SetPosition(ps, position);
    setUser(ps, 0, radius);
    setUser(ps, 1, height);
    setUser(ps, 2, lift);
    ps->dead = duration;
    const int n = ps->count;
    // Every n / 6-th particle belongs to the dense core; below 6 particles only the first.
    const int core = n / 6;
    const int32_t now = int32_t(tb_Tick.load());
    const float H = height;
    for (int i = 0; i < n; i++) {
        D3Particle& p = ps->particles[i];
        // Spreads the particles over a dome: height rises from 0 towards H with the index, and r
        // is the matching circle of a sphere of the given radius. The fmax covers heights above
        // the radius, where the root would be of a negative number.
        const float h = std::sin(float(i) / float(n) * kPi * 0.5f) * H;
        const float r = std::sqrt(std::fmax(0.0f, radius * radius - h * h));
        const float phi = 2.0f * kPi * unitRandom();
        const float a = unitRandom(), b = unitRandom(), c = unitRandom();
        // wobble holds the particle's end point, scattered by a fraction of H; the step scales it
        // from the origin outwards.
        p.wobble[0] = std::sin(phi) * r + 0.1f * H * a - 0.05f * H;
        p.wobble[1] = h + 0.1f * H * b - 0.025f * H;
        p.wobble[2] = std::cos(phi) * r + 0.1f * H * c - 0.05f * H;
        if (core > 0 ? i % core == 0 : i == 0) {
            p.wobble[0] *= 0.4f;
            p.wobble[1] *= 0.2f;
            p.wobble[2] *= 0.4f;
        }
        p.birth = now;
        p.flags |= D3PAR_ALIVE;
    }
    return ps;
}

int d3t_StepExplosion(D3ParticleSystem* ps, uint32_t tick)
{
    if (!ps || ps->count <= 0) return 0;
    // All particles share one birth tick, so the first one's stands for the system. A duration of
    // 0 or less gives t = 1, the final state, without a division by zero.
    const int32_t birth = ps->particles[0].birth, duration = ps->dead;
    const float t = duration > 0 ? float(int32_t(tick) - birth) / float(duration) : 1.0f;
    if (t >= 0.0f && t <= 1.0f) {
        // Equals sin(t * pi / 2), a fast start that slows down. At t = 0.5, s is about 0.707: the
        // particles have covered 71 percent of their way, alpha is 74 and the size is 1.28 times
        // the base.
        const float s = 1.0f - (std::cos((t + 1.0f) * kPi * 0.5f) + 1.0f);
        const float lift = user(ps, 2);
        for (int i = 0; i < ps->count; i++) {
            D3Particle& p = ps->particles[i];
            p.position = {s * p.wobble[0], s * (p.wobble[1] + lift), s * p.wobble[2]};
            p.colour[3] = alphaByte((1.0f - s) * 255.0f);
            p.size = (1.0f + 0.4f * s) * ps->baseSize;
        }
    }
    return int32_t(tick) - birth < duration;
}

// ---- smoke

D3ParticleSystem* d3t_CreateSmoke(D3SceneObject* object, const D3Vector* position, int count, float size, int,
                                  float rise, float startHeight, float peakAlpha, float spread, const D3Vector* drift,
                                  int duration, int startStep, uint32_t colour)
{
    D3ParticleSystem* ps = d3par_Create(count, "Rauch", 0x2007F, size, object, d3t_StepSmoke);
    if (!ps) return nullptr;
    if (position) d3par_SetPosition(ps, position);
    const D3Vector d = drift ? *drift : D3Vector{0.0f, 0.0f, 0.0f};
    setUser(ps, 0, peakAlpha);
    setUser(ps, 1, rise);
    setUser(ps, 4, d.x);
    setUser(ps, 5, d.y);
    setUser(ps, 6, d.z);
    ps->dead = duration;
    const uint32_t now = tb_Tick.load();
    for (int i = 0; i < ps->count; i++) {
        D3Particle& p = ps->particles[i];
        const float a = unitRandom(), b = unitRandom(), c = unitRandom();
        p.wobble[0] = d.x + spread * a - spread * 0.5f;
        p.wobble[1] = startHeight + spread * b - spread * 0.5f;
        p.wobble[2] = d.z + spread * c - spread * 0.5f;
        p.colour[3] = 0;
        // The peak's place in the life; a height of 0 or a rise beyond it gives none, so keep it inside.
        float o = p.wobble[1] != 0.0f ? (p.wobble[1] - rise) / p.wobble[1] : 0.5f;
        if (!(o >= 0.01f)) o = 0.01f;
        if (!(o <= 0.99f)) o = 0.99f;
        p.alphaPhase = o;
        // Both slopes are worked out once, up to the peak here and down from it in velocity.x,
        // which is no speed in this effect. Keeping o between 0.01 and 0.99 keeps both divisors
        // above zero.
        p.wobble[3] = 1.0f / o;
        p.velocity.x = 1.0f / (1.0f - o);
        colourFrom(p, colour);
        // lastUpdate is the birth tick and may lie in the future. With a startStep of 20, particle
        // 3 appears 60 to 67 ticks from now.
        p.lastUpdate = int32_t(now + uint32_t(rnd_Draw() & 7) + uint32_t(i * startStep));
    }
    return ps;
}

int d3t_StepSmoke(D3ParticleSystem* ps, uint32_t tick)
{
    if (!ps) return 0;
    const int32_t duration = ps->dead > 0 ? ps->dead : 1;
    const float peak = user(ps, 0);
    bool lives = false;
    for (int i = 0; i < ps->count; i++) {
        D3Particle& p = ps->particles[i];
        const int32_t age = int32_t(tick) - p.lastUpdate;
        // Puffs still waiting count as living, otherwise the system would end before the later
        // ones appear.
        if (age < 0) {
            kill(p);
            lives = true;   // born later
            continue;
        }
        if (age > duration) {
            kill(p);
            continue;
        }
        const float f = float(age) / float(duration), o = p.alphaPhase;
        // The position is computed from the age alone, so uneven or skipped steps cause no drift.
        p.position = {f * p.wobble[0], f * p.wobble[1], f * p.wobble[2]};
        p.flags |= D3PAR_ALIVE;
        lives = true;
        // For o = 0.7 the alpha is half the peak at f = 0.35 and again at f = 0.85, and it is 0 at
        // the end of the life.
        const float a = f < o ? f * p.wobble[3] * peak : (1.0f - (f - o) * p.velocity.x) * peak;
        p.colour[3] = alphaByte(a);
    }
    return lives;
}

// ---- earth clods

D3ParticleSystem* d3t_CreateEarthClods(D3SceneObject* object, const D3Vector* position, int count, float size,
                                       float sizeSpread, float gravity, float fade, float ground, float radius,
                                       float heightBase, float heightSpread, uint32_t colour)
{
    D3ParticleSystem* ps = d3par_Create(count, "Erdbrocken_an0", 0x2007F, size, object, d3t_StepEarthClods);
    if (!ps) return nullptr;
    if (position) d3par_SetPosition(ps, position);
    setUser(ps, 0, sizeSpread);
    setUser(ps, 1, gravity);
    setUser(ps, 2, fade);
    setUser(ps, 3, ground);
    setUser(ps, 4, radius);
    setUser(ps, 5, heightBase);
    setUser(ps, 6, heightSpread);
    ps->dead = kEmit;
    // lastStep carries the colour word here, not a birth limit, until the first step creates the
    // clods.
    ps->lastStep = int32_t(colour);
    return ps;
}

int d3t_StepEarthClods(D3ParticleSystem* ps, uint32_t tick)
{
    if (!ps) return 0;
    const float spread = user(ps, 0), gravity = user(ps, 1), fade = user(ps, 2), ground = user(ps, 3),
                R = user(ps, 4), base = user(ps, 5), heights = user(ps, 6);
    if (ps->dead & kEmit) {
        ps->dead &= ~kEmit;
        // At least 1, so the modulo below is defined without a texture too.
        const int frames = ps->texture && ps->texture->frameCount > 0 ? ps->texture->frameCount : 1;
        for (int i = 0; i < ps->count; i++) {
            D3Particle& p = ps->particles[i];
            if (alive(p)) continue;
            colourFrom(p, uint32_t(ps->lastStep));
            p.frame = uint8_t(i % frames);
            p.position = {4.0f * unitRandom() - 2.0f, 1.5f * unitRandom(), 4.0f * unitRandom() - 2.0f};
            const float a = unitRandom(), b = unitRandom(), c = unitRandom();
            p.velocity = {2.0f * R * a - R, heights * b + base, 2.0f * R * c - R};
            const float l = std::sqrt(p.velocity.x * p.velocity.x + p.velocity.z * p.velocity.z);
            // The sideways speed was drawn from a square. Lengths outside 0.4 R to R are rescaled
            // to between 0.75 R and 1.25 R: with R 10, a velocity of (9, 9) and a draw of 0.5, the
            // wanted length is 10 and the result about (7.07, 7.07). A length of 0 has no
            // direction to scale, so x takes it all.
            if (l > R || l < 0.4f * R) {
                const float want = R - 0.25f * R + 0.5f * R * unitRandom();
                if (l > 0.0f) {
                    p.velocity.x *= want / l;
                    p.velocity.z *= want / l;
                } else {
                    p.velocity.x = want;
                }
            }
            // wobble[0] keeps the alpha as a float, starting at 192 to 255, so that small losses
            // per step aren't rounded away in the colour byte.
            p.wobble[0] = float(192 + (rnd_Draw() & 63));
            p.lastUpdate = int32_t(tick);
            p.size = ps->baseSize + 2.0f * spread * unitRandom() - spread;
            p.flags |= D3PAR_ALIVE;
        }
    }
    bool lives = false;
    for (int i = 0; i < ps->count; i++) {
        D3Particle& p = ps->particles[i];
        if (!alive(p)) continue;
        const float e = float(int32_t(tick) - p.lastUpdate) / 3.0f;
        p.lastUpdate = int32_t(tick);
        p.position.x += e * p.velocity.x;
        p.position.y += e * p.velocity.y;
        p.position.z += e * p.velocity.z;
        if (p.position.y < ground) {
            p.position.y = ground;
            p.velocity.x -= 0.29f * p.velocity.x;
            p.velocity.y *= -0.34f;
            p.velocity.z -= 0.31f * p.velocity.z;
            // An impact at -0.5 rebounds at 0.17 and is stopped here. The vertical speed of
            // exactly 0 then marks the clod as resting, and the branch below adds no more gravity
            // to it.
            if (std::fabs(p.velocity.y) < 0.2f) p.velocity = {0.0f, 0.0f, 0.0f};
        } else if (p.velocity.y != 0.0f) {
            p.velocity.y -= e * gravity;
        }
        // With fade 2 and steps of three ticks, a clod starting at 192 is removed in its 96th
        // step.
        p.wobble[0] -= e * fade;
        if (p.wobble[0] > 0.0f) {
            p.colour[3] = alphaByte(p.wobble[0]);
            lives = true;
        } else {
            kill(p);
        }
    }
    // With kKeep set the system is reported as running even after its last clod has faded.
    return lives || (ps->dead & kKeep);
}
