// Where a person works, sleeps and drinks: the targets of the staff routine and of
// the morning's placing of the figures.
#include "events/core/he_place.h"

#include <cmath>

#include "events/core/he_pool.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_scene.h"

namespace {

// Herb gathering, spying, a beating, kidnapping, burglary, building espionage, a raid,
// ambush, attack, pickpocketing, protection money, an inspection, a patrol, a looting
// raid, a performers' tour.
constexpr int kBusy[] = {20, 24, 26, 60, 63, 64, 68, 72, 73, 97, 98, 100, 101, 117, 161};

// 0 when the person has no event or his handle is stale, since he_Event checks the handle against
// the pool.
int actionType(const Spieler* s)
{
    const HeEvent* e = s->hEvent ? he_Event(s->hEvent) : nullptr;
    return e ? e->type : 0;
}

// Busy means an event of a type in kBusy or a nonzero abwesend, whichever event he has.
bool busy(const Spieler* s)
{
    const int t = actionType(s);
    for (int b : kBusy)
        if (t == b)
            return true;
    return s->abwesend != 0;
}

// Without the figure hook the answer is -1, which matches no building, so he counts as not yet
// there.
int32_t figureBuilding(const Spieler* s)
{
    return ch_ModelHooks.building ? ch_ModelHooks.building(s->hFigur) : -1;
}

int32_t figureRoom(const Spieler* s)
{
    return ch_ModelHooks.room ? ch_ModelHooks.room(s->hFigur) : -1;
}

// An office building has one scene of its own and the room is ignored. Elsewhere the scene belongs
// to the room, and a room of -1 or one that is not found gives -1.
int sceneOf(GebaeudeInst* g, int32_t room)
{
    if (gm_IsAmtsgebaeude(g))
        return init_EnsureBuildingScene(g);
    ObjektInst* o = room != -1 ? gm_GetObjekt(room) : nullptr;
    return o ? init_EnsureObjectScene(o) : -1;
}

// False when the node is 0, the hook is not set or the hook fails, and the position must then not
// be used.
bool worldPos(uint32_t node, float out[3])
{
    return node && d3_ModelHooks.worldPosition && d3_ModelHooks.worldPosition(node, out);
}

}  // namespace

// Both outputs are written just before a result of 1. With 0 the caller's variables are unchanged.
int he_GetArbeitsplatz(const Spieler* s, int32_t* building, int32_t* room)
{
    if (!s || s->index == GM_NO_SPIELER || s->art == 13 || s->art == 14 || !s->hFigur)
        return 0;
    GebaeudeInst* work = gm_Arbeitsplatz(s);
    if (!work || !work->prot || busy(s))
        return 0;
    if (gm_IsAmtsgebaeude(work)) {
        const int t = actionType(s);
        // Event types 3, 8 and 9 send him to prototype 55, other types or no event to 253.
        // Prototype 253 is reported as room -1, though its identifier still serves to see whether
        // he is already there.
        const int prot = (t == 3 || t == 8 || t == 9) ? 55 : 253;
        const ObjektInst* o = gm_FindInBaum(gm_FirstObjekt(work), prot);
        if (o) {
            if (figureRoom(s) == o->id)
                return 0;
            *room = o->prot == 253 ? -1 : o->id;
        } else {
            *room = -1;
        }
    } else {
        if (figureBuilding(s) == work->id)
            return 0;
        // Outside office buildings the target is the store room, and a workplace without one gives
        // no target.
        const ObjektInst* lager = gm_GetLager(work);
        if (!lager)
            return 0;
        *room = lager->id;
    }
    *building = work->id;
    return 1;
}

