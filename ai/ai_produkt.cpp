// The product and raw-material tables of the master under evaluation.
#include "ai/ai_produkt.h"

#include "events/core/he_pool.h"
#include "events/types/ht_watch.h"
#include "world/cm_goods.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"

// Holds the products a master can make and the raw materials they need, in two global tables
// linked by index, and answers questions about them. ai_BuildProduktTabelle refills both: it
// collects the goods, adds stock, free room and goods on the way, works out costs and sorts the
// products by profit rate. ai_CanProduce then follows a product's inputs down through in-house
// makers and market offers, and ai_MarkInputs walks the same links to mark what must be made,
// gathered or bought. Both need a finished build, and the next build overwrites all entries.
AiProdukt ai_Produkte[AI_PRODUKTE];
int ai_ProduktAnzahl = 0;
AiRohstoff ai_Rohstoffe[AI_ROHSTOFFE];
int ai_RohstoffAnzahl = 0;

namespace {

// Marks a price or cost not yet worked out. It lies far below real values, so tests compare with
// it by order and not for equality.
constexpr float kUnknown = -1.0e10f;
constexpr int kHerb[] = {452, 453, 454, 455, 687, 688};
constexpr int kAnimal[] = {449, 450, 451};
// These count as gathered goods but not as herbs or animals, so canProduce does not take their
// supply for granted.
constexpr int kSearch[] = {549, 550, 551, 659, 660, 661};

// The trip's sold and bought goods (type data bytes) and bought amounts (words).
constexpr int kTripSellProt = 36, kTripBuyProt = 42, kTripBuyAmount = 12;
constexpr int kHerbEvent = 20, kAnimalEvent = 21, kSearchEvent = 140;

template <size_t N>
bool among(const int (&list)[N], int g)
{
    for (int x : list)
        if (x == g)
            return true;
    return false;
}

// The lower limit of 1 also protects the division in ai_CalcProduktKosten.
int batchOf(int prot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    return p && p->losGroesse > 0 ? int(p->losGroesse) : 1;
}

int inputAmount(int prot, int slot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    return p ? int(p->zutatMenge[slot]) : 0;
}

// An unknown product and the empty slot value 0xFFFF both become 0, so callers have one value to
// test.
int inputProt(int prot, int slot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    if (!p)
        return 0;
    const int g = p->zutat[slot];
    return g == 0xFFFF ? 0 : g;
}

// The stack of a goods in a store, or null.
ObjektInst* stackOf(ObjektInst* store, int goods)
{
    return store ? gm_FindInListe(gm_ListOf(store), goods) : nullptr;
}

uint16_t u16At(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void addOnTheWay(int goods, int32_t amount)
{
    if (goods == 0 || amount == 0)
        return;
    // Goods that are both a product and an input have an entry in each table, and both must show
    // the amount.
    for (int i = 0; i < ai_ProduktAnzahl; ++i)
        if (ai_Produkte[i].product == goods)
            ai_Produkte[i].onTheWay += amount;
    for (int i = 0; i < ai_RohstoffAnzahl; ++i)
        if (ai_Rohstoffe[i].goods == goods)
            ai_Rohstoffe[i].onTheWay += amount;
}

// Gathered goods on the way: (1 + 0.01 w) x 7.5 per running event of the type.
void addGathering(GebaeudeInst* work, int type, int goodsByte)
{
    const float w = float(eval_GetProduktionWert(work, 11, 1));
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, type, HE_KEY_VALUE, work->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s)) {
        AiRohstoff* r = ai_FindRohstoff(u16At(e->data + goodsByte));
        // Truncated after each event, not once at the end: with w = 0 two events give 7 and then
        // 14, not 15. With w = 20 each event adds 9.
        if (r)
            r->onTheWay = int32_t(float(r->onTheWay) + (1.0f + 0.01f * w) * 7.5f);
    }
}

// Offers of a goods that a row may supply, in table order; the callback decides.
template <class F>
void forOffers(const GebaeudeInst* work, int goods, int32_t need, F&& f)
{
    // Fills the one global offer table for these goods. A callback must therefore not start
    // another walk, or the rows would change under this loop.
    eval_MarktAngebot(goods);
    for (int i = 0; i < AnzahlAngebote && i < GM_ANGEBOTE; ++i) {
        const MarktAngebotZeile& row = MarktAngebot[i];
        const GebaeudeInst* g = row.gebaeude;
        // Skips rows without a building or goods, the workplace itself, and buildings of group 2.
        if (!g || g == work || !row.ware || gm_GetGebaeudeGruppe(g->prot) == 2)
            continue;
        if (row.frei < need)
            continue;
        // The flag tells the callback that buyer and seller have the same owner; returning false
        // ends the walk.
        if (!f(row, work && g->besitzer == work->besitzer))
            return;
    }
}

