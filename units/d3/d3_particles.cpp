// Particle systems: creation, the three built-in behaviours, and the drawing
// of every system of the current universe through one dynamic point buffer.
#include "units/d3/d3_particles.h"
#include "units/d3/d3_notice_hooks.h"

#include <cmath>
#include <cstring>

#include "base/display.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/timebase.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"

// Creates, steps and draws particle systems kept in a linked list for each universe.
// d3par_CreateKind picks one of three step functions, which share step() and differ only in the
// spawn function they hand it. d3par_DrawAll binds the one vertex buffer and walks the list;
// d3par_Draw steps a system, disposes of it once its step returns 0, and otherwise passes its
// visible particles to drawBatch, one texture at a time. Batches are appended at s_write, which
// returns to the start when the buffer runs short.
D3ParStats d3par_Stats;

namespace {

D8VertexBuffer* s_buffer;
uint32_t s_fvf = 0x42;
// Bytes per point: 12 of position and 4 of colour, plus 4 of size when createBuffer finds that the
// device takes a size per vertex. Must agree with s_fvf and with what drawBatch writes.
uint32_t s_stride = 16;
// Next free place in the buffer, counted in points and not in bytes.
int s_write;
// One mark for each visible particle of the system being drawn, cleared by d3par_Draw. It can be
// shared because systems are drawn one after another.
uint8_t s_drawn[D3PAR_BUFFER];

constexpr float kTwoPi = 6.2831855f;
constexpr float kRandom = 1.0f / 32767.0f;

inline float rnd() { return float(rnd_Draw()) * kRandom; }

inline float wrapPhase(float p)
{
    // fmod keeps the sign of its argument, so a negative rest is lifted by a full turn: -1 becomes
    // about 5.28.
    p = std::fmod(p, kTwoPi);
    return p < 0.0f ? p + kTwoPi : p;
}

inline float length(const D3Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

D3Vector unit(D3Vector v, D3Vector fallback)
{
    const float l = length(v);
    // Written as a negated test so that a NaN length takes the fallback as well as a zero one.
    if (!(l > 0.0f)) return fallback;
    return {v.x / l, v.y / l, v.z / l};
}

void createBuffer()
{
    // Does nothing while a buffer exists, so a rebuild has to release the old one first.
    if (!d3d_Device || s_buffer) return;
    const bool perVertexSize = dd_Caps.FVFCaps & D8FVFCAPS_PSIZE;
    s_fvf = perVertexSize ? 0x62u : 0x42u;
    s_stride = perVertexSize ? 20u : 16u;
    d3d_Device->CreateVertexBuffer(D3PAR_BUFFER * s_stride, D8USAGE_DYNAMIC | D8USAGE_WRITEONLY | D8USAGE_POINTS,
                                   s_fvf, D8POOL_DEFAULT, &s_buffer);
    s_write = 0;
}

void releaseBuffer()
{
    if (s_buffer) s_buffer->Release();
    s_buffer = nullptr;
    s_write = 0;
}

// Drawn position, size and alpha from the base values and the phases.
void place(D3ParticleSystem* ps, D3Particle& p)
{
    const D3ParticleParams& P = ps->params;
    // The wobble is added to base afresh each time and never stored in it, so it cannot build up:
    // an amplitude of 2 at a quarter turn draws the particle 2 away from base.
    p.position = {p.base.x + std::sin(p.wobble[0]) * P.wobbleAmp[0], p.base.y + std::sin(p.wobble[1]) * P.wobbleAmp[1],
                  p.base.z + std::sin(p.wobble[2]) * P.wobbleAmp[2]};
    p.size = ps->baseSize + std::sin(p.wobble[3]) * P.wobbleAmp[3];
    p.alpha = P.baseAlpha + std::sin(p.alphaPhase) * P.alphaWobbleAmp;
}

inline D3Vector randomVelocity(const D3ParticleParams& P)
{
    const float a = rnd(), b = rnd(), c = rnd();
    return {a * P.randomVelocity.x, b * P.randomVelocity.y, c * P.randomVelocity.z};
}

// The length of direction is the speed, so (0, 0, 3) means 3 per tick; its heading is applied
// separately, by d3par_SetDirection turning the object.
inline float speedOf(const D3ParticleParams& P) { return length(P.direction); }

void spawnSpray(D3ParticleSystem* ps, D3Particle& p, uint32_t tick, bool randomAge)
{
    const D3ParticleParams& P = ps->params;
    const float x = rnd() - 0.5f, y = rnd() - 0.5f, z = rnd() - 0.5f;
    const D3Vector d = unit({x, y, z}, {0.0f, 0.0f, 1.0f});
    const float a = P.spawn[0], b = P.spawn[1];
    if (randomAge) {
        // One fraction sets both age and distance. With lifeEnd 1000 and spawn radii 0 and 40, f =
        // 0.25 gives a particle born 250 ticks ago at radius 10.
        const float f = rnd();
        p.birth = int32_t(tick) - int32_t(f * float(P.lifeEnd));
        const float lo = a < b ? a : b, hi = a < b ? b : a;
        const float r = lo + f * (hi - lo);
        p.base = {d.x * r, d.y * r, d.z * r};
    } else {
        p.birth = int32_t(tick);
        p.base = {d.x * a, d.y * a, d.z * a};
    }
    // A first radius larger than the second makes the speed negative, so the particles fly towards
    // the centre.
    const float speed = a > b ? -speedOf(P) : speedOf(P);
    const D3Vector rv = randomVelocity(P);
    p.velocity = {d.x * speed + rv.x, d.y * speed + rv.y, d.z * speed + rv.z};
    place(ps, p);
}

// Sends particles from a disc of radius spawn[0] at z 0 towards a disc of radius spawn[1] at z
// spawn[2].
void spawnStream(D3ParticleSystem* ps, D3Particle& p, uint32_t tick, bool randomAge)
{
    const D3ParticleParams& P = ps->params;
    const float x = rnd() - 0.5f, y = rnd() - 0.5f;
    const D3Vector d = unit({x, y, 0.0f}, {1.0f, 0.0f, 0.0f});
    const float r = rnd();
    const float a = P.spawn[0], b = P.spawn[1], c = P.spawn[2];
    D3Vector start, target;
    // With a start radius of zero all particles leave the origin and a second draw spreads the
    // targets. Otherwise r is shared by both ends: radii 10 and 20 with r = 0.5 lead from 5 out to
    // 10 out.
    if (a == 0.0f) {
        const float r2 = rnd();
        start = {0.0f, 0.0f, 0.0f};
        target = {d.x * r2 * b, d.y * r2 * b, c};
    } else {
        start = {d.x * r * a, d.y * r * a, 0.0f};
        target = {d.x * r * b, d.y * r * b, c};
    }
    const D3Vector travel = unit({target.x - start.x, target.y - start.y, target.z - start.z}, {0.0f, 0.0f, 1.0f});
    const float speed = speedOf(P);
    const D3Vector rv = randomVelocity(P);
    p.velocity = {travel.x * speed + rv.x, travel.y * speed + rv.y, travel.z * speed + rv.z};
    p.base = start;
    if (randomAge) {
        const float f = rnd();
        p.birth = int32_t(tick) - int32_t(f * float(P.lifeEnd));
        p.base = {start.x + travel.x * f * c, start.y + travel.y * f * c, start.z + travel.z * f * c};
    } else {
        p.birth = int32_t(tick);
    }
    place(ps, p);
}

// Spreads particles over a box whose half sizes are the spawn values. It reads the age flag itself
// and ignores the last parameter. It does not call place(): colour[3] stays 0 until advance() has
// run, so d3par_Draw passes the particle over until then.
void spawnBox(D3ParticleSystem* ps, D3Particle& p, uint32_t tick, bool)
{
    const D3ParticleParams& P = ps->params;
    const float x = 2.0f * rnd() - 1.0f, y = 2.0f * rnd() - 1.0f, z = 2.0f * rnd() - 1.0f;
    p.base = {x * P.spawn[0], y * P.spawn[1], z * P.spawn[2]};
    if (P.flags & D3PAR_RANDOMAGE)
        p.birth = int32_t(tick) - int32_t(rnd() * float(P.lifeEnd));
    else
        p.birth = int32_t(tick);
    p.velocity = randomVelocity(P);
}

typedef void (*Spawn)(D3ParticleSystem*, D3Particle&, uint32_t, bool);

void advance(D3ParticleSystem* ps, D3Particle& p, uint32_t tick, int frames)
{
    D3ParticleParams& P = ps->params;
    int32_t dt = int32_t(tick) - p.lastUpdate;
    // With birth 900, last update 1000 and tick 1400, birth moves to 1300 and the age stays 100.
    if (dt > 150) {
        // A long pause neither ages nor moves the particle.
        p.birth += dt;
        dt = 0;
    }
    p.lastUpdate = int32_t(tick);
    const int32_t age = int32_t(tick) - p.birth;
    const int period = P.flags & D3PAR_FRAMEMASK;
    // The period is in ticks for each frame: at age 230 with period 50 and 4 frames, 230 / 50 = 4,
    // which wraps to frame 0. The caller makes sure that frames is at least 1.
    if (period) p.frame = uint8_t((age / period) % frames);
    const float t = float(dt);
    for (int i = 0; i < 4; i++) p.wobble[i] = wrapPhase(p.wobble[i] + t * P.wobbleSpeed[i]);
    p.alphaPhase = wrapPhase(p.alphaPhase + t * P.alphaWobbleSpeed);
    // Velocity is updated before the position, so the new velocity already counts in this step.
    // Drift moves the particle without becoming part of its velocity.
    p.velocity.x += t * P.acceleration.x;
    p.velocity.y += t * P.acceleration.y;
    p.velocity.z += t * P.acceleration.z;
    p.base.x += t * (p.velocity.x + P.drift.x);
    p.base.y += t * (p.velocity.y + P.drift.y);
    p.base.z += t * (p.velocity.z + P.drift.z);
    place(ps, p);
    // The sign of limit chooses the side: a negative one stops particles going below it, a
    // positive one those going above, and zero turns the test off. The test uses the drawn
    // position, wobble included.
    if ((P.limit < 0.0f && p.position.z < P.limit) || (P.limit > 0.0f && p.position.z > P.limit)) {
        p.position.z = P.limit;
        p.velocity.x *= P.bounce.x;
        p.velocity.y *= P.bounce.y;
        p.velocity.z *= P.bounce.z;
    }
    float a;
    // With fadeInEnd 100, work[0] is 0.01, so age 25 gives 1 - 75 * 0.01 = 0.25 of the alpha. The
    // lifeEnd test must stand before the last branch, which would go negative beyond it.
    if (age < P.fadeInEnd) {
        a = p.alpha * (1.0f - float(P.fadeInEnd - age) * P.work[0]);
    } else if (age < P.fullAlphaEnd) {
        a = p.alpha;
    } else if (age >= P.lifeEnd) {
        p.flags &= uint8_t(~D3PAR_ALIVE);
        // Counts deaths, not empty slots: it does not go down when a slot is filled again. step()
        // compares it with the burst size to end a finite system.
        ps->dead++;
        return;
    } else {
        a = p.alpha * float(P.lifeEnd - age) * P.work[1];
    }
    // Clamped before the cast, because converting an out-of-range float to an integer type is
    // undefined.
    p.colour[3] = uint8_t(a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a);
}

int step(D3ParticleSystem* ps, uint32_t tick, Spawn spawn)
{
    if (!ps) return 0;
    // A second call within the same tick changes nothing and reports the system as still running.
    if (int32_t(tick) == ps->lastStep) return 1;
    D3ParticleParams& P = ps->params;
    // The reciprocals are worked out again on each step, so changed parameters take effect at
    // once. Equal or zero limits give 0 instead of a division by zero.
    P.work[0] = P.fadeInEnd ? 1.0f / float(P.fadeInEnd) : 0.0f;
    P.work[1] = P.lifeEnd != P.fullAlphaEnd ? 1.0f / float(P.lifeEnd - P.fullAlphaEnd) : 0.0f;
    if (P.kind == D3PAR_SPRAY) {
        const float d = std::fabs(P.spawn[1] - P.spawn[0]);
        P.work[2] = d > 0.0f ? 1.0f / d : 0.0f;
    } else if (P.kind == D3PAR_STREAM) {
        P.work[2] = P.spawn[2] != 0.0f ? 1.0f / P.spawn[2] : 0.0f;
        P.work[3] = P.spawn[0] != 0.0f ? P.spawn[1] / P.spawn[0] : 0.0f;
    }
    const bool burst = P.flags & D3PAR_BURST;
    // Upper bound on spawns in one step: a burst of 200 particles with fraction 0.25 starts 50,
    // other systems may refill every slot.
    const int keep = burst ? int(float(ps->count) * P.burstFraction) : ps->count;
    const int frames = ps->texture && ps->texture->frameCount > 0 ? ps->texture->frameCount : 1;
    // Spray and stream systems also accept the first-step flag, which is cleared below, so later
    // particles start at age zero unless random ages are set for good.
    const bool mayAge = P.kind == D3PAR_BOX ? (P.flags & D3PAR_RANDOMAGE) != 0
                                            : (P.flags & (D3PAR_RANDOMAGE | D3PAR_FIRSTAGE)) != 0;
    const bool maySpawn = !burst || (P.flags2 & D3PAR_BURSTOK);
    int spawned = 0;
    for (int i = 0; i < ps->count; i++) {
        D3Particle& p = ps->particles[i];
        // A slot is either advanced or filled, never both, so a particle that dies here is
        // replaced in a later step at the earliest.
        if (p.flags & D3PAR_ALIVE) {
            advance(ps, p, tick, frames);
        } else if (maySpawn && spawned < keep) {
            for (float& w : p.wobble) w = rnd() * kTwoPi;
            p.alphaPhase = rnd() * kTwoPi;
            // Neighbouring slots start on different frames. Without a frame period the particle
            // keeps this frame for life; with one, advance() replaces it.
            p.frame = uint8_t(i % frames);
            // The mask limits the random part: base 200 with mask 31 gives 200 to 231. Sums above
            // 255 wrap in the cast.
            for (int c = 0; c < 3; c++) p.colour[c] = uint8_t(P.colourBase[c] + (rnd_Draw() & P.colourMask));
            p.colour[3] = 0;
            p.lastUpdate = int32_t(tick);
            spawn(ps, p, tick, mayAge);
            p.flags |= D3PAR_ALIVE;
            spawned++;
        }
    }
    P.flags &= uint8_t(~D3PAR_FIRSTAGE);
    // Spends the permission, so a burst system fires once for each time the flag is set.
    P.flags2 &= uint8_t(~D3PAR_BURSTOK);
    ps->lastStep = int32_t(tick);
    if ((P.flags2 & D3PAR_FINITE) && ps->dead >= keep) return 0;
    return 1;
}

void setWorld(D3ParticleSystem* ps)
{
    D3Matrix m;
    D3SceneObject* cam = (ps->object.flagsA & D3A_CAMSPACE) ? nullptr : d3_ActiveCamera;
    d3_GetRelativeMatrix(&ps->object, cam, 0, &m);
    D8Matrix w;
    // Copies the bytes as they are, which needs both matrix types to share one layout.
    std::memcpy(&w, &m, sizeof w);
    d3d_Device->SetTransform(D8TS_WORLD, &w);
}

// Draws every undrawn entry with the texture of entry first; returns how many it took.
int drawBatch(D3ParticleSystem* ps, int first, int visible, int remaining)
{
    D3TextureEntry* t = ps->drawTextures[first];
    int batch = 0;
    float sizes = 0.0f;
    for (int j = first; j < visible; j++)
        if (!s_drawn[j] && ps->drawTextures[j] == t) {
            batch++;
            sizes += ps->drawParticles[j]->size;
        }
    d3d_Device->SetTexture(0, t ? t->texture : nullptr);
    const uint32_t key = t ? t->key : 0xffu;
    const bool additive = key & TS_ADDITIVE;
    d3d_SetMaterialStates(uint8_t(key & 0xff), additive ? 1 : 0, uint32_t(t ? t->emissive : 0),
                          (key & TS_ALPHATEST) ? 1 : 0, 1);
    // Compares the space with all points the system still has to draw, not just this batch: 100
    // free places and 150 points left restart at 0. The cap on count in d3par_Create keeps a whole
    // system within the buffer.
    if (D3PAR_BUFFER - s_write < remaining) s_write = 0;
    uint8_t* out = nullptr;
    // Discard hands out new memory at the start of the buffer. Elsewhere the no-overwrite flag
    // promises not to touch points already queued for drawing, which holds because s_write only
    // grows between restarts.
    const uint32_t flags = s_write == 0 ? D8LOCK_DISCARD : D8LOCK_NOOVERWRITE;
    if (d8_Failed(s_buffer->Lock(uint32_t(s_write) * s_stride, uint32_t(batch) * s_stride, &out, flags)) || !out) {
        // After a failed lock the entries are marked as drawn and counted, so the caller moves on
        // to the next texture.
        for (int j = first; j < visible; j++)
            if (ps->drawTextures[j] == t) s_drawn[j] = 1;
        return batch;
    }
    const bool perVertexSize = s_fvf & D8FVF_PSIZE;
    for (int j = first; j < visible; j++) {
        if (s_drawn[j] || ps->drawTextures[j] != t) continue;
        s_drawn[j] = 1;
        const D3Particle& p = *ps->drawParticles[j];
        std::memcpy(out, &p.position, 12);
        out += 12;
        if (perVertexSize) {
            std::memcpy(out, &p.size, 4);
            out += 4;
        }
        uint32_t b = p.colour[0], g = p.colour[1], r = p.colour[2];
        const uint32_t a = p.colour[3];
        // Scales the colour by alpha beforehand: 200 at alpha 128 becomes 200 * 128 / 256 = 100.
        if (additive) {
            b = b * a / 256;
            g = g * a / 256;
            r = r * a / 256;
        }
        const uint32_t colour = (a << 24) | (r << 16) | (g << 8) | b;
        std::memcpy(out, &colour, 4);
        out += 4;
    }
    s_buffer->Unlock();
    // Without sizes in the vertices the whole batch gets its average: sizes 3 and 5 are both drawn
    // at 4. The batch is never empty, since entry first is still undrawn.
    if (!perVertexSize) d3d_Device->SetRenderState(D8RS_PointSize, d8_F2U(sizes / float(batch)));
    d3d_Device->DrawPrimitive(D8PT_POINTLIST, uint32_t(s_write), uint32_t(batch));
    s_write += batch;
    return batch;
}

}  // namespace

void d3par_Init()
{
    d3_Work.firstSystem = d3_Work.lastSystem = nullptr;
    d3par_Stats = {};
    createBuffer();
}

void d3par_Exit()
{
    while (d3_Work.firstSystem) d3par_Dispose(d3_Work.firstSystem);
    releaseBuffer();
}

void d3par_ReleaseBuffer() { releaseBuffer(); }

void d3par_RestoreBuffer()
{
    // Releasing first matters, as createBuffer keeps a buffer that already exists. The particles
    // live in ordinary memory and are not affected.
    releaseBuffer();
    createBuffer();
}

D8VertexBuffer* d3par_Buffer() { return s_buffer; }

int d3par_WritePosition() { return s_write; }

D3ParticleSystem* d3par_Create(int count, const char* textureName, uint32_t textureKey, float baseSize,
                               D3SceneObject* owner, D3ParticleStep stepFn)
{
    if (count <= 0 || !(baseSize > 0.0f)) return nullptr;
    // A count from a script may exceed what the shared buffer holds.
    if (count > D3PAR_BUFFER) count = D3PAR_BUFFER;
    // From here on each failure has to give the texture back, either directly or through
    // d3par_Dispose.
    D3TextureEntry* t = ts_LoadTexture(textureName, textureKey, 0, 0);
    if (!t) return nullptr;
    ts_EnsureTexture(t);
    auto* ps = static_cast<D3ParticleSystem*>(m_alloc_debug(sizeof(D3ParticleSystem), "d3_par:ParticleSystem"));
    if (!ps) {
        ts_ReleaseTexture(t);
        return nullptr;
    }
    ps->particles = static_cast<D3Particle*>(m_alloc_debug(sizeof(D3Particle) * size_t(count), "d3_par:Particles"));
    ps->drawTextures = static_cast<D3TextureEntry**>(
        m_alloc_debug(sizeof(D3TextureEntry*) * size_t(count), "d3_par:TexIndices"));
    ps->drawParticles =
        static_cast<D3Particle**>(m_alloc_debug(sizeof(D3Particle*) * size_t(count), "d3_par:PartIndices"));
    ps->texture = t;
    if (!ps->particles || !ps->drawTextures || !ps->drawParticles) {
        ps->object.universe = nullptr;
        d3par_Dispose(ps);
        return nullptr;
    }
    ps->count = count;
    ps->textureIndex = ts_Index(t);
    ps->baseSize = baseSize;
    const int32_t now = int32_t(tb_Tick.load());
    for (int i = 0; i < count; i++) {
        D3Particle& p = ps->particles[i];
        p.lastUpdate = now;
        p.size = baseSize;
        std::memset(p.colour, 0xff, sizeof p.colour);
    }
    d3_ResetObject(&ps->object);
    ps->object.parent = owner;
    ps->object.universe = d3_Universe;
    ps->step = stepFn;
    // Appended at the tail, so d3par_DrawAll draws systems in the order of their creation.
    ps->prev = d3_Work.lastSystem;
    ps->next = nullptr;
    if (d3_Work.lastSystem)
        d3_Work.lastSystem->next = ps;
    else
        d3_Work.firstSystem = ps;
    d3_Work.lastSystem = ps;
    return ps;
}

D3ParticleSystem* d3par_CreateKind(D3SceneObject* owner, const D3Vector* position, int count,
                                   const char* textureName, uint32_t textureKey, float baseSize,
                                   const D3ParticleParams* params)
{
    if (!params) return nullptr;
    // Indexed by params->kind, so the order must match the kind values; the range check below
    // guards the lookup.
    static const D3ParticleStep steps[3] = {d3par_StepSpray, d3par_StepStream, d3par_StepBox};
    if (params->kind < 0 || params->kind > 2) return nullptr;
    D3ParticleSystem* ps = d3par_Create(count, textureName, textureKey, baseSize, owner, steps[params->kind]);
    if (!ps) return nullptr;
    if (position) d3par_SetPosition(ps, position);
    ps->params = *params;
    d3par_SetDirection(ps, &params->direction, 0.0f);
    if (ps->params.flags2 & D3PAR_FINITE) {
        ps->dead = 0;
        // Lets a finite system that works in bursts fire its one burst on the first step.
        ps->params.flags2 |= D3PAR_BURSTOK;
    }
    return ps;
}

void d3par_SetPosition(D3ParticleSystem* ps, const D3Vector* position)
{
    if (!ps || !position) return;
    d3_SetPosition(&ps->object, position);
}

void d3par_SetDirection(D3ParticleSystem* ps, const D3Vector* direction, float roll)
{
    if (!ps || !direction) return;
    const D3Vector d = *direction;
    // A zero direction has no heading, so the object keeps its present rotation.
    if (!(length(d) > 0.0f)) return;
    // The rotation whose z axis (row 2) runs along d.
    const D3Vector angles = {std::atan2(d.y, d.z), std::atan2(-d.x, std::sqrt(d.y * d.y + d.z * d.z)), roll};
    d3_SetRotation(&ps->object, &angles);
}

void d3par_Dispose(D3ParticleSystem* ps)
{
    if (!ps) return;
    D3Universe* u = ps->object.universe;
    if (u || ps->prev || ps->next) {
        // The selected universe keeps its list ends in d3_Work, the others in their own record, so
        // the right pair must be changed.
        const bool current = !u || u == d3_Universe;
        D3ParticleSystem*& first = current ? d3_Work.firstSystem : u->firstSystem;
        D3ParticleSystem*& last = current ? d3_Work.lastSystem : u->lastSystem;
        if (ps->prev) ps->prev->next = ps->next; else if (first == ps) first = ps->next;
        if (ps->next) ps->next->prev = ps->prev; else if (last == ps) last = ps->prev;
    }
    ts_ReleaseTexture(ps->texture);
    m_free(ps->particles);
    m_free(ps->drawTextures);
    m_free(ps->drawParticles);
    if (d3_NoticeHooks.recordFreed) d3_NoticeHooks.recordFreed(ps);
    m_free(ps);
}

void d3par_Draw(D3ParticleSystem* ps)
{
    if (!ps) return;
    // Runs before the device and buffer checks, so systems age and finish even when nothing can be
    // drawn. After the disposal ps must not be used.
    if (!ps->step || !ps->step(ps, tb_Tick.load())) {
        d3par_Dispose(ps);
        return;
    }
    d3par_Stats.faces += uint32_t(2 * ps->count);
    d3par_Stats.vertices += uint32_t(4 * ps->count);
    int visible = 0;
    for (int i = 0; i < ps->count && visible < D3PAR_BUFFER; i++) {
        D3Particle& p = ps->particles[i];
        if (!(p.flags & D3PAR_ALIVE) || p.colour[3] == 0) continue;
        D3TextureEntry* t = ps->texture;
        if (p.frame != 0)
            if (D3TextureEntry* f = ts_FindVariant(ps->textureIndex, p.frame)) t = f;
        ps->drawTextures[visible] = t;
        ps->drawParticles[visible] = &p;
        visible++;
    }
    d3par_Stats.points += uint32_t(visible);
    if (!visible || !d3d_Device || !s_buffer) return;
    setWorld(ps);
    std::memset(s_drawn, 0, size_t(visible));
    int done = 0;
    // Each undrawn entry starts a batch that takes all others with its texture: textures A, B, A
    // need two batches, and the third entry is then skipped.
    for (int i = 0; i < visible; i++) {
        if (s_drawn[i]) continue;
        done += drawBatch(ps, i, visible, visible - done);
    }
}

void d3par_DrawAll()
{
    if (d3d_Device) {
        d3d_Device->SetRenderState(D8RS_ColorVertex, 1);
        d3d_Device->SetStreamSource(0, s_buffer, s_stride);
        d3d_Device->SetVertexShader(s_fvf);
    }
    for (D3ParticleSystem* ps = d3_Work.firstSystem; ps;) {
        // Read before drawing, because d3par_Draw may free the system.
        D3ParticleSystem* n = ps->next;
        d3par_Draw(ps);
        ps = n;
    }
    if (d3d_Device) {
        // A bound stream holds a reference to the buffer, so unbinding lets a later release really
        // destroy it.
        d3d_Device->SetStreamSource(0, nullptr, 0);
        d3d_Device->SetRenderState(D8RS_ColorVertex, 0);
    }
}

int d3par_StepSpray(D3ParticleSystem* ps, uint32_t tick) { return step(ps, tick, spawnSpray); }

int d3par_StepStream(D3ParticleSystem* ps, uint32_t tick) { return step(ps, tick, spawnStream); }

int d3par_StepBox(D3ParticleSystem* ps, uint32_t tick) { return step(ps, tick, spawnBox); }
