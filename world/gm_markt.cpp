// The town markets: start values, round update, prices, stall synchronisation, random
// changes and the offer table.
#include "world/gm_markt.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/random.h"
#include "world/cm_delta.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/stat_city.h"

// Runs the goods markets of all towns: each row holds a good with its demand, supply, target
// stock, price and active flag. Start values come from one fixed template. The round update
// derives a town's inhabitants and splendour from its year table, then each row's target, supply
// and price, and outside network games goes on to synchronise the stalls and make random changes.
// Synchronisation sends its object and row changes as commands, while the rebuild creates objects
// directly. The rows, the city table, the current town index and the building array are shared
// state, so the template and city data must be in place before the first update.
static_assert(GM_STADT_BYTES == sizeof(MarktRaum) * GM_MAERKTE + sizeof(CityTab) + 1);

MarktRaum Maerkte[GM_MAERKTE];
// Only the first AnzahlAngebote rows are valid; eval_MarktAngebot rewrites both on each call.
MarktAngebotZeile MarktAngebot[GM_ANGEBOTE];
int32_t AnzahlAngebote = 0;
// Refreshed when the own town is synchronised; null after a swap of the town data until then.
GebaeudeInst* MarktGebaeude = nullptr;

namespace {

// Prototypes of the stalls. The order decides which stall gm_GetMarktLager tries first.
const uint16_t kStaende[7] = {146, 147, 148, 149, 150, 151, 731};
enum { WARTE_RUNDEN = 100000 };   // steps a wait for one command may take at most

// A building category and the amount each building of it adds to the supply.
struct Lief {
    int kategorie;
    float menge;
};

// The settings of one row; gruppe also uses it for the first of its seven rows.
struct Kopf {
    uint16_t ware;
    float nachfrage;
    int32_t fremd;
    int32_t tabelle;
    std::initializer_list<Lief> lief;
};

void setzeLief(MarktZeile& z, std::initializer_list<Lief> lief)
{
    int i = 0;
    for (const Lief& l : lief) {
        // A row has room for four suppliers. Unused places stay zero, and category 0 ends the list
        // when the supply is counted.
        if (i == 4)
            break;
        z.lieferant[i].kategorie = static_cast<uint8_t>(l.kategorie);
        z.lieferant[i].menge = l.menge;
        i++;
    }
}

// Builds the template in its constructor. The order of the calls fixes each row's index, and
// gm_InitStadtMarkt matches town rows by that index. Ten groups of seven and fifteen single rows
// make 85, so GM_MARKT_ZEILEN must not be smaller.
struct Vorgabe {
    MarktZeile z[GM_MARKT_ZEILEN];
    int n = 0;
    MarktZeile& neu(uint16_t stand, uint16_t ware)
    {
        MarktZeile& r = z[n++];
        std::memset(&r, 0, sizeof r);
        r.stand = stand;
        r.ware = ware;
        return r;
    }
    void kopf(uint16_t stand, const Kopf& k)
    {
        MarktZeile& r = neu(stand, k.ware);
        r.nachfrage = k.nachfrage;
        r.fremdAngebot = k.fremd;
        r.tabelle = k.tabelle;
        setzeLief(r, k.lief);
    }
    // A head and its six followers.
    void gruppe(uint16_t stand, const Kopf& k, uint16_t erster, float n0 = 6.0f, float n1 = 3.0f)
    {
        kopf(stand, k);
        // The followers take the goods erster to erster + 5, with falling demand.
        const float nachfrage[6] = {n0, n1, 2.0f, 1.5f, 1.2f, 1.0f};
        const int32_t tabelle[6] = {0, 0, 40, 40, 80, 80};
        for (int i = 0; i < 6; i++) {
            MarktZeile& r = neu(stand, static_cast<uint16_t>(erster + i));
            r.nachfrage = nachfrage[i];
            r.tabelle = tabelle[i];
        }
    }
    Vorgabe()
    {
        std::memset(z, 0, sizeof z);
        // Makes row 0 for good 468 and rows 1 to 6 for the goods 341 to 346.
        gruppe(146, {468, 5, 15, 0, {{18, 12}, {21, 12}, {7, 6}}}, 341);
        gruppe(146, {469, 20, 15, 0, {{21, 0}, {14, 6}, {8, 12}, {22, 6}}}, 347);
        gruppe(147, {470, 10, 15, 0, {{18, 6}, {21, 6}, {20, 6}, {7, 6}}}, 353);
        gruppe(148, {471, 20, 15, 0, {{18, 6}, {21, 6}, {20, 6}, {7, 6}}}, 365);
        gruppe(148, {472, 10, 15, 0, {{18, 7}, {20, 6}, {7, 5}, {14, 6}}}, 371);
        // Demand 12 and 6 for the goods 377 and 378, in place of the usual 6 and 3.
        gruppe(147, {473, 10, 15, 0, {{14, 7}, {8, 7}, {22, 7}}}, 377, 12.0f, 6.0f);
        kopf(149, {464, 50, 15, -1, {{18, 26}, {21, 8}, {14, 4}, {8, 6}}});
        kopf(149, {465, 30, 10, 0, {{18, 10}, {21, 10}}});
        kopf(149, {466, 20, 10, 0, {{18, 2}, {21, 2}, {20, 8}, {7, 4}}});
        kopf(149, {467, 20, 10, 0, {{18, 2}, {20, 2}}});
        kopf(149, {458, 20, 20, 0, {{21, 26}, {7, 38}}});
        kopf(149, {459, 15, 20, 0, {{21, 28}, {7, 26}}});
        kopf(149, {460, 20, 20, 0, {{18, 8}, {21, 20}, {20, 4}}});
        kopf(149, {461, 50, 20, 0, {{20, 18}}});
        kopf(149, {462, 40, 20, 0, {{20, 28}, {8, 2}}});
        kopf(149, {463, 25, 20, 0, {{20, 8}}});
        gruppe(151, {474, 50, 15, 0, {{7, 12}}}, 359);
        kopf(150, {455, 50, 40, 0, {{14, 13}, {8, 13}}});
        kopf(150, {456, 10, 30, 0, {{22, 46}}});
        kopf(150, {457, 10, 30, 0, {{22, 50}}});
        kopf(150, {686, 10, 30, 0, {{32, 60}}});
        // An empty row that holds index 63. Loops skip it because its good is 0, but removing it
        // would shift every row behind it.
        kopf(0, {0, 25, 20, 0, {}});
        gruppe(731, {552, 50, 15, 0, {{29, 12}}}, 553);
        gruppe(150, {689, 50, 15, 0, {{32, 12}}}, 690);
        gruppe(731, {662, 50, 15, 0, {{32, 12}, {31, 12}}}, 663);
    }
};

__attribute__((format(printf, 1, 2))) void logf(const char* fmt, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    err_Message(text);
}

// Goods of these kinds have no computed demand, so their target is not drawn towards one.
bool sonderware(int ware)
{
    int a = gm_ObjArt(ware);
    return a == 23 || a == 37;
}

MarktRaum* markt(int town)
{
    return town >= 0 && town < GM_MAERKTE ? &Maerkte[town] : nullptr;
}

// The first building of category 10 counts as the market place; null when there is none.
GebaeudeInst* findeMarktplatz()
{
    if (!lpGebaeudeINST)
        return nullptr;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
        if (lpGebaeudeINST[i].prot && gm_GebKategorie(lpGebaeudeINST[i].prot) == 10)
            return &lpGebaeudeINST[i];
    return nullptr;
}

ObjektInst* stand(GebaeudeInst* platz, int prot)
{
    return platz && prot ? gm_FindInListe(gm_ListOf(platz), prot) : nullptr;
}

// The child of prototype 255 is the list whose children are the goods on offer.
ObjektInst* teileListe(ObjektInst* stall)
{
    return stall ? gm_FindInListe(gm_ListOf(stall), 255) : nullptr;
}

void netzSchritt()
{
    cm_ModelStep();
}

// Steps the model until the command ends or the limit is reached. Only a command still pending
// after that is logged; one that was refused is not.
int warte(int slot)
{
    const int st = cm_WaitSlot(slot, WARTE_RUNDEN);
    if (slot >= 0 && st == CM_FAILURE && cm_GetCmdState(slot) == CM_PENDING)
        logf("gm_SyncMarkt(): command %d did not finish", slot);
    return st;
}

// Rows of goods that the town's buildings use become active (flags set directly).
void markiereAktive(MarktRaum& m, GebaeudeInst* platz)
{
    for (MarktZeile& z : m.zeile)
        z.aktiv = 0;
    if (!lpGebaeudeINST)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        // The market place itself does not count as a user of goods.
        if (!g->prot || g == platz)
            continue;
        ObjektInst* teile = gm_FindInListe(gm_ListOf(g), 255);
        if (!teile)
            continue;
        for (ObjektInst* o = gm_FirstChild(teile); o; o = gm_NextObjekt(o)) {
            // A good is in use when a building lists it or when it is one of the four ingredients
            // of a listed good. Without a prototype only the first test applies.
            const ObjektProt* p = gm_ObjProt(o->prot);
            for (MarktZeile& z : m.zeile) {
                if (!z.ware)
                    continue;
                bool zutat = false;
                for (int k = 0; p && k < 4; k++)
                    if (p->zutat[k] == z.ware)
                        zutat = true;
                if (z.ware == o->prot || zutat)
                    z.aktiv = 1;
            }
        }
    }
}

