// The event icons' scene table on the 3D engine: nodes are the scene binding's
// handles; an icon is a mesh object of the current universe named after its model.
#include "events/core/he_gfx.h"

#include <cmath>

#include "characters/d3_model_bind.h"
#include "events/hooks/d3_event_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_transform.h"
#include "units/d3_tools/d3t_place.h"

namespace {

D3SceneObject* obj(uint32_t node)
{
    return node ? d3mb_Object(node) : nullptr;
}

// A building's node is its model: a mesh, or a group holding the meshes, so a search
// for meshes takes groups too.
uint32_t widen(uint32_t mask)
{
    return mask & D3M_MESH ? mask | D3M_GROUP : mask;
}

struct Range {
    float lo, hi;
    bool any;
};

int8_t rangeOf(D3SceneObject* o, void* user)
{
    Range* r = static_cast<Range*>(user);
    float lo = 0, hi = 0;
    if (o->type == D3_MESH && d3t_GetObjectHeightRange(o, &lo, &hi) == 0) {
        r->lo = r->any ? std::fmin(r->lo, lo) : lo;
        r->hi = r->any ? std::fmax(r->hi, hi) : hi;
        r->any = true;
    }
    return 1;
}

// The world heights of the node's meshes: its own, or those of the tree below a group.
bool heightRange(uint32_t node, float* lowest, float* highest)
{
    D3SceneObject* o = obj(node);
    if (!o)
        return false;
    Range r{0, 0, false};
    if (o->type == D3_MESH) {
        rangeOf(o, &r);
    } else {
        d3_ForEachObject(nullptr, o, D3M_MESH | D3M_ONLY, rangeOf, &r);
    }
    if (!r.any)
        return false;
    *lowest = r.lo;
    *highest = r.hi;
    return true;
}

uint32_t createIcon(const char* model, const float position[3], const D3IconLook* look)
{
    if (!model || !d3_Universe)
        return 0;
    const D3Vector at{position[0], position[1], position[2]};
    D3SceneObject* o = d3_CreateObject(nullptr, &at, nullptr, model);
    if (!o)
        return 0;
    if (look) {
        o->flagsC |= look->setFlags3;
        o->flagsA &= uint8_t(~look->clearFlags1);
        o->flagsD &= uint8_t(~look->clearFlags4);
        o->ownerKind = look->renderSetting;
        if (o->draw)
            for (D3MeshInstance& inst : o->draw->lod)
                if (inst.stock)
                    d3_SetInstanceAlpha(o, &inst, look->alpha);
        d3t_SetObjectColor(o, look->colour[0], look->colour[1], look->colour[2]);
        // One turn of the angle over the first key's ticks, then again from the start.
        D3ObjKey keys[2] = {};
        keys[0].duration = look->animTicks;
        keys[1].rotation.y = look->animAngle;
        d3_CreateObjAnim(o, look->animFlags[0], look->animFlags[1], look->animFlags[2], look->animMode, keys);
    }
    return d3mb_Handle(o);
}

}  // namespace

void he_BindGfxHooks()
{
    D3EventHooks& h = d3_EventHooks;
    h.currentUniverse = [] { return d3_CurrentUniverse; };
    h.selectUniverse = [](int index) {
        const int before = d3_CurrentUniverse;
        if (index != before)
            d3_SelectUniverse(index, 1);
        return before;
    };
    h.isLive = [](uint32_t node, uint32_t typeMask) {
        D3SceneObject* o = obj(node);
        return o && d3_Universe && d3_FindObject(nullptr, widen(typeMask), o, nullptr) == o;
    };
    h.findByName = [](const char* name) -> uint32_t {
        return name && d3_Universe ? d3mb_Handle(d3_FindObject(nullptr, D3M_ALL, nullptr, name)) : 0u;
    };
    h.worldPosition = d3mb_WorldPosition;
    h.heightRange = heightRange;
    h.createIcon = createIcon;
    h.setPosition = [](uint32_t node, const float position[3]) {
        if (D3SceneObject* o = obj(node)) {
            const D3Vector p{position[0], position[1], position[2]};
            d3_SetPosition(o, &p);
        }
    };
    h.removeNode = [](uint32_t node) {
        if (D3SceneObject* o = obj(node))
            d3_RemoveObject(o);
    };
    h.show = [](uint32_t node, int on) {
        if (D3SceneObject* o = obj(node))
            d3_ShowObject(o, on);
    };
}
