// The transport's hook table filled from the characters, the town's weather and the
// cart routes, for the game. A cart's figure is the character named after the cart
// ("sp_<cart>", as the figure commands name it). Entries already set are kept.
#include <cstdio>

#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "events/types/ht_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_types.h"
#include "units/d3_tools/d3t_weather.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_route.h"

namespace {

ChCharacter* figureOf(int32_t cart)
{
    // The longest 32-bit number takes 11 characters with its sign, so prefix, number and end need
    // 15 of the 24 bytes.
    char name[24];
    std::snprintf(name, sizeof name, "sp_%i", int(cart));
    return ch_FindByName(name);
}

// Without a figure for the cart the speed is dropped and not kept for later.
void setWalkSpeed(int32_t cart, float speed)
{
    if (ChCharacter* c = figureOf(cart))
        c->speedFactor = speed;
}

bool figureExists(int32_t cart)
{
    return figureOf(cart) != nullptr;
}

// Whatever action is at the head of the figure's list counts as busy, not just a walk; a cart
// without a figure is not busy.
bool figureBusy(int32_t cart)
{
    const ChCharacter* c = figureOf(cart);
    return c && c->actions;
}

// Looks at the head action only, so a walk queued behind something else gives false. On false, out
// is left unwritten.
bool walkTarget(int32_t cart, float out[3])
{
    ChCharacter* c = figureOf(cart);
    const ChAction* a = c ? c->actions : nullptr;
    if (!a || a->type != CH_ACT_WALK)
        return false;
    D3Vector p;
    // An exact walk carries its world point; otherwise data[0] and data[1] are a cell of the
    // figure's walk grid and have to be converted.
    if (a->payload.walk.flags & CH_WALK_EXACT) {
        p = a->payload.walk.exact;
    } else {
        const D3SuperMap* grid = ch_GetWalkGrid(c);
        if (!grid || !d3sm_CellToWorld(grid, a->data[0], a->data[1], &p))
            return false;
    }
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    return true;
}

// The body's position is relative to its parent and is turned into world space first. On false
// neither out nor universe is written.
bool figurePos(int32_t cart, float out[3], int* universe)
{
    const ChCharacter* c = figureOf(cart);
    if (!c || !c->body)
        return false;
    D3Vector w;
    d3_ParentToWorld(c->body, &c->body->position, &w);
    out[0] = w.x;
    out[1] = w.y;
    out[2] = w.z;
    *universe = d3_UniverseNumber(c->universe);
    return true;
}

int snowFlakes()
{
    return d3t_SnowEffect ? d3t_SnowEffect->count : 0;
}

int rainDrops()
{
    return d3t_RainEffect ? d3t_RainEffect->count : 0;
}

void unloadAtPoint(int32_t cart)
{
    if (ObjektInst* o = gm_GetObjekt(cart))
        rt_UnloadAtPoint(o);
}

void loadAtPoint(int32_t cart)
{
    if (ObjektInst* o = gm_GetObjekt(cart))
        rt_LoadAtPoint(o);
}

// Gives -1 when the cart, its route or the route's current point is not found.
int32_t routePointBuilding(int32_t cart)
{
    ObjektInst* o = gm_GetObjekt(cart);
    RtPoint* first = o ? rt_RouteOf(o) : nullptr;
    const RtPoint* p = first ? rt_GetPoint(first, gm_GetI32(o, OBJ_KARREN_PUNKT)) : nullptr;
    return p ? p->building : -1;
}

bool cellAt(int universe, const float pos[3], int* x, int* y)
{
    // The range must be checked before the number indexes d3_Universes.
    if (universe < 0 || universe >= D3_UNIVERSES)
        return false;
    const D3SuperMap* grid = ch_GetUniverseGrid(&d3_Universes[universe]);
    const D3Vector p{pos[0], pos[1], pos[2]};
    return grid && d3sm_3D2SuperMap(grid, &p, x, y, nullptr);
}

// Only a null entry is filled, so a hook set before ht_BindCartHooks runs wins and a repeated call
// changes nothing.
template <class F>
void fill(F*& entry, F* f)
{
    if (!entry)
        entry = f;
}

}  // namespace

void ht_BindCartHooks()
{
    HtCartHooks& h = ht_CartHooks;
    fill(h.setWalkSpeed, setWalkSpeed);
    fill(h.figureExists, figureExists);
    fill(h.figureBusy, figureBusy);
    fill(h.walkTarget, walkTarget);
    fill(h.figurePos, figurePos);
    fill(h.snowFlakes, snowFlakes);
    fill(h.rainDrops, rainDrops);
    fill(h.unloadAtPoint, unloadAtPoint);
    fill(h.loadAtPoint, loadAtPoint);
    fill(h.routePointBuilding, routePointBuilding);
    fill(h.cellAt, cellAt);
    // playerAtGoal stays the town view's: without it every arrival is told.
}
