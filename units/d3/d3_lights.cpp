/*
 * One walk over the universe's objects links meshes and lights into d3l_Frame and stores each
 * listed directional or point light's direction or position in camera space. d3l_SelectLights then
 * weighs those lights for one drawn object, and d3l_SetLight turns the winners into device lights.
 * Call d3l_Init first, then in each frame d3l_CollectLights, d3l_FlickerAll and the selections,
 * since each step reads what the one before it left in the lights.
 */
#include "units/d3/d3_lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/display.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/timebase.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

D3LightParams d3l_Params;
D3FrameLists d3l_Frame;
D3LightSlot* d3l_Slots;
int d3l_SlotCount;
float d3l_Shading[1024];

namespace {

// Scratch space that each d3l_SelectLights call refills from the start; nothing in it outlives the
// call.
D3LightEntry* list;
int capacity;

constexpr float kBig = 3.4028235e38f;

// Tails of the frame lists, so that they keep the walk's order.
D3SceneObject* drawTail;
D3SceneObject* culledTail;
D3SceneObject* shadowTail;
D3SceneObject* directedTail;
D3SceneObject* pointTail;
// The walk passes a null user pointer, so collectOne takes its camera and shadow switch from these
// two variables.
D3SceneObject* collectCamera;
int collectShadows;

// An object has a single frameLink, so it can be in only one frame list at a time. The link is
// cleared first because it may still hold the last collection's neighbour.
void append(D3SceneObject*& head, D3SceneObject*& tail, int32_t& count, D3SceneObject* o)
{
    o->frameLink = nullptr;
    if (tail)
        tail->frameLink = o;
    else
        head = o;
    tail = o;
    count++;
}

inline float intensity(const D3SceneObject* l) { return l->extra2.y; }
inline float lightRadius(const D3SceneObject* l) { return l->extra2.x; }
inline float falloff(const D3SceneObject* l) { return l->extra2.z; }

int8_t collectOne(D3SceneObject* o, void*)
{
    D3FrameLists& f = d3l_Frame;
    switch (o->type) {
    case D3_MESH:
        if (d3_PrepareMesh(o) & D3O_CULLED)
            append(f.culled, culledTail, f.culledCount, o);
        else
            append(f.draw, drawTail, f.drawCount, o);
        break;
    case D3_SHADOWLIGHT:
        // Only the first four that qualify, in walk order, are kept; d3l_SelectLights does not see
        // this list.
        if (collectShadows && (o->flagsB & D3B_SHADOW) && intensity(o) > 0.0f &&
            f.shadowCount < D3L_MAXSHADOWLIGHTS)
            append(f.shadow, shadowTail, f.shadowCount, o);
        break;
    case D3_DIRLIGHT:
        if (intensity(o) > 0.0f && !(o->flagsB & D3B_STORED)) {
            // A directional light shines along its own z axis, so lightView holds a direction here
            // and a position for point lights.
            D3Vector z = {0.0f, 0.0f, 1.0f}, d;
            d3_DirToCamera(o, collectCamera, &z, &d);
            o->lightView[0] = d.x;
            o->lightView[1] = d.y;
            o->lightView[2] = d.z;
            append(f.directed, directedTail, f.directedCount, o);
        }
        break;
    case D3_LIGHT:
    case D3_FLICKER:
        if (intensity(o) > 0.0f) {
            D3Vector p;
            d3_ParentToCamera(o, collectCamera, &o->position, &p);
            o->lightView[0] = p.x;
            o->lightView[1] = p.y;
            o->lightView[2] = p.z;
            append(f.point, pointTail, f.pointCount, o);
        }
        break;
    default:
        break;
    }
    return 1;
}

void enableSlot(int i, bool on)
{
    d3l_Slots[i].on = on ? 1 : 0;
    d3d_EnableLightSlot(uint32_t(i), on);
}

}  // namespace

void d3l_ResetParams()
{
    d3l_Params = {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, 3.921569e-06f, 0.039215688f};
}

