// Rain and snow: their records and commands, the step against wind and camera
// motion, the projection and the drawing through the two weather buffers.
#include "units/d3_tools/d3t_weather.h"
#include "units/d3/d3_notice_hooks.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "base/display.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/timebase.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

// Simulates rain and snow as lists of particles and draws them as vertices already in screen
// coordinates. A create function allocates a record with its list, the parameter functions start
// changes of count and wind, and an update call advances those changes, moves and projects the
// particles and sends them to the device in batches. Rain and snow share the templates for
// allocation, commands, fading and camera motion. Commands are timed from lastTick, which the
// update sets, so a change begins where the last step ended. Drawing also needs the module's
// vertex buffers, which d3t_CreateBuffers can make only once a device exists.
D3RainInfo* d3t_RainEffect = nullptr;
D3SnowInfo* d3t_SnowEffect = nullptr;

namespace {

constexpr uint32_t kRainFvf = D8FVF_XYZRHW | D8FVF_DIFFUSE;
constexpr uint32_t kSnowFvf = D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_TEX1;
constexpr uint32_t kRainStride = 20, kSnowStride = 28;
// Particles for one lock and draw. The buffer sizes in d3t_CreateBuffers follow from it: 64 lines
// need 128 vertices and 64 triangles need 192, so the three numbers must change together.
constexpr int kBatch = 64;

D8VertexBuffer* s_rain;
D8VertexBuffer* s_snow;

struct RainVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
struct SnowVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// The strides are passed to the device as plain numbers, so padding or a new field in a struct
// would shift every vertex after the first. Rain has 4 floats and a colour, 20 bytes; snow adds
// two floats, 28 bytes.
static_assert(sizeof(RainVertex) == kRainStride && sizeof(SnowVertex) == kSnowStride, "weather vertices");

inline float unitRandom() { return float(rnd_Draw()) / 32767.0f; }

void newDrop(D3RainDrop& d)
{
    // A draw of 0 gives -1 and one of 32767 gives 1, the full width of the box. The screen points
    // stay unset until the first update projects the particle.
    d.x = 2.0f * (unitRandom() - 0.5f);
    d.y = 2.0f * (unitRandom() - 0.5f);
    d.z = 2.0f * (unitRandom() - 0.5f);
    // Draws from 0 to 32767 spread the length over 0.25 to 0.5, so that streaks differ.
    d.length = 0.25f + float(rnd_Draw()) * 0.25f / 32767.0f;
    d.wind = 0.25f + float(rnd_Draw()) * 0.05f / 32767.0f;
    d.fall = 0.25f + float(rnd_Draw()) * 0.05f / 32767.0f;
}

void newFlake(D3SnowFlake& f)
{
    f.x = 2.0f * (unitRandom() - 0.5f);
    f.y = 2.0f * (unitRandom() - 0.5f);
    f.z = 2.0f * (unitRandom() - 0.5f);
    f.size = 0.75f + float(rnd_Draw()) * 0.5f / 32767.0f;
    f.wind = 0.025f + float(rnd_Draw()) * 0.01f / 32767.0f;
    f.fall = 0.025f + float(rnd_Draw()) * 0.01f / 32767.0f;
}

void newParticle(D3RainDrop& d) { newDrop(d); }
void newParticle(D3SnowFlake& f) { newFlake(f); }

// Subtracts whole box widths of 2, however far v has gone: 1.2 becomes -0.8, -1.5 becomes 0.5, and
// 1 itself becomes -1.
inline float wrapUnit(float v) { return v - 2.0f * std::floor((v + 1.0f) * 0.5f); }

// The record's particle list; Info is D3RainInfo or D3SnowInfo.
inline D3RainDrop*& listOf(D3RainInfo* r) { return r->drops; }
// Returned by reference, since create and grow assign a new list through it.
inline D3SnowFlake*& listOf(D3SnowInfo* s) { return s->flakes; }

template <class Info, class P>
bool grow(Info* info, int count, const char* tag)
{
    // An equal count also reallocates: a record made for 500 drops and told to show 500 grows to
    // 600. The 100 spare entries save a reallocation for small later rises.
    if (count < info->capacity) return true;
    const int capacity = count + 100;
    auto* list = static_cast<P*>(m_alloc_debug(sizeof(P) * size_t(capacity), tag));
    // The old list and capacity are still untouched here, so after a failure the record goes on
    // with what it had.
    if (!list) return false;
    // Copies the whole old capacity, not just count, so particles hidden by a lower count keep
    // their places too. Only the entries beyond it get random values.
    if (listOf(info) && info->capacity > 0) std::memcpy(list, listOf(info), sizeof(P) * size_t(info->capacity));
    for (int i = info->capacity; i < capacity; i++) newParticle(list[i]);
    m_free(listOf(info));
    listOf(info) = list;
    info->capacity = capacity;
    return true;
}

void takeCamera(D3Vector* angles, D3Vector* position)
{
    if (!d3_ActiveCamera) return;
    *angles = d3_ActiveCamera->rotation;
    *position = d3_ActiveCamera->position;
}

template <class Info, class P>
Info* create(int count, const char* recordTag, const char* listTag)
{
    if (count < 0) count = 0;
    auto* info = static_cast<Info*>(m_alloc_debug(sizeof(Info), recordTag));
    if (!info) return nullptr;
    // At least one entry is allocated, so the list pointer is not null even for a count of 0. The
    // capacity stays 0 in that case, and the first grow replaces the list.
    const int allocated = count > 0 ? count : 1;
    listOf(info) = static_cast<P*>(m_alloc_debug(sizeof(P) * size_t(allocated), listTag));
    if (!listOf(info)) {
        m_free(info);
        return nullptr;
    }
    for (int i = 0; i < allocated; i++) newParticle(listOf(info)[i]);
    info->count = info->capacity = count;
    info->fadeFrom = info->fadeTo = count;
    for (float* w : {info->windFrom, info->wind, info->windTo}) {
        w[0] = 1.0f;
        w[1] = 0.0f;
    }
    // One reading of the clock serves all five fields: equal start and end times are what marks a
    // fade or a wind change as idle.
    const uint32_t now = tb_Tick.load();
    info->lastTick = info->fadeStart = info->fadeEnd = info->windStart = info->windEnd = now;
    // Gives the first step a pose to compare with, so that it sees only movement made since the
    // creation.
    takeCamera(&info->cameraAngles, &info->cameraPosition);
    return info;
}

// Reads n commands from the argument list, which the caller starts and ends. The number of ints
// taken must match each kind, or the next kind would be read from a wrong place. A list that
// cannot grow ends the whole call, and the commands after it are dropped.
template <class Info, class P>
void setParams(Info* info, bool snow, int n, va_list args, const char* tag)
{
    for (int i = 0; i < n; i++) {
        const int kind = va_arg(args, int);
        if (kind == D3T_COUNT || kind == D3T_FADE) {
            int count = va_arg(args, int);
            const int ticks = kind == D3T_FADE ? va_arg(args, int) : 0;
            if (count < 0) count = 0;
            // The room is made before the fade begins, so the rising count finds its particles
            // already there.
            if (!grow<Info, P>(info, count, tag)) return;
            if (ticks > 0) {
                // Starts from the count now shown, so a fade ordered in the middle of another goes
                // on without a jump.
                info->fadeFrom = info->count;
                info->fadeTo = count;
                info->fadeStart = info->lastTick;
                info->fadeEnd = info->lastTick + uint32_t(ticks);
            } else {
                // At once: a fade that ended earlier must not bring the old target back.
                info->count = info->fadeFrom = info->fadeTo = count;
                info->fadeStart = info->fadeEnd = info->lastTick;
            }
        } else if (kind == D3T_WIND) {
            // Thousandths keep the arguments ints: 1500 becomes a wind of 1.5.
            const float x = float(va_arg(args, int)) * 0.001f, z = float(va_arg(args, int)) * 0.001f;
            const int ticks = va_arg(args, int);
            info->windFrom[0] = info->wind[0];
            info->windFrom[1] = info->wind[1];
            info->windTo[0] = x;
            info->windTo[1] = z;
            info->windStart = info->lastTick;
            info->windEnd = info->lastTick + uint32_t(ticks > 0 ? ticks : 0);
            // Without a duration the start and end times are equal and fades leaves the wind
            // alone, so the new value has to be set here.
            if (ticks <= 0) {
                info->wind[0] = info->windFrom[0] = x;
                info->wind[1] = info->windFrom[1] = z;
            }
        } else if (kind == D3T_COVER && snow) {
            const int level = va_arg(args, int);
            // The template is also compiled for rain, whose record has no cover field. The cast
            // lets it compile, and the snow flag ensures that it runs on a snow record only.
            auto* s = reinterpret_cast<D3SnowInfo*>(info);
            const float c = float(level) * 2500.0f;
            // The cover only rises: level 2 sets 5000, and a later level 1, worth 2500, changes
            // nothing.
            if (c > s->cover) s->cover = c;
        }
    }
}

template <class Info>
void fades(Info* info, uint32_t now)
{
    if (info->fadeStart != info->fadeEnd) {
        // The signed difference of two unsigned ticks still gives the right order when the counter
        // wraps past zero.
        if (int32_t(now - info->fadeEnd) < 0) {
            const int64_t d = int64_t(int32_t(info->fadeEnd - info->fadeStart));
            const int64_t r = int64_t(int32_t(info->fadeEnd - now));
            // Weights both counts by the time passed and the time left. From 100 to 300 over 200
            // ticks, with 150 left: 50 * 300 / 200 + 100 * 150 / 200 = 75 + 75 = 150. The 64-bit
            // products cannot overflow, and each division truncates on its own.
            info->count = d > 0 ? int32_t(((d - r) * info->fadeTo) / d + (int64_t(info->fadeFrom) * r) / d)
                                : info->fadeTo;
        } else {
            info->count = info->fadeTo;
        }
    }
    // The update loops index the list up to count, so it must never exceed the allocated entries.
    if (info->count > info->capacity) info->count = info->capacity;
    if (info->count < 0) info->count = 0;
    if (info->windStart != info->windEnd) {
        if (int32_t(now - info->windEnd) < 0) {
            const float d = float(int32_t(info->windEnd - info->windStart));
            const float r = float(int32_t(info->windEnd - now));
            // The same weighting in floats: from 1 to 3 over 100 ticks with 25 left gives 2.25 +
            // 0.25 = 2.5.
            for (int c = 0; c < 2; c++)
                info->wind[c] = ((d - r) * info->windTo[c]) / d + (info->windFrom[c] * r) / d;
        } else {
            info->wind[0] = info->windTo[0];
            info->wind[1] = info->windTo[1];
        }
    }
}

// The camera's motion since the previous step, in the box's units.
struct Motion {
    D3Matrix camera;                // world into camera space
    float tx, ty;                   // turn shift
    D3Vector d;                     // translation in camera space
};

// Compares the stored camera pose with the present one and then replaces it, so it may run only
// once a step; a second call would find no motion. Without an active camera it returns an identity
// matrix and no shift, and the stored pose stays.
template <class Info>
Motion cameraMotion(Info* info, float turn)
{
    Motion m;
    d3_MatrixIdentity(&m.camera);
    m.tx = m.ty = 0.0f;
    m.d = {0.0f, 0.0f, 0.0f};
    const D3SceneObject* cam = d3_ActiveCamera;
    if (!cam) return m;
    m.camera = cam->matrix;
    // Old minus new, so the particles shift against the camera's movement.
    const D3Vector diff = {info->cameraAngles.x - cam->rotation.x, info->cameraAngles.y - cam->rotation.y,
                           info->cameraAngles.z - cam->rotation.z};
    D3Matrix turnM;
    d3_EulerToMatrix(&diff, &turnM);
    m.tx = turn * turnM.m[2][0];
    m.ty = turn * turnM.m[2][1];
    const D3Vector t = {info->cameraPosition.x - cam->position.x, info->cameraPosition.y - cam->position.y,
                        info->cameraPosition.z - cam->position.z};
    const D3Matrix& c = m.camera;
    // Turns the world offset into camera space by the columns of the matrix. The factor makes 400
    // world units one box unit, half the box's width.
    m.d = {(t.x * c.m[0][0] + t.y * c.m[1][0] + t.z * c.m[2][0]) * 0.0025f,
           (t.x * c.m[0][1] + t.y * c.m[1][1] + t.z * c.m[2][1]) * 0.0025f,
           (t.x * c.m[0][2] + t.y * c.m[1][2] + t.z * c.m[2][2]) * 0.0025f};
    info->cameraAngles = cam->rotation;
    info->cameraPosition = cam->position;
    return m;
}

// Uses the three rotation rows only: velocities have a direction but no place, so the camera's
// position must not enter.
inline D3Vector toCamera(const D3Vector& v, const D3Matrix& c)
{
    return {v.x * c.m[0][0] + v.y * c.m[1][0] + v.z * c.m[2][0], v.x * c.m[0][1] + v.y * c.m[1][1] + v.z * c.m[2][1],
            v.x * c.m[0][2] + v.y * c.m[1][2] + v.z * c.m[2][2]};
}

// Moves one particle; returns its camera-space velocity.
template <class P>
D3Vector move(P& p, const float* wind, float fall, const Motion& m, float s, bool rain)
{
    const D3Vector world = {wind[0] * p.wind, fall * p.fall, wind[1] * p.wind};
    const D3Vector v = toCamera(world, m.camera);
    // Only the velocity is scaled by the elapsed time s. The camera shifts are already the whole
    // movement since the last step.
    p.x += v.x * s + m.d.x + m.tx;
    p.y += v.y * s + m.d.y + m.ty;
    p.z += v.z * s + 2.0f * m.d.z;
    if (rain) {
        // The negated comparison is also true for NaN, which wrapping could never bring back into
        // the box. Such a coordinate restarts at 0.
        for (float* c : {&p.x, &p.y, &p.z})
            if (!(std::fabs(*c) <= 1000.0f)) *c = 0.0f;
    }
    p.x = wrapUnit(p.x);
    p.y = wrapUnit(p.y);
    p.z = wrapUnit(p.z);
    return v;
}

// The view's left and top edge with half its width and height, and the longer of the two halves.
// An 800 by 600 view at the origin gives 400, 300 and 400, so l + w and t + h are its centre.
struct Screen {
    float l, t, w, h;
    int longer;
};

Screen screen()
{
    const D3View& v = d3_View;
    const int w = (v.right - v.left) / 2, h = (v.bottom - v.top) / 2;
    return {float(v.left), float(v.top), float(w), float(h), w > h ? w : h};
}

void beginWeatherScene(uint8_t alpha, uint8_t additive, D8Texture* texture, uint32_t fvf, D8VertexBuffer* vb,
                       uint32_t stride)
{
    d3d_BeginScene(0, 0, 0);
    d3d_Device->SetTexture(0, texture);
    d3d_SetMaterialStates(alpha, additive, 0, 0, 1);
    // The vertices bring their own colour and no normals, so lighting has nothing to work with.
    d3d_Device->SetRenderState(D8RS_Lighting, 0);
    d3d_Device->SetVertexShader(fvf);
    d3d_Device->SetStreamSource(0, vb, stride);
}

void endWeatherScene()
{
    d3d_Device->SetRenderState(D8RS_Fog, 0);
    // The cached fog value is set along with the device state, so that the two agree afterwards.
    d3d_StateCache.sceneFog = 0;
    d3d_EndScene();
}

}  // namespace