// Value-area byte 28 of the stall's object of kind 17.
ObjektInst* zaehlerObjekt(ObjektInst* stall)
{
    for (ObjektInst* o = gm_FirstChild(stall); o; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == 17)
            return o;
    return nullptr;
}

// Brings the stalls in line with the active flags. The object commands are waited for one by one,
// because the next step searches the object tree for their result.
void syncEigene(int town)
{
    MarktRaum& m = Maerkte[town];
    GebaeudeInst* platz = findeMarktplatz();
    MarktGebaeude = platz;
    // Comes before the test for a market place, so the flags are fresh even when there is none.
    markiereAktive(m, platz);
    if (!platz)
        return;
    for (MarktZeile& z : m.zeile) {
        if (!z.ware)
            continue;
        ObjektInst* stall = stand(platz, z.stand);
        if (stall) {
            // The goods hang below this list, so it must exist first; it is looked up again after
            // the wait.
            if (!teileListe(stall))
                warte(cm_RequestSellObjekt(stall->id, -1, 255, 1, town, 0));
            if (ObjektInst* teile = teileListe(stall)) {
                ObjektInst* da = gm_FindInListe(gm_ListOf(teile), z.ware);
                // An active good that is missing is put in with amount 1; an inactive one goes out
                // with its whole amount.
                if (z.aktiv && !da)
                    warte(cm_RequestSellObjekt(teile->id, -1, z.ware, 1, town, 0));
                else if (!z.aktiv && da)
                    warte(cm_RequestSellObjekt(-1, teile->id, z.ware, da->menge, town, 0));
            }
        }
        // Sent even without a stall, since the row carries the new active flag.
        cm_RequestSetMarktRaum(&z, town);
    }
    for (uint16_t s : kStaende) {
        ObjektInst* stall = stand(platz, s);
        ObjektInst* teile = teileListe(stall);
        ObjektInst* zaehler = zaehlerObjekt(stall);
        if (!teile || !zaehler)
            continue;
        int n = 0;
        for (ObjektInst* o = gm_FirstChild(teile); o; o = gm_NextObjekt(o))
            n++;
        // The counter is only raised here; gm_RebuildMarkt sets it to the exact number.
        if (gm_GetU8(zaehler, 28) < n) {
            uint8_t v = static_cast<uint8_t>(n);
            cm_DeltaBegin(zaehler, zaehler->id);
            cm_DeltaAdd(1, 1, 28, &v);
            cm_RequestApplyDelta();
        }
    }
}