int he_FindCharacterPlace(const Spieler* s, int32_t* building, int32_t* room, int* scene)
{
    if (!s || s->index == GM_NO_SPIELER || s->art == 13 || s->art == 14)
        return 0;
    if (scene)
        *scene = -1;
    GebaeudeInst* work = gm_Arbeitsplatz(s);
    if (work && !work->prot)
        work = nullptr;
    if (work) {
        const int k = gm_GebKategorie(work->prot);
        // These workplace categories keep their staff from being placed here. Being busy is also
        // tested inside this branch, so it does not hold back a person without a workplace.
        if (k == 4 || k == 16 || k == 19 || k == 29 || k == 30 || busy(s))
            return 0;
    }
    GebaeudeInst* home = gm_Wohnung(s);
    if (home && !home->prot)
        home = nullptr;
    // Without a home of his own, gm_GetWohnort supplies the building and room, whatever his
    // workplace.
    if (!home) {
        int32_t b = -1, r = -1;
        GebaeudeInst* g = gm_GetWohnort(s, &b, &r);
        if (!g)
            return 0;
        *building = b;
        *room = r;
        if (scene)
            *scene = sceneOf(g, r);
        return 1;
    }
    GebaeudeInst* place = home;
    // A person with a home who works in an office building is placed there, at prototype 44 or
    // else 265. If it has neither, he gets no place, not even his home.
    if (work && gm_IsAmtsgebaeude(work)) {
        const ObjektInst* o = gm_FindInBaum(gm_FirstObjekt(work), 44);
        if (!o)
            o = gm_FindInBaum(gm_FirstObjekt(work), 265);
        if (!o)
            return 0;
        place = work;
        *room = o->id;
    } else {
        const ObjektInst* o = gm_GetHausraum(home);
        *room = o ? o->id : -1;
    }
    *building = place->id;
    if (scene)
        *scene = sceneOf(place, *room);
    return 1;
}

int he_PickByDistanceAndSkill(const Spieler* s, int n, GebaeudeInst* const* candidates, int32_t* building,
                              int32_t* room)
{
    // Only candidates with a distance from the person's home take part: one whose
    // flag bit 0 is set, or that (or whose home) has no 3D object, is left out.
    enum { kMax = 64 };
    if (!s || n <= 0)
        return 0;
    // Candidates past the first 64 are ignored, as the arrays end there.
    if (n > kMax)
        n = kMax;
    const GebaeudeInst* home = gm_Wohnung(s);
    float hp[3];
    const bool homePos = home && home->prot && worldPos(home->hNode, hp);
    float dist[kMax];
    bool has[kMax] = {};
    // D becomes the largest distance. Its small start value keeps the division below defined when
    // each tavern stands at the home itself.
    float D = 0.01f;
    for (int i = 0; i < n; ++i) {
        const GebaeudeInst* c = candidates[i];
        float cp[3];
        // dist stays unset for a skipped candidate, so later code must ask has first. Without a
        // home position all are skipped and the result is 0.
        if (!homePos || !c || !c->prot || (c->flags & 1) || !worldPos(c->hNode, cp))
            continue;
        const float dx = cp[0] - hp[0], dy = cp[1] - hp[1], dz = cp[2] - hp[2];
        dist[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
        has[i] = true;
        if (dist[i] > D)
            D = dist[i];
    }
    int best = -1;
    float bestScore = -1.0f;
    for (int i = 0; i < n; ++i) {
        if (!has[i])
            continue;
        // The nearness part runs from 0 for the farthest to nearly 1, and 80 points of production
        // value weigh as much as that whole range. With distances 30 and 60 and values 40 and 60,
        // the scores are 0.5 + 0.5 = 1.0 and 0.75 + 0 = 0.75, so the nearer one wins.
        const float score =
            float(eval_GetProduktionWert(candidates[i], 9, 1)) * 0.0125f + (1.0f - dist[i] / D);
        // On equal scores the earlier candidate stays.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (best < 0)
        return 0;
    GebaeudeInst* w = candidates[best];
    // A tavern without its guest room is no choice.
    const ObjektInst* guests = gm_FindInBaum(gm_FirstObjekt(w), 288);
    if (!guests || !w->hNode)
        return 0;
    *building = w->id;
    *room = guests->id;
    return 1;
}
