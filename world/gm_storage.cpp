// Storage, carried items, ownership and building quality queries. They read the model
// and change nothing, except init_FixBuilding30Parts.
#include "world/gm_storage.h"

#include <cstdio>
#include <cstring>

#include "world/cm_person.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Answers questions about goods, carts, owners and buildings by walking the lists of objects held
// by buildings, persons and other objects. The amount of a store or cart size record sets its
// capacity through gm_GetStorageCapacity, and its children are the goods, so the free-space
// queries compare child amounts and child counts with that record. Stock in the storage containers
// passes through gm_GetUpgradeLevel first, which takes one unit off. Building queries scan
// lpGebaeudeINST and find the person in charge with gm_FindPersonByThing. gm_OpenStorage has to
// run before the model can reach the town-building lookup through its hook.
bool istLager(int prot)
{
    return prot == 42 || prot == 278 || prot == 475 || prot == 476;
}

// Kinds 23 (and 37 outside group 2) fill a store's first slot count, which the
// screens show as its goods slots; every other kind the second (special) count.
bool istSonderware(int art, int gruppe)
{
    return art == 23 || (gruppe != 2 && art == 37);
}

int32_t minimum(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

int count(const ObjektInst* first)
{
    int n = 0;
    for (const ObjektInst* o = first; o; o = gm_NextObjekt(o))
        n++;
    return n;
}

// Yields a bool so that the quality functions can add it up as 0 or 1.
bool vorhanden(GebaeudeInst* g, int prot)
{
    return gm_FindInBaum(gm_FirstObjekt(g), prot) != nullptr;
}

void personName(int32_t id, char* out, size_t size)
{
    const Spieler* s = gm_GetSpieler(id);
    // An id without a person keeps the empty string and therefore sorts before every named person.
    out[0] = 0;
    if (s && gm_Hooks.personName)
        gm_Hooks.personName(s, out, static_cast<int>(size));
    else if (s)
        std::snprintf(out, size, "%.16s %.16s", s->vorname, s->name);
}

} // namespace

uint16_t gm_GetObjectOwner(const ObjektInst* obj)
{
    if (!obj)
        return GM_NO_SPIELER;
    GebaeudeInst* g = nullptr;
    Spieler* s = nullptr;
    // The owner id may belong to a person or a building. A building passes the question on to its
    // nutzer, and any other result counts as no owner.
    switch (gm_FindById(&g, nullptr, &s, obj->owner)) {
    case GM_FOUND_SPIELER:
        return s->index;
    case GM_FOUND_GEBAEUDE:
        return g->nutzer;
    default:
        return GM_NO_SPIELER;
    }
}

Spieler* gm_FindPersonByThing(const GebaeudeInst* g)
{
    if (!g)
        return nullptr;
    uint32_t h = gm_HandleOfGebaeude(g);
    // The first match in table order wins. Unused slots carry GM_NO_SPIELER as index and are
    // skipped, and a person without a beruf does not count even if hArbeit matches.
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.beruf && s.hArbeit == h &&
            (s.art == 1 || s.art == 2 || s.art == 6 || s.art == 7))
            return &s;
    return nullptr;
}

void gm_SortByName(int32_t* ids, int n, int flag)
{
    // A nonzero flag keeps the caller's order.
    if (flag || n < 2 || !ids)
        return;
    // Exchange sort in place. Both names are built anew for each pair, so the cost grows with the
    // square of n.
    for (int i = 0; i < n - 1; i++)
        for (int j = i + 1; j < n; j++) {
            char a[96], b[96];
            personName(ids[i], a, sizeof a);
            personName(ids[j], b, sizeof b);
            if (std::strcmp(a, b) > 0) {
                int32_t t = ids[i];
                ids[i] = ids[j];
                ids[j] = t;
            }
        }
}

