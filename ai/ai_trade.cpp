// The masters' market trade and the long-distance trader's trips.
#include "ai/ai_trade.h"

#include <cstring>

#include "ai/ai_master_helpers.h"
#include "ai/ai_produkt.h"
#include "ai/ai_requests.h"
#include "ai/ai_scheduler.h"
#include "ai/hp_prod_settings.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "events/types/ht_watch.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_goods.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

// Turns the tables of products and raw materials into sale requests and cart trips. For a
// workshop, trade fills the sale counters and planTrip then empties each free cart, refills it
// from the store and hands the trip to ai_SendTrip. The long-distance trader goes through farTrips
// instead, which needs ai_IdleCarts and row 0 of the tables filled beforehand. Goods and money
// move by cm_ requests, so the plan keeps its own running picture in Hold, WohnInfo and the
// counters, and each step relies on the steps before it having updated that picture.
ObjektInst* ai_IdleCarts[AI_IDLE_CARTS];
int ai_IdleCartCount = 0;

namespace {

constexpr int kCartKind = 29, kHoldProt = 477, kPostProt = 71;
constexpr int kStackState = 28;             // i32 state of a goods stack (4 kept, 0 for sale)
constexpr uint32_t kTradeBlock = AI_F_NEEDED | AI_F_NOT_FOR_SALE;

// What one trade pass works on. cap is the capacity of the store and serves as the limit per
// goods, not for the store as a whole.
struct Ctx {
    Spieler* m;
    GebaeudeInst* work;
    ObjektInst* store;
    int town;
    int32_t cap;
};

float price(int g, int town)
{
    return eval_GetPreis(g, town);
}

float base(int g)
{
    return eval_ObjektPreis2Credits(g, 100);
}

bool tradeable(uint32_t flags)
{
    return !(flags & kTradeBlock);
}

// A besitzer at or above GM_MAX_SPIELER means nobody owns the place and gives null, so callers
// test the result before using it.
const Spieler* ownerOf(const GebaeudeInst* work)
{
    return work && work->besitzer < GM_MAX_SPIELER ? &SpielerTab[work->besitzer] : nullptr;
}

// The contents of a cart's hold as the plan changes it.
struct Hold {
    // Stays null when the cart has no storage record; callers test it before planning anything.
    ObjektInst* rec = nullptr;
    // The limit for each slot, not for the whole hold: with three slots and cap 20 the cart
    // carries up to 60.
    int32_t cap = 0;
    int slots = 3;
    // Slots in use or used before. A slot emptied by a sale still counts here, and load takes it
    // again because its amount is 0.
    int n = 0;
    uint16_t goods[GM_KARREN_WAREN] = {};
    int32_t amount[GM_KARREN_WAREN] = {};
};

Hold holdOf(ObjektInst* cart)
{
    Hold h;
    GmKarrenLadung l{};
    if (!gm_CollectStorage(cart, &l))
        return h;
    h.rec = l.record;
    h.cap = gm_GetStorageCapacity(l.record);
    // The record may set its own number of slots. Zero or less falls back to 3, and a larger
    // number is cut to the size of the arrays.
    const int limit = gm_GetU8(l.record, OBJ_LAGER_A);
    h.slots = limit > 0 ? (limit < GM_KARREN_WAREN ? limit : GM_KARREN_WAREN) : 3;
    for (int i = 0; i < l.anzahl && i < GM_KARREN_WAREN; ++i) {
        h.goods[h.n] = l.ware[i].prot;
        h.amount[h.n++] = l.ware[i].menge;
    }
    return h;
}

// Sells what is left in the hold to nobody at the market price.
void sellHold(Ctx& c, Hold& h)
{
    for (int i = 0; i < h.n; ++i) {
        if (h.amount[i] <= 0)
            continue;
        const float p = price(h.goods[i], c.town);
        // The first id receives and the second gives; -1 as receiver means the goods leave for
        // nobody in particular. Moves between store and hold use the same request with price 0.
        cm_RequestSellObjekt(-1, h.rec->id, h.goods[i], h.amount[i], c.town, int32_t(p));
        c.m->plan[0] = int32_t(float(c.m->plan[0]) + p);
        // The request does not touch this copy, so the amount is cleared here; that is what frees
        // the slot for load.
        h.amount[i] = 0;
    }
}

// Moves up to the wanted amount from the store into a hold slot that is empty or holds
// the goods; the amount moved.
int32_t load(Ctx& c, Hold& h, int g, int32_t wanted)
{
    if (wanted <= 0 || !h.rec)
        return 0;
    // The first slot that is empty or holds the same goods wins, in slot order; a fresh slot is
    // opened only if there is none and the hold still has room for one.
    int slot = -1;
    for (int i = 0; i < h.n && slot < 0; ++i)
        if (h.goods[i] == g || h.amount[i] <= 0)
            slot = i;
    if (slot < 0 && h.n < h.slots)
        slot = h.n++;
    if (slot < 0)
        return 0;
    if (h.amount[slot] <= 0) {
        h.goods[slot] = uint16_t(g);
        h.amount[slot] = 0;
    }
    // Only the room left in this one slot counts: cap 40 with 30 loaded and 50 wanted moves 10. A
    // full slot gives 0, and no second slot is tried for the same goods.
    int32_t n = h.cap - h.amount[slot];
    if (n > wanted)
        n = wanted;
    if (n <= 0)
        return 0;
    cm_RequestSellObjekt(h.rec->id, c.store->id, g, n, c.town, 0);
    h.amount[slot] += n;
    return n;
}

// The building that owns the market store of the goods, or else the general market building, or -1
// when there is neither.
int32_t marketOf(int g)
{
    if (const GebaeudeInst* b = gm_FindOwnerBuilding(gm_GetMarktLager(g)))
        return b->id;
    return MarktGebaeude ? MarktGebaeude->id : -1;
}

void addSold(AiTrip& t, int g, int32_t to)
{
    // A trip has three sold slots; a fourth call is dropped silently, so the planning loops test
    // t.sold before they load.
    if (t.sold >= 3)
        return;
    t.sellGoods[t.sold] = uint16_t(g);
    t.sellTo[t.sold++] = to;
}

// Sends the new state as a delta and leaves the record alone. A stack already in that state, or
// one not found, sends nothing, which keeps repeated passes from flooding the command stream.
void setStackState(ObjektInst* stack, int32_t v)
{
    if (!stack || gm_GetI32(stack, kStackState) == v)
        return;
    cm_DeltaBegin(stack, stack->id);
    cm_DeltaAdd(4, 1, kStackState, &v);
    cm_RequestApplyDelta();
}

// Sets tradeCounter, the amount planTrip will load, in three passes: price, shortage of money,
// overfull store. A later pass overwrites the counter of an earlier one, so their order decides
// the result.
void salesDecision(Ctx& c, bool general)
{
    const Spieler* owner = ownerOf(c.work);
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        AiProdukt& p = ai_Produkte[i];
        if (!tradeable(p.flags))
            continue;
        // Goods that carry AI_F_PRODUCE are held back until a reserve is exceeded: a third of the
        // capacity in the general trade, 3 pieces in a workshop. Goods without the flag may go at
        // any stock.
        const bool candidate = general ? (!(p.flags & AI_F_PRODUCE) || p.stock > c.cap / 3)
                                       : (!(p.flags & AI_F_PRODUCE) || p.stock > 3);
        if (!candidate)
            continue;
        const float pr = price(p.product, c.town), b = base(p.product);
        // For an owner of kind 6 the price factor set for the workplace decides alone, without
        // chance. With factor 1.2 and base price 100 the goods sell from a price of 120 on.
        if (!general && owner && owner->art == 6) {
            if (b > 0.0f && pr / b >= hp_GetPriceFactor(c.work))
                p.tradeCounter = p.stock;
            continue;
        }
        if (!(pr > 0.0f))
            continue;
        // The further the price lies above the base price, the likelier the sale; at or below the
        // base price there is none. Base 100 at price 125 gives r = 0.8, which a workshop sells
        // when the random number reaches 0.44 and the general trade when it reaches 0.64.
        const float r = b / pr;
        if (r < 1.0f && r <= rnd_Float() * 1.25f + (general ? 0.0f : 0.25f))
            p.tradeCounter = p.stock;
    }
    const int32_t budget = c.m->plan[0];
    const int32_t cash = owner ? eval_GetGeld(owner) : 0;
    // Shortage of money: goods are put up for sale whatever their price, rated against the smaller
    // of the master's budget and the owner's cash. Without an owner the cash counts as 0, so this
    // pass runs.
    if (budget < 3200 || cash < 8000) {
        int64_t money = budget < cash ? budget : cash;
        bool any = false;
        // Without one tradeable row the loop below would never add to money and so never end.
        for (int i = 0; i < ai_ProduktAnzahl; ++i)
            any = any || tradeable(ai_Produkte[i].flags);
        while (any && money < 32000) {
            for (int i = 0; i < ai_ProduktAnzahl && money <= 31999; ++i) {
                AiProdukt& p = ai_Produkte[i];
                if (!tradeable(p.flags))
                    continue;
                // At least 1, since the price is a divisor two lines on and may truncate to 0.
                int32_t unit = int32_t(price(p.product, c.town));
                if (unit < 1)
                    unit = 1;
                // With budget 1000, more cash than that and a unit price of 500, n is 64 and money
                // rises to 33000, so the first tradeable row ends the pass and later rows keep
                // their counters.
                const int32_t n = 32000 / unit;
                p.tradeCounter = n < p.stock ? n : p.stock;
                money += int64_t(unit) * n;
            }
        }
    }
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        AiProdukt& p = ai_Produkte[i];
        // Overfull store: above three quarters of the capacity a quarter of the stock goes, at
        // least 5 pieces but no more than there are. With cap 40 and stock 32 that is 8, even if
        // an earlier pass wanted to sell all 32.
        if (!tradeable(p.flags) || p.stock <= c.cap * 3 / 4)
            continue;
        int32_t n = p.stock / 4 > 5 ? p.stock / 4 : 5;
        p.tradeCounter = n < p.stock ? n : p.stock;
    }
}

