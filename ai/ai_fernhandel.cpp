// The long-distance trader's strategy and his trade table.
#include "ai/ai_fernhandel.h"

#include "ai/ai_carts.h"
#include "ai/ai_produkt.h"
#include "ai/ai_trade.h"
#include "ai/ai_upkeep.h"
#include "events/core/he_pool.h"
#include "events/types/ht_watch.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

namespace {

constexpr int kCartKind = 29, kLarge = 310, kPostProt = 71, kPostStore = 475;

int32_t stockIn(ObjektInst* store, int g)
{
    return gm_GetLagerMenge(store, store ? gm_FindInListe(gm_ListOf(store), g) : nullptr);
}

int32_t roomIn(ObjektInst* store, int g)
{
    return store ? gm_FreeStorageFor(store, g, 1000000) : 0;
}

// Writes a purchase candidate unless an entry of the goods has a higher gain.
void purchase(ObjektInst* own, GebaeudeInst* src, ObjektInst* srcStore, int g, float unit, float gain,
              uint32_t flags)
{
    AiRohstoff* r = ai_FindRohstoff(g);
    // An equal gain does not stop the write, so of two equally good sources the later one stays.
    if (r && r->gain > gain)
        return;
    if (!r && !(r = ai_AddRohstoff(g)))
        return;
    r->source = src->id;
    r->sourceContainer = srcStore ? srcStore->id : -1;
    r->unitPrice = unit;
    r->gain = gain;
    r->flags = flags;
    r->stock = stockIn(own, g);
    r->freeRoom = roomIn(own, g);
    // Only a starting value: sortBest renumbers the rows at the end of ai_BuildHandelTabelle.
    r->rank = 129;
    r->traderStock = gm_FindSubObjectLevel(srcStore, g);
}

// The counterpart of purchase for the product table: one row per goods, kept by the highest
// profitRate. A missing building or container is stored as -1.
void sale(ObjektInst* own, GebaeudeInst* to, ObjektInst* toStore, int g, float gain, uint32_t flags)
{
    AiProdukt* p = ai_FindProdukt(g);
    if (p && p->profitRate > gain)
        return;
    if (!p && !(p = ai_AddProdukt(g)))
        return;
    p->saleBuilding = to ? to->id : -1;
    p->saleContainer = toStore ? toStore->id : -1;
    p->profitRate = gain;
    p->flags = flags;
    p->stock = stockIn(own, g);
    p->freeRoom = roomIn(own, g);
    p->saleRoom = roomIn(toStore, g);
}

// Goods can stand in both tables and are then counted in each; goods in neither are ignored, so
// the rows must exist first.
void addOnTheWay(int g, int32_t n)
{
    if (AiProdukt* p = ai_FindProdukt(g))
        p->onTheWay += n;
    if (AiRohstoff* r = ai_FindRohstoff(g))
        r->onTheWay += n;
}

// Sorts in place, highest value first: after pass i, row i holds the best of the rest. Values 5,
// 9, 7 become 9, 5, 7 and then 9, 7, 5. The rank is then the row's position, from 0.
template <class T, class V>
void sortBest(T* rows, int n, V value)
{
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            if (value(rows[i]) < value(rows[j])) {
                const T t = rows[i];
                rows[i] = rows[j];
                rows[j] = t;
            }
    for (int i = 0; i < n; ++i)
        rows[i].rank = i;
}

}  // namespace

