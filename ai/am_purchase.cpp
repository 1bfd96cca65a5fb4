// The purchase and repair methods: an object for a room, a building or a person,
// an item from the market's stock, a room for a building, and the renovation of a
// worn building.
#include <cmath>

#include "ai/am_methods.h"
#include "ai/am_planner.h"
#include "ai/am_support.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"

namespace {

// Plans and carries out purchases and renovations for computer-run persons. Each method is a pair:
// the plan function checks the request, finds who pays and whether the money suffices, and returns
// a method number or 0; the act function checks the blocks again and sends the command requests.
// The two parameter blocks are the only link between them, so what a plan writes there, such as
// the guild marker, the storage or the repair cost, is what the act depends on. Goods and money
// are not moved here but by those requests.
enum { kGuildUpgrade = 57, kRoomEvent = 31, kRenovation = 28, kNoRoom = 253 };

// Null for 0, negative or too large numbers and while the table is not loaded, so callers need
// only test the pointer.
const ObjektProt* objProt(int prot)
{
    return prot > 0 && prot < GM_MAX_OBJPROT && lpObjektePROT ? &lpObjektePROT[prot] : nullptr;
}

const GebaeudeProt* gebProt(const GebaeudeInst* g)
{
    return g && g->prot && g->prot < GM_MAX_GEBPROT ? &lpGebaeudePROT[g->prot] : nullptr;
}

// An object of the prototype directly in the list that starts at first.
bool holdsDirectly(const ObjektInst* first, int prot)
{
    // Walks siblings only; an object lying inside another one is not found.
    for (const ObjektInst* o = first; o; o = gm_NextObjekt(o))
        if (o->prot == prot)
            return true;
    return false;
}

// The position of prot in the part list at or after `from`, -1 none.
int partPosition(const GebaeudeProt& gp, int prot, int from)
{
    // The top bit of a part entry is not part of the prototype number and is masked off before
    // comparing.
    for (int i = from < 0 ? 0 : from; i < 64 && i < gp.teileAnzahl; ++i)
        if ((gp.teile[i] & 0x7FFF) == prot)
            return i;
    return -1;
}

// A part may name up to two other prototypes that must already lie directly in the same list; an
// entry of 0 asks for nothing.
bool requiredPresent(const GebaeudeProt& gp, int pos, const ObjektInst* first)
{
    for (int k = 0; k < 2; ++k) {
        const int need = gp.bedingung[pos][k] & 0x7FFF;
        if (need && !holdsDirectly(first, need))
            return false;
    }
    return true;
}

// Plans and acts both ask here, so an act charges the price of its own moment, which may differ
// from the planned one.
int32_t priceOf(int prot)
{
    return int32_t(eval_GetPreis(prot, eval_CurrentMarket()));
}

// Linear search by id; rows without a prototype are free and skipped, so a stale id there cannot
// match.
GebaeudeInst* buildingOf(int32_t id)
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && lpGebaeudeINST[i].id == id)
            return &lpGebaeudeINST[i];
    return nullptr;
}

// The payer of an "Objekt kaufen" request, or null when block 2 does not fit.
const Spieler* objectPayer(int p, const AmParamBlock* b2)
{
    switch (b2->kind) {
    case AM_K_OBJEKT: {
        const ObjektInst* o = gm_GetObjekt(b2->a);
        const ObjektProt* op = o ? objProt(o->prot) : nullptr;
        if (!op)
            return nullptr;
        // Only these two kinds are tied to the building's part list; other objects take the
        // purchase unchecked, and their owner pays.
        if (op->art == 2 || op->art == 6) {
            if (holdsDirectly(gm_FirstChild(o), p))
                return nullptr;
            const GebaeudeProt* gp = gebProt(gm_GetGebaeude(o->owner));
            const int i = gp ? partPosition(*gp, o->prot, 0) : -1;
            // The search starts behind the room's own entry, because a part can be listed for
            // several rooms. In the list 10, 21, 22, 11, 21 the room 11 finds part 21 at position
            // 4, not at 1.
            const int j = i >= 0 ? partPosition(*gp, p, i + 1) : -1;
            if (j < 0 || !requiredPresent(*gp, j, gm_FirstChild(o)))
                return nullptr;
        }
        return gm_GetObjektBesitzer(o);
    }
    case AM_K_GEBAEUDE: {
        const GebaeudeInst* g = gm_GetGebaeude(b2->a);
        const GebaeudeProt* gp = gebProt(g);
        if (!gp || holdsDirectly(gm_FirstObjekt(g), p))
            return nullptr;
        // Directly in a building, any position in the part list will do, and the building's owner
        // pays.
        const int i = partPosition(*gp, p, 0);
        if (i < 0 || !requiredPresent(*gp, i, gm_FirstObjekt(g)))
            return nullptr;
        return gm_SpielerAt(g->besitzer);
    }
    case AM_K_PERSON:
        return am_Person(b2->a);
    default:
        return nullptr;
    }
}

