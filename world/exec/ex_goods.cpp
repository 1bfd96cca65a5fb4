// Executors of the goods trade (type 17), production (type 18) and the removal of a
// store's last display unit (type 20). Every target is tested before a source changes.
#include "world/exec/ex_catalog.h"

#include "world/hooks/snd_model_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/exec/ex_things.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"

namespace {

// Stores keep one display unit of every stack.
bool isStore(int prot)
{
    return prot == 42 || prot == 278 || prot == 475 || prot == 476;
}
// Prototype 477 is a cart's load record. Its room and usable amount are tested like a store's, but
// it gets no display unit.
bool isStoreOrLoad(int prot)
{
    return isStore(prot) || prot == 477;
}
bool isWorkshopStore(int prot)
{
    return prot == 42 || prot == 278;
}
// Objects of these kinds exist only directly in a building: they are created with gm_AllocRaum and
// deleted with gm_DelGebaeudeObjekt, not through the ordinary object functions.
bool isRoom(int art)
{
    return art == 2 || art == 6;
}
bool isHuman(const Spieler* s)
{
    return s && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}
// Kinds whose new stack in a human holder's workshop store starts with the full reserve mark 4,
// which step 3 of the sale evaluates.
bool reserved(int art)
{
    return art == 23 || art == 37;
}

// Counters wrap like the market-row builder's differences.
int32_t wrapped(int32_t field, int32_t v)
{
    // Adding as unsigned makes the wrap defined: INT32_MAX plus 1 becomes INT32_MIN, where a
    // signed sum would be undefined behaviour.
    return static_cast<int32_t>(static_cast<uint32_t>(field) + static_cast<uint32_t>(v));
}
// Turnover statistics stop at the ends of an i32.
int32_t saturated(int32_t field, int32_t v)
{
    // The sum is formed in 64 bits, since in 32 bits it would overflow before it could be compared
    // with the limits.
    int64_t s = int64_t(field) + v;
    return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s);
}

// Turnover counters of Spieler at 408, 412, 416 and 420.
enum { AT408 = 0, AT412 = 1, AT416 = 2, AT420 = 3 };

// One trade as read from the record. Source or target -1 means that side does not exist, so goods
// come from nowhere or vanish. The price is per unit.
struct Sale {
    int32_t target, source;
    int prot, city;
    int32_t amount, price;
};

// Shared by check and executor, which differ in how the two ids are mapped. A Sale that passes has
// a valid prototype, a positive amount, a price of at least 0 and a total that fits an i32; the
// later steps rely on this.
bool readSale(cm_Command* r, Sale* s, bool map, const char* fn)
{
    s->target = map ? cm_MapIdField(r, 16) : cm_MapPlayerId(r, cm_I32(r, 16));
    s->source = map ? cm_MapIdField(r, 20) : cm_MapPlayerId(r, cm_I32(r, 20));
    s->prot = cm_U16(r, 24);
    s->city = cm_U8(r, 30);
    s->amount = cm_I32(r, 31);
    s->price = cm_I32(r, 35);
    if (!ex_ProtOk(s->prot)) {
        ex_Refuse(fn, "prototype", s->prot);
        return false;
    }
    if (s->amount <= 0) {
        ex_Refuse(fn, "amount", s->amount);
        return false;
    }
    if (s->price < 0) {
        ex_Refuse(fn, "price", s->price);
        return false;
    }
    // The range of the city is tested even for free goods; that the city is usable matters only
    // when money changes hands.
    if (s->city >= INIT_STAEDTE || (s->price > 0 && !ex_CityOk(s->city))) {
        ex_Refuse(fn, "city", s->city);
        return false;
    }
    int32_t cost;
    // 50,000 units at 50,000 would cost 2,500,000,000, above the i32 limit of 2,147,483,647, and
    // are refused. This is why the executor may multiply without widening.
    if (!ex_Mul(s->amount, s->price, &cost)) {
        ex_Refuse(fn, "amount x price", int64_t(s->amount) * s->price);
        return false;
    }
    return true;
}

int32_t moneyOf(const Spieler* s, int city)
{
    return s ? gm_SumObjektMenge(gm_FirstObjekt(s), city) : 0;
}

// Can be null when the current market has no row for the prototype, so callers test it before
// counting.
MarktZeile* row(int prot)
{
    return gm_GetMarktRaum(eval_CurrentMarket(), prot);
}

}  // namespace

