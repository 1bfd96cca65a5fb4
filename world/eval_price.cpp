// Prices, money and values.
#include "world/eval_price.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"

// The data set's currencies: prototype 1 counts one unit per credit.
int32_t WaehrungsFaktor[732] = {0, 1};

namespace {

enum { MAX_TIEFE = 16 };    // ingredient chains deeper than this are a loop in the data

// Labour price per unit of work of a prototype's producer.
float lohnSatz(int prot)
{
    // A prototype outside the table is treated like one without a producer, so it takes the flat
    // rate of 4 below and HerstellerGebaeude is not read out of range.
    int h = (prot >= 0 && prot < GM_MAX_OBJPROT) ? HerstellerGebaeude[prot] : 0;
    if (h == 0)
        return 4.0f;
    const GebaeudeProt* g = gm_GebProt(h);
    if (!g)
        return 0.0f;
    float m = 0.0f;
    // Both worker wages are added and scaled by 896/720. Wages of 1 and 2 give 3 * 896 / 720,
    // about 3.73 per unit of work.
    for (int k = 0; k < 2; k++)
        m += float(g->arbeiterLohn[k]) * 896.0f * 0.0013888889f;
    return m;
}

// Works out a price from labour plus the prices of up to four ingredients, calling itself for each
// ingredient with tiefe one higher. A chain deeper than MAX_TIEFE returns 0, so a loop in the data
// ends instead of exhausting the stack.
float preis(int prot, int percent, int tiefe)
{
    ObjektProt* o = (gm_ProtsLoaded() && prot >= 0 && prot < GM_MAX_OBJPROT) ? &lpObjektePROT[prot] : nullptr;
    if (!o || tiefe > MAX_TIEFE)
        return 0.0f;
    // Only the low byte counts: 300 becomes 44, and 256 becomes 0 and prices the object at
    // nothing.
    percent &= 0xFF;
    // The cache holds the price in steps of 32 credits, so a cached answer can be slightly lower
    // than the one computed first. A cache of 0 means not yet computed, or too small to be stored,
    // and leads to the full calculation again.
    if (o->preisCache != 0) {
        float r = float(o->preisCache) * 32.0f * float(percent) * 0.01f;
        return o->gruppe == 3 ? r * 1.5f : r;
    }
    // A lot size of 0 counts as 1, which keeps the divisions below defined.
    float los = o->losGroesse ? float(o->losGroesse) : 1.0f;
    float v = float(o->arbeit) / los * lohnSatz(prot) * 0.5f;
    // Kind 23 is priced by labour alone. It leaves before the percentage, the ingredients and the
    // cache are touched.
    if (o->art == 23)
        return v * 2.2f;
    for (int i = 0; i < 4; i++) {
        uint16_t z = o->zutat[i];
        // A 0 ends the ingredient list, while 0xFFFF is only a gap and later entries still count.
        if (z == 0)
            break;
        if (z == 0xFFFF)
            continue;
        // Ingredient prices come back with their own factor of 2.2 and the percentage already
        // applied. The sum is for a whole lot, hence the division by the lot size.
        v += preis(z, percent, tiefe + 1) * float(o->zutatMenge[i]) / los;
    }
    // 0.06875 is 2.2 / 32, so reading back with * 32 restores the factor. With v = 1000 this
    // stores 68, which later reads as 2176 at 100 %, while the return below gives 2200. The
    // percentage of the call is already inside the ingredient part of v, so the first call decides
    // what is stored.
    o->preisCache = static_cast<int32_t>(v * 0.06875f);
    return float(percent) * v * 0.01f * 2.2f;
}

const GebaeudeProt* protOf(const GebaeudeInst* g)
{
    // Prototype 0 marks an unused building record, so such a record yields null just as a null
    // pointer does.
    return g && g->prot ? gm_GebProt(g->prot) : nullptr;
}

int32_t faktor(int prot)
{
    // A 0 means no factor, and the callers treat it differently: eval_Geld2Credits takes 1
    // instead, gm_MulByIndexTable yields 0 and gm_DivByIndexTable returns the value unchanged.
    return prot >= 0 && prot < GM_MAX_OBJPROT ? WaehrungsFaktor[prot] : 0;
}

// Money in the child list of the first object of a prototype anywhere in the tree.
int32_t geldIn(GebaeudeInst* g, int prot)
{
    ObjektInst* o = gm_FindInBaum(gm_FirstObjekt(g), prot);
    return o ? gm_GetGeld(gm_FirstChild(o)) : 0;
}

// "1.234.567" of a non-negative number.
void gruppiert(int32_t c, char* out, size_t size)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", c);
    char buf[24];
    size_t n = std::strlen(digits), k = 0;
    for (size_t i = 0; i < n; i++) {
        // A point goes in wherever the number of digits still to come is a multiple of three. For
        // 1234567 that is before index 1 (6 left) and index 4 (3 left); the test on i keeps a
        // leading point out of 123456.
        if (i && (n - i) % 3 == 0)
            buf[k++] = '.';
        buf[k++] = digits[i];
    }
    buf[k] = 0;
    std::snprintf(out, size, "%s", buf);
}

} // namespace

