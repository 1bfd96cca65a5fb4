// The sun-ray object: creation at the camera, its step (follow, turn, fade,
// transparency) and its removal.
#include "units/d3_tools/d3t_sunrays.h"

#include <cmath>

#include "base/timebase.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

// Keeps a mesh at the camera's position and sets its transparency from the fade, the camera's
// heading relative to the rays and its tilt. Creation stores the object here, starts the fade-in
// and takes the first step; d3t_UpdateCamera then steps it each frame. Fading out only changes the
// state, and the step removes the object when the fade is over. The fade state is shared by the
// whole file, so only one fade runs at a time.
D3SceneObject* d3t_SunRays = nullptr;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

int s_fade = D3T_RAYS_STEADY;
uint32_t s_fadeStart = 0xffffffffu;
int s_strength;

D3SceneObject* sunLight() { return d3_FindObject(nullptr, D3M_DIRLIGHT, nullptr, "pLicht"); }

D3MeshInstance* instanceOf(D3SceneObject* o)
{
    if (o->chosen) return o->chosen;
    return o->draw && o->draw->lod[0].stock ? &o->draw->lod[0] : nullptr;
}

}  // namespace

float d3t_SmoothStep(float a, float b, float x)
{
    // Equal limits make a hard step instead of a division by zero. For limits 0 and 10, x 2.5
    // gives t 0.25 and the result 0.15625.
    float t = b != a ? (x - a) / (b - a) : (x < a ? 0.0f : 1.0f);
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return t * t * (3.0f - 2.0f * t);
}

D3SceneObject* d3t_CreateSunRays()
{
    // Without the light the rays start at heading 0.
    const D3SceneObject* light = sunLight();
    const D3Vector rotation = {0.0f, light ? light->rotation.y : 0.0f, 0.0f};
    const D3Vector position = d3_ActiveCamera ? d3_ActiveCamera->position : D3Vector{0.0f, 0.0f, 0.0f};
    D3SceneObject* o = d3_CreateObject(nullptr, &position, &rotation, "sonnenstrahlen");
    if (!o) return nullptr;
    o->flagsA &= uint8_t(~D3A_SAVED);
    o->flagsC |= 0x03;
    o->flagsD &= uint8_t(~D3D_CLUSTER);
    o->ownerKind = 5;
    o->ownerState = 1;
    d3t_SunRays = o;
    // Must come before the first step, which would otherwise work with the fade state left from
    // earlier rays.
    d3t_FadeInSunRays();
    d3t_StepSunRays(o);
    return o;
}

void d3t_FadeInSunRays()
{
    s_fade = D3T_RAYS_IN;
    s_fadeStart = tb_Tick.load();
    s_strength = 0;
}

void d3t_FadeOutSunRays(D3SceneObject* rays, int strength)
{
    (void)rays;
    // The object goes after about 500 ticks, when a step finds the factor at 0; without further
    // steps it stays.
    s_fade = D3T_RAYS_OUT;
    s_fadeStart = tb_Tick.load();
    s_strength = strength;
}

int d3t_SunRayFade() { return s_fade; }

void d3t_StepSunRays(D3SceneObject* o)
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (!o || !cam) return;
    D3MeshInstance* inst = instanceOf(o);
    if (!inst) return;
    const D3Vector& cp = cam->position;
    if (std::fabs(cp.x - o->position.x) > 0.0001f || std::fabs(cp.y - o->position.y) > 0.0001f ||
        std::fabs(cp.z - o->position.z) > 0.0001f)
        d3_SetPosition(o, &cp);
    if (const D3SceneObject* light = sunLight()) {
        const float target = light->rotation.y, y = o->rotation.y;
        // Turns by 0.0002 per call, whatever the time passed. The dead zone of 0.01 is wider than
        // that, so the heading does not swing about its target.
        if (std::fabs(target - y) >= 0.01f) {
            const D3Vector r = {0.0f, y + (target > y ? 0.0002f : -0.0002f), 0.0f};
            d3_SetRotation(o, &r);
        }
    }
    // Folds the difference into 0 to pi so that both sides count alike: -1 becomes 5.28 and then
    // 1. The rays are strongest at pi, with the headings opposed, and gone below about 63 degrees.
    float a = std::fmod(o->rotation.y - cam->rotation.y, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    if (a > kPi) a = kTwoPi - a;
    const float h = d3t_SmoothStep(1.0995574f, kPi, a);
    const float p = d3t_SmoothStep(-1.1780972f, 0.0f, std::fmod(cam->rotation.x, kTwoPi));
    const uint32_t now = tb_Tick.load();
    float f = 1.0f;
    if (s_fade == D3T_RAYS_IN) {
        // The unsigned difference stays right when the tick counter wraps: from 0xfffffff0 to 0x10
        // is 32 ticks, a factor of 0.064.
        f = float(int32_t(now - s_fadeStart)) * 0.002f;
        if (f >= 1.0f) s_fade = D3T_RAYS_STEADY;
    } else if (s_fade == D3T_RAYS_OUT) {
        f = 1.0f - float(int32_t(now - s_fadeStart)) * 0.002f;
        if (f <= 0.0f) {
            s_fade = D3T_RAYS_STEADY;
            // The object is gone after this call, so the step must return without touching it or
            // its instance.
            d3t_RemoveSunRays(o);
            return;
        }
    }
    int alpha = int(f * h * p * 128.0f);
    // The clamp keeps alpha within its 8 bits before the additive flag is joined to it.
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    d3_SetInstanceAlpha(o, inst, uint32_t(alpha) | TS_ADDITIVE);
}

void d3t_RemoveSunRays(D3SceneObject* o)
{
    if (!o) return;
    // Cleared before the removal, so that the frame step never meets a removed object.
    if (o == d3t_SunRays) d3t_SunRays = nullptr;
    const int n = d3_UniverseNumber(o->universe);
    const int previous = d3_CurrentUniverse;
    if (n >= 0 && n != previous) {
        D3SceneObject* camera = d3_ActiveCamera;
        // Removal works in the selected universe, so the object's own is selected for it and the
        // previous one afterwards. The camera is set again if that switching changed it.
        d3_SelectUniverse(n, 1);
        d3_RemoveObject(o);
        d3_SelectUniverse(previous, 1);
        if (camera && camera != d3_ActiveCamera) d3_SetActiveCamera(camera);
    } else {
        d3_RemoveObject(o);
    }
    s_fade = D3T_RAYS_STEADY;
}