bool inTables(int g)
{
    return ai_FindProdukt(g) || ai_FindRohstoff(g);
}

// Plans and sends one cart trip. A and B are shared by all carts of the pass and changed here, so
// the next cart sees the room this one has used up.
void planTrip(Ctx& c, ObjektInst* cart, WohnInfo& A, WohnInfo& B, bool general)
{
    Hold h = holdOf(cart);
    if (!h.rec)
        return;
    // Needed goods go into the stock of A in a workshop; in the general trade A is never filled,
    // so B takes them.
    WohnInfo& into = general ? B : A;
    for (int k = 0; k < h.n; ++k) {
        const int g = h.goods[k];
        const AiRohstoff* row = ai_FindRohstoff(g);
        if (row && (row->flags & AI_F_NEEDED)) {
            int slot = -1;
            for (int s = 0; s < into.anzahl && slot < 0; ++s)
                if (into.prot[s] == g)
                    slot = s;
            int32_t n = 0;
            if (slot >= 0) {
                // Can be 0 or negative when the slot is full or overfull; the test for n > 0
                // further down then sends nothing and the goods are sold.
                n = into.kapazitaeten[slot] - into.bestand[slot];
            } else if (into.anzahl < into.kapazitaet && into.anzahl < GM_WOHN_WAREN) {
                slot = into.anzahl++;
                into.prot[slot] = uint16_t(g);
                into.bestand[slot] = 0;
                into.kapazitaeten[slot] = c.cap;
                n = c.cap;
            } else {
                // No slot is free, so one is taken from a raw material that is not needed or has a
                // higher rank number than this one. Goods without a raw material row are never
                // pushed out.
                for (int s = 0; s < into.anzahl && slot < 0; ++s) {
                    const AiRohstoff* other = ai_FindRohstoff(into.prot[s]);
                    if (other && (!(other->flags & AI_F_NEEDED) || other->rank > row->rank))
                        slot = s;
                }
                if (slot >= 0) {
                    const int h2 = into.prot[slot];
                    const float p = price(h2, c.town);
                    // The goods pushed out are sold from the store before the slot is given away,
                    // since the slot's stock is set to 0 just below.
                    if (into.bestand[slot] > 0)
                        cm_RequestSellObjekt(-1, c.store->id, h2, into.bestand[slot], c.town, int32_t(p));
                    c.m->plan[0] = int32_t(float(c.m->plan[0]) + p);
                    into.prot[slot] = uint16_t(g);
                    into.bestand[slot] = 0;
                    n = c.cap;
                }
            }
            if (n > h.amount[k])
                n = h.amount[k];
            if (slot >= 0 && n > 0) {
                cm_RequestSellObjekt(c.store->id, h.rec->id, g, n, c.town, 0);
                h.amount[k] -= n;
                // Keeps the picture of the store current, so that a second slot or cart with the
                // same goods fills only what is left.
                into.bestand[slot] += n;
            }
        }
        // Whatever the store did not take is sold on the spot. After this loop each slot of the
        // hold is empty, which load needs to reuse them.
        if (h.amount[k] > 0) {
            const float p = price(g, c.town);
            cm_RequestSellObjekt(-1, h.rec->id, g, h.amount[k], c.town, int32_t(p));
            c.m->plan[0] = int32_t(float(c.m->plan[0]) + p);
            h.amount[k] = 0;
        }
    }
    AiTrip t;
    ai_ClearTrip(&t);
    bool loaded = false;
    // Clears out goods in neither table, as nothing here makes or uses them. They come before the
    // products and so get the first sold slots.
    auto loadOut = [&](const WohnInfo& w) {
        for (int s = 0; s < w.anzahl && t.sold < 3; ++s) {
            const int g = w.prot[s];
            if (inTables(g))
                continue;
            const int32_t n = load(c, h, g, w.bestand[s]);
            if (n > 0) {
                addSold(t, g, marketOf(g));
                loaded = true;
            }
            // The goods' entry is removed only once the whole stock is on the cart; an entry with
            // stock 0 also passes, since load returns 0 for it.
            if (n >= w.bestand[s])
                cm_RequestRemoveWare(c.store->id, g);
        }
    };
    if (!general)
        loadOut(A);
    loadOut(B);
    for (int i = 0; i < ai_ProduktAnzahl && t.sold < 3; ++i) {
        AiProdukt& p = ai_Produkte[i];
        if (p.tradeCounter > 0 && load(c, h, p.product, p.tradeCounter) > 0) {
            addSold(t, p.product, marketOf(p.product));
            loaded = true;
        }
        // Cleared even when nothing could be loaded, so that the next cart does not plan the same
        // sale again. Rows not reached because three slots were sold keep their counter for that
        // cart.
        p.tradeCounter = 0;
    }
    for (int i = 0; i < ai_RohstoffAnzahl && t.sold < 3; ++i) {
        AiRohstoff& r = ai_Rohstoffe[i];
        if (r.saleCount <= 0)
            continue;
        // Goods without a market store have no destination for a cart and are sold straight from
        // the store, without a sold slot.
        if (!gm_GetMarktLager(r.goods)) {
            cm_RequestSellObjekt(-1, c.store->id, r.goods, r.saleCount, c.town, int32_t(price(r.goods, c.town)));
        } else if (load(c, h, r.goods, r.saleCount) > 0) {
            addSold(t, r.goods, marketOf(r.goods));
            loaded = true;
        }
        r.saleCount = 0;
    }
    for (int i = 0; i < ai_RohstoffAnzahl && t.bought < 3; ++i) {
        AiRohstoff& r = ai_Rohstoffe[i];
        if (r.purchaseAmount <= 0 || r.source < 0)
            continue;
        t.buyGoods[t.bought] = uint16_t(r.goods);
        t.buyFrom[t.bought] = r.source;
        // Cut to one hold slot: 50 wanted with cap 20 buys 20. The remainder is dropped with the
        // counter below and is not passed to the next cart.
        t.buyAmount[t.bought++] = r.purchaseAmount < h.cap ? r.purchaseAmount : h.cap;
        r.purchaseAmount = 0;
    }
    // A cart with nothing to bring or fetch stays where it is and can be planned again in the next
    // pass.
    if (loaded || t.bought > 0)
        ai_SendTrip(c.work, cart, c.m, &t);
}

