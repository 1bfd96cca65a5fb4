// Cart routes (type 166): every 15 minutes from 06:00 each cart with an active route
// either moves its route pointer on, once it stands at the building of its current
// point, or is sent there as a route transport. One client drives the routes; the
// pointer and the wait counter change by delta commands.
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_event_view.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_transport.h"
#include "events/types/ht_watch.h"
#include "events/types/ht_workday.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_route.h"

namespace {

// Bit of ObjektInst::flags that he_RouteStep tests first, so a cart already travelling is neither
// sent again nor moved on.
constexpr uint8_t kUnderWay = 0x40;     // the cart is on a transport
// Indexed by the cart's OBJ_KARREN_WARTEN byte; values of 5 and above use the last entry and don't
// wait. With class 3 the first pass stores 1 (1 < 2) and the second lets the cart go on.
constexpr uint8_t kWaitPasses[5] = {12, 8, 4, 2, 0};
// Looked up anew on every run, before the carts are stepped; -1 when no such building is found.
int32_t s_townBuilding = -1;

void setByte(const ObjektInst* cart, int offset, uint8_t value)
{
    cm_DeltaBegin(cart, cart->id);
    cm_DeltaSet(1, 1, offset, &value);
    cm_RequestSetValues();
}

// Stores the ids byte by byte, lowest first, so the layout doesn't depend on the host. 258 becomes
// 02 01 00 00, and the unsigned cast turns -1 into four FF bytes.
void requestRouteTransport(int32_t owner, int32_t cart, int32_t from, int32_t to)
{
    HeRequest r;
    std::memset(&r, 0, sizeof r);
    r.type = HE_TRANSPORT;
    r.personId = owner;
    r.value = -1;
    r.flags = HE_F_NETWORK;
    r.dueTime = Jetzt;
    for (int i = 0; i < HE_EXTRA; ++i)
        r.extra[i] = -1;
    auto put = [&](int at, int32_t v) {
        for (int b = 0; b < 4; ++b)
            r.data[at + b] = uint8_t(uint32_t(v) >> (8 * b));
    };
    put(TR_CART, cart);
    put(TR_START, from);
    put(TR_GOAL, to);
    r.data[TR_ON_ROUTE] = 1;
    uint8_t wire[HE_REQUEST_BYTES];
    he_PackRequest(&r, wire);
    cm_RequestCreateHE(wire);
}

}  // namespace

void he_AllocRoutenFahrt(HeEvent* e)
{
    e->runTime = Jetzt;
    gm_SetTime(&e->runTime, 6, 0, 0);
    e->pendingCmd = -1;
}

void he_RunRoutenFahrt(HeEvent* e)
{
    if (sv_EventView.turnFlag != 1)
        return;
    // The route pointer keeps its old value until the command is settled, so stepping earlier
    // would work from the old point. The check stands before the freeing below, so an ending event
    // also waits for its command.
    if (e->pendingCmd != -1) {
        if (cm_GetCmdState(e->pendingCmd) == 0)
            return;
        e->pendingCmd = -1;
    }
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (e->state != 0)
        return;
    const GebaeudeInst* town = gm_FindGebaeude(1, GM_GFIND_PROT, 68);
    s_townBuilding = town ? town->id : -1;
    for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i) {
        ObjektInst* o = &lpObjekteINST[i];
        if (!o->prot || gm_ObjArt(o->prot) != 29 || !rt_RouteOf(o) || (o->flags & 0x01) || (o->flags & 0x20) ||
            !gm_GetU8(o, OBJ_KARREN_AKTIV))
            continue;
        he_RouteStep(e, o);
    }
    // Counted from Jetzt and not from the old runTime, so missed passes are not made up: a run at
    // 08:07 is followed by one at 08:22.
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 15);
}

void he_RouteStep(HeEvent* e, ObjektInst* cart)
{
    if (cart->flags & kUnderWay)
        return;
    RtPoint* first = rt_RouteOf(cart);
    const int32_t index = gm_GetI32(cart, OBJ_KARREN_PUNKT);
    const int n = rt_CountPoints(first);
    // An empty route ends here too, since index 0 is not below n = 0. The cart's pointer is left
    // alone, so the message returns on each pass until the route or the pointer changes.
    if (index < 0 || index >= n) {
        char line[128];
        std::snprintf(line, sizeof line, "he_RouteStep: cart %d has route index %d of %d points", int(cart->id),
                      int(index), n);
        err_Message(line);
        return;
    }
    const RtPoint* p = rt_GetPoint(first, index);
    GebaeudeInst* B = p ? gm_GetGebaeude(p->building) : nullptr;
    if (!B || !B->prot)
        return;
    // The wait belongs to point 0 alone and is counted before the cart's position is looked at.
    if (index == 0) {
        const uint8_t cls = gm_GetU8(cart, OBJ_KARREN_WARTEN);
        const uint8_t wait = kWaitPasses[cls < 5 ? cls : 4];
        const int waited = gm_GetU8(cart, OBJ_KARREN_GEWARTET) + 1;
        if (waited < wait) {
            setByte(cart, OBJ_KARREN_GEWARTET, uint8_t(waited));
            return;
        }
        // The delta goes out only when there is something to reset, which spares a command for
        // carts that don't wait.
        if (gm_GetU8(cart, OBJ_KARREN_GEWARTET) != 0)
            setByte(cart, OBJ_KARREN_GEWARTET, 0);
    }
    // For a building of category 10 the cart must also lie directly in the town building found by
    // this run.
    const bool atB = sv_IsPersonAtBuilding(cart->id, B->id) &&
                     (gm_GebKategorie(B->prot) != 10 || cart->parent == s_townBuilding);
    if (atB) {
        // The last point wraps to the first: with three points the pointer runs 0, 1, 2, 0.
        const int32_t next = index + 1 < n ? index + 1 : 0;
        cm_DeltaBegin(cart, cart->id);
        cm_DeltaSet(4, 1, OBJ_KARREN_PUNKT, &next);
        e->pendingCmd = cm_RequestSetValues();
        return;
    }
    // A cart without a containing building or an owner is passed over and looked at again on the
    // next pass.
    const GebaeudeInst* C = gm_FindOwnerBuilding(cart);
    const Spieler* owner = gm_GetSpielerOfObjekt(cart);
    if (C && owner)
        requestRouteTransport(owner->id, cart->id, C->id, B->id);
}