// Other towns have no stalls here. A good can be active only if it lies in one of the two stores
// of the town's trading house, and both stores must exist.
void syncFremde(int town)
{
    MarktRaum& m = Maerkte[town];
    GebaeudeInst* kontor = gm_GetStadtMarkt(town);
    ObjektInst* ein = kontor ? gm_FindInBaum(gm_FirstObjekt(kontor), 475) : nullptr;
    ObjektInst* aus = kontor ? gm_FindInBaum(gm_FirstObjekt(kontor), 476) : nullptr;
    if (!ein || !aus)
        return;
    cm_BeginBatch();
    for (const MarktZeile& z : m.zeile) {
        if (!z.ware)
            continue;
        // The change is made on a copy and sent as a command; the town's own row is not written
        // here.
        MarktZeile neu = z;
        if (gm_FindInListe(gm_ListOf(ein), z.ware) || gm_FindInListe(gm_ListOf(aus), z.ware)) {
            // A cycle of 0 starts at a random point. After that the byte moves on by 24 plus a
            // small draw and wraps at 256: from 120 it reaches at least 144, inactive, and 250 +
            // 24 wraps to 18, active again.
            if (neu.zyklus == 0)
                neu.zyklus = static_cast<uint8_t>(rnd_Int(255));
            else
                neu.zyklus = static_cast<uint8_t>(neu.zyklus + 24 + rnd_Int(8));
            neu.aktiv = neu.zyklus <= 128;
        } else {
            neu.aktiv = 0;
        }
        cm_RequestSetMarktRaum(&neu, town);
    }
    cm_EndBatch();
    // The model has to be stepped for the batch to finish; the limit keeps a stuck batch from
    // blocking for good.
    for (int i = 0; i < WARTE_RUNDEN && cm_BatchDone() == 0; i++)
        netzSchritt();
}