// The common pass of workshops and the general trade. The sale counters must be set before the
// carts are planned, because planTrip uses them up.
int trade(Spieler* m, ObjektInst* store, bool general)
{
    Ctx c{m, gm_Arbeitsplatz(m), store, eval_CurrentMarket(), gm_GetStorageCapacity(store)};
    if (!c.work || !store)
        return 1;
    const int cat = gm_GebKategorie(c.work->prot);
    for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
        AiRohstoff& r = ai_Rohstoffe[i];
        // Raw materials that carry AI_F_PRODUCE are sold once they exceed a third of the capacity;
        // a workshop of category 22 keeps half of them back.
        if (tradeable(r.flags) && (r.flags & AI_F_PRODUCE) && r.stock > c.cap / 3)
            r.saleCount = (!general && cat == 22) ? r.stock / 2 : r.stock;
    }
    // The sales decision falls once in an odd hour; the status bit blocks repeats until a pass in
    // an even hour clears it. Otherwise each pass would draw new random numbers and sell more
    // often.
    if (Jetzt.stunde % 2 == 1) {
        if (!(m->status & AI_MF_SALES_DONE)) {
            salesDecision(c, general);
            m->status |= AI_MF_SALES_DONE;
        }
    } else {
        m->status &= ~AI_MF_SALES_DONE;
    }
    WohnInfo A{}, B{};
    if (!general)
        gm_GetWohnInfo(c.work, &A, true);
    gm_GetWohnInfo(c.work, &B, false);
    if (!general) {
        // Blocked raw materials are marked as kept, so that they are not offered for sale from the
        // store.
        for (int i = 0; i < ai_RohstoffAnzahl; ++i)
            if (ai_Rohstoffe[i].flags & kTradeBlock)
                setStackState(gm_FindInListe(gm_ListOf(store), ai_Rohstoffe[i].goods), 4);
        if (cat == 11 || cat == 12 || cat == 13)
            for (int i = 0; i < ai_ProduktAnzahl; ++i)
                if (tradeable(ai_Produkte[i].flags))
                    setStackState(gm_FindInListe(gm_ListOf(store), ai_Produkte[i].product), 0);
    }
    const Spieler* owner = ownerOf(c.work);
    ObjektInst* carts[64];
    int n = 0;
    // Only carts of the workplace's owner are taken, at most 64. Another person's cart standing
    // here is left alone.
    for (ObjektInst* o = gm_FirstObjekt(c.work); o && n < 64; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == kCartKind && gm_GetObjektBesitzer(o) == owner)
            carts[n++] = o;
    for (int i = 0; i < n; ++i) {
        ObjektInst* cart = carts[i];
        if (gm_GetI32(cart, OBJ_KARREN_GEB) != c.work->id)
            continue;
        // A worn cart asks for repair and makes no trip, whatever there is to carry.
        if (cart->zustand <= 32) {
            ai_RequestRepair(c.work, cart);
            continue;
        }
        if (ai_CartOnTrip(c.work, cart->id))
            continue;
        planTrip(c, cart, A, B, general);
    }
    return 1;
}