// Collects candidates from the posts, then the producers, then the town market, adds running
// transports, and finally sets amounts and sorts. Both tables are cleared before the first check,
// so an early return leaves them empty, which the caller takes as no trade.
void ai_BuildHandelTabelle(Spieler* m, ObjektInst* own, bool withoutBigCart)
{
    ai_ClearProduktTabellen();
    GebaeudeInst* work = gm_Arbeitsplatz(m);
    if (!work || !lpGebaeudeINST)
        return;
    const int town = eval_CurrentMarket();
    if (!withoutBigCart)
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
            GebaeudeInst* post = &lpGebaeudeINST[i];
            if (post->prot != kPostProt)
                continue;
            ObjektInst* box = gm_FindInBaum(gm_FirstObjekt(post), kPostStore);
            if (!box)
                continue;
            const int city = gm_GetI32(post, GEB_EXT);
            for (ObjektInst* o = gm_FirstChild(box); o; o = gm_NextObjekt(o)) {
                const MarktZeile* row = gm_GetMarktRaum(city, o->prot);
                if (!row || row->aktiv == 0)
                    continue;
                const float pr = eval_GetPreis(o->prot, city);
                const float b = eval_ObjektPreis2Credits(o->prot, 100);
                // Each goods of a post is entered both ways with opposite gains: at a price of 80
                // against a base of 100, buying gains 20 and selling gains -20. Negative gains are
                // stored as well.
                purchase(own, post, box, o->prot, pr, b - pr, AI_F_REMOTE_BUY);
                sale(own, post, box, o->prot, pr - b, AI_F_REMOTE_SELL);
            }
        }
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || gm_GetGebaeudeGruppe(g->prot) != 2)
            continue;
        ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(g), 42);
        if (!store)
            continue;
        for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o)) {
            const MarktZeile* row = gm_GetMarktRaum(town, o->prot);
            if (!row || row->aktiv == 0)
                continue;
            // wert69 works as a percentage of the town price: a price of 50 with wert69 at 120
            // gives 60.
            const float pr = eval_GetPreis(o->prot, town) * float(g->wert69) * 0.01f;
            purchase(own, g, store, o->prot, pr, eval_ObjektPreis2Credits(o->prot, 100) - pr, 0);
        }
    }
    // Producers only supplied purchases, so goods without a sale row yet get the town market as
    // their outlet. Goods a trading post takes keep that sale row.
    for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
        AiRohstoff& r = ai_Rohstoffe[i];
        if (ai_FindProdukt(r.goods))
            continue;
        ObjektInst* stall = gm_GetMarktLager(r.goods);
        if (!stall) {
            // Without a sale row or a stall the goods cannot be resold, so the gain is pushed far
            // below zero.
            r.gain = -1000000.0f;
            continue;
        }
        // Goes on instead of ending the loop, because later goods without a stall still need their
        // gain lowered.
        if (ai_ProduktAnzahl >= AI_PRODUKTE)
            continue;
        sale(own, gm_FindOwnerBuilding(stall), stall, r.goods,
             eval_GetPreis(r.goods, town) - eval_ObjektPreis2Credits(r.goods, 100), 0);
    }
    // Runs after all rows are made, since addOnTheWay only changes existing ones. Each transport
    // event of this building counts with its cart's cargo and with its three order lines.
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, HE_AI_WATCH_TRANSPORT, HE_KEY_VALUE, work->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s)) {
        GmKarrenLadung hold{};
        gm_CollectStorage(gm_GetObjekt(he_DataWord(e, 0)), &hold);
        for (int k = 0; k < hold.anzahl && k < GM_KARREN_WAREN; ++k)
            addOnTheWay(hold.ware[k].prot, hold.ware[k].menge);
        // The goods number is two bytes, low byte first: 44 and 1 give 44 + 256 = 300.
        for (int j = 0; j < 3; ++j)
            addOnTheWay(e->data[42 + 2 * j] | e->data[43 + 2 * j] << 8, he_DataWord(e, 12 + j));
    }
    // One goods may take at most a quarter of plan[0], so a single purchase cannot use up the
    // whole budget.
    const float quarter = float(m->plan[0]) / 4.0f;
    for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
        AiRohstoff& r = ai_Rohstoffe[i];
        for (int j = 0; j < ai_ProduktAnzahl; ++j) {
            const AiProdukt& p = ai_Produkte[j];
            if (p.product != r.goods)
                continue;
            float n = float(r.freeRoom < p.saleRoom ? r.freeRoom : p.saleRoom);
            // With plan[0] at 1000 the quarter is 250; at a price of 20 that pays for 12.5, so 30
            // free places shrink to 12 pieces. The price check also keeps a price of 0 out of the
            // division.
            if (r.unitPrice > 0.0f && quarter / r.unitPrice < n)
                n = quarter / r.unitPrice;
            r.traderPurchase = int32_t(n);
        }
    }
    for (int j = 0; j < ai_ProduktAnzahl; ++j) {
        AiProdukt& p = ai_Produkte[j];
        p.saleAmount = p.stock < p.saleRoom ? p.stock : p.saleRoom;
    }
    // Ordered by the gain of the whole load, not per piece: 12 pieces at 5 (60) come before 3
    // pieces at 15 (45). The caller compares row 0 of each table only.
    sortBest(ai_Rohstoffe, ai_RohstoffAnzahl, [](const AiRohstoff& r) { return float(r.traderPurchase) * r.gain; });
    sortBest(ai_Produkte, ai_ProduktAnzahl, [](const AiProdukt& p) { return float(p.saleAmount) * p.profitRate; });
}