// Looks without changing anything and returns 0 if the trade seems possible. It leaves out the
// reserve, the object table and the sums, so the executor can still refuse a trade that passed
// here.
int cm_CheckSellObjekt(cm_Command* r)
{
    Sale s;
    if (!readSale(r, &s, false, "cm_CheckSellObjekt"))
        return 1;
    ExThing src, tgt;
    if (s.source != -1) {
        if (!ex_FindThing(s.source, &src))
            return 1;
        ObjektInst* stack = gm_FindInListe(src.list, s.prot);
        if (!stack || stack->menge < s.amount)
            return 1;
    }
    Spieler* buyer = nullptr;
    if (s.target != -1) {
        if (!ex_FindThing(s.target, &tgt))
            return 1;
        buyer = tgt.holder;
        if (tgt.kind == GM_FOUND_OBJEKT && (isWorkshopStore(tgt.obj->prot) || tgt.obj->prot == 477) &&
            gm_FreeStorageFor(tgt.obj, s.prot, s.amount) < s.amount)
            return 1;
        // The full amount has to fit a person here, while the executor cuts the amount down to
        // what fits.
        if (tgt.kind == GM_FOUND_SPIELER && gm_ObjectCategoryLimit(tgt.sp, s.prot, s.amount) < s.amount)
            return 1;
    }
    // The total is compared in 64 bits. Without a holder there is nobody whose money could be
    // tested.
    if (s.price > 0 && buyer && moneyOf(buyer, s.city) < int64_t(s.amount) * s.price)
        return 1;
    return 0;
}