int eval_CurrentMarket()
{
    return init_StadtIndex;
}

float eval_ObjektPreis2Credits(int prot, int percent)
{
    return preis(prot, percent, 0);
}

void eval_FillPreisCache()
{
    if (!gm_ProtsLoaded())
        return;
    // The ascending order matters. An ingredient with a lower number is already cached and enters
    // as its rounded price, one with a higher number is computed on the way, so another order
    // could give slightly different prices.
    for (int p = 0; p < GM_MAX_OBJPROT; p++)
        eval_ObjektPreis2Credits(p, 100);
}

float eval_GetPreis(int prot, int town)
{
    if (const MarktZeile* z = gm_GetMarktRaum(town, prot))
        return z->preis;
    return eval_ObjektPreis2Credits(prot, 100);
}

int eval_Waehrung(int town)
{
    return town >= 0 && town < INIT_STAEDTE ? CityTab[town].waehrung : 0;
}

int32_t eval_Geld2Credits(int32_t amount, int town)
{
    int32_t f = faktor(eval_Waehrung(town));
    if (f == 0)
        f = 1;  // a currency without a factor counts one unit per credit
    // Adding 0.5 before the truncating cast rounds a positive result to the nearest credit: 7 at a
    // factor of 2 gives 3.5, then 4.
    double c = double(amount) / double(f) + 0.5;
    // The limits are tested before the cast because converting a double outside the int32_t range
    // is undefined. INT32_MAX at a factor of 1 becomes 2147483647.5 and ends up here.
    if (c >= 2147483647.0)
        return INT32_MAX;
    if (c <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(c);
}

int32_t eval_Credits2Geld(int32_t credits, int town)
{
    return gm_MulByIndexTable(credits, eval_Waehrung(town));
}

int32_t gm_MulByIndexTable(int32_t value, int prot)
{
    return static_cast<int32_t>(int64_t(value) * faktor(prot));
}

int32_t gm_DivByIndexTable(int32_t value, int prot)
{
    int32_t f = faktor(prot);
    // Besides division by zero this catches INT32_MIN / -1, whose result does not fit into 32
    // bits.
    if (f == 0 || (f == -1 && value == INT32_MIN))
        return value;
    return value / f;
}

int32_t gm_GetGeld(const ObjektInst* first)
{
    int32_t sum = 0;
    // Amounts of different currencies are added at face value, without conversion.
    // gm_SumObjektMenge is the variant for one currency.
    for (const ObjektInst* o = first; o; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == 9)
            sum += o->menge;
    return sum;
}

int32_t gm_SumGeld(const ObjektInst* first)
{
    return gm_GetGeld(first);
}

int32_t gm_SumObjektMenge(const ObjektInst* first, int town)
{
    int w = eval_Waehrung(town);
    int32_t sum = 0;
    for (const ObjektInst* o = first; o; o = gm_NextObjekt(o))
        if (o->prot == w && gm_ObjArt(o->prot) == 9)
            sum += o->menge;
    return sum;
}

int32_t eval_GetGeld(const Spieler* s)
{
    // Counts only the currency of the current market, whereas gm_GetBargeld adds up every money
    // object in the person's list.
    return s ? gm_SumObjektMenge(gm_FirstObjekt(s), eval_CurrentMarket()) : 0;
}

int32_t gm_GetBargeld(const Spieler* s)
{
    return s ? gm_GetGeld(gm_FirstObjekt(s)) : 0;
}

int32_t gm_GetBargeldByIndex(int index)
{
    if (index < 0 || index >= GM_MAX_SPIELER)
        return -1;
    // A free record gives -1, which keeps it apart from a person who merely has no money and gives
    // 0.
    return SpielerTab[index].index != GM_NO_SPIELER ? gm_GetBargeld(&SpielerTab[index]) : -1;
}

int32_t gm_GetStadtObjektMenge(const Spieler* s, int town)
{
    int w = eval_Waehrung(town);
    for (const ObjektInst* o = gm_FirstObjekt(s); o; o = gm_NextObjekt(o))
        if (o->prot == w)
            return o->menge;
    return 0;
}

float eval_ProduktionsZeit(int prot)
{
    const ObjektProt* o = gm_ObjProt(prot);
    if (!o)
        return 0.0f;
    const GebaeudeProt* g = gm_GebProt(HerstellerGebaeude[prot]);
    float m = 0.0f;
    if (g)
        for (int k = 0; k < 2; k++)
            m += float(g->arbeiterLohn[k]) * 896.0f / 720.0f;
    float los = o->losGroesse ? float(o->losGroesse) : 1.0f;
    // Uses the same wage sum as lohnSatz, times the work, shared over the lot. Two wages of 1,
    // work 30 and a lot of 10 give 2 * 896 / 720 * 30 / 10, about 7.47.
    return m * float(o->arbeit) / los;
}

float eval_GetBaukosten(const Spieler* s, int gebProt, int i, int j)
{
    const GebaeudeProt* g = gm_GebProt(gebProt);
    if (!g)
        return 0.0f;
    float lohn = 0.0f;
    // A valid master slot i wins over j, so callers pass -1 for i to reach the worker slots. With
    // neither in range the wage stays 0.
    if (i >= 0 && i < 6)
        lohn = float(g->meisterLohn[i]) * 896.0f;
    else if (j >= 0 && j < 2)
        lohn = float(g->arbeiterLohn[j]) * 896.0f;
    if (s && (s->art == 6 || s->art == 7)) {
        int d = gm_Hooks.schwierigkeit ? gm_Hooks.schwierigkeit() : 2;
        // Each level below 2 takes a quarter off and each level above adds one: level 0 gives 0.5,
        // level 2 gives 1, level 3 gives 1.25. Without the hook level 2 applies and the wage is
        // unchanged.
        lohn *= 1.0f - float(2 - d) * 0.25f;
    }
    return lohn;
}

float eval_GetHandelsFaktor(int index)
{
    const Spieler* s = gm_SpielerAt(static_cast<uint16_t>(index));
    // The bonus starts with a step: a value of 42 still gives 1.0, while 43 gives about 1.043. An
    // index without a person also gives the neutral 1.0.
    if (!s || s->attribut[0] <= 42)
        return 1.0f;
    return 1.0f + float(s->attribut[0]) * 0.000992063f;
}

// Adds to the base value the price of each listed part that is found in the building, at that
// part's own condition. The part list is flat: a room entry (kind 2 or 6) is followed by the parts
// inside it, and raum remembers the room being read.
float eval_GebaeudeWert(GebaeudeInst* g, int percent)
{
    const GebaeudeProt* p = protOf(g);
    if (!p)
        return 0.0f;
    float v = float(p->grundWert) * 3840.0f;
    ObjektInst* raum = nullptr;
    auto istRaum = [](uint16_t t) {
        if (t == 0 || t == 0xFFFF)
            return false;
        int a = gm_ObjArt(t & 0x7FFF);
        return a == 2 || a == 6;
    };
    for (int i = 0; i < 64; i++) {
        uint16_t t = p->teile[i];
        if (t == 0)
            break;
        if (t == 0xFFFF)
            continue;
        int e = t & 0x7FFF;
        uint16_t next = i + 1 < 64 ? p->teile[i + 1] : 0;
        if (!raum) {
            // Outside a room only room entries are looked up. If a room is not found, raum stays
            // null and the parts listed after it are passed over too.
            if (!istRaum(t))
                continue;
            ObjektInst* o = gm_FindInListe(gm_ListOf(g), e);
            if (o) {
                v += eval_ObjektPreis2Credits(e, o->zustand);
                // A room followed directly by another room has no parts listed, so the search
                // stays on the building's own list. For R1, a, b, R2 the room R1 is entered, a and
                // b are sought in it, and b leaves it because R2 comes next.
                if (!istRaum(next))
                    raum = o;
            }
        } else {
            ObjektInst* o = gm_FindInListe(gm_ListOf(raum), e);
            if (o)
                v += eval_ObjektPreis2Credits(e, o->zustand);
            if (istRaum(next))
                raum = nullptr;
        }
    }
    return float(percent) * 0.01f * v;
}

float eval_GebaeudePrototypWert(int gebProt)
{
    const GebaeudeProt* p = gm_GebProt(gebProt);
    if (!p)
        return 0.0f;
    float v = float(p->grundWert) * 3840.0f;
    for (int i = 0; i < 64; i++) {
        uint16_t t = p->teile[i];
        if (t == 0)
            break;
        // Only entries with the high bit set add to the prototype's value, each at 100 %; no
        // building instance is consulted.
        if (t != 0xFFFF && (t & 0x8000))
            v += eval_ObjektPreis2Credits(t & 0x7FFF, 100);
    }
    return v;
}

int32_t eval_GetBaupreis(const Spieler* s, int gebProt)
{
    float v = eval_GebaeudePrototypWert(gebProt);
    float f = s && s->officeType == 14 ? 0.85f : 1.0f;
    int l = gm_Hooks.gesetzStufe ? gm_Hooks.gesetzStufe(6) : 2;
    // Level 2, also used without the hook, gives a factor of 1.0; level 0 gives 1.2 and level 4
    // gives 0.8. Office type 14 then pays 85 % of that.
    return static_cast<int32_t>((float(4 - l) * 0.1f + 0.8f) * v * f);
}

int eval_GebaeudeEinnahmen(GebaeudeInst* g, int personIndex, int32_t out[GM_BILANZ])
{
    // Cleared before the checks, so a caller who is refused still gets a summary of zeros.
    std::memset(out, 0, sizeof(int32_t) * GM_BILANZ);
    const GebaeudeProt* p = protOf(g);
    if (!p || personIndex != g->nutzer)
        return 0;
    const Spieler* nutzer = gm_SpielerAt(g->nutzer);
    int32_t total = 0, income = 0;
    if (p->kategorie == 30) {
        int32_t lohn = 0;
        if (gm_Hooks.laborLohn && gm_Hooks.laborLohn(g, &lohn)) {
            out[6] += lohn;
            total += lohn;
        }
    } else {
        uint32_t h = gm_HandleOfGebaeude(g);
        float stufe = float(g->lohnStufe) * 0.01f;
        for (int i = 0; i < GM_MAX_SPIELER; i++) {
            const Spieler& s = SpielerTab[i];
            // Counted are the people whose workplace handle is this building, except those of kind
            // 20.
            if (s.index == GM_NO_SPIELER || s.hArbeit != h || s.art == 20)
                continue;
            bool passt = false;
            for (int k = 0; k < 6; k++)
                if (p->meisterCode[k] == s.beruf) {
                    // The wage is cut to whole credits per person before adding, so the slot
                    // values and the total agree.
                    int32_t w = static_cast<int32_t>(eval_GetBaukosten(nutzer, g->prot, k, -1) * stufe);
                    out[6 + k] += w;
                    total += w;
                    passt = true;
                }
            for (int k = 0; k < 2; k++)
                if (p->arbeiterCode[k] == s.dienerArt) {
                    int32_t w = static_cast<int32_t>(eval_GetBaukosten(nutzer, g->prot, -1, k) * stufe);
                    out[4 + k] += w;
                    total += w;
                    passt = true;
                }
            // Someone who fits no master or worker code is still paid, at the rate of worker slot
            // 0.
            if (!passt) {
                int32_t w = static_cast<int32_t>(eval_GetBaukosten(nutzer, g->prot, -1, 0) * stufe);
                out[4] += w;
                total += w;
            }
        }
    }
    out[3] = total;
    out[18] = gm_GetI32(g, 77);
    if (p->kategorie == 5) {
        out[10] = gm_GetI32(g, 85);
        income = out[10];
    } else if (p->kategorie == 7) {
        out[12] += geldIn(g, 232);
        out[13] += gm_GetI32(g, 101);
        out[14] += gm_GetI32(g, 105);
        out[15] += geldIn(g, 240);
        income = out[12] + out[13] + out[14] + out[15];
    } else if (p->kategorie == 22) {
        out[19] = gm_GetI32(g, 109);
        income = out[19];
    }
    out[16] = total;
    out[17] = income;
    // Entries 16, 17 and 20 are expenses, income and their difference; entry 3 repeats the
    // expenses. Income stays 0 for categories other than 5, 7 and 22.
    out[20] = income - total;
    return total != 0 || income != 0;
}

int32_t eval_GetProduktionWert(GebaeudeInst* g, int klasse, int scale)
{
    const GebaeudeProt* p = protOf(g);
    if (!p)
        return 0;
    int32_t sum = 0;
    for (int i = 0; i < 64; i++) {
        uint16_t t = p->teile[i];
        // A 0 is skipped here and does not end the list, so entries behind it still count.
        if (t == 0xFFFF || (t & 0x7FFF) == 0 || p->wertKlasse[i] != klasse)
            continue;
        if (gm_FindInBaum(gm_FirstObjekt(g), t & 0x7FFF))
            sum += p->wertPunkte[i];
    }
    // Scaled by condition and rounded: a sum of 15 at condition 50 gives 7.5 and returns 8.
    if (scale)
        return static_cast<int32_t>(float(g->zustand) * 0.01f * float(sum) + 0.5f);
    return sum;
}

int32_t gm_SumTeilWert(int gebProt, int klasse)
{
    const GebaeudeProt* p = gm_GebProt(gebProt);
    if (!p)
        return 0;
    int32_t sum = 0;
    for (int i = 0; i < 64; i++) {
        uint16_t t = p->teile[i];
        if (t != 0xFFFF && (t & 0x7FFF) != 0 && p->wertKlasse[i] == klasse)
            sum += p->wertPunkte[i];
    }
    return sum;
}

int eval_EinbruchBeute(GebaeudeInst* g, int32_t out[2])
{
    out[0] = out[1] = 0;
    const GebaeudeProt* p = protOf(g);
    if (!p)
        return 0;
    double w = 0.0;
    if (g->nutzer != GM_NO_SPIELER) {
        int32_t wealth = gm_GetPersonWealth(g->nutzer);
        // Wealth is capped at 2048000 before the share is taken, which limits the cash to about
        // 143360 in category 2 and 61440 elsewhere. A negative wealth ends as 0 below.
        w = double(wealth > 2048000 ? 2048000 : wealth);
    }
    int32_t bar = static_cast<int32_t>(w * (p->kategorie == 2 ? 0.07 : 0.03));
    out[0] = bar < 0 ? 0 : bar;
    float sum = 0.0f;
    if (ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(g), 42))
        for (ObjektInst* o = gm_FirstChild(lager); o; o = gm_NextObjekt(o)) {
            // Takes 30 % of the level, cut to a whole number but at least 1: level 7 gives 2 units
            // and level 2 gives 1.
            int32_t units = static_cast<int32_t>(float(gm_GetUpgradeLevel(lager, o)) * 0.3f);
            if (units < 1)
                units = 1;
            sum += eval_ObjektPreis2Credits(o->prot, 100) * float(units);
        }
    out[1] = static_cast<int32_t>(sum);
    return 0;
}