D3RainInfo* d3t_CreateRain(int count)
{
    return create<D3RainInfo, D3RainDrop>(count, "d3t:RainInfo", "d3t:RainDropList");
}

D3SnowInfo* d3t_CreateSnow(int count)
{
    D3SnowInfo* s = create<D3SnowInfo, D3SnowFlake>(count, "d3t:SnowInfo", "d3t:SnowFlakeList");
    if (s) {
        s->texture = ts_LoadTexture("Schneeflocke", 0x20000, 0, 0);
        ts_EnsureTexture(s->texture);
    }
    return s;
}

void d3t_DeleteRain(D3RainInfo* rain)
{
    if (!rain) return;
    // The hook runs before anything is freed, while the record can still be read.
    if (d3_NoticeHooks.recordFreed) d3_NoticeHooks.recordFreed(rain);
    m_free(rain->drops);
    m_free(rain);
}

void d3t_DeleteSnow(D3SnowInfo* snow)
{
    if (!snow) return;
    // The texture pointer is stored in the record, so it is released before the record goes.
    ts_ReleaseTexture(snow->texture);
    m_free(snow->flakes);
    m_free(snow);
}

// n counts commands, not arguments: with n = 2, the list D3T_FADE, 500, 200, D3T_WIND, 1500, 0,
// 100 fades to 500 drops in 200 ticks and turns the wind to 1.5 along x in 100.
void d3t_SetRainParams(D3RainInfo* rain, int n, ...)
{
    if (!rain) return;
    va_list args;
    va_start(args, n);
    setParams<D3RainInfo, D3RainDrop>(rain, false, n, args, "d3t:RainDropList");
    va_end(args);
}

