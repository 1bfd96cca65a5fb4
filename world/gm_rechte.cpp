// Building rights by category, acquisition rules, ground plan symbols, staff lists,
// storage descriptions and the decorations of residence rooms.
#include "world/gm_rechte.h"

#include <cstring>

#include "world/hooks/sv_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"

namespace {

// ---- The rights table ---------------------------------------------------------------
// One row per group of categories. The plain rows combine: the base (or notOwner when a
// is not the owner), owner bits, user bits, and the master's bits for a user whose grade
// is among the master-slot codes; then the office bits. The other forms are decided in
// code by their kind.
enum Form : uint8_t { PLAIN, PUBLIC, CHAMBER, KAT7, KAT28, KAT29 };

// Raising this needs a row for each added category, or the static_assert below stops the build.
constexpr int kKategorien = 34;     // 0-33; 34 and above grant nothing

// A row may fill all eight places of kat and then has no end mark, so loops also stop at 8. Only
// the plain form reads fremd.
struct Row {
    uint8_t kat[8];         // categories, 0xFF ends
    Form form;
    int32_t basis;          // base for everyone
    int32_t fremd;          // base for a non-owner (instead of basis)
    int32_t owner;
    int32_t user;
    int32_t meister;        // a user who is a master of the building
    int32_t rat;            // office types 13-15
    uint8_t amtTyp;         // this office type adds amtBits (0 none)
    int32_t amtBits;
};

// The end mark is needed in shorter rows because the places left out are filled with 0, which is
// itself a category.
constexpr uint8_t E = 0xFF;
constexpr Row kRechte[] = {
    {{0, 27, E}, PLAIN, 0, 0, 0, 0, 0, 0, 0, 0},
    {{1, 15, E}, PLAIN, 0x5081, 0x5081, 0, 0, 0, 0x0702, 15, 0x0030},
    {{3, E}, PLAIN, 0, 0, 0, 0, 0, 0x0702, 10, 0x0030},
    {{2, 30, E}, PLAIN, 0, 0, 0x003C, 0x5661, 0, 0, 0, 0},
    {{4, 19, E}, PLAIN, 0, 0, 0x50BD, 0x44E1, 0x2200, 0, 0, 0},
    {{5, 8, 14, 18, 20, 21, 22, 32}, PLAIN, 0, 0x0081, 0x10BD, 0x4460, 0x2200, 0, 0, 0},
    {{6, E}, PLAIN, 0, 0x5001, 0x503D, 0x5660, 0, 0, 15, 0x0030},
    {{7, E}, KAT7, 1, 1, 0x103C, 0x4460, 0x2200, 0, 0, 0},
    {{9, E}, PLAIN, 0, 1, 0x403D, 0x54E1, 0x2200, 0, 0, 0},
    {{10, E}, PLAIN, 1, 1, 0, 0, 0, 0, 0, 0},
    {{11, 12, 13, 17, 31, E}, PUBLIC, 0x0081, 0x0081, 0x403C, 0x5670, 0, 0, 0, 0},
    {{16, E}, PLAIN, 0, 0, 0x003C, 0x54E1, 0x2200, 0, 0, 0},
    {{23, 24, 25, 26, E}, CHAMBER, 0x5081, 0x5081, 0, 0, 0, 0, 0, 0x52F1},
    {{28, E}, KAT28, 0, 0, 0, 0, 0, 0, 0, 0},
    {{29, E}, KAT29, 0, 0, 0, 0, 0, 0, 0, 0},
    {{33, E}, PLAIN, 0, 0, 0x003C, 0x0620, 0, 0, 0, 0},
};
constexpr int kRows = int(sizeof kRechte / sizeof kRechte[0]);

// Counts every mention, so a category listed twice within one row is caught as well as one listed
// in two rows.
constexpr int rowCount(int k)
{
    int n = 0;
    for (const Row& r : kRechte)
        for (int i = 0; i < 8 && r.kat[i] != E; i++)
            n += r.kat[i] == k;
    return n;
}
constexpr bool everyCategoryOnce()
{
    for (int k = 0; k < kKategorien; k++)
        if (rowCount(k) != 1)
            return false;
    return true;
}
static_assert(everyCategoryOnce(), "every building category 0-33 has exactly one rights row");

// The assertion above rules out -1 for categories 0 to 33, so the index built from this can be
// used without a further test.
constexpr int8_t rowOf(int k)
{
    for (int r = 0; r < kRows; r++)
        for (int i = 0; i < 8 && kRechte[r].kat[i] != E; i++)
            if (kRechte[r].kat[i] == k)
                return int8_t(r);
    return -1;
}
struct RowIndex {
    int8_t row[kKategorien];
    constexpr RowIndex() : row{}
    {
        for (int k = 0; k < kKategorien; k++)
            row[k] = rowOf(k);
    }
};
constexpr RowIndex kRowIndex;

// ---- The ground plan symbols ----------------------------------------------------------
struct Symbol {
    uint16_t prot;
    uint8_t offset;
};
// Several prototypes may share one symbol: 19, 9, 272 and 312 all have offset 1.
constexpr Symbol kGrundriss[] = {
    {19, 1},   {84, 2},   {21, 4},   {24, 13},  {20, 9},   {22, 24},  {23, 15},  {55, 0},
    {18, 25},  {9, 1},    {207, 32}, {214, 27}, {221, 31}, {288, 10}, {302, 28}, {270, 29},
    {272, 1},  {276, 30}, {313, 30}, {312, 1},  {311, 29}, {242, 14}, {230, 33}, {229, 33},
    {240, 11}, {247, 28}, {183, 21}, {186, 26}, {187, 5},  {77, 7},   {92, 20},  {96, 18},
    {101, 26}, {325, 2},  {326, 21}, {332, 22}, {116, 32}, {133, 32}, {280, 32}, {155, 32},
    {165, 28}, {243, 34}, {517, 35}, {539, 36}, {529, 37}, {630, 38}, {650, 39}, {639, 40},
    {587, 41}, {598, 42}, {614, 9},  {44, 32},  {45, 32},  {51, 32},
};

const Spieler* person(int a)
{
    return a >= 0 && a < GM_MAX_SPIELER && SpielerTab[a].index != GM_NO_SPIELER ? &SpielerTab[a] : nullptr;
}

// The codes end at the first 0, so a grade of 0 never counts as master.
bool istMeister(const GebaeudeProt& p, int d)
{
    for (int i = 0; i < 6 && p.meisterCode[i] != 0; i++)
        if (p.meisterCode[i] == d)
            return true;
    return false;
}

// The grade is the person's grade in the profession that belongs to the building category.
int grad(int a, int kategorie)
{
    return a >= 0 && a < GM_MAX_SPIELER ? gm_GetSpielerGrad(a, gm_GetBerufOfGebaeude(kategorie)) : 0;
}

bool nutztKat9(int a)
{
    if (!lpGebaeudeINST)
        return false;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (g.prot && g.nutzer == a && gm_GebKategorie(g.prot) == 9)
            return true;
    }
    return false;
}