int gm_CollectStorage(ObjektInst* cart, GmKarrenLadung* out)
{
    if (!out)
        return 0;
    // Cleared before the search, so a caller gets zero counts and sums even when 0 is returned.
    std::memset(out, 0, sizeof *out);
    ObjektInst* rec = cart ? gm_FindInListe(gm_ListOf(cart), 477) : nullptr;
    if (!rec)
        return 0;
    out->record = rec;
    out->groesse = rec->menge;
    int32_t cap = gm_GetStorageCapacity(rec);
    // Goods beyond GM_KARREN_WAREN are left out of the sums as well as the list. Every listed good
    // adds the full capacity of the record: three goods on a record of amount 2 give 3 * 20 = 60.
    for (ObjektInst* o = gm_FirstChild(rec); o && out->anzahl < GM_KARREN_WAREN; o = gm_NextObjekt(o)) {
        auto& w = out->ware[out->anzahl++];
        w.prot = o->prot;
        w.menge = o->menge;
        w.kapazitaet = cap;
        out->kapazitaetSumme += cap;
        out->mengeSumme += o->menge;
        out->wert += eval_ObjektPreis2Credits(o->prot, 100) * float(o->menge);
    }
    return 1;
}

// A stack of 1 in store 42 gives 0, the same stack in a cart gives 1. A null container is treated
// like a cart.
int32_t gm_GetUpgradeLevel(const ObjektInst* container, const ObjektInst* part)
{
    if (!part)
        return 0;
    return container && istLager(container->prot) ? part->menge - 1 : part->menge;
}

// Keep -1 and 0 apart: 0 can mean that the stack exists in a storage container but holds nothing.
int32_t gm_FindSubObjectLevel(ObjektInst* container, int prot)
{
    ObjektInst* o = container ? gm_FindInListe(gm_ListOf(container), prot) : nullptr;
    return o ? gm_GetUpgradeLevel(container, o) : -1;
}

int32_t gm_GetStorageCapacity(const ObjektInst* part)
{
    if (!part)
        return 0;
    int32_t level = part->menge;
    // Cart size record: amount 0 gives 10, amount 2 gives 20.
    if (part->prot == 477)
        return 5 * level + 10;
    // Levels 1, 2 and 3 give 20, 40 and 80; level 3 leaves the linear rule, which would give 60.
    return level == 3 ? 80 : 20 * level;
}

int32_t gm_FreeStorageFor(ObjektInst* store, int prot, int32_t wanted)
{
    GebaeudeInst* g = gm_FindOwnerBuilding(store);
    if (!g)
        return 0;
    int gruppe = gm_GetGebaeudeGruppe(g->prot);
    int32_t cap = gm_GetStorageCapacity(store);
    // An existing stack needs no new slot, so only its remaining room counts. With capacity 40, a
    // stack of 31 in store 42 counts as 30, and 15 wanted gives 10.
    if (ObjektInst* da = gm_FindInListe(gm_ListOf(store), prot)) {
        int32_t r = minimum(wanted, cap - gm_GetUpgradeLevel(store, da));
        return r < 0 ? 0 : r;
    }
    // Store 42 has two separate slot counts, so only goods of the same class as prot compete for a
    // slot. The other stores compare all their children with OBJ_LAGER_A.
    if (store->prot == 42) {
        bool sonder = istSonderware(gm_ObjArt(prot), gruppe);
        int n = 0;
        for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o))
            if (istSonderware(gm_ObjArt(o->prot), gruppe) == sonder)
                n++;
        if (n >= gm_GetU8(store, sonder ? OBJ_LAGER_A : OBJ_LAGER_B))
            return 0;
    } else if (count(gm_FirstChild(store)) >= gm_GetU8(store, OBJ_LAGER_A)) {
        return 0;
    }
    int32_t r = minimum(wanted, cap);
    return r < 0 ? 0 : r;
}

// Same scheme as gm_FreeStorageFor, but it needs no owning building and counts the stack's full
// amount. With capacity 20, a stack of 15 and 10 wanted, the result is 5.
int32_t gm_GetKarrenFreiraum(ObjektInst* store, int prot, int32_t wanted)
{
    if (!store)
        return 0;
    int32_t cap = gm_GetStorageCapacity(store);
    if (ObjektInst* da = gm_FindInListe(gm_ListOf(store), prot)) {
        int32_t r = minimum(wanted, cap - da->menge);
        return r < 0 ? 0 : r;
    }
    if (count(gm_FirstChild(store)) >= gm_GetU8(store, OBJ_LAGER_A))
        return 0;
    int32_t r = minimum(wanted, cap);
    return r < 0 ? 0 : r;
}

