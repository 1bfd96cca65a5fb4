// The market supervisor (type 59): once an hour the stalls of the own town receive and
// lose goods, each goods row's demand moves after what happened, prices are refreshed,
// and the neighbour towns consume and produce. It runs on one client; every change
// goes out as a goods command or a row difference (command 64).
#include <cstring>

#include "base/random.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_workday.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/init_stadt.h"

namespace {

// Simulates the trade of town 0 and of up to three neighbour towns in steps of elapsed game time.
// The run handler turns the minutes since the last step into hours and passes them to
// marketPasses, which tops up the town's money, then handles the own staples, the other own goods
// and finally the neighbours. Each pass copies a market row, moves the demand in the copy by stock
// and elapsed time, and sends the copy off; the live row is only read. Goods move through separate
// sell requests, in which -1 stands for the side without a storage object.
constexpr int kOwn = 0;
constexpr int32_t kTownMoney = 5120000;
// Spreads an amount over 14 hours: 140 units at h = 1 give about 10. Widening the float keeps its
// rounding, so writing 1.0 / 14 would shift the results slightly.
constexpr double kPerHour = double(0.0714285746216774f);   // 1/14 as the float it is

const MarktZeile* row(int town, int i)
{
    return &Maerkte[town].zeile[i];
}

// Decides which of the two own-town passes a row gets; a row never gets both.
bool staple(int prot)
{
    const int k = gm_ObjArt(prot);
    return k == 23 || k == 37;
}

// The amount of an object, one less inside a storage container.
int32_t amountOf(const ObjektInst* o)
{
    // A missing object counts as stock 0.
    return o ? gm_GetUpgradeLevel(gm_GetObjekt(o->parent), o) : 0;
}

int32_t directAmount(ObjektInst* holder, int prot)
{
    return amountOf(gm_FindInListe(gm_ListOf(holder), prot));
}

// Re-centring of a demand r around the base demand q (nothing with q = 0).
void recentre(float* r, float q, float hi, float lo, float toHi, float toLo)
{
    if (q == 0.0f)
        return;
    // The further out the demand, the likelier the jump: at r = 3q with hi = 1.5 the draw must
    // exceed 0.5. The jump goes to the opposite target, not to the nearer limit.
    if (*r > hi * q) {
        if (rnd_Float() > hi * q / *r)
            *r = toLo;
    } else if (*r < lo * q) {
        if (rnd_Float() > *r / (lo * q))
            *r = toHi;
    }
}

// Demand up by an amount, at most 3 q; down by one, at least floor x q and 1.0.
float rise(float r, double by, float q)
{
    const float v = float(r + by);
    return v > 3.0f * q ? 3.0f * q : v;
}
float fall(float r, double by, float floor, float q)
{
    float v = float(r - by);
    // The floor comes first and 1.0 last, so 1.0 wins for small q: with q = 2 and floor 0.25 the
    // limit 0.5 is lifted to 1.
    if (v < floor * q)
        v = floor * q;
    return v < 1.0f ? 1.0f : v;
}

void refreshPrice(MarktZeile* copy, int town, const MarktZeile* live, int above)
{
    // With draws from 0 to 99, above = 10 refreshes 89 times in 100 and 75 only 24 times. The 10
    // also marks the own town for the sure refresh during hour 12, so changing it in the callers
    // loses that. The price is taken from the live row, not from the demand just changed in the
    // copy.
    if (rnd_Int(100) > above || (above == 10 && Jetzt.stunde == 12))
        copy->preis = eval_GetMarktPreis(town, live);
}

void staplePass(const MarktZeile& live, double h)
{
    ObjektInst* S = gm_GetMarktLager(live.ware);
    if (!S)
        return;
    MarktZeile c = live;
    const float q = c.ziel;
    float r = c.basis;
    const int32_t stock = amountOf(gm_FindInBaum(gm_ObjektOfHandle(S->hKind), live.ware));
    const double A = double(c.angebot);
    // Between 80 and 179 percent of the hourly share: A = 140 and h = 1 give 8 to about 17.9.
    double Y = (80 + rnd_Int(100)) * (A * kPerHour * h) * 0.01;
    // Without this the cast to int32_t would turn a small delivery into none; an exact 0 stays 0.
    if (Y > 0.0 && Y < 1.0)
        Y = 1.0;
    // Low stock is refilled, high stock is drained, and between half and three quarters of A only
    // the re-centring acts.
    if (stock < 0.5 * A) {
        c.zaehler16 += int32_t(Y);
        // At or below half the base demand nothing is delivered, but the demand still rises below,
        // so deliveries can resume later.
        if (r > 0.5f * q)
            cm_RequestSellObjekt(S->id, -1, live.ware, int32_t(Y), kOwn, 0);
        r = float(r + A * kPerHour * h * 0.8);
    } else if (stock > 0.75 * A) {
        double Z = A * kPerHour * h;
        // Uses Z before it is raised to 1: with A = 7 and h = 1 the demand falls by 0.3 while one
        // whole unit is removed.
        r = fall(r, 0.6 * Z, 0.25f, q);
        if (Z < 1.0)
            Z = 1.0;
        cm_RequestSellObjekt(-1, S->id, live.ware, int32_t(Z), kOwn, 0);
        c.zaehler20 += int32_t(Z);
    }
    recentre(&r, q, 1.5f, 0.4f, 1.5f * q, 0.4f * q);
    c.basis = r;
    refreshPrice(&c, kOwn, &live, 10);
    cm_RequestAddMarktRaum(kOwn, &c);
}

void goodsPass(const MarktZeile& live, double h, bool tutorial)
{
    ObjektInst* S = gm_GetMarktLager(live.ware);
    if (!S)
        return;
    MarktZeile c = live;
    const float q = c.ziel;
    float r = c.basis;
    const int32_t stock = directAmount(S, live.ware);
    const double W = h * q * kPerHour;
    if (W != 0.0)
        c.wert44 = float(c.wert44 + W);
    // Only the fraction is carried on: 0.9 + 0.3 leaves 0.2.
    if (c.wert44 >= 1.0f)
        c.wert44 -= float(int32_t(c.wert44));
    const int32_t e = stock;
    if (e != 0) {
        c.zaehler20 += e;
        r = fall(r, 0.6 * W, 0.0f, q);
        if (!tutorial) {
            // About a third leaves, at least one unit: 10 gives 3, and 1 gives 0, raised to 1. In
            // the tutorial the stock is left alone.
            const int32_t third = int32_t(e * 0.33);
            cm_RequestSellObjekt(-1, S->id, live.ware, third < 1 ? 1 : third, kOwn, 0);
        }
    } else {
        r = float(r + 0.8 * W);
        // An empty stall is restocked by chance only, with 1 to 3 units.
        if (rnd_Float() < 0.25f) {
            const int k = rnd_Int(3) + 1;
            cm_RequestSellObjekt(S->id, -1, live.ware, k, kOwn, 0);
            r = float(r + k * W * 0.6);
        }
        if (r > 3.0f * q)
            r = 3.0f * q;
    }
    // The jump targets follow the stock. For q = 10, a stock of 6 sends too high a demand to 4 and
    // a stock of 5 to 8; too low a demand goes to 15 at an empty stall, otherwise to 12.
    const float toLo = e > 0.5f * q ? 0.4f * q : 0.8f * q;
    const float toHi = e == 0 ? 1.5f * q : 1.2f * q;
    recentre(&r, q, 1.5f, 0.4f, toHi, toLo);
    c.basis = r;
    refreshPrice(&c, kOwn, &live, 10);
    cm_RequestAddMarktRaum(kOwn, &c);
}

void consumption(int d, ObjektInst* C, const MarktZeile& live, double h)
{
    ObjektInst* o = gm_FindInListe(gm_ListOf(C), live.ware);
    if (!o)
        return;
    MarktZeile c = live;
    const float q = c.ziel;
    float r = c.basis;
    const int32_t stock = amountOf(o);
    const double W = h * q * kPerHour;
    c.wert44 = float(c.wert44 + W);
    int32_t n = 0;
    // Whole units are consumed and the fraction waits for a later step: 0.7 + 0.5 gives n = 1 and
    // keeps 0.2.
    if (c.wert44 >= 1.0f) {
        n = int32_t(c.wert44);
        c.wert44 -= float(n);
    }
    const int32_t t = stock > 0 ? (n < stock ? n : stock) : 0;
    if (t > 0)
        cm_RequestSellObjekt(-1, C->id, live.ware, t, kOwn, 0);
    // Unmet need raises the demand: W = 5 and t = 2 add 1.2. If the need is met, it falls by half
    // of W.
    r = t < W ? rise(r, (W - t) * 0.4, q) : fall(r, 0.5 * W, 0.25f, q);
    recentre(&r, q, 2.5f, 0.8f, 2.5f * q, 0.8f * q);
    c.basis = r;
    refreshPrice(&c, d, &live, 75);
    cm_RequestAddMarktRaum(d, &c);
}

void production(int d, ObjektInst* P, const MarktZeile& live, double h)
{
    ObjektInst* o = gm_FindInListe(gm_ListOf(P), live.ware);
    if (!o)
        return;
    MarktZeile c = live;
    const float q = c.ziel;
    float r = c.basis;
    const double V = h * q * kPerHour;
    // The hourly share plus 0 to 2 units, at least 1, so goods with a tiny q are still produced.
    const double w = rnd_Int(3) + V;
    const int32_t want = int32_t(w < 1.0 ? 1.0 : w);
    const int32_t fit = gm_FreeStorageFor(P, live.ware, want);
    const int32_t stock = amountOf(o);
    if (stock < 0.5f * q) {
        cm_RequestSellObjekt(P->id, -1, live.ware, fit, kOwn, 0);
        r = rise(r, 0.5 * V, q);
    } else {
        r = fall(r, 0.1 * V, 0.25f, q);
    }
    c.basis = r;
    refreshPrice(&c, d, &live, 75);
    cm_RequestAddMarktRaum(d, &c);
}

void neighbours(double h)
{
    // The first town without a name ends the loop, so named towns must stand without gaps.
    for (int d = 1; d <= 3 && d < INIT_STAEDTE && CityTab[d].name[0]; ++d) {
        GebaeudeInst* M = gm_GetStadtMarkt(d);
        ObjektInst* C = M ? gm_FindInBaum(gm_FirstObjekt(M), 475) : nullptr;
        // Also skips this town's production, which comes later in the same loop.
        if (!C)
            continue;
        for (int i = 0; i < GM_MARKT_ZEILEN; ++i) {
            const MarktZeile* z = row(d, i);
            if (z && z->ware)
                consumption(d, C, *z, h);
        }
        ObjektInst* P = gm_FindInBaum(gm_FirstObjekt(M), 476);
        if (!P)
            continue;
        for (int i = 0; i < GM_MARKT_ZEILEN; ++i) {
            const MarktZeile* z = row(d, i);
            if (z && z->ware)
                production(d, P, *z, h);
        }
    }
}

void marketPasses(HeEvent* e, double h)
{
    // Lives until the function ends, so the draws of all the passes fall within its lifetime; keep
    // it ahead of them.
    HtLocalDraws draws(e, Jetzt.stunde);
    Spieler* town = ht_TownPerson();
    // Below the limit the full amount is requested, not the difference.
    if (town && gm_GetStadtObjektMenge(town, kOwn) < kTownMoney)
        cm_RequestPayChecked(town->id, -1, kOwn, kTownMoney);
    const bool tutorial = (init_Spiel.gameMode & INIT_MODE_TUTORIAL) != 0;
    for (int i = 0; i < GM_MARKT_ZEILEN; ++i) {
        const MarktZeile* z = row(kOwn, i);
        if (z && z->ware && z->aktiv && staple(z->ware))
            staplePass(*z, h);
    }
    for (int i = 0; i < GM_MARKT_ZEILEN; ++i) {
        const MarktZeile* z = row(kOwn, i);
        if (z && z->ware && z->aktiv && !staple(z->ware))
            goodsPass(*z, h, tutorial);
    }
    neighbours(h);
}

}  // namespace