// The receiver of a purchase named by block 2, 0 for none.
int32_t receiverOf(const AmParamBlock* b2)
{
    // The id is looked up anew when acting, so a receiver that has gone since the planning yields
    // 0 and the purchase is dropped.
    int32_t id = 0;
    if (b2->kind == AM_K_OBJEKT && gm_GetObjekt(b2->a))
        id = b2->a;
    else if (b2->kind == AM_K_GEBAEUDE && gm_GetGebaeude(b2->a))
        id = b2->a;
    else if (b2->kind == AM_K_PERSON && am_Person(b2->a))
        id = b2->a;
    return id == -1 ? 0 : id;
}

// Applied only when a person looks for a building to repair; a building named by a requester is
// not filtered by category.
bool repairCategory(int c)
{
    switch (c) {
    case 2: case 4: case 5: case 7: case 8: case 9: case 14: case 18: case 19: case 20: case 21: case 22:
        return true;
    default:
        return false;
    }
}

}  // namespace

// ---- "Objekt kaufen" -------------------------------------------------------------------------

int am_PlanObjektKaufen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    // Serves only sub-request 1 with a prototype in block 1; block 2 names the place or person
    // that is to receive it.
    if (!p || !b1 || !b2 || sub != 1 || b1->kind != AM_K_OBJPROT)
        return 0;
    const int prot = b1->a;
    const ObjektProt* op = objProt(prot);
    // Rooms (kind 2) are left to "Raum kaufen", which also checks the building's room limit.
    if (!op || op->stufe != 0 || op->art == 2)
        return 0;
    // The payer is the owner of the receiving place and need not be the planning person.
    const Spieler* payer = objectPayer(prot, b2);
    if (!payer)
        return 0;
    int32_t budget;
    // A guild upgrade brings its budget in block 2. The mark in d tells the act to charge the
    // object in c; any other request clears d so that an old mark cannot take that path.
    if (requester == kGuildUpgrade) {
        budget = b2->d;
        b1->d = kGuildUpgrade;
    } else {
        budget = am_Cash(payer);
        b1->d = 0;
    }
    // Only a share strictly between 0 and 1 limits the budget: 0.25 of 1000 leaves 250, so a price
    // of 300 is refused. With 0 or 1 the whole sum is available.
    if (b1->share > 0.0f && b1->share < 1.0f)
        budget = int32_t(b1->share * float(budget));
    return budget < priceOf(prot) ? 0 : 11;
}

int am_ActObjektKaufen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AM_K_OBJPROT || !objProt(b1->a))
        return 0;
    const int32_t receiver = receiverOf(b2);
    if (receiver == 0)
        return 0;
    const int town = eval_CurrentMarket();
    if (b1->d != kGuildUpgrade) {
        // Outside the guild case the sale itself carries the price, so no separate payment is
        // requested.
        cm_RequestSellObjekt(receiver, -1, b1->a, b1->b, town, priceOf(b1->a));
        return 11;
    }
    // The plan does not look at c, so the paying object is first checked here.
    if (!gm_GetObjekt(b1->c))
        return 0;
    // One group: a refused payment from the guild's treasury delivers nothing.
    cm_RequestGroupBegin("Objekt kaufen");
    cm_RequestPayChecked(-1, b1->c, town, priceOf(b1->a));
    // Price 0, since the payment request before it has already charged the full price.
    cm_RequestSellObjekt(receiver, -1, b1->a, b1->b, town, 0);
    cm_RequestGroupEnd("Objekt kaufen");
    return kGuildUpgrade;
}

// ---- "Objekt Kaufen (Markt)" --------------------------------------------------------------------

int am_PlanObjektKaufenMarkt(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    // Serves only sub-request 2, where the goods come from the market's stock instead of being
    // made for the buyer.
    if (!p || !b1 || !b2 || sub != 2 || b1->kind != AM_K_OBJPROT || !objProt(b1->a))
        return 0;
    const ObjektInst* storage = gm_GetMarktLager(b1->a);
    if (!storage)
        return 0;
    const ObjektInst* stack = nullptr;
    for (const ObjektInst* o = gm_FirstChild(storage); o && !stack; o = gm_NextObjekt(o))
        if (o->prot == b1->a)
            stack = o;
    // An empty stack can remain in the storage, so finding one is not enough; its amount must be
    // above 0.
    if (!stack || gm_GetLagerMenge(storage, stack) <= 0 || am_Budget(p, b1->share) < priceOf(b1->a))
        return 0;
    *b2 = am_Block(AM_K_OBJEKT, storage->id, 1);
    return 12;
}

int am_ActObjektKaufenMarkt(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AM_K_OBJPROT || !objProt(b1->a) || b2->kind != AM_K_OBJEKT ||
        !gm_GetObjekt(b2->a))
        return 0;
    // The storage that the plan put in block 2 is the source of the goods, and the person receives
    // them.
    cm_RequestSellObjekt(p->id, b2->a, b1->a, b1->b, eval_CurrentMarket(), priceOf(b1->a));
    return 12;
}

// ---- "Raum kaufen" --------------------------------------------------------------------------------