int32_t gm_ObjectCategoryLimit(Spieler* s, int prot, int32_t wanted)
{
    if (!s)
        return 0;
    int art = gm_ObjArt(prot);
    // Kind 9 has no limit, and wanted comes back unchanged, even when negative.
    if (art == 9)
        return wanted;
    switch (art) {
    case 8: case 12: case 18: case 25: case 32: case 34: case 39:
        break;
    default:
        return 0;
    }
    if (prot == 377 || prot == 378)
        return 0;
    if ((s->art == 6 || s->art == 7) && gm_Hooks.istWaffe && gm_Hooks.istWaffe(prot))
        return 0;
    if (ObjektInst* da = gm_FindInListe(gm_ListOf(s), prot)) {
        int32_t e = da->menge;
        // At most 3 of one prototype: with 2 carried and 2 wanted, 1 is allowed. The sum is taken
        // in 64 bits so that a huge wanted cannot overflow.
        if (int64_t(wanted) + e > 3)
            return e < 4 ? 3 - e : 0;
    } else {
        // A new prototype needs one of six places. Objects of kind 9 do not use one up.
        int n = 0;
        for (ObjektInst* o = gm_FirstObjekt(s); o; o = gm_NextObjekt(o))
            if (gm_ObjArt(o->prot) != 9)
                n++;
        if (n > 5)
            return 0;
        if (wanted > 3)
            return 3;
    }
    return wanted < 0 ? 0 : wanted;
}

void gm_SummarizeBuildings(int index, GmUebersicht* out)
{
    if (!out)
        return;
    // This also wipes frei4, so callers must fill their own bytes after this call.
    std::memset(out, 0, sizeof *out);
    if (index < 0 || index >= GM_MAX_SPIELER || !lpGebaeudeINST)
        return;
    const Spieler* s = &SpielerTab[index];
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        // The building counts only if the person is both its nutzer and the one
        // gm_FindPersonByThing returns. The 14 is added once, however many buildings match.
        if (g->prot && g->nutzer == index && gm_FindPersonByThing(g) == s) {
            out->summe1 += 14;
            out->summe2 += 14;
            break;
        }
    }
    if (!gm_Hooks.notiz)
        return;
    // The record has room for 16 notices; later ones are left out.
    for (int n = 0; n < 256 && out->anzahl < GM_NOTIZEN; n++) {
        // Reset on each pass so that no field of the previous notice carries over.
        GmNotiz z{};
        if (!gm_Hooks.notiz(n, &z) || z.person != index)
            continue;
        GmUebersichtNotiz& e = out->notiz[out->anzahl];
        e.event = z.event;
        e.notiz = z.notiz;
        e.text = z.text;
        e.wert = z.hatWert ? z.wert : 0;
        std::memcpy(&e.zeit, z.zeit, sizeof e.zeit);
        // The sum runs with the opposite sign: a notice worth 50 lowers it by 50.
        out->wertSumme -= e.wert;
        out->anzahl++;
    }
}

GebaeudeInst* gm_GetCityBuilding(int n)
{
    // Entry 0 only fills the gap, since n runs from 1 to 5. The order matches classes 1 to 5 of
    // gm_BuildingKindClass.
    static const int kKategorie[6] = {0, 15, 23, 24, 25, 26};
    if (n < 1 || n > 5 || !lpGebaeudeINST)
        return nullptr;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (g->prot && gm_GebKategorie(g->prot) == kKategorie[n])
            return g;
    }
    return nullptr;
}

// Returns 1 for classes 1 to 5 only. Classes 6 and 7 set klasse but return 0, and other categories
// return 0 with klasse untouched, so callers should preset it.
int gm_BuildingKindClass(int gebProt, int* klasse)
{
    int k = gm_GebKategorie(gebProt);
    int c = 0, r = 0;
    switch (k) {
    case 15: c = 1; r = 1; break;
    case 23: c = 2; r = 1; break;
    case 24: c = 3; r = 1; break;
    case 25: c = 4; r = 1; break;
    case 26: c = 5; r = 1; break;
    case 7: c = 6; break;
    case 4: case 16: c = 7; break;
    default: return 0;
    }
    if (klasse)
        *klasse = c;
    return r;
}