float eval_GetBeuteWert(GebaeudeInst* g, int goods)
{
    if (!protOf(g))
        return 0.0f;
    float v = 0.0f;
    const Spieler* u = gm_SpielerAt(g->nutzer);
    // Cash counts only for users of kind 9 or lower. Goods are added once per object at the market
    // price, not by units as in eval_EinbruchBeute.
    if (u && u->art <= 9)
        v = float(eval_GetGeld(u));
    if (goods)
        if (ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(g), 42))
            for (ObjektInst* o = gm_FirstChild(lager); o; o = gm_NextObjekt(o))
                v += eval_GetPreis(o->prot, eval_CurrentMarket());
    return v;
}

float eval_LagerWert(GebaeudeInst* g)
{
    ObjektInst* lager = protOf(g) ? gm_FindInBaum(gm_FirstObjekt(g), 42) : nullptr;
    float v = 0.0f;
    if (lager)
        for (ObjektInst* o = gm_FirstChild(lager); o; o = gm_NextObjekt(o))
            v += eval_ObjektPreis2Credits(o->prot, o->zustand);
    return v;
}

void eval_FormatGeld(int32_t amount, int town, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    // INT32_MIN has no positive counterpart, so it is replaced by INT32_MAX instead of being
    // negated. Working on the positive amount makes gains and losses round alike.
    int32_t betrag = amount == INT32_MIN ? INT32_MAX : (amount < 0 ? -amount : amount);
    int32_t c = eval_Geld2Credits(betrag, town);
    const char sign = 17;
    char g[24];
    // The test is on the rounded credits, so a small negative amount also shows as 0 without a
    // minus sign.
    if (c == 0)
        std::snprintf(out, size, "0%c", sign);
    else if (amount >= 0) {
        if (c > 999) {
            gruppiert(c, g, sizeof g);
            std::snprintf(out, size, "%s%c", g, sign);
        } else
            std::snprintf(out, size, "%i%c", c, sign);
    } else if (c < 1000)
        std::snprintf(out, size, "-%i%c", c, sign);
    else {
        gruppiert(c, g, sizeof g);
        std::snprintf(out, size, "-%s%c", g, sign);
    }
}

float gm_GetWegDistanz(float x1, float y1, float x2, float y2)
{
    float dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy) * 2.9081633f;
}

int32_t gm_GetPersonWealth(int index)
{
    if (index < 0 || index >= GM_MAX_SPIELER || SpielerTab[index].index == GM_NO_SPIELER)
        return -1;
    double w = double(eval_GetGeld(&SpielerTab[index]));
    if (lpGebaeudeINST)
        for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
            GebaeudeInst* g = &lpGebaeudeINST[i];
            // Buildings count for their owner, not for their user. Each is valued at its own
            // condition, and its stock is added separately.
            if (g->prot && g->besitzer == index)
                w += double(eval_GebaeudeWert(g, g->zustand)) + double(eval_LagerWert(g));
        }
    // Summed as double and clamped at the end, so many valuable buildings cannot wrap the result
    // around.
    if (w >= 2147483647.0)
        return INT32_MAX;
    return w <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(w);
}
