// The masters' worn carts sent to repair, a few persons at each scheduler call.
#include "ai/ai_carts.h"

#include <cstring>

#include "ai/ai_session.h"
#include "base/random.h"
#include "events/core/he_records.h"
#include "world/cm_events.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

constexpr int kCartKind = 29;

void requestRepair(const Spieler* owner, const GebaeudeInst* work, const ObjektInst* cart)
{
    uint8_t req[HE_REQUEST_BYTES] = {};
    req[4] = AI_HE_REPARATUR;
    gm_SetI32(req, 8, owner->id);
    gm_SetI32(req, 12, work->id);
    GameTime due = Jetzt;
    gm_AddTime(&due, 0, 0, 10);
    std::memcpy(req + 40, &due, sizeof due);
    req[54] = 1;
    gm_SetI32(req, 88, cart->id);
    gm_SetI32(req, 92, 100 - int32_t(cart->zustand));
    gm_SetI32(req, 100, 5);
    gm_SetI32(req, 132, 0);
    cm_RequestCreateHE(req);
}

// Every cart below the first object, in tree order.
void walk(ObjektInst* o, const Spieler* owner, const GebaeudeInst* work, int depth)
{
    for (; o && depth < 16; o = gm_NextObjekt(o)) {
        if (gm_ObjArt(o->prot) == kCartKind && gm_GetObjektBesitzer(o) == owner) {
            const int draw = rnd_Int(32);
            if (int(o->zustand) < 40 + draw)
                requestRepair(owner, work, o);
        }
        walk(gm_FirstChild(o), owner, work, depth + 1);
    }
}

}  // namespace

void ai_MeisterRepairCarts(Spieler* m)
{
    if (!ai_IsMasterActive(m) || !(m->status & 1))
        return;
    const GebaeudeInst* work = gm_Arbeitsplatz(m);
    const Spieler* owner = work && work->besitzer < GM_MAX_SPIELER ? &SpielerTab[work->besitzer] : nullptr;
    if (!owner)
        return;
    const uint32_t shared = rnd_GetState();
    walk(gm_FirstObjekt(work), owner, work, 0);
    rnd_Seed(shared);
}