void init_FixBuilding30Parts()
{
    if (!lpGebaeudeINST)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (g->prot != 30)
            continue;
        // Only the direct children of the first object 255 are set. The value is fixed, so running
        // this again changes nothing.
        if (ObjektInst* teile = gm_FindInBaum(gm_FirstObjekt(g), 255))
            for (ObjektInst* o = gm_FirstChild(teile); o; o = gm_NextObjekt(o))
                o->menge = 2;
    }
}

float gm_BuildingTax(const Spieler* s, int gebProt, int i, int j)
{
    float kosten = eval_GetBaukosten(s, gebProt, i, j);
    // The profession line of the category's masters.
    const GebaeudeProt* p = gm_GebProt(gebProt);
    int zeile = p ? gm_GetBeruf(p->meisterCode[0]) : 0;
    return kosten * (zeile == 10 || zeile == 11 || zeile == 12 ? 9.0f : 3.0f);
}

float eval_GetProduktivitaet(GebaeudeInst* g, int n, const int32_t* workers)
{
    const GebaeudeProt* p = g && g->prot ? gm_GebProt(g->prot) : nullptr;
    if (!p)
        return 0.0f;
    float a = float(eval_GetProduktionWert(g, 1, 1));
    // Without a person working there in charge, the nutzer stands in.
    const Spieler* meister = gm_FindPersonByThing(g);
    if (!meister)
        meister = gm_SpielerAt(g->nutzer);
    float c = meister && (meister->art == 6 || meister->art == 7) ? float(meister->attribut[1]) / 1008.0f : 0.0f;
    float s = 0.0f, t = 0.0f;
    int i = 0;
    for (int k = 0; workers && k < n; k++) {
        const Spieler* w = gm_GetSpieler(workers[k]);
        if (!w)
            continue;
        // Only ids that resolve to a person count towards the averages.
        i++;
        if (w->dienerArt == p->arbeiterCode[0])
            s += 0.3f;
        t += gm_GetLebenRatio(w);
    }
    // Guards the division. With nobody found, s and t stay 0, and so does the factor (s + t).
    if (i) {
        s /= float(i);
        t /= float(i);
    }
    float e = gm_AverageFavour(g->nutzer, n, workers);
    float f = a * 0.01f + 1.0f + c;
    if (g->flags2 & 0x10)
        f += 0.1f;
    // wert65 of 2 and favour of 0.5 are neutral. With f 1.5, wert65 3, favour 0.5 and all workers
    // matching at life ratio 1, this is 1.6 * 1.3 = 2.08.
    return (float(g->wert65 - 2) * 0.1f + (e - 0.5f) * 0.25f + f) * (s + t);
}

// Ranges from 1 with none of the three parts to 4 with all of them.
int gm_CountMissingParts3(GebaeudeInst* g)
{
    return 1 + vorhanden(g, 634) + vorhanden(g, 635) + vorhanden(g, 658);
}

// Ranges from 2 to 6, one more for each part present.
int gm_CountMissingParts4(GebaeudeInst* g)
{
    return 2 + vorhanden(g, 628) + vorhanden(g, 638) + vorhanden(g, 654) + vorhanden(g, 657);
}

int gm_GetAusstattungStufe(GebaeudeInst* g)
{
    return 1 + vorhanden(g, 645) + vorhanden(g, 648);
}

// 10 with both parts, 7 with one, 4 with neither.
int gm_GetTheaterQualitaet(GebaeudeInst* g)
{
    return 10 - 3 * !vorhanden(g, 644) - 3 * !vorhanden(g, 649);
}

void gm_OpenStorage()
{
    gm_Hooks.stadtGebaeude = gm_GetCityBuilding;
}

int gm_Forward2627(int32_t person, int32_t amount)
{
    return cm_RequestAddAP(person, amount);
}

int32_t gm_GetLagerMenge(const ObjektInst* container, const ObjektInst* stack)
{
    return gm_GetUpgradeLevel(container, stack);
}