void d3l_Init(int cap, int slots)
{
    d3_RenderLock = 0;
    // Maps a cosine to 1 minus its angle as a share of a right angle: index 0 gives 0, index 512
    // (60 degrees) gives one third.
    for (int i = 0; i < 1024; i++) d3l_Shading[i] = 1.0f - std::acos(float(i) / 1024.0f) * 0.63661975f;
    d3l_ResetParams();
    if (slots > 8) slots = 8;
    if (slots < 0) slots = 0;
    d3l_Slots = slots ? static_cast<D3LightSlot*>(
                            m_alloc_debug(sizeof(D3LightSlot) * size_t(slots), "d3l:ActiveLights"))
                      : nullptr;
    // The count follows the allocation, so a failed one leaves 0 slots and the slot loops do
    // nothing.
    d3l_SlotCount = d3l_Slots ? slots : 0;
    list = cap > 0 ? static_cast<D3LightEntry*>(m_alloc_debug(sizeof(D3LightEntry) * size_t(cap), "d3l:LightList"))
                   : nullptr;
    capacity = list ? cap : 0;
    std::memset(&d3l_Frame, 0, sizeof d3l_Frame);
}

void d3l_Exit()
{
    m_free(d3l_Slots);
    d3l_Slots = nullptr;
    d3l_SlotCount = 0;
    m_free(list);
    list = nullptr;
    capacity = 0;
    std::memset(&d3l_Frame, 0, sizeof d3l_Frame);
}

void d3l_CollectLights(D3SceneObject* camera, int shadowLights)
{
    std::memset(&d3l_Frame, 0, sizeof d3l_Frame);
    // The tails must be cleared along with the heads, or the first append would hang its object on
    // an old one and leave the head null.
    drawTail = culledTail = shadowTail = directedTail = pointTail = nullptr;
    collectCamera = camera;
    collectShadows = shadowLights;
    d3_ForEachObject(nullptr, nullptr, D3M_LIGHT | D3M_FLICKER | D3M_DIRLIGHT | D3M_MESH |
                                           (shadowLights ? D3M_SHADOWLIGHT : 0u),
                     collectOne, nullptr);
}

void d3l_Flicker(D3SceneObject* l, D3LightInfo* info)
{
    if (!l || !info) return;
    const uint32_t tick = tb_Tick.load();
    const uint32_t period = info->flickerPeriod > 0 ? uint32_t(info->flickerPeriod) : 1u;
    // Start and target live in fields a light does not use otherwise: the point radius
    // and the fourth light view float (the colour must stay untouched).
    float& start = l->lightView[3];
    float& target = l->radius;
    // A lastFlicker of 0 means the light has not flickered yet, which is why tick 0 is stored as
    // 1. Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
    if (tick - uint32_t(info->lastFlicker) >= period || info->lastFlicker == 0) {
        float m = l->extra1.y;
        for (const D3LightPresetSlot& s : info->presets) m = std::max(m, s.intensity);
        const float d = m > 0.0f ? info->flickerAmount * l->extra1.y / m : 0.0f;
        // The old target becomes the new start, so the factor does not jump between periods.
        start = info->lastFlicker == 0 ? 1.0f + d * (2.0f * rnd_Float() - 1.0f) : target;
        target = 1.0f + d * (2.0f * rnd_Float() - 1.0f);
        info->lastFlicker = int32_t(tick ? tick : 1u);
    }
    float t = float(tick - uint32_t(info->lastFlicker)) / float(period);
    if (t > 1.0f) t = 1.0f;
    if (t < 0.0f) t = 0.0f;
    // With start 1.1, target 0.9 and a quarter of the period gone, the factor is 1.05.
    info->flickerFactor = (1.0f - t) * start + t * target;
}

void d3l_FlickerAll()
{
    for (D3SceneObject* l = d3l_Frame.point; l; l = l->frameLink)
        if (l->type == D3_FLICKER) d3l_Flicker(l, l->light);
}