void he_AllocMarktSupervisor(HeEvent* e)
{
    e->runTime = Jetzt;
    gm_SetTime(&e->runTime, 5, 0, 0);
    // Copied before the hour is added, so elapsed time counts from 5:00 while the first run is due
    // an hour later.
    e->stepTime = e->runTime;
    gm_AddTime(&e->runTime, 1, 0, 0);
}

void he_RunMarktSupervisor(HeEvent* e)
{
    if (!gm_FindGebaeude(1, GM_GFIND_KATEGORIE, 10)) {
        // e must not be touched after he_Free, hence the immediate return.
        he_Free(e);
        return;
    }
    const int m = gm_DiffMinutes(&e->stepTime, &Jetzt);
    // Minutes to hours: 90 give 1.5, so a late run moves proportionally more goods.
    const double h = m * 0.016666666666666666;
    if (Jetzt.stunde > 20) {
        he_Free(e);
        return;
    }
    if (m == 0)
        return;
    // Set before the state check, so the time up to the starting run is used up there and never
    // reaches the passes.
    e->stepTime = Jetzt;
    if (e->state < -2 || e->state > 0)
        return;
    // The starting run only sets the person, if there is one, and the state; trading begins with a
    // later run.
    if (e->state == -1 || e->state == -2) {
        if (Spieler* town = ht_TownPerson())
            he_SetPerson(e, town->index);
        e->state = 0;
        return;
    }
    marketPasses(e, h);
    // Counted from now, not from the missed due time, so a delay causes no burst of catch-up runs.
    e->runTime = Jetzt;
    gm_AddTime(&e->runTime, 1, 0, 0);
}