// Writes the active goods of one stall in the current town, at most max of them, and returns how
// many were written.
int stallWaren(uint16_t stallProt, uint16_t* out, int max)
{
    MarktRaum* m = markt(init_StadtIndex);
    int n = 0;
    for (int i = 0; m && i < GM_MARKT_ZEILEN && n < max; i++) {
        const MarktZeile& z = m->zeile[i];
        if (z.ware && z.stand == stallProt && z.aktiv)
            out[n++] = z.ware;
    }
    return n;
}

// Running 64-bit hash: each byte is XORed in before the multiplication, so the order of the bytes
// changes the result.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; i++) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
};

} // namespace

// Built at the first call and kept for the whole run; callers copy from it.
const MarktZeile* gm_MarktVorgabe()
{
    static const Vorgabe v;
    return v.z;
}

void gm_InitMaerkte()
{
    const MarktZeile* v = gm_MarktVorgabe();
    for (int i = 0; i < GM_MAERKTE; i++) {
        MarktRaum& m = Maerkte[i];
        // Takes the first value of the year table; places beyond the known towns get 0.
        m.einwohner = i < INIT_STAEDTE ? CityTab[i].einwohner[0][1] : 0;
        m.prunk = i < INIT_STAEDTE ? CityTab[i].prunk[0][1] : 0;
        // Factors are in thousandths, so 1000 leaves the table value as it is.
        m.einwohnerFaktor = 1000;
        m.prunkFaktor = 1000;
        std::memcpy(m.zeile, v, sizeof m.zeile);
    }
}

