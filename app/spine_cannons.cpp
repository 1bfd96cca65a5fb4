// The cannons' frame hooks on the 3D engine: the ball "kugel" in the town universe,
// the buildings' boxes from their scene objects, smoke and explosion at the impact
// and the sample "Explosion" at a building.
#include "app/spine_cannons.h"

#include <cmath>
#include <cstring>

#include "cutscenes/phy_ballistics.h"
#include "politics/cannons/kan_hooks.h"
#include "sound/d3snd_source.h"
#include "sound/sb_library.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3_tools/d3t_effects.h"
#include "units/d3_tools/d3t_place.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"

namespace {

// Gives the cannon code its picture and sound in the 3D scene through the hooks
// main_InstallCannonHooks fills. A flight step works on the raw shot bytes alone, while showBall,
// removeBall, buildingBox and explosion run their scene calls inside inTown, so they act on
// universe 0 whatever was current before. This table is the state they share: a ball is created at
// its first showBall, moved by later ones and forgotten by removeBall.
D3SceneObject* s_ball[8][3];

// Runs the body with the town universe current and gives the previous one back.
template <class F>
void inTown(F body)
{
    const int before = d3_CurrentUniverse;
    if (before != 0)
        d3_SelectUniverse(0, 1);
    body();
    // A negative previous universe is not selected again, so universe 0 then stays current after
    // the body.
    if (before != 0 && before >= 0)
        d3_SelectUniverse(before, 1);
}

bool valid(int record, int slot) { return record >= 0 && record < 8 && slot >= 0 && slot < 3; }

D3SceneObject* nodeOf(int32_t buildingId)
{
    const GebaeudeInst* g = gm_GetGebaeude(buildingId);
    // Null for an unknown building, one without a node, or while the objectOf hook is unset;
    // callers must test for it.
    return g && g->hNode && d3_CharacterNodeHooks.objectOf ? d3_CharacterNodeHooks.objectOf(g->hNode) : nullptr;
}

// The union of the world boxes of a node's meshes and its descendants'.
void unite(D3SceneObject* o, D3Vector& lo, D3Vector& hi)
{
    // The box starts inside out. If the call leaves it so, a.x > b.x holds and this node adds
    // nothing to the union.
    D3Vector a = {1e30f, 1e30f, 1e30f}, b = {-1e30f, -1e30f, -1e30f};
    d3t_GetObjectBox(&a, &b, o);
    if (a.x <= b.x) {
        lo = {std::fmin(lo.x, a.x), std::fmin(lo.y, a.y), std::fmin(lo.z, a.z)};
        hi = {std::fmax(hi.x, b.x), std::fmax(hi.y, b.y), std::fmax(hi.z, b.z)};
    }
    for (D3SceneObject* c = o->child; c; c = c->next)
        unite(c, lo, hi);
}

int step(int model, uint8_t bytes[104])
{
    BallisticShot shot;
    // The shot is copied to a local and back, so the caller's bytes carry the flight from step to
    // step. BallisticShot must not exceed the 104 bytes.
    std::memcpy(&shot, bytes, sizeof shot);
    const int flying = model == 0 ? phy_StepProjectileA(&shot) : phy_StepProjectileB(&shot);
    std::memcpy(bytes, &shot, sizeof shot);
    return flying;
}

void showBall(int record, int slot, const float pos[3])
{
    if (!valid(record, slot))
        return;
    inTown([&] {
        const D3Vector at = {pos[0], pos[1], pos[2]};
        D3SceneObject*& ball = s_ball[record][slot];
        // ball refers to the table entry itself, so the new object is stored at once; if creation
        // yields null, the next call tries again.
        if (!ball)
            ball = d3_CreateObject(nullptr, &at, nullptr, "kugel");
        else
            d3_SetPosition(ball, &at);
    });
}

void removeBall(int record, int slot)
{
    if (!valid(record, slot) || !s_ball[record][slot])
        return;
    inTown([&] { d3_RemoveObject(s_ball[record][slot]); });
    // Without this the next showBall would move a removed object instead of creating one.
    s_ball[record][slot] = nullptr;
}

bool buildingBox(int32_t buildingId, float lo[3], float hi[3])
{
    bool any = false;
    inTown([&] {
        D3SceneObject* node = nodeOf(buildingId);
        if (!node)
            return;
        D3Vector a = {1e30f, 1e30f, 1e30f}, b = {-1e30f, -1e30f, -1e30f};
        unite(node, a, b);
        // Still inside out means no mesh gave a box: lo and hi stay untouched and the result is
        // false.
        if (!(a.x <= b.x))
            return;
        lo[0] = a.x, lo[1] = a.y, lo[2] = a.z;
        hi[0] = b.x, hi[1] = b.y, hi[2] = b.z;
        any = true;
    });
    return any;
}

void explosion(const float pos[3], bool hit, int32_t soundBuildingId)
{
    inTown([&] {
        const D3Vector at = {pos[0], pos[1], pos[2]};
        const float scale = hit ? 2.0f : 1.0f;
        d3t_CreateExplosion(nullptr, &at, 30, 60.0f * scale, 40.0f * scale, 20.0f, 30.0f * scale, 90);
        const D3Vector drift = {0.0f, 30.0f * scale, 0.0f};
        d3t_CreateSmoke(nullptr, &at, 12, 25.0f * scale, 0, 80.0f * scale, 120.0f * scale, 160.0f, 40.0f * scale,
                        &drift, 300, 6, 0x3F606060u);
        // The sound hangs on the building's node, so an impact without one shows smoke and
        // explosion but stays silent.
        if (D3SceneObject* node = nodeOf(soundBuildingId))
            d3snd_PlayAt(sb_GetSampleHandle(nullptr, "Explosion"), node, 127, 3000.0f);
    });
}

}  // namespace

D3SceneObject* main_CannonBall(int record, int slot) { return valid(record, slot) ? s_ball[record][slot] : nullptr; }

void main_InstallCannonHooks()
{
    kan_FrameHooks.step = step;
    kan_FrameHooks.showBall = showBall;
    kan_FrameHooks.removeBall = removeBall;
    kan_FrameHooks.buildingBox = buildingBox;
    kan_FrameHooks.explosion = explosion;
}
