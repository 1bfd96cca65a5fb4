// The masters' carts: lost carts sent home, cart purchases, and worn carts sent to
// repair, a few persons at each scheduler call.
#include "ai/ai_carts.h"

#include <cstring>

#include "ai/ai_requests.h"
#include "ai/ai_session.h"
#include "ai/ai_staff_query.h"
#include "ai/ai_trade.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "events/types/ht_watch.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

// Looks after a workshop's carts in two separate passes. ai_MeisterCollectTrans scans the whole
// object table for carts assigned to the building, sends strays home and uses the same count to
// decide on a purchase. ai_MeisterRepairCarts walks the workshop's object tree instead and picks
// carts by owner. Neither changes a cart directly: trips, purchases and repairs go out as
// requests.
constexpr int kCartKind = 29;
constexpr int kSmall = 308, kMedium = 309, kLarge = 310;
constexpr int kDefaultCarts = 3;

// Every cart below the first object, in tree order.
void walk(ObjektInst* o, const Spieler* owner, const GebaeudeInst* work, int depth)
{
    for (; o && depth < 16; o = gm_NextObjekt(o)) {
        if (gm_ObjArt(o->prot) == kCartKind && gm_GetObjektBesitzer(o) == owner) {
            // The draw runs from 0 to 31, so a cart at 39 or less goes in any case and one at 71
            // or more stays. At 50 it goes when the draw exceeds 10.
            const int draw = rnd_Int(32);
            if (int(o->zustand) < 40 + draw)
                ai_RequestRepair(work, o);
        }
        walk(gm_FirstChild(o), owner, work, depth + 1);
    }
}

// A cart transfer (type 15) of the owner carries the cart.
bool onTransfer(const Spieler* owner, int32_t cart)
{
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, HE_TRANSPORT};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s))
        if (e->personId == owner->id && he_DataWord(e, 0) == cart)
            return true;
    return false;
}

// The first building up the cart's parents, or null.
GebaeudeInst* standsAt(const ObjektInst* cart)
{
    // A cart may lie inside other objects, so the parents are climbed until a building appears.
    // The bound of 32 ends the climb if the links do not.
    int32_t id = cart->parent;
    for (int depth = 0; depth < 32; ++depth) {
        GebaeudeInst* g = nullptr;
        ObjektInst* o = nullptr;
        const int found = gm_FindById(&g, &o, nullptr, id);
        if (found == GM_FOUND_GEBAEUDE)
            return g;
        if (found != GM_FOUND_OBJEKT || !o)
            return nullptr;
        id = o->parent;
    }
    return nullptr;
}

void sendHome(const Spieler* owner, const GebaeudeInst* from, const GebaeudeInst* work, const ObjektInst* cart)
{
    uint8_t req[HE_REQUEST_BYTES] = {};
    req[4] = HE_TRANSPORT;
    gm_SetI32(req, 8, owner->id);
    gm_SetI32(req, 12, -1);
    const GameTime now = Jetzt;
    std::memcpy(req + 40, &now, sizeof now);
    req[54] = 2;
    // This is data word 0, by which onTransfer recognises a trip already under way.
    gm_SetI32(req, 88, cart->id);
    gm_SetI32(req, 92, from->id);
    gm_SetI32(req, 96, work->id);
    gm_SetI32(req, 160, -1);
    cm_RequestCreateHE(req);
}

// Payment first, then the cart, as one group: a refused payment creates no cart.
void buy(const Spieler* owner, const GebaeudeInst* work, int prot)
{
    const int town = eval_CurrentMarket();
    const int32_t price = int32_t(eval_ObjektPreis2Credits(prot, 100));
    cm_RequestGroupBegin("ai_MeisterCollectTrans");
    cm_RequestPayChecked(-1, owner->id, town, price);
    cm_RequestSellObjekt(work->id, -1, prot, 1, town, 0);
    cm_RequestGroupEnd("ai_MeisterCollectTrans");
}

// The budget must exceed twice the price: a cart at 400 needs more than 800.
bool affordable(const Spieler* m, int prot)
{
    return 2.0f * eval_ObjektPreis2Credits(prot, 100) < float(m->plan[0]);
}

