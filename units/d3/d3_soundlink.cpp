#include "units/d3/d3_soundlink.h"

#include "sound/d3snd_source.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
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

// Ground height under a point; 0 off the floor.
float terrainHeight(const D3sndVec* p)
{
    if (!p) return 0.0f;
    const D3Vector w = {p->x, p->y, p->z};
    float h = 0.0f;
    int c, r;
    return d3fl_GetHeight(d3_Work.floor, &w, 0, &c, &r, &h) ? h : 0.0f;
}

// The water kind (0 none, 1-5) is the last word of the region record under the point.
int waterKind(const D3sndVec* p)
{
    D3Floor* f = d3_Work.floor;
    if (!p || !f) return -1;
    const D3Vector w = {p->x, p->y, p->z};
    int c, r;
    if (!d3fl_GetHeight(f, &w, 0, &c, &r, nullptr)) return -1;
    const int region = d3fl_GetRegion(f, c, r);
    if (region < 0 || region >= f->regionCount || !f->regions) return 0;
    const int kind = f->regions[region].word;
    return kind >= 0 && kind <= 5 ? kind : 0;
}

const D3sndWorld world = {currentUniverse, objectUniverse, objectPosition, nullptr, sourceOf, setSource,
                          listener, hasFloor, terrainHeight, waterKind};

}  // namespace

void d3_LinkSound() { d3snd_SetWorld(&world); }