// The need in a foreign currency of a bought slot from a trading post.
void addNeed(int32_t need[4], int32_t source, int32_t amount, float unitPrice)
{
    const GebaeudeInst* g = gm_GetGebaeude(source);
    if (!g || g->prot != kPostProt)
        return;
    // Only the values 1 to 3 count; they index need directly, so need[0] stays unused.
    const int32_t city = gm_GetI32(g, GEB_EXT);
    if (city >= 1 && city <= 3)
        need[city] += int32_t(float(amount) * unitPrice);
}

// Balances the three foreign currencies against the needs of one trip, at a charge of 3 percent.
// Holdings between the need and twice the need are left as they are, which avoids changing money
// back and forth.
void exchange(const Spieler* owner, const int32_t need[4], int town)
{
    for (int cur = 1; cur <= 3; ++cur) {
        const int32_t e = gm_SumObjektMenge(gm_FirstObjekt(owner), cur);
        const int32_t f = need[cur];
        // The need plus an eighth as reserve, in 64 bits so that the product cannot overflow. Need
        // 800 with 500 held orders 900 for about 927 in the town's currency.
        const int32_t g = int32_t(int64_t(f) * 9 / 8);
        if (e < f) {
            cm_RequestGroupBegin("Fernhändler");
            cm_RequestPayChecked(owner->id, -1, cur, g);
            cm_RequestPayChecked(-1, owner->id, town, int32_t(float(g) * 1.03f));
            cm_RequestGroupEnd("Fernhändler");
        } else if (int64_t(f) * 2 < e) {
            // Need 800 with 2000 held changes back 1100, the part above the reserve of 900. A
            // currency without any need comes here as soon as some of it is held.
            cm_RequestGroupBegin("Fernhändler");
            cm_RequestPayChecked(owner->id, -1, town, e - g);
            cm_RequestPayChecked(-1, owner->id, cur, int32_t(float(e - g) * 1.03f));
            cm_RequestGroupEnd("Fernhändler");
        }
    }
}