void d3t_SetSnowParams(D3SnowInfo* snow, int n, ...)
{
    if (!snow) return;
    va_list args;
    va_start(args, n);
    setParams<D3SnowInfo, D3SnowFlake>(snow, true, n, args, "d3t:SnowFlakeList");
    va_end(args);
}

void d3t_UpdateRain(D3RainInfo* rain)
{
    // Without its buffer rain is not even stepped, whereas snow moves on and skips just the
    // drawing.
    if (!rain || !s_rain) return;
    const uint32_t now = tb_Tick.load();
    fades(rain, now);
    // Ten ticks make one unit of movement, so a step of 20 ticks gives s = 2.
    const float s = float(int32_t(now - rain->lastTick)) * 0.1f;
    rain->lastTick = now;
    // lastTick has moved already, so time spent without drops is not made up when they return.
    if (rain->count == 0) return;
    const Motion m = cameraMotion(rain, 2.5f);
    const Screen sc = screen();
    // The scale grows with the number of drops as well as with the view: 600 drops and a longer
    // half of 400 give 3 * (300 + 133) = 1299.
    const float k = 3.0f * float(rain->count / 2 + sc.longer / 3);
    for (int i = 0; i < rain->count; i++) {
        D3RainDrop& d = rain->drops[i];
        const D3Vector v = move(d, rain->wind, -0.75f, m, s, true);
        // Perspective: for z from -1 to 1 the divisor runs from 1 to 5, so it cannot reach zero
        // and low z is near.
        const float f = k / (2.0f * d.z + 3.0f);
        d.headX = sc.l + sc.w + f * d.x;
        d.headY = sc.t + sc.h - f * d.y;
        // The streak's other end lies along the camera-space velocity, so faster drops are longer.
        // It is projected with a divisor of its own because its depth differs from the head's.
        const float tx = d.x + d.length * v.x, ty = d.y + d.length * v.y, tz = d.z + d.length * v.z;
        const float g = k / (2.0f * tz + 3.0f);
        d.tailX = sc.l + sc.w + g * tx;
        d.tailY = sc.t + sc.h - g * ty;
    }
    if (!d3d_Device) return;
    // More drops draw darker; far above the weather's counts the factor stops at black.
    float c = 1.0f - float(rain->count) * 0.0005f;
    // The factor reaches 0 at 2000 drops; a negative one could not be converted to a colour byte.
    // At 500 drops it is about 0.75.
    if (c < 0.0f) c = 0.0f;
    const uint32_t colour = (128u << 24) | (uint32_t(96.0f * c) << 16) | (uint32_t(128.0f * c) << 8) |
                            uint32_t(128.0f * c);
    beginWeatherScene(128, 0, nullptr, kRainFvf, s_rain, kRainStride);
    for (int first = 0; first < rain->count; first += kBatch) {
        const int lines = rain->count - first < kBatch ? rain->count - first : kBatch;
        uint8_t* out = nullptr;
        // Each batch rewrites the buffer from its start. The discard flag lets the driver hand out
        // fresh memory while the previous batch is still being drawn. A failed lock ends the loop
        // but still reaches endWeatherScene, so the scene is closed.
        if (d8_Failed(s_rain->Lock(0, uint32_t(lines) * 2 * kRainStride, &out, D8LOCK_DISCARD)) || !out) break;
        auto* v = reinterpret_cast<RainVertex*>(out);
        for (int i = 0; i < lines; i++) {
            const D3RainDrop& d = rain->drops[first + i];
            // Squeezes the box's depth into a thin slice: z = -1 gives 0.05 and z = 1 gives 0.
            const float z = (1.0f - d.z) * 0.025f;
            v[2 * i] = {d.headX, d.headY, z, 1.0f, colour};
            v[2 * i + 1] = {d.tailX, d.tailY, z, 1.0f, colour};
        }
        s_rain->Unlock();
        d3d_Device->DrawPrimitive(D8PT_LINELIST, 0, uint32_t(lines));
    }
    endWeatherScene();
}