// Collects the rights of person a in building g, or on object o inside it. The row's form picks
// the base, owner and user bits are added, then come corrections for single objects. s may be
// null, and then nobody counts as owner, user or office holder.
int32_t rechteImGebaeude(int a, const Spieler* s, GebaeudeInst* g, ObjektInst* o)
{
    int c = gm_GebKategorie(g->prot);
    if (c >= kKategorien)
        return 0;
    const GebaeudeProt* p = gm_GebProt(g->prot);
    const Row& r = kRechte[kRowIndex.row[c]];
    int t = s ? s->officeType : 0;
    // The person must exist as well as match: an index without a record gets neither role.
    bool O = s && g->besitzer == a;
    bool U = s && g->nutzer == a;
    bool M = U && p && (r.meister != 0) && istMeister(*p, grad(a, c));
    int32_t m = 0;
    switch (r.form) {
    case KAT29:
        // Returns at once, so neither the object corrections nor the test for a missing user at
        // the end apply to this category.
        return sv_ModelHooks.buildingRights ? sv_ModelHooks.buildingRights(s, g, o) : 0;
    case KAT28:
        m = s && (gm_GetBeruf(s->beruf) == 8 || nutztKat9(a)) ? 1 : 0;
        break;
    case CHAMBER:
        // Categories 23 to 26 go with guild offices 30 to 33. The matching holder gets amtBits in
        // place of the base.
        m = s && s->guildOffice == 30 + (c - 23) ? r.amtBits : r.basis;
        break;
    case KAT7:
        m = o && (o->prot == 229 || o->prot == 230) ? 0x1001 : 1;
        if (O)
            m |= r.owner;
        if (U)
            m |= r.user | (M ? r.meister : 0);
        else if (o && o->prot != 243)
            m |= 0x5000;
        break;
    case PUBLIC:
        // The base covers the building as a whole. For an object inside, only the user receives
        // it.
        if (!o || U)
            m = r.basis;
        m |= (O ? r.owner : 0) | (U ? r.user : 0);
        break;
    case PLAIN:
        // In category 5 an owner who is also user and master gets 0x10BD, 0x4460 and 0x2200,
        // together 0x76FD. In category 1 a stranger with office type 15 gets 0x5081, 0x0702 and
        // 0x0030, together 0x57B3.
        m = O ? r.basis : r.fremd;
        m |= (O ? r.owner : 0) | (U ? r.user : 0) | (M ? r.meister : 0);
        if (t >= 13 && t <= 15)
            m |= r.rat;
        if (r.amtTyp && t == r.amtTyp)
            m |= r.amtBits;
        break;
    }
    if (o) {
        if (o->prot == 288 || o->prot == 539 || o->prot == 639 || o->prot == 650)
            m |= 0x5000;
        else if (o->prot == 302)
            m |= 0x4000;
        // Comes after the bits are gathered because it takes some away again: without an office,
        // object 276 loses 0x4001 in these categories.
        if ((c == 1 || c == 3 || c == 15) && o->prot == 276 && t == 0)
            m &= ~0x4001;
    }
    // A building without a user grants nothing, whatever was gathered above.
    return g->nutzer == GM_NO_SPIELER ? 0 : m;
}