// Units to buy of an input. With amount 4, product room 10, and an input with room 40, stock 3 and
// 2 on the way, the need is 4 * 5 - 2 - 3 = 15, raised to 40 / 2 - 2 = 18 and capped at 40 - 2 - 1
// = 37, so 18.
int32_t wantedOf(const AiProdukt& p, const AiRohstoff& r, int32_t amount)
{
    int32_t half = p.freeRoom / 2;
    int32_t wanted = amount * (half > 1 ? half : 1) - r.onTheWay - r.stock;
    if (wanted < r.freeRoom / 2 - r.onTheWay)
        wanted = r.freeRoom / 2 - r.onTheWay;
    // The cap comes last and wins over the half-full minimum. With no room left the result is
    // negative, which callers reject because it is below the input amount.
    if (wanted > r.freeRoom - r.onTheWay - 1)
        wanted = r.freeRoom - r.onTheWay - 1;
    return wanted;
}

// min(row stock, truncate(min(budget / unit price, wanted))); a unit price of 0 or
// less leaves only the wanted amount.
int32_t affordable(const Spieler* master, const AiRohstoff& r, int32_t rowStock, int32_t wanted)
{
    float n = float(wanted);
    if (r.unitPrice > 0.0f) {
        // plan[0] is the budget. With 100 at a unit price of 6 and 18 wanted, the budget allows
        // 16; a row holding 12 lowers that to 12.
        const float byBudget = float(master->plan[0]) / r.unitPrice;
        if (byBudget < n)
            n = byBudget;
    }
    const int32_t t = int32_t(n);
    return rowStock < t ? rowStock : t;
}

int indexOf(const AiProdukt* p)
{
    const int i = int(p - ai_Produkte);
    return i >= 0 && i < ai_ProduktAnzahl ? i : -1;
}

void visit(const AiProdukt* p, uint32_t& visited)
{
    const int self = indexOf(p);
    // One bit per product index, so the indexes must stay below 32.
    if (self >= 0)
        visited |= 1u << self;
}

// The raw-material entry of an input slot, null for an empty or unknown slot.
AiRohstoff* inputOf(const AiProdukt* p, int slot)
{
    const int32_t i = p->inputs[slot];
    return i >= 0 && i < ai_RohstoffAnzahl ? &ai_Rohstoffe[i] : nullptr;
}

// Calls f(entry, input amount) for every used input slot in order while it returns
// true; false when f stopped the walk. The entry counts as visited.
template <class F>
bool eachInput(AiProdukt* p, uint32_t& visited, F&& f)
{
    // Set before the inputs are walked, so that a chain leading back to this product finds it
    // already visited.
    visit(p, visited);
    for (int s = 0; s < 4; ++s)
        if (AiRohstoff* in = inputOf(p, s))
            if (!f(*in, int32_t(inputAmount(p->product, s))))
                return false;
    return true;
}

// Every input must pass one of the tests, tried in order: enough in stock, already on the way or a
// herb or animal, makeable in the house, or on offer at the market. The strict form accepts stock
// alone.
int canProduce(Spieler* m, AiProdukt* p, bool strict, uint32_t& visited)
{
    const GebaeudeInst* work = gm_Arbeitsplatz(m);
    return eachInput(p, visited, [&](AiRohstoff& r, int32_t amount) {
        if (r.stock >= amount)
            return true;
        // An input that does not fit the store at all cannot be supplied by any of the later ways.
        if (strict || r.freeRoom == 0)
            return false;
        if (r.onTheWay != 0 || ai_IsHerbOrAnimalGoods(r.goods))
            return true;
        if (r.maker >= 0) {
            // A maker already on the way down counts as not available: no endless round.
            if (r.maker >= ai_ProduktAnzahl || (visited & (1u << r.maker)))
                return false;
            // The maker is tested loosely, since its own inputs may be supplied in turn. When it
            // fails the market is not tried.
            return canProduce(m, &ai_Produkte[r.maker], false, visited) != 0;
        }
        bool pass = false;
        forOffers(work, r.goods, 0, [&](const MarktAngebotZeile& row, bool sameOwner) {
            // A seller of the same owner only needs the amount in stock; for others the budget and
            // the wanted amount count too. The walk stops at the first one that suffices.
            if (sameOwner)
                pass = row.frei >= amount;
            else
                pass = affordable(m, r, row.frei, wantedOf(*p, r, amount)) >= amount;
            return !pass;
        });
        return pass;
    }) ? 1 : 0;
}