// A bought slot of the trader's row; a trading post's price adds to the need in its
// town's currency.
void addBought(AiTrip& t, const AiRohstoff& r, int32_t cap, int32_t need[4])
{
    if (t.bought >= 3)
        return;
    t.buyGoods[t.bought] = uint16_t(r.goods);
    t.buyFrom[t.bought] = r.source;
    t.buyAmount[t.bought] = r.traderPurchase < cap ? r.traderPurchase : cap;
    // Uses the amount after the cut to the hold, so that no currency is bought for goods the cart
    // cannot carry.
    addNeed(need, r.source, t.buyAmount[t.bought], r.unitPrice);
    ++t.bought;
}

// The trader's further products for the market, from row `from` on while their
// profit rate is not above 0: each fills hold slots and sold slots.
void loadForMarket(Ctx& c, Hold& h, AiTrip& t, int32_t market, int from)
{
    for (int i = from; i < ai_ProduktAnzahl && t.sold < 3 && !(ai_Produkte[i].profitRate > 0.0f); ++i) {
        const AiProdukt& p = ai_Produkte[i];
        if (p.saleBuilding != market || p.saleAmount <= 0)
            continue;
        // saleAmount is not reduced, so the loop ends at the third sold slot or when load returns
        // 0, for instance because the slot is full.
        while (t.sold < 3 && load(c, h, p.product, p.saleAmount) > 0)
            addSold(t, p.product, market);
    }
}