void gm_InitStadtMarkt(int town)
{
    MarktRaum* m = markt(town);
    if (!m)
        return;
    const MarktZeile* v = gm_MarktVorgabe();
    for (int i = 0; i < GM_MARKT_ZEILEN; i++) {
        MarktZeile& z = m->zeile[i];
        // Rows are matched by index, so a town's rows must keep the order of the template.
        z.tabelle = v[i].tabelle;
        z.fremdAngebot = v[i].fremdAngebot;
        if (!z.ware)
            continue;
        if (sonderware(z.ware))
            z.angebot = eval_MarktAngebotMenge(town, &z);
        else
            z.ziel = float(eval_MarktNachfrage(town, &z));
        z.preis = eval_ObjektPreis2Credits(z.ware, 100);
        // With basis equal to target, their ratio in the price formula starts at 1.
        z.basis = z.ziel;
    }
}

// Town 0 takes its inhabitants from the statistics and rounds: 1100 with demand 5 gives 13.75, so
// 14. Other towns use the market's number and a smaller factor and cut: 9000 with demand 5 gives
// 22.5, so 22. 0 for special goods and unknown towns.
int32_t eval_MarktNachfrage(int town, const MarktZeile* z)
{
    MarktRaum* m = markt(town);
    if (!m || !z || sonderware(z->ware))
        return 0;
    if (town == 0)
        return static_cast<int32_t>(float(stat_GetEinwohner()) * z->nachfrage * 0.0025f + 0.5f);
    return static_cast<int32_t>(float(m->einwohner) * z->nachfrage * 0.0005f);
}

// Adds each supplier's amount once per building of its category and halves the sum. With the
// suppliers of good 468, two buildings of category 18 and one of 7 give 12 + 12 + 6 = 30, so 15.
// The town is not looked at: the buildings counted are those now loaded.
int32_t eval_MarktAngebotMenge(int, const MarktZeile* z)
{
    if (!z || z->lieferant[0].kategorie == 0)
        return 0;
    int32_t b = 0;
    for (const MarktLieferant& l : z->lieferant) {
        if (l.kategorie == 0)
            break;
        for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++)
            if (lpGebaeudeINST[i].prot && gm_GebKategorie(lpGebaeudeINST[i].prot) == l.kategorie)
                b = static_cast<int32_t>(float(b) + l.menge);
    }
    int32_t half = static_cast<int32_t>(float(b) * 0.5f);
    // Without a target stock the share of the base stock is taken as whole.
    if (z->basis != 0.0f && z->ziel != 0.0f)
        return static_cast<int32_t>(z->basis / z->ziel * float(half));
    return half;
}

int32_t gm_InterpolateTabelle(const int32_t t[10][2], int year, int month)
{
    int n = 1;
    // The entries in use end where the years stop rising, so a table may be shorter than ten rows.
    while (n < 10 && t[n][0] > t[n - 1][0])
        n++;
    if (year < t[0][0])
        return t[0][1];
    if (year >= t[n - 1][0])
        return t[n - 1][1];
    for (int i = 0; i + 1 < n; i++) {
        const int32_t* p = t[i];
        const int32_t* q = t[i + 1];
        if (p[0] <= year && year < q[0]) {
            // Interpolates by months. From 1000 in 1400 to 2200 in 1410, year 1405 and month 0 are
            // 60 of 120 months, which gives 1600. The 64-bit products keep large numbers from
            // overflowing.
            int64_t span = (int64_t(q[0]) - p[0]) * 12;
            int64_t at = int64_t(month) + (int64_t(year) - p[0]) * 12;
            return static_cast<int32_t>(p[1] + at * (int64_t(q[1]) - p[1]) / span);
        }
    }
    return t[n - 1][1];
}

