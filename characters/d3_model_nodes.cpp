// Light values and the visibility cluster of the scene binding. A light's table is
// its seven presets and then its current values, fourteen numbers each: position,
// rotation, colour, intensity, radius, falloff, flicker amount and flicker period.
#include "characters/d3_model_nodes.h"

#include <cmath>

#include "characters/d3_model_bind.h"
#include "units/d3/d3_cluster.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "world/hooks/d3_model_hooks.h"

D3Cluster* d3mb_Cluster = nullptr;

namespace {

constexpr uint32_t kClusterMask = D3M_MESH;
constexpr int kClusterThreshold = 8, kClusterDepth = 7;

// Checks the type as well as the light record, so the callers can use o->light without a test of
// their own. The type test relies on the light types lying together from D3_LIGHT to
// D3_SHADOWLIGHT.
D3SceneObject* lightOf(uint32_t node)
{
    D3SceneObject* o = d3mb_Object(node);
    return o && o->type >= D3_LIGHT && o->type <= D3_SHADOWLIGHT && o->light ? o : nullptr;
}

void put3(float* v, const D3Vector& a)
{
    v[0] = a.x, v[1] = a.y, v[2] = a.z;
}

D3Vector get3(const float* v)
{
    return D3Vector{v[0], v[1], v[2]};
}

// Rows 0 to 6 are the presets and row 7 is the light as it is now. The values are left untouched
// when the node is no light.
bool lightValues(uint32_t node, float values[8][14])
{
    const D3SceneObject* o = lightOf(node);
    if (!o)
        return false;
    for (int k = 0; k < 7; ++k) {
        const D3LightPresetSlot& s = o->light->presets[k];
        float* v = values[k];
        put3(v, s.position);
        put3(v + 3, s.rotation);
        put3(v + 6, s.colour);
        v[9] = s.intensity, v[10] = s.radius, v[11] = s.falloff;
        v[12] = s.flickerAmount, v[13] = float(s.flickerPeriod);
    }
    float* v = values[7];
    put3(v, o->position);
    put3(v + 3, o->rotation);
    put3(v + 6, o->extra1);
    // The radius lies in x and the intensity in y of extra2, while the table has the intensity
    // first. setLightValues crosses them the same way, so a table read and written back changes
    // neither.
    v[9] = o->extra2.y, v[10] = o->extra2.x, v[11] = o->extra2.z;
    v[12] = o->light->flickerAmount, v[13] = float(o->light->flickerPeriod);
    return true;
}

// Takes the whole table, so a caller that wants to change one value reads it with lightValues
// first.
void setLightValues(uint32_t node, const float values[8][14])
{
    D3SceneObject* o = lightOf(node);
    if (!o)
        return;
    for (int k = 0; k < 7; ++k) {
        D3LightPresetSlot& s = o->light->presets[k];
        const float* v = values[k];
        s.position = get3(v);
        s.rotation = get3(v + 3);
        s.colour = get3(v + 6);
        s.intensity = v[9], s.radius = v[10], s.falloff = v[11];
        // The period is a whole number in the engine and a float in the table. It is rounded and
        // not cut, so 2.6 becomes 3.
        s.flickerAmount = v[12], s.flickerPeriod = int32_t(std::lround(v[13]));
    }
    const float* v = values[7];
    const D3Vector pos = get3(v), rot = get3(v + 3);
    // The current position and rotation go through the engine's setters, while the presets are
    // stored values and are written directly.
    d3_SetPosition(o, &pos);
    d3_SetRotation(o, &rot);
    o->extra1 = get3(v + 6);
    o->extra2.y = v[9], o->extra2.x = v[10], o->extra2.z = v[11];
    o->light->flickerAmount = v[12];
    o->light->flickerPeriod = int32_t(std::lround(v[13]));
}

}  // namespace

void d3mb_FillNodeHooks()
{
    D3ModelHooks& h = d3_ModelHooks;
    h.lightValues = lightValues;
    h.setLightValues = setLightValues;
    h.hasCluster = [] { return d3mb_Cluster != nullptr; };
    h.markForCluster = [](uint32_t node) {
        if (D3SceneObject* o = d3mb_Object(node))
            o->flagsD |= D3D_CLUSTER;
    };
    // The old cluster is freed first, since d3mb_Cluster is the only pointer to it here. Nodes are
    // to be marked before this call, as marking sets a flag and adds nothing to a cluster already
    // built.
    h.createCluster = [] {
        d3mb_FreeNodes();
        d3mb_Cluster = d3_ClusterCreate(nullptr, kClusterMask, kClusterThreshold, kClusterDepth);
    };
    h.clusterRemove = [](uint32_t node) {
        if (D3SceneObject* o = d3mb_Object(node); o && d3mb_Cluster)
            d3_ClusterRemove(o, d3mb_Cluster);
    };
    h.freeCluster = d3mb_FreeNodes;
}

// Called by the binding for every freed object, so the flag is tested first and unmarked objects
// cost no removal.
void d3mb_NodeGone(D3SceneObject* o)
{
    // The object's children are gone already; only its own link is left.
    if (d3mb_Cluster && o && (o->flagsD & D3D_CLUSTER))
        d3_ClusterRemove(o, d3mb_Cluster);
}

void d3mb_FreeNodes()
{
    if (d3mb_Cluster)
        d3_ClusterFree(d3mb_Cluster);
    // Cleared so that a second call frees nothing and hasCluster answers false.
    d3mb_Cluster = nullptr;
}