void markInputs(Spieler* m, AiProdukt* p, uint32_t& visited)
{
    const GebaeudeInst* work = gm_Arbeitsplatz(m);
    eachInput(p, visited, [&](AiRohstoff& r, int32_t amount) {
        // The input takes the best rank, that is the lowest number, among the products that need
        // it.
        if (p->rank < r.rank)
            r.rank = p->rank;
        r.flags |= AI_F_NEEDED;
        AiProdukt* maker = r.maker >= 0 && r.maker < ai_ProduktAnzahl ? &ai_Produkte[r.maker] : nullptr;
        // Gathered goods are short when the product entry fills less than a quarter of its room
        // and the input covers fewer than four batches. With room 12 and 2 in stock, 2 * 4 = 8 is
        // below 12.
        if (ai_IsGatheredGoods(r.goods) && maker && (maker->onTheWay + maker->stock) * 4 < maker->freeRoom &&
            r.stock + r.onTheWay < 4 * amount)
            r.flags |= AI_F_SHORT;
        if (!maker) {
            // Four batches in stock or on the way are enough, so nothing is bought: for an amount
            // of 4 that is 16 units.
            if (r.onTheWay + r.stock >= 4 * amount)
                return true;
            forOffers(work, r.goods, amount, [&](const MarktAngebotZeile& row, bool sameOwner) {
                r.source = row.gebaeude->id;
                if (sameOwner) {
                    r.purchaseAmount = r.freeRoom;
                } else {
                    const int32_t n = affordable(m, r, row.frei, wantedOf(*p, r, amount));
                    // A purchase that does not cover one batch is not worth noting, and a smaller
                    // offer never lowers an amount already found.
                    if (n >= amount && n > r.purchaseAmount)
                        r.purchaseAmount = n;
                }
                return true;
            });
            return true;
        }
        if (p->rank < maker->rank)
            maker->rank = p->rank;
        maker->flags |= AI_F_NEEDED;
        // Above a quarter of its room the maker needs no new production, and its own inputs are
        // then left unmarked too.
        if ((maker->onTheWay + maker->stock) * 4 < maker->freeRoom) {
            if (batchOf(maker->product) < maker->freeRoom)
                maker->flags |= AI_F_PRODUCE;
            // Each maker is entered once, which ends the recursion when products need each other.
            if (!(visited & (1u << r.maker)))
                markInputs(m, maker, visited);
        }
        return true;
    });
}

}  // namespace

// Only the counts are reset; old entries stay in memory until an add function overwrites them, so
// pointers from an earlier build must not be used.
void ai_ClearProduktTabellen()
{
    ai_ProduktAnzahl = 0;
    ai_RohstoffAnzahl = 0;
}

// Returns null when the table is full. The input slots start at -1 because 0 is a valid index.
AiProdukt* ai_AddProdukt(int32_t product)
{
    if (ai_ProduktAnzahl < 0 || ai_ProduktAnzahl >= AI_PRODUKTE)
        return nullptr;
    AiProdukt& e = ai_Produkte[ai_ProduktAnzahl++];
    e = AiProdukt{};
    e.product = product;
    for (int32_t& i : e.inputs)
        i = -1;
    e.saleBuilding = -1;
    e.saleContainer = -1;
    e.unitCost = kUnknown;
    e.rank = AI_UNRANKED;
    return &e;
}

AiRohstoff* ai_AddRohstoff(int32_t goods)
{
    if (ai_RohstoffAnzahl < 0 || ai_RohstoffAnzahl >= AI_ROHSTOFFE)
        return nullptr;
    AiRohstoff& e = ai_Rohstoffe[ai_RohstoffAnzahl++];
    e = AiRohstoff{};
    e.goods = goods;
    // Different from 0 for the same reason as the input slots: 0 would name the first product as
    // maker.
    e.maker = -1;
    e.source = -1;
    e.sourceContainer = -1;
    e.unitPrice = kUnknown;
    e.rank = AI_UNRANKED;
    return &e;
}