void gm_UpdateStadtMarkt(int town, const GameTime* time)
{
    if (town < 0 || town >= INIT_STAEDTE || !time)
        return;
    MarktRaum& m = Maerkte[town];
    const CityRecord& c = CityTab[town];
    Datum d;
    gm_TimeToDate(time, &d);
    // Must come before the rows, because the demand of towns other than 0 is computed from this
    // number. A factor of 1200 turns 5000 into 6000.
    m.einwohner = static_cast<int32_t>(int64_t(gm_InterpolateTabelle(c.einwohner, d.jahr, d.monat)) *
                                       m.einwohnerFaktor / 1000);
    m.prunk = static_cast<int32_t>(int64_t(gm_InterpolateTabelle(c.prunk, d.jahr, d.monat)) * m.prunkFaktor / 1000);
    for (MarktZeile& z : m.zeile) {
        z.zaehler16 = z.zaehler20 = z.zaehler24 = z.zaehler28 = 0;
        if (!z.ware)
            continue;
        // The target goes half the way to the demand: from 20 with demand 30 to 25.
        if (!sonderware(z.ware))
            z.ziel += (float(eval_MarktNachfrage(town, &z)) - z.ziel) * 0.5f;
        // Only the current town has its supplier buildings loaded; the others use their fixed
        // supply.
        z.angebot = town == init_StadtIndex ? eval_MarktAngebotMenge(town, &z) : z.fremdAngebot;
        z.preis = eval_GetMarktPreis(town, &z);
        // Must stay behind supply and price, since both still read the old target.
        if (z.lieferant[0].kategorie)
            z.ziel = float(z.angebot);
    }
    if (!cm_IsNetworkGame()) {
        gm_SyncMarkt(town);
        gm_MarktZufall(town);
    }
}

void gm_UpdateAlleMaerkte()
{
    // The first town without a name ends the list.
    for (int i = 0; i < INIT_STAEDTE && CityTab[i].name[0]; i++)
        gm_UpdateStadtMarkt(i, &Jetzt);
}

// Moves the last price towards the base price times a factor for scarcity and stock. Only
// computes; the caller stores the result.
float eval_GetMarktPreis(int town, const MarktZeile* z)
{
    if (!z)
        return 0.0f;
    float base = eval_ObjektPreis2Credits(z->ware, 100);
    // The stalls of the loaded market are asked first, whatever the town; the trading house store
    // is the second choice for other towns. Without a store the base price holds.
    ObjektInst* lager = gm_GetMarktLager(z->ware);
    if (!lager && town != init_StadtIndex)
        if (GebaeudeInst* kontor = gm_GetStadtMarkt(town))
            lager = gm_FindInBaum(gm_FirstObjekt(kontor), 475);
    if (!lager)
        return base;
    ObjektInst* o = gm_FindInListe(gm_ListOf(lager), z->ware);
    float s = o ? float(o->menge) : 0.0f;
    // A row without a target stock keeps its stock factor neutral.
    float a = z->ziel != 0.0f ? z->basis / z->ziel : 1.0f;
    float w = 1.0f;
    // Stock above the target lowers the price: target 20 and stock 40 give 0.5. Kind 23 is exempt,
    // and the division is made only with at least one piece.
    if (s > z->ziel && gm_ObjArt(z->ware) != 23)
        w = s < 1.0f ? z->ziel : z->ziel / s;
    float c = a * w;
    // The factor is kept between 0.25 and 5, so a price cannot run away.
    if (c < 0.25f)
        c = 0.25f;
    if (c > 5.0f)
        c = 5.0f;
    float alt = z->preis;
    // Without an earlier price there is nothing to move from; the base price holds, but at least
    // 512.
    if (alt <= 0.0f)
        return base < 512.0f ? 512.0f : base;
    // Goes 40 percent of the way: from 1000 towards 2000 gives 1400.
    return (base * c - alt) * 0.4f + alt;
}

// -1 means that the town has no row for this good.
float eval_GetMarktPreisOfProt(int town, int ware)
{
    const MarktZeile* z = gm_GetMarktRaum(town, ware);
    return z ? eval_GetMarktPreis(town, z) : -1.0f;
}

// Returns the live row, so writing to it changes the market.
MarktZeile* gm_GetMarktRaum(int town, int ware)
{
    MarktRaum* m = markt(town);
    if (!m || ware <= 0)
        return nullptr;
    for (MarktZeile& z : m->zeile)
        if (z.ware == ware)
            return &z;
    return nullptr;
}