int am_PlanRaumKaufen(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    // Persons of kind 3 never buy rooms.
    if (!p || !b1 || !b2 || p->art == 3 || sub != 1 || b1->kind != AM_K_OBJPROT || b2->kind != AM_K_GEBAEUDE)
        return 0;
    const ObjektProt* op = objProt(b1->a);
    const GebaeudeInst* g = gm_GetGebaeude(b2->a);
    const GebaeudeProt* gp = gebProt(g);
    if (!op || op->art != 2 || !gp || g->besitzer == GM_NO_SPIELER)
        return 0;
    const Spieler* owner = gm_SpielerAt(g->besitzer);
    // The building's owner has to afford the room, whoever is planning; a building without an
    // owner was refused above.
    if (!owner || am_Budget(owner, b1->share) < priceOf(b1->a))
        return 0;
    // Counts the rooms standing in the building, leaving out the one prototype that takes no room
    // place.
    int rooms = 0;
    for (const ObjektInst* o = gm_FirstObjekt(g); o; o = gm_NextObjekt(o)) {
        const ObjektProt* k = objProt(o->prot);
        if (k && k->art == 2 && o->prot != kNoRoom)
            ++rooms;
    }
    HeSearch s{};
    // Room events for this building count as rooms too, or several purchases could pass the limit
    // before the first is finished. With 4 places, 3 rooms and 1 event make 4, and the plan
    // returns 0.
    const int32_t pairs[4] = {HE_KEY_TYPE, kRoomEvent, HE_KEY_VALUE, g->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
        ++rooms;
    return rooms < gp->raeume ? 14 : 0;
}

int am_ActRaumKaufen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AM_K_OBJPROT || !objProt(b1->a) || b2->kind != AM_K_GEBAEUDE ||
        !gm_GetGebaeude(b2->a))
        return 0;
    // The building is the receiver; -1 stands where the market purchase names its storage.
    cm_RequestSellObjekt(b2->a, -1, b1->a, b1->b, eval_CurrentMarket(), priceOf(b1->a));
    return 14;
}

// ---- "Repair Building" ------------------------------------------------------------------------------

int am_PlanRepairBuilding(int, Spieler* p, int, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2)
        return 0;
    // An empty block 1 lets the person look for a building of their own use; otherwise a requester
    // has named building, level and budget.
    if (b1->kind == AM_K_NONE) {
        // Random bound on how worn a building must be. Each hit lowers it to that building's
        // condition, so the worst one remains: from 60, conditions 55, 48, 52 end at 48.
        int threshold = rnd_Int(36) + 35;
        const GebaeudeInst* found = nullptr;
        for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
            const GebaeudeInst& g = lpGebaeudeINST[i];
            if (g.prot && g.nutzer == p->index && !(g.flags & 0x45) && repairCategory(am_Category(&g)) &&
                int(int8_t(g.zustand)) < threshold) {
                found = &g;
                threshold = int8_t(g.zustand);
            }
        }
        if (!found)
            return 0;
        // The bound now holds the found building's condition: 48 leads to level 50 at four value
        // shares, 55 to level 30 at two.
        const int level = threshold < 50 ? 50 : 30;
        const int32_t cost = amt_BuildingValueShare(found, level);
        if (cost == 0)
            return 0;
        // A twentieth of the cash is held back: with 1000 in hand a cost of 960 exceeds 950 and is
        // refused.
        const float limit = float(am_Cash(p)) * 0.95f;
        if (float(cost) > limit)
            return 0;
        *b1 = am_Block(AM_K_GEBAEUDE, found->id, 1);
        b1->d = level;
        // Here share carries the cost itself, not a fraction; the act reads it back as the sum to
        // pay.
        b1->share = float(cost);
        *b2 = am_Block(AM_K_PERSON, p->id, int32_t(limit));
        b2->d = 1;
        return 15;
    }
    if (b1->kind == AM_K_GEBAEUDE) {
        // For a named building block 2 gives the spending limit in b, and neither its condition
        // nor its user is checked.
        const GebaeudeInst* g = buildingOf(b1->a);
        if (!g || (g->flags & 0x5))
            return 0;
        const int32_t cost = amt_BuildingValueShare(g, b1->d);
        if (cost == 0 || cost > b2->b)
            return 0;
        b1->share = float(cost);
        return 15;
    }
    return 0;
}

int am_ActRepairBuilding(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AM_K_GEBAEUDE || !buildingOf(b1->a) ||
        (b2->kind != AM_K_PERSON && b2->kind != AM_K_OBJEKT))
        return 0;
    const int32_t cost = int32_t(b1->share);
    cm_RequestGroupBegin("renovieren");
    // Payment comes first within the group, so that a refused payment also stops the renovation.
    // The payer may be a person or an object.
    cm_RequestPayChecked(-1, b2->a, eval_CurrentMarket(), cost);
    AmRequest(kRenovation, p->id, -1, 1).word(0, b1->a).word(4, b1->d).send();
    cm_RequestGroupEnd("renovieren");
    // The renovation total is the computing machine's own figure (as the screens' are).
    if (SpielerExtra* x = gm_GetSpielerExtra(p))
        gm_SetI32(x, SPX_RENOVIERUNG, gm_GetI32(x, SPX_RENOVIERUNG) + cost);
    return 15;
}