void d3l_SelectLights(float radius, float scale, const D3Vector* samples, const D3Matrix* positionMatrix,
                      const D3Matrix* directionMatrix)
{
    if (!d3l_Slots) return;
    // The sign of scale is a switch and its size the strength: -0.5 means half strength with an
    // ambient share.
    const bool ambient = scale < 0.0f;
    const float s = std::fabs(scale);
    int n = 0;
    for (D3SceneObject* l = d3l_Frame.directed; l && n < capacity; l = l->frameLink)
        list[n++] = {s * d3l_Params.directedScale * intensity(l) + kBig, l, 0};
    if (samples)
        for (D3SceneObject* l = d3l_Frame.point; l && n < capacity; l = l->frameLink) {
            const D3Vector p = {l->lightView[0], l->lightView[1], l->lightView[2]};
            const float colour = (l->extra1.x + l->extra1.y + l->extra1.z) / 765.0f;
            float total = 0.0f;
            for (int i = 0; i < 9; i++) {
                const float dx = samples[i].x - p.x, dy = samples[i].y - p.y, dz = samples[i].z - p.z;
                float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                // The centre sample counts as half a radius nearer: with radius 8, a distance of
                // 10 becomes 6. The floor of 1 below stops very close lights from getting huge
                // weights.
                if (i == 8) d -= radius * 0.5f;
                if (d < 1.0f) d = 1.0f;
                if (d > lightRadius(l)) continue;
                // A fall-off of 0 would make the weight infinite.
                const float k = std::max(d * falloff(l), 1e-6f);
                total += s * (1.0f / k) * intensity(l) * d3l_Params.pointScale * colour;
            }
            if (total > 0.0f) list[n++] = {total, l, 0};
        }
    // A stable sort keeps tied lights in walk order, so the tied directional lights fill the slots
    // in that order.
    std::stable_sort(list, list + n, [](const D3LightEntry& a, const D3LightEntry& b) {
        return a.weight > b.weight;
    });
    if (n > d3l_SlotCount) n = d3l_SlotCount;
    for (int i = n; i < d3l_SlotCount; i++) {
        d3l_Slots[i].light = nullptr;
        enableSlot(i, false);
    }
    for (int i = 0; i < n; i++) {
        d3l_SetLight(uint32_t(i) | (ambient ? D3L_AMBIENT : 0u), list[i].light, s, positionMatrix,
                     directionMatrix);
        enableSlot(i, true);
    }
}

void d3l_DisableAll()
{
    for (int i = 0; i < d3l_SlotCount; i++) enableSlot(i, false);
}

// Fills the slot but does not switch it on; the caller does that. The light's lightView must come
// from the latest collection.
void d3l_SetLight(uint32_t slot, D3SceneObject* l, float scale, const D3Matrix* positionMatrix,
                  const D3Matrix* directionMatrix)
{
    const bool ambient = slot & D3L_AMBIENT;
    slot &= ~D3L_AMBIENT;
    if (!l || int(slot) >= d3l_SlotCount) return;
    d3l_Slots[slot].light = l;
    D3DeviceLight dl{};
    dl.ambient[3] = 1.0f;
    const D3Vector c = l->extra1;
    float v;
    if (l->type == D3_DIRLIGHT) {
        dl.directional = true;
        D3Vector d = {l->lightView[0], l->lightView[1], l->lightView[2]};
        if (directionMatrix) d3_RotateVector(&d, directionMatrix, &d);
        dl.direction = d;
        // About 1.8e19, a range whose square still fits in a float.
        dl.range = std::sqrt(kBig);
        v = d3l_Params.directedScale * intensity(l) * scale;
        // The ambient share is split off, not added: a strength of 1 becomes 0.6 ambient and 0.4
        // diffuse. Point lights ignore the flag.
        if (ambient) {
            dl.ambient[0] = v * 0.6f * c.x;
            dl.ambient[1] = v * 0.6f * c.y;
            dl.ambient[2] = v * 0.6f * c.z;
            v *= 0.4f;
        }
    } else {
        D3Vector p = {l->lightView[0], l->lightView[1], l->lightView[2]};
        if (positionMatrix) d3_TransformPoint(&p, positionMatrix, &p);
        dl.position = p;
        dl.range = lightRadius(l);
        v = d3l_Params.pointScale * intensity(l) * scale;
        // Applies to every point light with an info block, though d3l_FlickerAll updates only
        // D3_FLICKER ones; the others need a usable factor already stored.
        if (l->light) v *= l->light->flickerFactor;
        // The tiny constant keeps a term above zero when base and fall-off are both 0. With the
        // default parameters a fall-off of 0.5 makes the third term about 1.5.
        for (int k = 0; k < 3; k++)
            dl.attenuation[k] = d3l_Params.attFactor[k] * falloff(l) + d3l_Params.attBase[k] + 1.1920929e-07f;
    }
    dl.diffuse[0] = v * c.x;
    dl.diffuse[1] = v * c.y;
    dl.diffuse[2] = v * c.z;
    dl.diffuse[3] = 1.0f;
    d3d_SetLightSlot(slot, dl);
}