int cm_ExSellObjekt(cm_Command* r, cm_CmdStatus* st)
{
    static const char* fn = "cm_ExSellObjekt";
    cm_TakeIdentifier(r, 26);
    Sale s;
    if (!readSale(r, &s, true, fn))
        return 1;
    const int art = gm_ObjArt(s.prot);
    // The currency is looked up only for paid trades, because only for those has the city been
    // found usable.
    const int money = s.price > 0 ? eval_Waehrung(s.city) : 0;

    // 1. Source side.
    ExThing src;
    Spieler* seller = nullptr;
    ObjektInst* srcStore = nullptr;
    ObjektInst* stack = nullptr;
    if (s.source != -1) {
        if (!ex_FindKnown(fn, "source", s.source, &src))
            return 1;
        seller = src.holder;
        if (src.kind == GM_FOUND_OBJEKT) {
            if (!seller)
                return 1;
            if (isStoreOrLoad(src.obj->prot))
                srcStore = src.obj;
        }
        stack = gm_FindInListe(src.list, s.prot);
        if (!stack)
            return 1;
        // For stores and loads the saleable amount comes from gm_GetUpgradeLevel and not from the
        // raw stack size, which may include the display unit.
        if (srcStore && gm_GetUpgradeLevel(srcStore, stack) < s.amount)
            return 1;
        if (stack->menge < s.amount)
            return 1;
    }
    // 2. Target side.
    ExThing tgt;
    Spieler* buyer = nullptr;
    ObjektInst* tgtStore = nullptr;
    ObjektInst* tstack = nullptr;
    if (s.target != -1) {
        if (!ex_FindKnown(fn, "target", s.target, &tgt))
            return 1;
        buyer = tgt.holder;
        if (tgt.kind == GM_FOUND_OBJEKT) {
            if (isStore(tgt.obj->prot))
                tgtStore = tgt.obj;
            if (isStoreOrLoad(tgt.obj->prot) && gm_FreeStorageFor(tgt.obj, s.prot, s.amount) < s.amount)
                return 1;
        }
        // Goods of kind 29 do not merge: with no stack set, the target gets a new object even if
        // it already holds that prototype.
        if (art != 29)
            tstack = gm_FindInListe(tgt.list, s.prot);
        if (s.price > 0 && buyer && moneyOf(buyer, s.city) < int64_t(s.amount) * s.price)
            return 1;
    }
    // 3. Reserve of another holder's stack.
    if (srcStore && buyer && gm_GetSpielerOfObjekt(stack) != buyer) {
        // The mark gives the share held back from other holders in quarters of the capacity,
        // clamped to 0 to 4. With capacity 40 and mark 3 the reserve is 30, so of 38 usable units
        // another holder can get 8. Mark 0 reserves nothing.
        int32_t mark = gm_GetI32(stack, 28);
        if (mark != 0) {
            mark = mark < 0 ? 0 : mark > 4 ? 4 : mark;
            int64_t reserve = int64_t(gm_GetStorageCapacity(srcStore)) * mark / 4;
            if (int64_t(gm_GetUpgradeLevel(srcStore, stack)) - reserve < s.amount)
                return 1;
        }
    }
    // 4. What a person can carry; the command carries the amount that moved.
    if (tgt.kind == GM_FOUND_SPIELER && buyer) {
        s.amount = gm_ObjectCategoryLimit(tgt.sp, s.prot, s.amount);
        cm_SetI32(r, 31, s.amount);
        if (s.amount <= 0)
            return 1;
    }
    const int32_t cost = s.amount * s.price;     // fits: checked with the larger amount

    // Every effect below is tested first: rooms, new stacks, sums and free slots.
    const bool srcEmpties = stack && stack->menge - s.amount <= 0;
    if (srcEmpties && isRoom(art) && src.kind != GM_FOUND_GEBAEUDE)
        return 1;
    if (s.target != -1 && !tstack && isRoom(art) &&
        (tgt.kind != GM_FOUND_GEBAEUDE || AnzahlObjekte + 64 >= GM_MAX_OBJEKTE))
        return 1;
    int32_t sum;
    // Source and target can be the same stack; what is taken is then put back, so there is no sum
    // to test.
    if (tstack && stack != tstack && !ex_Add(tstack->menge, s.amount, &sum)) {
        ex_Refuse(fn, "stack sum with", s.amount);
        return 1;
    }
    // A new stack in a store gets one unit on top of the amount, and that would overflow from
    // INT32_MAX.
    if (!tstack && tgtStore && s.amount == INT32_MAX) {
        ex_Refuse(fn, "amount with the display unit", s.amount);
        return 1;
    }
    const bool paid = s.price > 0;
    if (paid && seller && !ex_AddFits(gm_ListOf(seller), money, cost)) {
        ex_Refuse(fn, "money sum with", cost);
        return 1;
    }
    // Counts the slots before anything changes. With a full table and a source that sells its last
    // unit, one slot becomes free: enough for a new stack at the target, but refused if the seller
    // also needs a first money stack.
    int slots = ex_FreeSlots() + ((srcEmpties && !isRoom(art)) ? 1 : 0);
    int needed = 0;
    if (paid && seller && ex_NeedsNew(gm_ListOf(seller), money))
        needed++;
    // The second case is a trade of a stack with itself: once emptied it is deleted in step 6 and
    // has to be created again.
    if (s.target != -1 && !isRoom(art) && (!tstack || (tstack == stack && srcEmpties)))
        needed++;
    if (needed > slots) {
        ex_Refuse(fn, "full object table, objects needed", needed);
        return 1;
    }

    // 5. Market counters of trades with a cart's load record.
    if (paid) {
        if (tgt.kind == GM_FOUND_OBJEKT && tgt.obj->prot == 477)
            if (MarktZeile* z = row(s.prot))
                z->zaehler24 = wrapped(z->zaehler24, s.amount);
        if (srcStore && srcStore->prot == 477)
            if (MarktZeile* z = row(s.prot))
                z->zaehler28 = wrapped(z->zaehler28, s.amount);
    }
    // 6. Source effect.
    if (stack) {
        // The source goes first because the slot count above relies on it: the emptied stack must
        // be gone before money or target need its slot.
        stack->menge -= s.amount;
        if (stack->menge <= 0) {
            if (isRoom(art))
                gm_DelGebaeudeObjekt(src.geb, s.prot);
            else
                gm_DelObjektByProt(src.list, s.prot);
            // The deleted object was also the target's stack. Clearing the pointer makes step 7
            // create a new one instead of writing to a dead object.
            if (stack == tstack)
                tstack = nullptr;
        }
        if (paid && seller) {
            gm_AddObjekt(seller->id, money, cost);
            // Selling from a 475 counts at 420 and from a 476 at 416; the buyer's side below has
            // the two swapped. Other sales count at 412, other purchases at 408.
            int k = srcStore && srcStore->prot == 475 ? AT420 : srcStore && srcStore->prot == 476 ? AT416 : AT412;
            seller->statistik[k] = saturated(seller->statistik[k], cost);
        }
    }
    // 7. Target effect.
    ObjektInst* made = nullptr;
    if (s.target != -1) {
        if (tstack) {
            tstack->menge += s.amount;
            made = tstack;
        } else if (isRoom(art)) {
            made = gm_AllocRaum(tgt.geb, s.prot);
            if (!made)
                return 1;
        } else {
            made = gm_NewObjekt(s.target, s.prot, s.amount);
            if (!made)
                return 1;
            // A new stack of 5 units in a store is kept as 6, the additional one being the display
            // unit. An existing stack already has its own, so the branch above adds the bare
            // amount.
            if (tgtStore)
                made->menge += 1;
            // Mark 4 holds back the store's whole capacity, so other holders cannot buy from the
            // new stack until the mark is lowered.
            if (reserved(art) && tgtStore && isWorkshopStore(tgtStore->prot) && isHuman(buyer))
                gm_SetI32(made, 28, 4);
        }
        cm_NoteCreated(CM_RESULT_OBJECT, made->id);
        if (paid && buyer) {
            gm_TakeObjekt(buyer->id, money, cost);
            int k = tgtStore && tgtStore->prot == 475 ? AT416 : tgtStore && tgtStore->prot == 476 ? AT420 : AT408;
            buyer->statistik[k] = saturated(buyer->statistik[k], cost);
        }
    }
    // 8. The local seller's sale line: presentation only.
    if (srcStore && isWorkshopStore(srcStore->prot) && paid && seller && cm_Hook.localPlayerId &&
        cm_Hook.localPlayerId() == seller->id) {
        GebaeudeInst* g = gm_FindOwnerBuilding(srcStore);
        int gruppe = g ? gm_GetGebaeudeGruppe(g->prot) : 0;
        if (sv_ModelHooks.statusTextMoney)
            sv_ModelHooks.statusTextMoney(1166 + 14 * gruppe, s.price);
        if (snd_ModelHooks.play)
            snd_ModelHooks.play("RollenKurz_s_01");
    }
    if (s.target != -1)
        cm_SetResult(st, CM_RESULT_OBJECT, made);
    else
        cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}