void ai_CalcMeisterFernhandel(Spieler* m)
{
    GebaeudeInst* work = gm_Arbeitsplatz(m);
    if (!work)
        return;
    // The identifier shifts the hour, so traders do not all act at once: identifier 7 acts at hour
    // 2, as 9 divides by 3. The two hours between clear the flag, and the flag stops a second trip
    // within the same due hour. The 64-bit sum cannot overflow.
    if ((int64_t(m->id) + Jetzt.stunde) % 3 != 0) {
        m->status &= ~AI_MF_TRADER_ACTED;
        return;
    }
    if (m->status & AI_MF_TRADER_ACTED)
        return;
    ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(work), 278);
    ai_MeisterLagerSlots(store, m, 20);
    ai_MeisterLagerKapazitaet(store, m, 50);
    bool bigCart = false;
    // Searches the whole object table rather than the building's own list, so a large cart that is
    // away still counts.
    for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE && !bigCart; ++i) {
        const ObjektInst& o = lpObjekteINST[i];
        bigCart = o.prot == kLarge && gm_GetI32(&o, OBJ_KARREN_GEB) == work->id;
    }
    ai_IdleCartCount = 0;
    const Spieler* owner = work->besitzer < GM_MAX_SPIELER ? &SpielerTab[work->besitzer] : nullptr;
    for (ObjektInst* o = gm_FirstObjekt(work); o && ai_IdleCartCount < AI_IDLE_CARTS; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == kCartKind && gm_GetObjektBesitzer(o) == owner &&
            gm_GetI32(o, OBJ_KARREN_GEB) == work->id && !ai_CartOnTrip(work, o->id))
            ai_IdleCarts[ai_IdleCartCount++] = o;
    // The flag is not set on this path, so a later call in the same hour can still trade once a
    // cart is idle.
    if (ai_IdleCartCount == 0) {
        ai_MeisterCollectTrans(m);
        return;
    }
    // Set before the tables are built, so an hour without a worthwhile trade is used up too.
    m->status |= AI_MF_TRADER_ACTED;
    ai_BuildHandelTabelle(m, store, !bigCart);
    const int size = gm_GetGebaeudeGroesse(work);
    const float div = size == 1 ? 64000.0f : size == 2 ? 128000.0f : size == 3 ? 256000.0f : 128000.0f;
    float f = float(work->wert57) / div;
    // Maps wert57 from 0 up to the divisor onto 0.25 to 0.75. At size 1 a value of 32000 gives 0.5
    // and then a weight of 0.5.
    f = f * 0.5f + 0.25f;
    const bool anyBuy = ai_RohstoffAnzahl > 0, anySell = ai_ProduktAnzahl > 0;
    if (!anyBuy) {
        if (anySell)
            ai_MeisterTradeFernVerkauf(m, store);
        return;
    }
    if (!anySell) {
        ai_MeisterTradeFernEinkauf(m, store);
        return;
    }
    const AiRohstoff& r0 = ai_Rohstoffe[0];
    const AiProdukt& p0 = ai_Produkte[0];
    // The weight f favours buying and 1 - f selling. With f at 0.75, a purchase worth 40 counts 30
    // and a sale worth 100 counts 25, so he buys. A tie goes to the sale.
    if ((1.0f - f) * float(p0.saleAmount) * p0.profitRate < float(r0.traderPurchase) * r0.gain * f)
        ai_MeisterTradeFernEinkauf(m, store);
    else
        ai_MeisterTradeFernVerkauf(m, store);
}
