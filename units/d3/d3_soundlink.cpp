#include "units/d3/d3_soundlink.h"

#include "sound/d3snd_source.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_transform.h"

namespace {

int currentUniverse() { return d3_CurrentUniverse; }

int objectUniverse(D3SceneObject* o)
{
    int n = o ? d3_UniverseNumber(o->universe) : -1;
    return n < 0 ? d3_CurrentUniverse : n;
}

bool objectPosition(D3SceneObject* o, D3sndVec* out)
{
    if (!o || !out) return false;
    D3Vector w;
    d3_ParentToWorld(o, &o->position, &w);
    *out = {w.x, w.y, w.z};
    return true;
}

D3sndSource* sourceOf(D3SceneObject* o) { return o ? o->sound : nullptr; }

void setSource(D3SceneObject* o, D3sndSource* s)
{
    if (o) o->sound = s;
}

// The camera's matrix takes world directions to view space; its view axis (0, 0, 1) in world
// space is the matrix's third column.
bool listener(D3sndVec* position, D3sndVec* axis)
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (!d3_Running || !cam) return false;
    D3Vector p;
    d3_ParentToWorld(cam, &cam->position, &p);
    if (position) *position = {p.x, p.y, p.z};
    if (axis) *axis = {cam->matrix.m[0][2], cam->matrix.m[1][2], cam->matrix.m[2][2]};
    return true;
}

bool hasFloor() { return d3_Work.floor != nullptr; }

const D3sndWorld world = {currentUniverse, objectUniverse, objectPosition, nullptr, sourceOf, setSource,
                          listener, hasFloor, nullptr, nullptr};

}  // namespace

void d3_LinkSound() { d3snd_SetWorld(&world); }