void d3t_UpdateSnow(D3SnowInfo* snow)
{
    if (!snow) return;
    const uint32_t now = tb_Tick.load();
    fades(snow, now);
    const float s = float(int32_t(now - snow->lastTick)) * 0.1f;
    snow->lastTick = now;
    // Runs even with no flakes, so the stored pose stays current. The turn shift is weaker than
    // the rain's 2.5.
    const Motion m = cameraMotion(snow, 1.9f);
    const Screen sc = screen();
    // At z = 0 the factor equals the longer half, so a flake at x = 1 in a wide view lands on its
    // right edge.
    const float k = 3.0f * float(sc.longer);
    for (int i = 0; i < snow->count; i++) {
        D3SnowFlake& p = snow->flakes[i];
        move(p, snow->wind, -1.0f, m, s, false);
        const float f = k / (2.0f * p.z + 3.0f);
        p.topX = sc.l + sc.w + f * p.x;
        p.topY = sc.t + sc.h - f * p.y;
        // Size in pixels by depth: with a size factor of 1 a flake measures 28 at z = -1, 14.5 at
        // z = 0 and 1 at z = 1.
        const float size = ((1.0f - p.z) * 13.5f + 1.0f) * p.size;
        p.cornerX = p.topX + size;
        p.cornerY = p.topY + size;
    }
    if (!d3d_Device || !s_snow || snow->count == 0) return;
    const uint32_t colour = (80u << 24) | (100u << 16) | (100u << 8) | 100u;
    beginWeatherScene(127, 1, snow->texture ? snow->texture->texture : nullptr, kSnowFvf, s_snow, kSnowStride);
    for (int first = 0; first < snow->count; first += kBatch) {
        const int triangles = snow->count - first < kBatch ? snow->count - first : kBatch;
        uint8_t* out = nullptr;
        if (d8_Failed(s_snow->Lock(0, uint32_t(triangles) * 3 * kSnowStride, &out, D8LOCK_DISCARD)) || !out) break;
        auto* v = reinterpret_cast<SnowVertex*>(out);
        for (int i = 0; i < triangles; i++) {
            const D3SnowFlake& p = snow->flakes[first + i];
            const float z = (1.0f - p.z) * 0.025f;
            // One triangle a flake instead of a quad: the tip is in the middle of the top edge and
            // the base spans both lower corners. The texture coordinates follow the same shape.
            v[3 * i] = {(p.topX + p.cornerX) * 0.5f, p.topY, z, 1.0f, colour, 0.5f, 0.0f};
            v[3 * i + 1] = {p.cornerX, p.cornerY, z, 1.0f, colour, 1.0f, 1.0f};
            v[3 * i + 2] = {p.topX, p.cornerY, z, 1.0f, colour, 0.0f, 1.0f};
        }
        s_snow->Unlock();
        d3d_Device->DrawPrimitive(D8PT_TRIANGLELIST, 0, uint32_t(triangles));
    }
    endWeatherScene();
}

void d3t_CreateBuffers()
{
    if (!d3d_Device) return;
    const uint32_t usage = D8USAGE_DYNAMIC | D8USAGE_WRITEONLY;
    // Creates only what is missing, so a repeated call leaks nothing. Locking with discard
    // requires the dynamic usage.
    if (!s_rain) d3d_Device->CreateVertexBuffer(128 * kRainStride, usage, kRainFvf, D8POOL_DEFAULT, &s_rain);
    if (!s_snow) d3d_Device->CreateVertexBuffer(192 * kSnowStride, usage, kSnowFvf, D8POOL_DEFAULT, &s_snow);
}

void d3t_ReleaseBuffers()
{
    if (s_rain) s_rain->Release();
    if (s_snow) s_snow->Release();
    // The cleared pointers make the updates skip drawing and let d3t_CreateBuffers build new
    // buffers. Direct3D 8 wants default-pool buffers released before a device reset.
    s_rain = s_snow = nullptr;
}

void d3t_Open() { d3t_CreateBuffers(); }

void d3t_Close() { d3t_ReleaseBuffers(); }

D8VertexBuffer* d3t_RainBuffer() { return s_rain; }

D8VertexBuffer* d3t_SnowBuffer() { return s_snow; }