// ---- Storage descriptions --------------------------------------------------------------
constexpr int kHauptraum = 253;

// Which goods a storage description enters.
using Auswahl = bool (*)(int art, bool waren, bool flaeche);

// Describes the storage of a residence. info is zeroed first, so a failure leaves it empty, and
// lager is filled in only on success.
bool wohnInfo(GebaeudeInst* g, WohnInfo* info, bool waren, Auswahl nimmt)
{
    if (!info)
        return false;
    std::memset(info, 0, sizeof *info);
    if (!g || !g->prot || !gm_FindInListe(gm_ListOf(g), kHauptraum))
        return false;
    // Object 42 is preferred, and 278 is looked for only when there is none. The search covers the
    // subtrees, while the main room must be in the building's own list.
    ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(g), 42);
    if (!lager)
        lager = gm_FindInBaum(gm_FirstObjekt(g), 278);
    if (!lager)
        return false;
    bool flaeche = lager->prot == 278;
    int a = gm_GetU8(lager, OBJ_LAGER_A), b = gm_GetU8(lager, OBJ_LAGER_B);
    if (waren) {
        if (flaeche)
            return false;
        info->kapazitaet = a;
    } else {
        // Object 278 offers the larger of its two values and 42 only the second: with 12 and 8
        // that is 12 against 8.
        info->kapazitaet = flaeche && a > b ? a : b;
    }
    for (ObjektInst* o = gm_FirstChild(lager); o && info->anzahl < GM_WOHN_WAREN; o = gm_NextObjekt(o)) {
        if (!nimmt(gm_ObjArt(o->prot), waren, flaeche))
            continue;
        int n = info->anzahl++;
        info->kapazitaeten[n] = gm_GetStorageCapacity(lager);
        info->prot[n] = o->prot;
        info->bestand[n] = gm_GetUpgradeLevel(lager, o);
    }
    info->lager = lager;
    return true;
}

// ---- Decorations ------------------------------------------------------------------------
struct Deko {
    int prot[5];
    uint32_t nodes[64];
    int count;
};