bool ai_IsHerbOrAnimalGoods(int g)
{
    return among(kHerb, g) || among(kAnimal, g);
}

bool ai_IsGatheredGoods(int g)
{
    return ai_IsHerbOrAnimalGoods(g) || among(kSearch, g);
}

// The pointer holds until the table is sorted or rebuilt, because sorting moves the entries
// themselves.
AiProdukt* ai_FindProdukt(int goods)
{
    for (int i = 0; i < ai_ProduktAnzahl; ++i)
        if (ai_Produkte[i].product == goods)
            return &ai_Produkte[i];
    return nullptr;
}

AiRohstoff* ai_FindRohstoff(int goods)
{
    for (int i = 0; i < ai_RohstoffAnzahl; ++i)
        if (ai_Rohstoffe[i].goods == goods)
            return &ai_Rohstoffe[i];
    return nullptr;
}

void ai_BuildProduktTabelle(Spieler* m, ObjektInst* holder, ObjektInst* store)
{
    ai_ClearProduktTabellen();
    GebaeudeInst* work = gm_Arbeitsplatz(m);
    for (ObjektInst* o = gm_FirstChild(holder); o && ai_ProduktAnzahl < AI_PRODUKTE; o = gm_NextObjekt(o))
        if (o->menge > 1)
            ai_AddProdukt(o->prot);
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        AiProdukt& p = ai_Produkte[i];
        for (int s = 0; s < 4; ++s) {
            const int g = inputProt(p.product, s);
            if (g == 0)
                continue;
            AiRohstoff* r = ai_FindRohstoff(g);
            // Products that need the same input share one entry. If the table is full the slot
            // stays -1 and the input is passed over later.
            if (!r)
                r = ai_AddRohstoff(g);
            if (r)
                p.inputs[s] = int32_t(r - ai_Rohstoffe);
        }
    }
    const int cat = work ? gm_GebKategorie(work->prot) : 0;
    // Marks goods only if some product needs them as input, and gives them a product entry if they
    // have none. Such an entry comes after the input loop and so has no inputs of its own.
    auto special = [](int goods, uint32_t flags) {
        for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
            AiRohstoff& r = ai_Rohstoffe[i];
            if (r.goods != goods)
                continue;
            r.flags |= flags;
            AiProdukt* p = ai_FindProdukt(goods);
            if (!p)
                p = ai_AddProdukt(goods);
            if (p)
                p->flags |= flags;
        }
    };
    if (cat == 8 || cat == 14 || cat == 32) {
        for (int g : kHerb)
            special(g, AI_F_HERB | AI_F_NOT_FOR_SALE);
        for (int g : kAnimal)
            special(g, AI_F_ANIMAL | AI_F_NOT_FOR_SALE);
    } else if (cat == 29 || cat == 31) {
        for (int g : kSearch)
            special(g, AI_F_SEARCH | AI_F_NOT_FOR_SALE);
    }
    // Needs the complete product list, including the gathered goods just added. The costs below
    // depend on whether a maker exists.
    for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
        AiProdukt* p = ai_FindProdukt(ai_Rohstoffe[i].goods);
        ai_Rohstoffe[i].maker = p ? int32_t(p - ai_Produkte) : -1;
    }
    for (int i = 0; i < ai_ProduktAnzahl; ++i) {
        AiProdukt& p = ai_Produkte[i];
        p.stock = gm_GetLagerMenge(store, stackOf(store, p.product));
        p.freeRoom = store ? gm_FreeStorageFor(store, p.product, 1000000) : 0;
    }
    for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
        AiRohstoff& r = ai_Rohstoffe[i];
        const ObjektInst* stack = stackOf(store, r.goods);
        r.stock = gm_GetLagerMenge(store, stack);
        r.freeRoom = store ? gm_FreeStorageFor(store, r.goods, 1000000) : 0;
        // A stack that is still listed but holds nothing is removed by command.
        if (stack && r.stock == 0)
            cm_RequestRemoveWare(store->id, r.goods);
    }
    // Adds to entries that must already exist; goods without an entry are ignored.
    if (work) {
        ai_AddTripsOnTheWay(work);
        if (cat == 8 || cat == 14)
            addGathering(work, kHerbEvent, 2);
        if (cat == 8)
            addGathering(work, kAnimalEvent, 2);
        if (cat == 29 || cat == 31)
            addGathering(work, kSearchEvent, 0);
    }
    for (int i = 0; i < ai_ProduktAnzahl; ++i)
        ai_CalcProduktKosten(&ai_Produkte[i]);
    // Highest profit rate first, which needs the costs from the loop before. The raw materials
    // keep their places, so the input indexes in the products stay valid.
    for (int i = 0; i < ai_ProduktAnzahl; ++i)
        for (int j = i; j < ai_ProduktAnzahl; ++j)
            if (ai_Produkte[i].profitRate < ai_Produkte[j].profitRate) {
                const AiProdukt t = ai_Produkte[i];
                ai_Produkte[i] = ai_Produkte[j];
                ai_Produkte[j] = t;
            }
    for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
        AiRohstoff& r = ai_Rohstoffe[i];
        if (r.maker < 0)
            continue;
        r.flags |= AI_F_IN_HOUSE;
        // Sorting has moved the products, so the maker index set earlier may point to another
        // product and is looked up again.
        AiProdukt* p = ai_FindProdukt(r.goods);
        if (p) {
            p->flags |= AI_F_IN_HOUSE;
            r.maker = int32_t(p - ai_Produkte);
        }
    }
    // The rank equals the place after sorting: 0 is the most profitable.
    for (int i = 0; i < ai_ProduktAnzahl; ++i)
        ai_Produkte[i].rank = i;
}