void markMajor(const Spieler* m)
{
    ai_SetPersonFlag(m, AI_PF_MAJOR);
}

}  // namespace

int ai_MaxCarts(int gebProt)
{
    const GebaeudeProt* gp = gm_GebProt(gebProt);
    const int n = gp ? gp->frei565[0] : 0;
    return n > 0 ? n : kDefaultCarts;
}

void ai_MeisterCollectTrans(Spieler* m)
{
    if (!m)
        return;
    if (Jetzt.stunde % 2 == 0) {
        m->status &= ~AI_MF_CARTS_CHECKED;
        return;
    }
    if (m->status & AI_MF_CARTS_CHECKED)
        return;
    m->status |= AI_MF_CARTS_CHECKED;
    GebaeudeInst* work = gm_Arbeitsplatz(m);
    // The owner index is checked before it is used to index SpielerTab.
    if (!work || work->besitzer >= GM_MAX_SPIELER || !lpObjekteINST)
        return;
    const Spieler* owner = &SpielerTab[work->besitzer];
    int n = 0, m310 = 0;
    for (int i = 0; i < GM_MAX_OBJEKTE; ++i) {
        const ObjektInst* c = &lpObjekteINST[i];
        if (!c->prot || gm_ObjArt(c->prot) != kCartKind || gm_GetI32(c, OBJ_KARREN_GEB) != work->id)
            continue;
        // Counted before the trip tests, so carts on the road still count towards the maximum.
        ++n;
        if (c->prot == kLarge)
            ++m310;
        // Without this test a cart already travelling would get a second transfer request.
        if (ai_CartOnTrip(work, c->id) || onTransfer(owner, c->id))
            continue;
        const GebaeudeInst* at = standsAt(c);
        if (at && at != work)
            sendHome(owner, at, work, c);
    }
    const int maxCarts = ai_MaxCarts(work->prot);
    const bool human = owner->art == 6 || owner->art == 7;
    // In this category equal counts mean that no cart other than a kLarge one exists, which
    // includes having none. A kSmall one is then bought without the budget test or the person
    // flag.
    if (gm_GebKategorie(work->prot) == 9) {
        if (n == m310) {
            buy(owner, work, kSmall);
            return;
        }
        if (ai_HasPersonFlag(m, AI_PF_MAJOR) || n >= maxCarts)
            return;
        // Draws 0 and 1 pass, which is 2 chances in 750 a check.
        if (rnd_Int(750) > 1)
            return;
        // The first extra cart is a kLarge one; after that both larger kinds are equally likely.
        const int prot = m310 != 0 ? (rnd_Int(8) < 4 ? kMedium : kLarge) : kLarge;
        if (!affordable(m, prot))
            return;
        buy(owner, work, prot);
        markMajor(m);
        return;
    }
    // The first cart skips chance and budget, but an owner of art 6 or 7 must have allowed
    // purchases.
    if (n == 0) {
        if (human && !(m->status & AI_MF_MAY_BUY_CARTS))
            return;
        buy(owner, work, kSmall);
        return;
    }
    if ((human && !(m->status & AI_MF_MAY_BUY_CARTS)) || ai_HasPersonFlag(m, AI_PF_MAJOR) || n >= maxCarts)
        return;
    if (rnd_Int(750) > 1 || !affordable(m, kMedium))
        return;
    buy(owner, work, kMedium);
    markMajor(m);
}

void ai_MeisterRepairCarts(Spieler* m)
{
    if (!ai_IsMasterActive(m) || !(m->status & 1))
        return;
    const GebaeudeInst* work = gm_Arbeitsplatz(m);
    const Spieler* owner = work && work->besitzer < GM_MAX_SPIELER ? &SpielerTab[work->besitzer] : nullptr;
    if (!owner)
        return;
    // Each matching cart takes one draw. Without restoring this state, later random results
    // elsewhere would depend on the number of carts.
    const uint32_t shared = rnd_GetState();
    walk(gm_FirstObjekt(work), owner, work, 0);
    rnd_Seed(shared);
}