// The trader's further purchases at the market, from row `from` on while their gain
// is not above 0.
void buyFromMarket(AiTrip& t, int32_t market, int from, int32_t cap, int32_t need[4])
{
    for (int i = from; i < ai_RohstoffAnzahl && t.bought < 3 && !(ai_Rohstoffe[i].gain > 0.0f); ++i) {
        const AiRohstoff& r = ai_Rohstoffe[i];
        if (r.source == market && r.traderPurchase != 0)
            addBought(t, r, cap, need);
    }
}

// One trip for every idle cart of the trader: purchase first (row 0 of the raw
// materials) or sale first (row 0 of the products).
int farTrips(Spieler* m, ObjektInst* store, bool purchase)
{
    Ctx c{m, gm_Arbeitsplatz(m), store, eval_CurrentMarket(), gm_GetStorageCapacity(store)};
    const Spieler* owner = ownerOf(c.work);
    if (!c.work || !store || !owner)
        return 0;
    for (int ci = 0; ci < ai_IdleCartCount && ci < AI_IDLE_CARTS; ++ci) {
        ObjektInst* cart = ai_IdleCarts[ci];
        if (!cart)
            continue;
        if (cart->zustand <= 32) {
            ai_RequestRepair(c.work, cart);
            continue;
        }
        Hold h = holdOf(cart);
        if (!h.rec)
            continue;
        // The hold is emptied first; otherwise old goods would occupy the slots meant for this
        // trip.
        sellHold(c, h);
        AiTrip t;
        ai_ClearTrip(&t);
        // Starts at zero for each cart and must be complete before exchange runs, so all purchases
        // are entered first in both branches.
        int32_t need[4] = {};
        if (purchase) {
            const AiRohstoff& r0 = ai_Rohstoffe[0];
            addBought(t, r0, h.cap, need);
            buyFromMarket(t, r0.source, 1, h.cap, need);
            exchange(owner, need, c.town);
            loadForMarket(c, h, t, r0.source, 0);
        } else {
            const AiProdukt& p0 = ai_Produkte[0];
            load(c, h, p0.product, p0.saleAmount);
            addSold(t, p0.product, p0.saleBuilding);
            loadForMarket(c, h, t, p0.saleBuilding, 1);
            buyFromMarket(t, p0.saleBuilding, 0, h.cap, need);
            exchange(owner, need, c.town);
        }
        ai_SendTrip(c.work, cart, m, &t);
    }
    return 1;
}

}  // namespace