// Keeps nodes whose tag has 1 in the top byte and an object prototype of kind 33 in the low 24
// bits. It returns 0 once the 64th node is stored, so that the array is not overrun.
int sammle(uint32_t node, void* user)
{
    Deko& d = *static_cast<Deko*>(user);
    int32_t tag = d3_ModelHooks.binding ? d3_ModelHooks.binding(node) : -1;
    if (tag == -1 || (uint32_t(tag) >> 24) != 1 || gm_ObjArt(tag & 0xFFFFFF) != 33)
        return 1;
    d.nodes[d.count++] = node;
    return d.count < 64 ? 1 : 0;
}

}  // namespace

// The first argument that applies decides: a building in use as a record, then another person,
// then an object. For another person, a gets 0x0800 only as user of that person's workplace.
int32_t gm_GetRechte(int a, GebaeudeInst* g, ObjektInst* o, const Spieler* other)
{
    const Spieler* s = person(a);
    if (g && g->prot)
        return rechteImGebaeude(a, s, g, o);
    if (other) {
        const GebaeudeInst* w = gm_Arbeitsplatz(other);
        return s && w && w->prot && w->nutzer == a ? 0x0800 : 0;
    }
    if (o) {
        if (o->prot >= 145 && o->prot <= 151)
            return gm_ObjArt(o->prot) == 6 ? 0x4001 : 1;
        // -1 has every bit set, so an object outside a building grants all rights unless it is one
        // of 145 to 151.
        return -1;
    }
    return 0;
}

// 1 means the building can be acquired and 0 that it cannot. 2 means the grade fits another
// building of the same category, or the stand is still too low.
int gm_CheckGebaeudeErwerb(int prot, int a)
{
    const Spieler* s = person(a);
    const GebaeudeProt* p = gm_GebProt(prot);
    if (!s || !p)
        return 0;
    int c = p->kategorie;
    int d = grad(a, c);
    switch (gm_GetGebaeudeGruppe(prot)) {
    case 1: case 7: case 8: {
        if (d == 0)
            return 0;
        if (istMeister(*p, d))
            return 1;
        int list[GM_MAX_GEBPROT];
        int n = gm_ListGebaeudeProtOfKategorie(c, list);
        for (int i = 0; i < n; i++)
            if (const GebaeudeProt* q = gm_GebProt(list[i]))
                if (istMeister(*q, d))
                    return 2;
        return 0;
    }
    case 2:
        return 0;
    case 3:
        return (s->officeType == 15 && (c == 1 || c == 6 || c == 15)) || (s->officeType == 10 && c == 3) ? 1 : 0;
    case 4:
        return d != 0 && istMeister(*p, d) ? 1 : 0;
    case 6: {
        // The required stand depends on the prototype: a stand of 3 is enough for 5 but gives 2
        // for 6, which asks for 4.
        int schwelle = prot == 4 ? 1 : prot == 5 ? 3 : prot == 6 || (prot >= 75 && prot <= 77) ? 4 : prot == 7 ? 5 : 0;
        return s->stand < schwelle ? 2 : 1;
    }
    default:
        return 1;
    }
}

int gm_GetGrundrissDaten(const ObjektInst* o)
{
    if (!o || !o->prot)
        return -1;
    int art = gm_ObjArt(o->prot);
    if (art != 2 && art != 6)
        return -1;
    for (const Symbol& e : kGrundriss)
        if (e.prot == o->prot)
            return GM_GRUNDRISS_BASIS + e.offset;
    return -1;
}