// Finds the first stall that holds the good at any depth and returns its store, the child of
// prototype 278. If that stall has no store the result is null, and no further stall is tried.
ObjektInst* gm_GetMarktLager(int ware)
{
    GebaeudeInst* platz = findeMarktplatz();
    if (!platz || ware <= 0)
        return nullptr;
    for (uint16_t s : kStaende) {
        ObjektInst* stall = stand(platz, s);
        if (stall && gm_FindInBaum(gm_FirstChild(stall), ware))
            return gm_FindInListe(gm_ListOf(stall), 278);
    }
    return nullptr;
}

GebaeudeInst* gm_GetStadtMarkt(int town)
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (g->prot == 71 && gm_GetI32(g, GEB_EXT) == town)
            return g;
    }
    return nullptr;
}

// Creates missing goods directly, without commands. It only adds: goods of inactive rows stay
// where they are.
void gm_RebuildMarkt(int town)
{
    if (town != init_StadtIndex || !markt(town))
        return;
    GebaeudeInst* platz = findeMarktplatz();
    if (!platz)
        return;
    MarktRaum& m = Maerkte[town];
    markiereAktive(m, platz);
    for (const MarktZeile& z : m.zeile) {
        if (!z.ware || !z.aktiv)
            continue;
        ObjektInst* stall = stand(platz, z.stand);
        if (!stall)
            continue;
        ObjektInst* teile = teileListe(stall);
        if (!teile)
            teile = gm_NewObjekt(stall->id, 255, 1);
        if (teile && !gm_FindInListe(gm_ListOf(teile), z.ware))
            gm_NewObjekt(teile->id, z.ware, 1);
    }
    for (uint16_t s : kStaende) {
        ObjektInst* stall = stand(platz, s);
        ObjektInst* teile = teileListe(stall);
        ObjektInst* zaehler = zaehlerObjekt(stall);
        if (!teile || !zaehler)
            continue;
        int n = 0;
        for (ObjektInst* o = gm_FirstChild(teile); o; o = gm_NextObjekt(o))
            n++;
        if (gm_GetU8(zaehler, 28) != n)
            gm_SetU8(zaehler, 28, static_cast<uint8_t>(n));
    }
}

void gm_SyncMarkt(int town)
{
    if (!markt(town) || town >= INIT_STAEDTE)
        return;
    if (town == init_StadtIndex)
        syncEigene(town);
    else
        syncFremde(town);
}

void gm_MarktZufall(int town)
{
    // The rows changed are those of the current town, whichever market is updated.
    (void)town;
    int aktuell = init_StadtIndex;
    MarktRaum* m = markt(aktuell);
    if (!m || rnd_Int(2) == 0)
        return;
    int n = rnd_Int(2);
    for (int k = 0; k < n; k++) {
        // An empty or inactive row uses up its draw; no other row is picked instead.
        const MarktZeile& z = m->zeile[rnd_Int(84)];
        if (!z.ware || !z.aktiv)
            continue;
        float f = rnd_Int(2) ? 1.5f : 0.5f;
        MarktZeile neu = z;
        // The price formula uses basis / target, so with f = 1.5 and target 20 the basis 30 keeps
        // pulling the price to one and a half times the base.
        neu.basis = z.ziel * f;
        neu.preis = eval_ObjektPreis2Credits(z.ware, 100) * f;
        cm_RequestAddMarktRaum(aktuell, &neu);
    }
}