void ai_ClearTrip(AiTrip* t)
{
    // Goods number 0 means an empty slot, but for buildings it is -1, hence the second step.
    // ai_BuildTripRequest relies on the -1 to find the first destination.
    std::memset(t, 0, sizeof *t);
    for (int i = 0; i < 3; ++i)
        t->sellTo[i] = t->buyFrom[i] = -1;
}

// Writes the trip at fixed byte positions that the receiver of the event must read the same way.
// Slot 1, for example, has its destination at 104, its source at 116, its goods at 126 and 132 and
// its amount at 140.
void ai_BuildTripRequest(uint8_t req[HE_REQUEST_BYTES], const GebaeudeInst* work, const ObjektInst* cart,
                         const Spieler* master, const AiTrip* t)
{
    ai_RequestHead(req, HE_AI_WATCH_TRANSPORT, work);
    gm_SetI32(req, 88, cart ? cart->id : -1);
    // The first stop: the first sale if there is one, otherwise the first purchase.
    gm_SetI32(req, 92, t->sellTo[0] != -1 ? t->sellTo[0] : t->buyFrom[0]);
    gm_SetI32(req, 96, master ? master->id : -1);
    for (int i = 0; i < 3; ++i) {
        gm_SetI32(req, 100 + 4 * i, t->sellTo[i]);
        gm_SetI32(req, 112 + 4 * i, t->buyFrom[i]);
        // Goods numbers are written as two bytes, the low one first, whatever the byte order of
        // the machine.
        req[124 + 2 * i] = uint8_t(t->sellGoods[i]);
        req[125 + 2 * i] = uint8_t(t->sellGoods[i] >> 8);
        req[130 + 2 * i] = uint8_t(t->buyGoods[i]);
        req[131 + 2 * i] = uint8_t(t->buyGoods[i] >> 8);
        gm_SetI32(req, 136 + 4 * i, t->buyAmount[i]);
    }
    req[157] = ai_CountTransports() > ai_GetTransportLimit() ? 1 : 0;
}

int ai_SendTrip(const GebaeudeInst* work, const ObjektInst* cart, const Spieler* master, const AiTrip* t)
{
    uint8_t req[HE_REQUEST_BYTES];
    ai_BuildTripRequest(req, work, cart, master, t);
    ++ai_TransportsThisStep;
    return cm_RequestCreateHE(req);
}

bool ai_CartOnTrip(const GebaeudeInst* work, int32_t cart)
{
    if (!work)
        return false;
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, HE_AI_WATCH_TRANSPORT, HE_KEY_VALUE, work->id};
    // A workplace can have several trips under way, so all its transport events are searched for
    // this cart.
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
        if (he_DataWord(e, 0) == cart)
            return true;
    return false;
}

int ai_MeisterTrade(Spieler* m, ObjektInst* store)
{
    if (!m)
        return 1;
    // A store of this prototype means the general trade, whichever of the two functions the caller
    // chose.
    if (store && store->prot == 278)
        return ai_MeisterTradeAllgemein(m, store);
    return trade(m, store, false);
}

int ai_MeisterTradeAllgemein(Spieler* m, ObjektInst* store)
{
    if (!m)
        return 1;
    return trade(m, store, true);
}

int ai_MeisterTradeFernEinkauf(Spieler* m, ObjektInst* store)
{
    // farTrips uses row 0 without a check of its own, so an empty table or a row without gain or
    // amount must stop here. The result 0 tells the caller that no trip was planned.
    if (!m || ai_RohstoffAnzahl == 0 || !(ai_Rohstoffe[0].gain > 0.0f) || ai_Rohstoffe[0].traderPurchase == 0)
        return 0;
    return farTrips(m, store, true);
}

int ai_MeisterTradeFernVerkauf(Spieler* m, ObjektInst* store)
{
    if (!m || ai_ProduktAnzahl == 0 || !(ai_Produkte[0].profitRate > 0.0f) || ai_Produkte[0].saleAmount == 0)
        return 0;
    return farTrips(m, store, false);
}