int cm_ExProduktion(cm_Command* r, cm_CmdStatus* st)
{
    static const char* fn = "cm_ExProduktion";
    cm_TakeIdentifier(r, 26);
    int32_t storeId = cm_MapIdField(r, 16);
    int prot = cm_U16(r, 20);
    int32_t runs = cm_I32(r, 22);
    if (!ex_ProtOk(prot)) {
        ex_Refuse(fn, "prototype", prot);
        return 1;
    }
    if (runs <= 0) {
        ex_Refuse(fn, "runs", runs);
        return 1;
    }
    ObjektInst* store = nullptr;
    if (gm_FindById(nullptr, &store, nullptr, storeId) != GM_FOUND_OBJEKT || !isWorkshopStore(store->prot)) {
        ex_Refuse(fn, "workshop store", storeId);
        return 1;
    }
    Spieler* holder = gm_GetSpielerOfObjekt(store);
    if (!holder)
        return 1;
    const ObjektProt& pp = lpObjektePROT[prot];
    // A lot size of 0 counts as 1, which also keeps the division by units further down defined.
    const int32_t units = pp.losGroesse ? pp.losGroesse : 1;
    GmListHead list = gm_ListOf(store);

    // Ingredients, one entry per prototype with its units per run summed, so that a
    // prototype listed twice cannot run out in the second pass.
    struct Zutat {
        int prot;
        int32_t menge;
        ObjektInst* stack;
    } zutat[4];
    int n = 0;
    // A 0 ends the ingredient list early, while 0xFFFF is an empty place that is skipped and may
    // have ingredients behind it.
    for (int i = 0; i < 4 && pp.zutat[i] != 0; i++) {
        int z = pp.zutat[i];
        if (z == 0xFFFF)
            continue;
        int k = 0;
        while (k < n && zutat[k].prot != z)
            k++;
        if (k == n)
            zutat[n++] = {z, 0, nullptr};
        zutat[k].menge += pp.zutatMenge[i];
    }
    for (int k = 0; k < n; k++) {
        zutat[k].stack = ex_ProtOk(zutat[k].prot) ? gm_FindInListe(list, zutat[k].prot) : nullptr;
        if (!zutat[k].stack) {
            // One missing ingredient stops the production. The loop goes on, but the minimum below
            // cannot raise runs above 0 again.
            runs = 0;
        } else if (zutat[k].menge > 0) {
            int32_t usable = gm_GetUpgradeLevel(store, zutat[k].stack);
            // With 17 usable units and 3 per run, 5 runs are possible. A stack with nothing usable
            // gives 0.
            int32_t most = usable > 0 ? usable / zutat[k].menge : 0;
            runs = runs < most ? runs : most;
        }
    }
    // The product can exceed an i32, so it is formed in 64 bits and capped before the store is
    // asked for room.
    int64_t wanted = int64_t(runs) * units;
    int32_t room = gm_FreeStorageFor(store, prot, wanted > INT32_MAX ? INT32_MAX : int32_t(wanted));
    // Only whole lots are made: room for 14 units at 4 per lot gives 3 runs, and 2 places stay
    // empty.
    runs = runs < room / units ? runs : room / units;

    ObjektInst* product = gm_FindInListe(list, prot);
    const int32_t made = runs * units;      // fits: at most the room
    int32_t sum;
    if (runs > 0 && product && !ex_Add(product->menge, made, &sum))
        runs = 0;
    if (runs > 0 && !product) {
        // A new product stack needs a slot, and an ingredient used up exactly gives one back. That
        // works because the ingredients are deleted before the product is created.
        int freed = 0;
        for (int k = 0; k < n; k++)
            freed += zutat[k].stack && zutat[k].stack->menge == runs * zutat[k].menge ? 1 : 0;
        if (ex_FreeSlots() + freed < 1) {
            ex_Refuse(fn, "full object table for prototype", prot);
            cm_SetFailed(st);
            // This kind differs from the one set below when no run is possible, so the two
            // failures can be told apart in the status.
            if (st)
                st->kind = CM_RESULT_CRIME;
            return 1;
        }
    }
    if (runs <= 0) {
        cm_SetFailed(st);
        if (st)
            st->kind = CM_RESULT_DECISION;
        return 1;
    }
    // From here on the store changes. More than 0 runs means that each ingredient's stack was
    // found and holds enough for them.
    for (int k = 0; k < n; k++) {
        ObjektInst* z = zutat[k].stack;
        z->menge -= runs * zutat[k].menge;
        if (MarktZeile* m = row(zutat[k].prot))
            m->zaehler20 = wrapped(m->zaehler20, made);
        if (z->menge == 0)
            gm_DelObjektByProt(list, zutat[k].prot);
    }
    if (product) {
        product->menge += made;
    } else {
        product = gm_NewObjekt(store->id, prot, made);
        if (!product)
            return 1;
        if (store->prot == 42)
            product->menge += 1;
        if (reserved(gm_ObjArt(prot)) && isHuman(holder))
            gm_SetI32(product, 28, 4);
    }
    int32_t value = static_cast<int32_t>(eval_ObjektPreis2Credits(prot, 100) * float(runs));
    // The value of the production is added to the building's total and to the holder's, each only
    // if its record exists, and both stop at the i32 limits.
    if (GebaeudeInst* g = gm_FindOwnerBuilding(store)) {
        gm_SetI32(g, GEB_PRODUKTIONSWERT, saturated(gm_GetI32(g, GEB_PRODUKTIONSWERT), value));
    }
    if (SpielerExtra* x = gm_GetSpielerExtra(holder)) {
        gm_SetI32(x, SPX_PRODUKTIONSWERT, saturated(gm_GetI32(x, SPX_PRODUKTIONSWERT), value));
    }
    if (MarktZeile* m = row(prot))
        m->zaehler16 = wrapped(m->zaehler16, made);
    cm_SetResult(st, CM_RESULT_OBJECT, product);
    return 0;
}

int cm_ExRemoveWare(cm_Command* r, cm_CmdStatus* st)
{
    int32_t storeId = cm_MapIdField(r, 16);
    int prot = cm_U16(r, 20);
    if (!ex_ProtOk(prot)) {
        ex_Refuse("cm_ExRemoveWare", "prototype", prot);
        return 1;
    }
    ObjektInst* store = nullptr;
    if (gm_FindById(nullptr, &store, nullptr, storeId) != GM_FOUND_OBJEKT || !isWorkshopStore(store->prot)) {
        ex_Refuse("cm_ExRemoveWare", "workshop store", storeId);
        return 1;
    }
    ObjektInst* stack = gm_FindInListe(gm_ListOf(store), prot);
    // Exactly one unit must be left, which is the display unit. A larger stack still holds goods
    // and is refused, so this command cannot destroy stock.
    if (!stack || stack->menge != 1)
        return 1;
    gm_DelObjektByProt(gm_ListOf(store), prot);
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}