// Fills the offer table with the buildings that offer the good. Returns 1 with an empty table
// while no prototypes are loaded, else 0.
int eval_MarktAngebot(int ware)
{
    AnzahlAngebote = 0;
    std::memset(MarktAngebot, 0, sizeof MarktAngebot);
    if (!gm_ProtsLoaded())
        return 1;
    // No more buildings are looked at than the table has rows, so it cannot overflow.
    for (int i = 0; i < GM_ANGEBOTE && i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot)
            continue;
        MarktAngebotZeile r{};
        r.gebaeude = g;
        ObjektInst* lager = nullptr;
        // The market place appears only with the good in stock. Any other building appears when it
        // lists the good, even with none in store; lager and ware then stay null and frei 0.
        if (gm_GebKategorie(g->prot) == 10) {
            lager = gm_GetMarktLager(ware);
            ObjektInst* o = lager ? gm_FindInListe(gm_ListOf(lager), ware) : nullptr;
            if (!o)
                continue;
            r.lager = lager;
            r.ware = o;
        } else {
            ObjektInst* teile = gm_FindInBaum(gm_FirstObjekt(g), 255);
            if (!teile || !gm_FindInListe(gm_ListOf(teile), ware))
                continue;
            r.angeboten = 1;
            lager = gm_FindInBaum(gm_FirstObjekt(g), 42);
            ObjektInst* o = lager ? gm_FindInListe(gm_ListOf(lager), ware) : nullptr;
            if (o) {
                r.lager = lager;
                r.ware = o;
            }
        }
        if (r.ware) {
            // A quarter of the capacity is held back per unit of the value at 28: capacity 100 and
            // value 1 reserve 25. What is left does not go below 0.
            int32_t reserviert = (gm_GetStorageCapacity(r.lager) * gm_GetI32(r.ware, 28)) >> 2;
            int32_t frei = gm_GetUpgradeLevel(r.lager, r.ware) - reserviert;
            r.frei = frei < 0 ? 0 : frei;
        }
        r.preis = eval_GetPreis(ware, eval_CurrentMarket()) * g->preisFaktor;
        MarktAngebot[AnzahlAngebote++] = r;
    }
    // Sorts by price, highest first.
    for (int i = 0; i < AnzahlAngebote; i++)
        for (int j = i + 1; j < AnzahlAngebote; j++)
            if (MarktAngebot[j].preis > MarktAngebot[i].preis) {
                MarktAngebotZeile t = MarktAngebot[i];
                MarktAngebot[i] = MarktAngebot[j];
                MarktAngebot[j] = t;
            }
    return 0;
}

void gm_OpenMaerkte()
{
    gm_Hooks.stallWaren = stallWaren;
}

// Hashes the state that gm_SwapStadtDaten exchanges, in the same order, and then the cached prices
// of the prototypes if they are loaded. Two states can only be compared if both had prototypes or
// both had none.
uint64_t gm_StadtDigest()
{
    Fnv f;
    f.bytes(Maerkte, sizeof Maerkte);
    f.bytes(CityTab, sizeof CityTab);
    f.bytes(&init_StadtIndex, 1);
    if (lpObjektePROT)
        for (int i = 0; i < GM_MAX_OBJPROT; i++) {
            uint8_t b[4];
            by_PutI32(b, lpObjektePROT[i].preisCache);
            f.bytes(b, 4);
        }
    return f.h;
}

// Exchanges the live town data with store, which must hold GM_STADT_BYTES; the assertion at the
// top ties that size to the three blocks below. A second call with the same store brings the first
// state back.
void gm_SwapStadtDaten(uint8_t* store)
{
    if (!store)
        return;
    uint8_t* p = store;
    auto swap = [&p](void* live, size_t n) {
        uint8_t tmp[1024];
        uint8_t* l = static_cast<uint8_t*>(live);
        // Works in pieces of 1024 bytes, the last one shorter, so no second full copy is needed.
        for (size_t at = 0; at < n; at += sizeof tmp) {
            size_t k = n - at < sizeof tmp ? n - at : sizeof tmp;
            std::memcpy(tmp, l + at, k);
            std::memcpy(l + at, p + at, k);
            std::memcpy(p + at, tmp, k);
        }
        p += n;
    };
    swap(Maerkte, sizeof Maerkte);
    swap(CityTab, sizeof CityTab);
    swap(&init_StadtIndex, 1);
    // The pointer was found under the state just swapped out, so it is dropped.
    MarktGebaeude = nullptr;
}