// Entry 0 holds the count, 1 to 12 and 13 to 24 the two kinds of worker, 25 to 36 the others and
// 37 a master. The caller must provide GM_PERSONAL entries, which are reset even when there is no
// building.
int32_t gm_GetPersonalListe(const GebaeudeInst* g, int32_t* list)
{
    if (!list)
        return 0;
    list[0] = 0;
    for (int i = 1; i < GM_PERSONAL; i++)
        list[i] = GM_NO_SPIELER;
    const GebaeudeProt* p = g && g->prot ? gm_GebProt(g->prot) : nullptr;
    if (!p)
        return 0;
    uint32_t h = gm_HandleOfGebaeude(g);
    int frei[3] = {1, 13, 25};
    const int ende[3] = {13, 25, 37};
    int32_t found = 0;
    for (int i = 0; i < GM_MAX_SPIELER; i++) {
        const Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER || s.hArbeit != h)
            continue;
        // Counts everyone who works here, including those who find their group's twelve places
        // taken, so the count can exceed the persons listed.
        found++;
        int art = s.dienerArt;
        int gruppe = art == p->arbeiterCode[0] ? 0 : art == p->arbeiterCode[1] ? 1 : 2;
        // Only someone outside both worker kinds can be the master, and only where both master
        // codes are set. A later match replaces an earlier one.
        if (gruppe == 2 && p->meisterCode[0] && p->meisterCode[1] &&
            (s.beruf == p->meisterCode[0] || s.beruf == p->meisterCode[1])) {
            list[37] = i;
            continue;
        }
        if (frei[gruppe] < ende[gruppe])
            list[frei[gruppe]++] = i;
    }
    list[0] = found;
    return found;
}

bool gm_GetWohnInfo(GebaeudeInst* g, WohnInfo* info, bool waren)
{
    return wohnInfo(g, info, waren, [](int art, bool w, bool flaeche) {
        bool ware = art == 23 || art == 37;
        return flaeche || (w ? ware : !ware);
    });
}

// Differs from gm_GetWohnInfo in that kind 37 is not a ware here, and that object 278 also leaves
// out kind 23.
bool gm_GetWohnInfo2(GebaeudeInst* g, WohnInfo* info, bool waren)
{
    return wohnInfo(g, info, waren, [](int art, bool w, bool) { return w ? art == 23 : art != 23; });
}

int gm_GetDekoProt(int i, int v)
{
    if (i < 0 || i > 4 || v <= 0)
        return 0;
    // The factor is 1/42 and the cast cuts towards zero: 5 and 42 give level 0, 70 gives 1 and 255
    // gives 5. Each i has six prototypes, so i 1 with 70 is GM_DEKO_BASIS + 7.
    int level = int(float(v) * 0.0238095242f - 0.5f);
    return GM_DEKO_BASIS + 6 * i + level;
}

void gm_UpdateWohnsitz(GebaeudeInst* g)
{
    if (!g || !g->prot || gm_GebKategorie(g->prot) != 2)
        return;
    // The rooms are gathered before any is updated, so the walk through the list is over when the
    // hooks run. At most 32 are handled.
    ObjektInst* rooms[32];
    int n = 0;
    for (ObjektInst* o = gm_FirstObjekt(g); o && n < 32; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == 2)
            rooms[n++] = o;
    for (int i = 0; i < n; i++)
        gm_UpdateWohnsitzRaum(g, rooms[i], g->nutzer);
}

// Does nothing unless this room is the one being shown and the needed hooks are set.
void gm_UpdateWohnsitzRaum(GebaeudeInst* g, ObjektInst* room, int a)
{
    if (!g || !room || !sv_ModelHooks.shownRoom || sv_ModelHooks.shownRoom() != room->id)
        return;
    if (!d3_ModelHooks.forEachObject || !d3_ModelHooks.showTree)
        return;
    Deko d{};
    const Spieler* s = person(a);
    // Without a valid person the wanted prototypes stay 0, and the loop below then hides every
    // decoration.
    for (int i = 0; i < 5; i++)
        d.prot[i] = s ? gm_GetDekoProt(i, s->attribut[i]) : 0;
    d3_ModelHooks.forEachObject(-1, 0, 0xC0, sammle, &d);
    for (int k = 0; k < d.count; k++) {
        uint32_t node = d.nodes[k];
        // Each node is hidden first and shown again only if it is one of the five wanted, which
        // clears decorations of an earlier level. binding needs no test here because sammle stores
        // nodes only when it is set.
        d3_ModelHooks.showTree(node, 0);
        int prot = d3_ModelHooks.binding(node) & 0xFFFFFF;
        for (int i = 0; i < 5; i++)
            if (d.prot[i] && d.prot[i] == prot) {
                d3_ModelHooks.showTree(node, 1);
                break;
            }
    }
}

void gm_OpenRechte()
{
    gm_Hooks.raumDeko = gm_UpdateWohnsitz;
}