// Adds to the amounts already present, so it must run once per build; a second call would count
// the trips twice.
void ai_AddTripsOnTheWay(const GebaeudeInst* work)
{
    if (!work)
        return;
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, HE_AI_WATCH_TRANSPORT, HE_KEY_VALUE, work->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s)) {
        GmKarrenLadung hold{};
        gm_CollectStorage(gm_GetObjekt(he_DataWord(e, 0)), &hold);
        for (int k = 0; k < hold.anzahl && k < GM_KARREN_WAREN; ++k) {
            const int g = hold.ware[k].prot;
            bool sold = false;
            // Goods the trip is to sell are leaving, so what the cart holds of them is not counted
            // as coming in.
            for (int j = 0; j < 3; ++j)
                sold = sold || u16At(e->data + kTripSellProt + 2 * j) == g;
            if (!sold)
                addOnTheWay(g, hold.ware[k].menge);
        }
        for (int j = 0; j < 3; ++j)
            addOnTheWay(u16At(e->data + kTripBuyProt + 2 * j), he_DataWord(e, kTripBuyAmount + j));
    }
}

void ai_CalcProduktKosten(AiProdukt* p)
{
    // A cost already worked out is kept.
    if (!p || p->unitCost > kUnknown)
        return;
    const int town = eval_CurrentMarket();
    float cost = 0.0f;
    for (int s = 0; s < 4; ++s) {
        AiRohstoff* in = inputOf(p, s);
        if (!in)
            continue;
        AiRohstoff& r = *in;
        // The price is stored with the raw material, so products sharing it use one value. Goods
        // made in the house count at nine tenths of the market price.
        if (r.unitPrice <= kUnknown)
            r.unitPrice = eval_GetPreis(r.goods, town) * (r.maker != -1 ? 0.9f : 1.0f);
        cost += float(inputAmount(p->product, s)) * r.unitPrice;
    }
    // Two units of an input at 9 cost 18; for a batch of 4 that is 4.5 a piece. With a time figure
    // of 1.5 the unit cost is 6.
    p->inputCost = cost / float(batchOf(p->product));
    p->timeFigure = eval_ProduktionsZeit(p->product);
    p->unitCost = p->timeFigure + p->inputCost;
    p->marketPrice = eval_GetPreis(p->product, town);
    const ObjektProt* op = gm_ObjProt(p->product);
    // Dividing by the work makes products of different effort comparable: price 10, cost 6 and
    // work 2 give a rate of 2. Missing or zero work counts as 1.
    const float work = op && op->arbeit > 0 ? float(op->arbeit) : 1.0f;
    p->profitRate = (p->marketPrice - p->unitCost) / work;
}

int ai_CanProduce(Spieler* m, AiProdukt* p, int strict)
{
    if (!m || !p)
        return 0;
    // Starts empty for each question, so earlier calls have no influence on the answer.
    uint32_t visited = 0;
    return canProduce(m, p, strict != 0, visited);
}

// The result is 1 in every case, also for null arguments, where nothing is marked; it says nothing
// about success.
int ai_MarkInputs(Spieler* m, AiProdukt* p)
{
    if (!m || !p)
        return 1;
    uint32_t visited = 0;
    markInputs(m, p, visited);
    return 1;
}
