// Building instances, rooms, parts and storage.
#include "world/gm_gebaeude.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>

#include "world/hooks/ai_model_hooks.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/gv_model_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_money.h"
#include "world/cm_session.h"
#include "world/gm_hooks.h"
#include "world/init_city.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

// Result buffer of gm_GetStandardTeile, overwritten by each successful lookup. Only the first
// gm_StandardTeileAnzahl entries are valid; older ones may remain behind them. Its ten places
// match StandardZeile::teile, so a full row fits.
uint32_t gm_StandardTeileListe[10];
uint16_t gm_StandardTeileAnzahl;

namespace {

// One prototype and its standard parts. Places not listed are zero, and the readers skip zeros.
struct StandardZeile {
    uint8_t prot;
    uint16_t teile[10];
};

// The row with prototype 0 ends the table, so new rows go before it. The rows of 75 to 77 are
// empty but still count as found: gm_GetStandardTeile reports success with no parts, and
// gm_EnsureGebaeudeTeile still creates their list object 255.
const StandardZeile kStandardTeile[] = {
    {41, {468, 341, 342}},
    {42, {468, 341, 342, 344, 343}},
    {43, {468, 341, 342, 344, 343, 345, 346}},
    {50, {469, 347, 348}},
    {51, {469, 347, 348, 349, 350}},
    {52, {469, 347, 348, 349, 350, 352, 351}},
    {33, {471, 365, 366}},
    {34, {471, 365, 366, 367, 368}},
    {35, {471, 365, 366, 367, 368, 369, 370}},
    {23, {472, 371, 372}},
    {24, {472, 371, 372, 373, 375}},
    {25, {472, 371, 372, 373, 375, 376, 374}},
    {47, {470, 353, 354}},
    {48, {470, 353, 354, 355, 356}},
    {49, {470, 353, 354, 355, 356, 357, 358}},
    {53, {473, 377, 378}},
    {54, {473, 377, 378, 379, 380}},
    {55, {473, 377, 378, 379, 380, 381, 382}},
    {20, {474, 359, 360}},
    {21, {474, 359, 360, 361, 362}},
    {22, {474, 359, 360, 361, 362, 363, 364}},
    {72, {552, 553, 554}},
    {73, {552, 553, 554, 555, 556}},
    {74, {552, 553, 554, 555, 556, 557, 558}},
    {31, {463, 461, 462}},
    {75, {}},
    {76, {}},
    {77, {}},
    {81, {689, 690, 691}},
    {82, {689, 690, 691, 692, 693}},
    {83, {689, 690, 691, 692, 693, 694, 695}},
    {78, {662, 663, 664}},
    {79, {662, 663, 664, 665, 666}},
    {80, {662, 663, 664, 665, 666, 667, 668}},
    {32, {464, 465, 466, 467}},
    {30, {458, 459, 460}},
    {0, {}},
};

// 64 entries of 24 bytes each.
constexpr int kPflanzenBytes = 1536;
constexpr int kLaborBytes = 60;

// Side records by building slot; these arrays own the memory. The building record holds only slot
// + 1 as a handle, with 0 for none, so slot 4 has handle 5.
uint8_t* g_pflanzen[GM_MAX_GEBAEUDE];
uint8_t* g_labor[GM_MAX_GEBAEUDE];

// The one building query.
struct GebaeudeFilter {
    // The default of each criterion means "not asked for". For owner and user it is 0x7FFF, not
    // 0xFFFF, so a search for buildings with no user stays possible.
    int prot = 0xFF;
    int32_t id = -1;
    int owner = 0x7FFF;
    int user = 0x7FFF;
    int kategorie = 0xFF;
    bool any = false;
    int cursor = -1;
    bool first = false;
    int examined = 0;
};

// There is a single search state. Starting a new search inside a gm_FindNextGebaeude loop replaces
// the criteria and position of the outer one.
GebaeudeFilter g_q;

// The pointer has to point into lpGebaeudeINST; a copy of a record would give a meaningless slot.
int slotOf(const GebaeudeInst* g)
{
    return static_cast<int>(g - lpGebaeudeINST);
}

const GebaeudeProt* protOf(const GebaeudeInst* g)
{
    return g ? gm_GebProt(g->prot) : nullptr;
}

int kategorieOf(const GebaeudeInst* g)
{
    const GebaeudeProt* p = protOf(g);
    return p ? p->kategorie : 0;
}

// Both kinds open a room section in a prototype's part list: the entries after such a part belong
// to it until the next one.
bool isRaumArt(int prot)
{
    int a = gm_ObjArt(prot);
    return a == 2 || a == 6;
}

// All criteria asked for must hold. With none given the result is false, so a walk over every
// building needs GM_GFIND_ANY; that flag does not loosen the other criteria.
bool matches(const GebaeudeInst* g)
{
    bool m = g_q.any;
    if (g_q.prot != 0xFF) {
        if (g->prot != g_q.prot)
            return false;
        m = true;
    }
    if (g_q.id != -1) {
        if (g->id != g_q.id)
            return false;
        m = true;
    }
    if (g_q.owner != 0x7FFF) {
        if (g->besitzer != g_q.owner)
            return false;
        m = true;
    }
    if (g_q.user != 0x7FFF) {
        if (g->nutzer != g_q.user)
            return false;
        m = true;
    }
    // Comes last because it settles the result by itself once the earlier criteria have passed.
    if (g_q.kategorie != 0xFF)
        return kategorieOf(g) == g_q.kategorie;
    return m;
}

// Turns a missing hook or text into an empty string, so callers may read the first character
// without a null test.
const char* text(int index)
{
    if (!gm_Hooks.text)
        return "";
    const char* t = gm_Hooks.text(GM_TXT_GEBAEUDE, index);
    return t ? t : "";
}

bool nameUsed(const char* name)
{
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (g.prot && std::strncmp(g.name, name, sizeof g.name) == 0)
            return true;
    }
    return false;
}

void copyName(char (&dst)[32], const char* src)
{
    // Clearing the whole field first leaves no stale bytes behind a short name, and since at most
    // 31 characters are copied the terminator stays.
    std::memset(dst, 0, sizeof dst);
    for (size_t i = 0; i + 1 < sizeof dst && src[i]; i++)
        dst[i] = src[i];
}

// Each prototype has a block of 14 texts: 0 is the fallback, 2 to 13 are the names to choose from.
// Prototype 5 thus draws from texts 72 to 83. A random number is used only when at least one name
// is free.
void chooseName(GebaeudeInst* g)
{
    char candidates[12][32];
    int n = 0;
    for (int i = 2; i < 14; i++) {
        const char* t = text(g->prot * 14 + i);
        // 31 characters plus the terminator just fill a candidate. Names already borne by a
        // building are passed over.
        if (!*t || std::strlen(t) > 31 || nameUsed(t))
            continue;
        std::memcpy(candidates[n], t, std::strlen(t) + 1);
        n++;
    }
    if (n > 0)
        copyName(g->name, candidates[rnd_Int(n)]);
    else if (*text(g->prot * 14 + 2))
        copyName(g->name, text(g->prot * 14 + 0));
    else
        copyName(g->name, "");
}

// Storage sizes of the prototype: object 42 (minimum 2) or area 278 (minimum 6).
void setLagerSize(ObjektInst* lager, const GebaeudeProt* p, int minimum)
{
    // With a two-part size, or no size at all, both values are written and raised to the minimum:
    // A 0, B 4 and minimum 2 give 2 and 4. With only a single size A alone is written and B keeps
    // its value.
    if (p->lagerA || p->lagerB || p->lagerEinzel == 0) {
        gm_SetU8(lager, OBJ_LAGER_A, p->lagerA < minimum ? minimum : p->lagerA);
        gm_SetU8(lager, OBJ_LAGER_B, p->lagerB < minimum ? minimum : p->lagerB);
    } else {
        gm_SetU8(lager, OBJ_LAGER_A, p->lagerEinzel < minimum ? minimum : p->lagerEinzel);
    }
}

const StandardZeile* standardZeile(int prot)
{
    for (const StandardZeile* z = kStandardTeile; z->prot; z++)
        if (z->prot == prot)
            return z;
    return nullptr;
}

uint8_t* sideRecord(uint8_t** table, const GebaeudeInst* g, int offset)
{
    if (!g || !lpGebaeudeINST)
        return nullptr;
    uint32_t h = gm_GetU32(g, offset);
    int slot = slotOf(g);
    // The handle must name the building's own slot. A zero handle, or a value that belongs to
    // another slot, gives null instead of a foreign record.
    if (h != uint32_t(slot) + 1)
        return nullptr;
    return table[slot];
}

// Clears the handle together with the memory, so that sideRecord returns null afterwards.
void freeSide(uint8_t** table, GebaeudeInst* g, int offset)
{
    int slot = slotOf(g);
    m_free(table[slot]);
    table[slot] = nullptr;
    gm_SetU32(g, offset, 0);
}

// Returns the universe that was selected before, for restoreUniverse; -1 when there is no hook,
// which restoreUniverse ignores.
int withUniverse(int universe)
{
    return d3_ModelHooks.selectUniverse ? d3_ModelHooks.selectUniverse(universe, 1) : -1;
}

void restoreUniverse(int previous)
{
    if (d3_ModelHooks.selectUniverse && previous >= 0)
        d3_ModelHooks.selectUniverse(previous, 0);
}

} // namespace

GebaeudeInst* gm_FindFreeGebaeude()
{
    if (!lpGebaeudeINST)
        return nullptr;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
        if (!lpGebaeudeINST[i].prot)
            return &lpGebaeudeINST[i];
    return nullptr;
}

GebaeudeInst* gm_GetGebaeude(int32_t id)
{
    if (!lpGebaeudeINST)
        return nullptr;
    // The prototype has to be tested too, because gm_FreeGebaeude leaves the identifier in a freed
    // slot.
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
        if (lpGebaeudeINST[i].prot && lpGebaeudeINST[i].id == id)
            return &lpGebaeudeINST[i];
    return nullptr;
}

// Fills a free slot: fixed starting values, a name, the parts its prototype asks for, then what
// the single prototype needs. Returns null when the prototypes are not loaded, the number is out
// of range or the table is full.
GebaeudeInst* gm_NewGebaeude(int prot, uint16_t besitzer)
{
    if (!gm_ProtsLoaded() || prot <= 0 || prot >= GM_MAX_GEBPROT)
        return nullptr;
    GebaeudeInst* g = gm_FindFreeGebaeude();
    if (!g)
        return nullptr;
    const GebaeudeProt* p = &lpGebaeudePROT[prot];
    int slot = slotOf(g);
    // Records still attached to the slot would be lost once the new building puts its own there,
    // so they go first.
    if (g_pflanzen[slot] || g_labor[slot]) {
        m_free(g_pflanzen[slot]);
        m_free(g_labor[slot]);
        g_pflanzen[slot] = g_labor[slot] = nullptr;
    }
    std::memset(g, 0, sizeof *g);
    // Prototype and identifier have to be set before the parts are made: gm_AllocRaum rejects a
    // building without a prototype, and new objects name g->id as their parent.
    g->prot = static_cast<uint8_t>(prot);
    g->id = NaechsteId++;
    g->besitzer = besitzer;
    g->nutzer = besitzer;
    g->wert57 = 32000;
    g->lohnStufe = 100;
    g->wert65 = 2;
    g->wert69 = 100;
    g->preisFaktor = 1.0f;
    g->zustand = 100;
    g->wert149 = -1;
    g->flagWort = 1;
    g->wert165 = -1;

    // Production settings are kept only for an owner of kind REMOTE_PLAYER; gm_SetBesitzer and
    // gm_FreeGebaeude take them away again.
    Spieler* owner = gm_SpielerAt(besitzer);
    if (owner && owner->art == REMOTE_PLAYER && ai_ModelHooks.addProdSetting)
        ai_ModelHooks.addProdSetting(owner->id, g);

    chooseName(g);

    // In a part list 0 ends the list, 0xFFFF is a gap, the low 15 bits are the object prototype
    // and the top bit says it is created now. 0x802A creates object 42, while 0x002A merely names
    // it.
    bool raeume = false;
    for (int i = 0; i < 64 && p->teile[i] != 0; i++) {
        uint16_t t = p->teile[i];
        if (t == 0xFFFF)
            continue;
        int e = t & 0x7FFF;
        bool raum = isRaumArt(e);
        // Set even for a room that is not created now, so that its contents are not placed
        // directly in the building.
        if (raum)
            raeume = true;
        if (!(t & 0x8000))
            continue;
        // gm_AllocRaum creates the room's contents itself. Only entries ahead of the first room
        // become objects of the building, so nothing is made twice.
        if (raum)
            gm_AllocRaum(g, e);
        else if (!raeume)
            gm_NewObjekt(g->id, e, 1);
    }

    for (ObjektInst* o = gm_FirstObjekt(g); o; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == 2 && o->prot != 253) {
            g->hauptraum = o->prot;
            break;
        }
    // Overrides the first room found above where another object is the main room: 253 in office
    // buildings, 84 in category 4. If that object is missing, the earlier value stays.
    if (ObjektInst* h = gm_GetHauptraum(g))
        g->hauptraum = h->prot;

    if (gm_IsAmtsgebaeude(g))
        g->transport = 5000;

    // Settings of single prototypes. Several write to the extension bytes, whose meaning depends
    // on the prototype.
    switch (prot) {
    case 4: case 5: case 6: case 7:
        gm_SetI32(g, GEB_GRUENDER, owner ? owner->id : -1);
        std::memcpy(reinterpret_cast<uint8_t*>(g) + GEB_GRUENDUNG, &Jetzt, sizeof Jetzt);
        break;
    case 11: case 12: case 13:
        gm_SetI32(g, GEB_EXT, -1);
        break;
    case 14: case 15: case 16:
        gm_SetI32(g, 101, 10);
        gm_SetI32(g, 105, 3);
        gm_SetI32(g, 109, 5);
        break;
    case 20: case 21: case 22:
        if (ObjektInst* b = gm_NewObjekt(g->id, 437, 1)) {
            gm_SetU8(b, 28, 255);
            gm_SetU8(b, 29, 255);
            gm_SetI32(b, 30, -1);
            gm_SetU8(b, 34, 0);
        }
        break;
    case 30:
        if (uint8_t* map = static_cast<uint8_t*>(m_alloc_debug(kPflanzenBytes, "f3_gm:PlantMap"))) {
            for (int i = 0; i < 64; i++) {
                map[i * 24 + 13] = 255;
                gm_SetI32(map + i * 24, 20, 0);
            }
            g_pflanzen[slot] = map;
            // The handle is stored only after a successful allocation; otherwise the field keeps
            // the zero from the clearing above.
            gm_SetU32(g, GEB_PFLANZEN, uint32_t(slot) + 1);
        }
        [[fallthrough]];
    case 31: case 32:
        g->transport = 100;
        g->preisFaktor = 0.8f;
        break;
    case 53: case 54: case 55:
        std::memset(g->ext, 0, 12);
        break;
    case 71:
        g->transport = 80000;
        break;
    case 72: case 73: case 74:
        if (gv_ModelHooks.allocFriedhof)
            gm_SetU32(g, GEB_FRIEDHOF, gv_ModelHooks.allocFriedhof(g, 3));
        break;
    case 75: case 76: case 77:
        if (uint8_t* lab = static_cast<uint8_t*>(m_alloc_debug(kLaborBytes, "AHM_INFO"))) {
            gm_SetI32(lab, 0, -1);
            g_labor[slot] = lab;
            gm_SetU32(g, GEB_LABOR, uint32_t(slot) + 1);
        }
        break;
    case 38:
        // Replaces whatever main room was found above.
        g->hauptraum = 270;
        break;
    default:
        break;
    }
    // Has to follow the creation of the parts, since it looks for storage objects that already
    // exist in the building.
    gm_SetLagerGroesse(g);
    gm_EnsureGebaeudeTeile(g);
    return g;
}

ObjektInst* gm_AllocRaum(GebaeudeInst* g, int raumProt)
{
    // Space for 64 more objects is demanded before the first is created, so that a full table does
    // not leave a room half furnished by its part list, which has at most 64 entries.
    if (!gm_ProtsLoaded() || !g || !g->prot || AnzahlObjekte + 64 >= GM_MAX_OBJEKTE)
        return nullptr;
    const GebaeudeProt* p = protOf(g);
    ObjektInst* raum = gm_NewObjekt(g->id, raumProt, 1);
    if (!raum)
        return nullptr;
    int i = 0;
    // The room's entry is found whether or not its top bit is set, so rooms not created with the
    // building can be added later. With repeated entries the first one supplies the contents.
    while (i < 64 && p->teile[i] != 0 && (p->teile[i] == 0xFFFF || (p->teile[i] & 0x7FFF) != raumProt))
        i++;
    if (i < 64 && p->teile[i] != 0) {
        for (i++; i < 64 && p->teile[i] != 0; i++) {
            uint16_t t = p->teile[i];
            if (t == 0xFFFF)
                continue;
            int e = t & 0x7FFF;
            // The next room's section starts here.
            if (isRaumArt(e))
                break;
            if (t & 0x8000)
                gm_NewObjekt(raum->id, e, 1);
        }
    }
    // The storage object is made with the room but gets the building as its parent, while the
    // storage area below keeps the room.
    if (ObjektInst* lager = gm_FindInListe(gm_ListOf(raum), 42)) {
        lager->menge = 2;
        lager->parent = g->id;
        setLagerSize(lager, p, 2);
    }
    if (ObjektInst* flaeche = gm_FindInBaum(gm_FirstChild(raum), 278)) {
        flaeche->menge = 2;
        flaeche->parent = raum->id;
        setLagerSize(flaeche, p, 6);
    }
    // These stalls get a fixed size of 12 and 0 in place of the prototype's sizes set just above,
    // and a list object 255 for their goods.
    if ((raumProt >= 146 && raumProt <= 151) || raumProt == 731) {
        if (ObjektInst* f = gm_FindInListe(gm_ListOf(raum), 278)) {
            gm_SetU8(f, OBJ_LAGER_A, 12);
            gm_SetU8(f, OBJ_LAGER_B, 0);
            f->menge = 3;
        } else {
            err_Message("gm_AllocRaum(): ob_LAGERFLAECHE_ALLGEMEIN is missing in ob_MARKTSTAND!");
        }
        if (ObjektInst* waren = gm_NewObjekt(raum->id, 255, 1)) {
            uint16_t goods[16];
            int n = gm_Hooks.stallWaren ? gm_Hooks.stallWaren(static_cast<uint16_t>(raumProt), goods, 16) : 0;
            // The hook may report more goods than the array holds, so the loop is bounded by both.
            for (int k = 0; k < n && k < 16; k++)
                gm_NewObjekt(waren->id, goods[k], 1);
        }
    }
    return raum;
}

// Can be repeated without harm: it creates the list object 255 only when absent and adds only the
// parts not yet in it.
void gm_EnsureGebaeudeTeile(GebaeudeInst* g)
{
    if (!g || !g->prot || !gm_ProtsLoaded())
        return;
    for (const StandardZeile* z = kStandardTeile; z->prot; z++) {
        if (z->prot != g->prot)
            continue;
        ObjektInst* liste = gm_FindInBaum(gm_FirstObjekt(g), 255);
        if (!liste)
            liste = gm_NewObjekt(g->id, 255, 1);
        if (!liste)
            return;
        for (uint16_t t : z->teile)
            if (t && !gm_FindInListe(gm_ListOf(liste), t))
                gm_NewObjekt(liste->id, t, 2);
    }
}

int gm_GetStandardTeile(const GebaeudeInst* g)
{
    // Reset before any test, so a failed call leaves an empty list and not the previous building's
    // count. Returns 0 when a row was found and 1 otherwise.
    gm_StandardTeileAnzahl = 0;
    if (!g || !gm_ProtsLoaded())
        return 1;
    const StandardZeile* z = standardZeile(g->prot);
    if (!z)
        return 1;
    for (uint16_t t : z->teile)
        if (t)
            gm_StandardTeileListe[gm_StandardTeileAnzahl++] = t;
    return 0;
}

bool gm_HasCityBuilding(int n)
{
    return gm_Hooks.stadtGebaeude && gm_Hooks.stadtGebaeude(n) != nullptr;
}

// Returns the storage area 278, which may be null even though storage object 42 was sized.
ObjektInst* gm_SetLagerGroesse(GebaeudeInst* g)
{
    const GebaeudeProt* p = protOf(g);
    if (!p)
        return nullptr;
    if (ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(g), 42))
        setLagerSize(lager, p, 2);
    ObjektInst* flaeche = gm_FindInBaum(gm_FirstObjekt(g), 278);
    // Only a single size is applied to the area, and without a minimum. For two-part sizes the
    // area keeps the values it already has.
    if (flaeche && !p->lagerA && !p->lagerB && p->lagerEinzel)
        gm_SetU8(flaeche, OBJ_LAGER_A, p->lagerEinzel);
    return flaeche;
}

int gm_DelGebaeudeObjekt(GebaeudeInst* g, int prot)
{
    if (!g)
        return -3;
    int r = gm_DelObjektByProt(gm_ListOf(g), prot);
    // Only the result -2 of the deletion is passed on, as -3, the same value as for a missing
    // building; everything else counts as success.
    if (r == -2)
        return -3;
    return 0;
}

// Maps a prototype's category to the coarser group that gm_GetLager and gm_GetStadtLager choose
// by. Categories without an entry give 0.
int gm_GetGebaeudeGruppe(int prot)
{
    switch (gm_GebKategorie(prot)) {
    case 8: case 14: case 18: case 20: case 21: case 22: case 29: case 31: case 32: return 1;
    case 11: case 12: case 13: return 2;
    case 1: case 3: case 6: case 15: return 3;
    case 7: return 4;
    case 23: case 24: case 25: case 26: return 5;
    case 2: case 30: return 6;
    case 19: return 7;
    case 4: case 5: case 9: return 8;
    case 33: return 9;
    default: return 0;
    }
}

bool gm_IsMarktplatz(const GebaeudeInst* g)
{
    return g && kategorieOf(g) == 10;
}

bool gm_IsAmtsgebaeude(const GebaeudeInst* g)
{
    if (!g)
        return false;
    switch (kategorieOf(g)) {
    case 11: case 12: case 13: case 16: case 28: case 29: case 31: return true;
    default: return false;
    }
}

bool gm_IsKirche(const GebaeudeInst* g)
{
    return g && kategorieOf(g) == 7;
}

// Walks the prototype's part list, not the objects present. The first entry of kind 2 other than
// 253 decides: if that room has not been created the result is null, and later rooms are not
// tried.
static ObjektInst* ersterRaum(GebaeudeInst* g)
{
    const GebaeudeProt* p = protOf(g);
    if (!p)
        return nullptr;
    for (int i = 0; i < 64 && p->teile[i] != 0; i++) {
        uint16_t t = p->teile[i];
        if (t == 0xFFFF)
            continue;
        int e = t & 0x7FFF;
        if (gm_ObjArt(e) == 2 && e != 253)
            return gm_FindInListe(gm_ListOf(g), e);
    }
    return nullptr;
}

ObjektInst* gm_GetLager(GebaeudeInst* g)
{
    if (!protOf(g))
        return nullptr;
    // The group is tested before the office check in the default branch. This matters for category
    // 29, which is an office building but belongs to group 1, so it looks for 517 before anything
    // else.
    switch (gm_GetGebaeudeGruppe(g->prot)) {
    case 1: case 7: case 8: {
        int want = 0;
        switch (kategorieOf(g)) {
        case 29: want = 517; break;
        case 22: want = 302; break;
        case 4: want = 84; break;
        case 31: want = 253; break;
        default: break;
        }
        // If the special object is absent, the search falls back to the first room.
        if (want)
            if (ObjektInst* o = gm_FindInListe(gm_ListOf(g), want))
                return o;
        return ersterRaum(g);
    }
    case 4:
        return gm_FindInListe(gm_ListOf(g), 247);
    default:
        if (gm_IsAmtsgebaeude(g))
            return gm_FindInListe(gm_ListOf(g), 253);
        return ersterRaum(g);
    }
}

// Office buildings and category 4 have a fixed main room and give null without it. The others take
// the first existing object of kind 2 except 253, whatever the order in the prototype.
ObjektInst* gm_GetHauptraum(GebaeudeInst* g)
{
    if (!protOf(g))
        return nullptr;
    if (gm_IsAmtsgebaeude(g))
        return gm_FindInListe(gm_ListOf(g), 253);
    if (kategorieOf(g) == 4)
        return gm_FindInListe(gm_ListOf(g), 84);
    for (ObjektInst* o = gm_FirstObjekt(g); o; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == 2 && o->prot != 253)
            return o;
    return nullptr;
}

// Finds the store in a city building that stands behind this one: group 5 leads to a guild's
// object 322, group 3 to object 277 in city building 1. Other groups have none.
ObjektInst* gm_GetStadtLager(GebaeudeInst* g)
{
    if (!protOf(g) || !gm_Hooks.stadtGebaeude)
        return nullptr;
    int gruppe = gm_GetGebaeudeGruppe(g->prot);
    if (gruppe == 5) {
        // The current player's office decides here, not the user of the building passed in.
        Spieler* s = gm_SpielerAt(AktSpieler);
        if (!s || s->guildOffice < 30 || s->guildOffice > 33)
            return nullptr;
        // Offices 30 to 33 stand for city buildings 2 to 5, so office 31 leads to building 3.
        GebaeudeInst* t = gm_Hooks.stadtGebaeude(s->guildOffice - 28);
        return t ? gm_FindInBaum(gm_FirstObjekt(t), 322) : nullptr;
    }
    if (gruppe == 3) {
        GebaeudeInst* t = gm_Hooks.stadtGebaeude(1);
        return t ? gm_FindInBaum(gm_FirstObjekt(t), 277) : nullptr;
    }
    return nullptr;
}

ObjektInst* gm_GetKontorLager(int n)
{
    if (!gm_Hooks.stadtGebaeude)
        return nullptr;
    GebaeudeInst* t = gm_Hooks.stadtGebaeude(n);
    return t ? gm_FindInBaum(gm_FirstObjekt(t), n == 1 ? 277 : 322) : nullptr;
}

// Compares straight-line distances in world space. Both buildings need a scene node, and office
// buildings and market places are never returned.
GebaeudeInst* gm_FindNaechstesGebaeude(GebaeudeInst* g, int kategorie)
{
    float a[3], b[3];
    if (!g || !g->hNode || !d3_ModelHooks.worldPosition || !d3_ModelHooks.worldPosition(g->hNode, a) ||
        !lpGebaeudeINST)
        return nullptr;
    GebaeudeInst* best = nullptr;
    float bestD = 100000000.0f;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* o = &lpGebaeudeINST[i];
        if (!o->prot || o == g || !o->hNode || kategorieOf(o) != kategorie || gm_IsAmtsgebaeude(o) ||
            gm_IsMarktplatz(o) || !d3_ModelHooks.worldPosition(o->hNode, b))
            continue;
        float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                            (a[2] - b[2]) * (a[2] - b[2]));
        // Strictly smaller, so at equal distance the lower slot wins.
        if (d < bestD) {
            bestD = d;
            best = o;
        }
    }
    return best;
}

// Differs from gm_FindNaechstesGebaeude in three ways: it matches the exact prototype, accepts
// only buildings without a user, and measures between local positions.
GebaeudeInst* gm_FindNaechstesFreiesGebaeude(GebaeudeInst* g, int prot)
{
    float a[3], b[3];
    if (!g || !g->hNode || !d3_ModelHooks.localPosition || !d3_ModelHooks.localPosition(g->hNode, a) ||
        !lpGebaeudeINST)
        return nullptr;
    GebaeudeInst* best = nullptr;
    float bestD = 100000000.0f;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* o = &lpGebaeudeINST[i];
        if (!o->prot || o == g || !o->hNode || o->prot != prot || o->nutzer != GM_NO_SPIELER ||
            gm_IsAmtsgebaeude(o) || gm_IsMarktplatz(o) || !d3_ModelHooks.localPosition(o->hNode, b))
            continue;
        float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                            (a[2] - b[2]) * (a[2] - b[2]));
        if (d < bestD) {
            bestD = d;
            best = o;
        }
    }
    return best;
}

int gm_GetGebaeudeGroesse(const GebaeudeInst* g)
{
    const GebaeudeProt* p = protOf(g);
    return p ? p->stufe : 0;
}

// A place of level 1 takes levels up to 1, level 2 up to 2 and level 3 up to 7; any other place
// takes only level 0. A level 3 building thus does not fit a level 2 place.
bool gm_PasstGroesse(const GebaeudeInst* platz, const GebaeudeInst* g)
{
    int lp = gm_GetGebaeudeGroesse(platz);
    int lg = gm_GetGebaeudeGroesse(g);
    switch (lp) {
    case 1: return lg < 2;
    case 2: return lg < 3;
    case 3: return lg <= 7;
    default: return lg <= 0;
    }
}

// Counts what the prototype lists for a room, not the objects that exist. Entries count with or
// without the top bit; those of kind 33 are left out.
int gm_CountTeil(const GebaeudeInst* g, const ObjektInst* teil)
{
    const GebaeudeProt* p = protOf(g);
    if (!p || !teil)
        return 0;
    // The stored count is capped at the size of the array.
    int n = p->teileAnzahl > 64 ? 64 : p->teileAnzahl;
    int i = 0;
    for (; i < n; i++)
        if (p->teile[i] != 0xFFFF && (p->teile[i] & 0x7FFF) == teil->prot)
            break;
    if (i >= n)
        return 0;
    int count = 0;
    for (i++; i < n && p->teile[i] != 0; i++) {
        uint16_t t = p->teile[i];
        if (t == 0xFFFF)
            continue;
        int e = t & 0x7FFF;
        if (isRaumArt(e))
            break;
        if (gm_ObjArt(e) != 33)
            count++;
    }
    return count;
}

int gm_GetGebaeudeZustand(const GebaeudeInst* g)
{
    return g ? g->zustand : 0;
}

uint8_t* gm_GetPflanzenKarte(const GebaeudeInst* g)
{
    return sideRecord(g_pflanzen, g, GEB_PFLANZEN);
}

uint8_t* gm_GetLabor(const GebaeudeInst* g)
{
    // The prototype is checked first because other prototypes keep different values in their
    // extension bytes.
    return (g && g->prot >= 75 && g->prot <= 77) ? sideRecord(g_labor, g, GEB_LABOR) : nullptr;
}

// Gives the building a zeroed plant map in place of any earlier one; pointers to the old map
// become invalid. If memory runs out the handle is 0 and the result null.
uint8_t* gm_AttachPflanzenKarte(GebaeudeInst* g)
{
    if (!g || !lpGebaeudeINST)
        return nullptr;
    int slot = slotOf(g);
    m_free(g_pflanzen[slot]);
    g_pflanzen[slot] = static_cast<uint8_t*>(m_alloc_debug(kPflanzenBytes, "f3g:PlantMap"));
    if (g_pflanzen[slot])
        std::memset(g_pflanzen[slot], 0, kPflanzenBytes);
    gm_SetU32(g, GEB_PFLANZEN, g_pflanzen[slot] ? uint32_t(slot) + 1 : 0);
    return g_pflanzen[slot];
}

// As for the plant map, but the first value starts at -1, as in a new building.
uint8_t* gm_AttachLabor(GebaeudeInst* g)
{
    if (!g || !lpGebaeudeINST)
        return nullptr;
    int slot = slotOf(g);
    m_free(g_labor[slot]);
    g_labor[slot] = static_cast<uint8_t*>(m_alloc_debug(kLaborBytes, "AHM_INFO"));
    if (g_labor[slot]) {
        std::memset(g_labor[slot], 0, kLaborBytes);
        gm_SetI32(g_labor[slot], 0, -1);
    }
    gm_SetU32(g, GEB_LABOR, g_labor[slot] ? uint32_t(slot) + 1 : 0);
    return g_labor[slot];
}

// Exchanges all side records with the caller's arrays, and with them the ownership of the memory.
// The handles inside the building records are untouched, so the building table has to be exchanged
// to match.
void gm_SwapSideRecords(uint8_t* pflanzen[GM_MAX_GEBAEUDE], uint8_t* labor[GM_MAX_GEBAEUDE])
{
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        std::swap(g_pflanzen[i], pflanzen[i]);
        std::swap(g_labor[i], labor[i]);
    }
    // A running search holds a position in the previous table, so it is ended.
    g_q.cursor = -1;
}

// Releases what hangs on the building before the slot is marked free. The prototype must stay set
// until the end, because it selects which side record there is to free.
int gm_FreeGebaeude(GebaeudeInst* g)
{
    if (!g)
        return -1;
    if (!g->prot)
        return -2;
    Spieler* user = gm_SpielerAt(g->nutzer);
    if (user && user->art == REMOTE_PLAYER && ai_ModelHooks.removeProdSetting)
        ai_ModelHooks.removeProdSetting(user->id, g);
    if (g->prot == 30)
        freeSide(g_pflanzen, g, GEB_PFLANZEN);
    if (g->prot >= 72 && g->prot <= 74) {
        // The hook still needs the handle in the record, so the field is cleared only afterwards.
        if (gm_GetU32(g, GEB_FRIEDHOF) && gv_ModelHooks.freeFriedhof)
            gv_ModelHooks.freeFriedhof(g);
        gm_SetU32(g, GEB_FRIEDHOF, 0);
    }
    if (g->prot >= 75 && g->prot <= 77)
        freeSide(g_labor, g, GEB_LABOR);
    // Persons refer to buildings by handle. Without this step they would live or work in whatever
    // building takes the slot next.
    uint32_t h = gm_HandleOfGebaeude(g);
    for (int i = 0; i < GM_MAX_SPIELER; i++) {
        if (SpielerTab[i].hArbeit == h)
            SpielerTab[i].hArbeit = 0;
        if (SpielerTab[i].hWohnung == h)
            SpielerTab[i].hWohnung = 0;
    }
    gm_FreeObjektListe(gm_ListOf(g));
    // Only the prototype marks a slot as free; the other fields keep their old values until
    // gm_NewGebaeude clears them.
    g->prot = 0;
    return 0;
}

void gm_ClearGebaeude()
{
    if (!lpGebaeudeINST)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
        if (lpGebaeudeINST[i].prot)
            gm_FreeGebaeude(&lpGebaeudeINST[i]);
    // Catches side records that gm_FreeGebaeude did not reach, since it frees them by prototype
    // and only for slots in use.
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        m_free(g_pflanzen[i]);
        m_free(g_labor[i]);
        g_pflanzen[i] = g_labor[i] = nullptr;
    }
    std::memset(lpGebaeudeINST, 0, sizeof(GebaeudeInst) * GM_MAX_GEBAEUDE);
    g_q.cursor = -1;
}

// Starts a search from a list in which each key is followed by its value, except GM_GFIND_ANY,
// which has none. count is the number of keys, not of list entries.
GebaeudeInst* gm_FindGebaeudeV(int count, const int32_t* e)
{
    g_q = GebaeudeFilter{};
    int k = 0;
    for (int i = 0; i < count; i++) {
        switch (e[k++]) {
        case GM_GFIND_PROT: g_q.prot = e[k++] & 0xFF; break;
        case GM_GFIND_ID: g_q.id = e[k++]; break;
        case GM_GFIND_OWNER: g_q.owner = e[k++] & 0xFFFF; break;
        case GM_GFIND_USER: g_q.user = e[k++] & 0xFFFF; break;
        case GM_GFIND_KATEGORIE: g_q.kategorie = e[k++] & 0xFF; break;
        case GM_GFIND_ANY: g_q.any = true; break;
        default: break;
        }
    }
    g_q.cursor = 0;
    // Makes the first step look at slot 0 itself; later steps begin one past the last hit.
    g_q.first = true;
    return gm_FindNextGebaeude();
}

GebaeudeInst* gm_FindGebaeude(int count, ...)
{
    int32_t e[32];
    int n = 0, keys = 0;
    va_list ap;
    va_start(ap, count);
    // Stopping at 30 leaves space for one more key with its value in the 32 entries. Only the keys
    // really read are passed on, so the list is never read past its filled part.
    for (; keys < count && n < 30; keys++) {
        int32_t key = va_arg(ap, int32_t);
        e[n++] = key;
        // Key 2 carries no value, so nothing more may be taken from the arguments for it.
        if (key >= GM_GFIND_PROT && key <= GM_GFIND_KATEGORIE && key != 2)
            e[n++] = va_arg(ap, int32_t);
    }
    va_end(ap);
    return gm_FindGebaeudeV(keys, e);
}

// Goes on from the last hit with the criteria of the last search. The position is a slot number,
// so freeing the building just returned does not by itself disturb the walk.
GebaeudeInst* gm_FindNextGebaeude()
{
    if (g_q.cursor < 0 || !lpGebaeudeINST || g_q.examined > GM_MAX_GEBAEUDE)
        return nullptr;
    int i = g_q.first ? g_q.cursor : g_q.cursor + 1;
    g_q.first = false;
    for (; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot)
            continue;
        g_q.examined++;
        if (matches(g)) {
            g_q.cursor = i;
            return g;
        }
    }
    // After the last hit further calls return null until a new search is started.
    g_q.cursor = -1;
    return nullptr;
}

// Changes owner and user and brings along what depends on the user: production settings, home,
// workers, carts and the marks on the building. Returns the new user, or -1 for an empty slot.
int gm_SetBesitzer(GebaeudeInst* g, uint16_t besitzer, uint16_t nutzer)
{
    if (!g || !g->prot)
        return -1;
    g->besitzer = besitzer;
    // Without a new user only the owner changes; the present user and everything tied to that
    // person stay.
    if (nutzer == GM_NO_SPIELER)
        return besitzer;
    // The old user must be fetched before g->nutzer is overwritten below.
    Spieler* alt = gm_SpielerAt(g->nutzer);
    Spieler* neu = gm_SpielerAt(nutzer);
    if (g->nutzer != nutzer) {
        if (alt && alt->art == REMOTE_PLAYER && ai_ModelHooks.removeProdSetting)
            ai_ModelHooks.removeProdSetting(alt->id, g);
        if (neu && neu->art == REMOTE_PLAYER && ai_ModelHooks.addProdSetting)
            ai_ModelHooks.addProdSetting(neu->id, g);
    }
    uint32_t h = gm_HandleOfGebaeude(g);
    // Runs even when the user stays the same; for category 2 the home may then be set again below.
    if (alt && alt->hWohnung == h)
        alt->hWohnung = 0;
    g->nutzer = nutzer;
    int kat = kategorieOf(g);
    if (kat == 2) {
        if (gm_Hooks.raumDeko)
            gm_Hooks.raumDeko(g);
        if (neu) {
            GebaeudeInst* home = gm_Wohnung(neu);
            // The new user moves in only if the present home has no higher prototype number.
            // Someone living in prototype 7 who gains a 5 stays in the 7.
            if (!home || home->prot <= g->prot)
                neu->hWohnung = h;
        }
    }
    bool human = neu && (neu->art == REMOTE_PLAYER || neu->art == RELATIVE_PLAYER);
    if (human) {
        // The building's worker: the first person of kind 1, 2, 6 or 7 with a
        // profession whose workplace it is, the new user himself included.
        for (int i = 0; i < GM_MAX_SPIELER; i++) {
            Spieler& s = SpielerTab[i];
            bool kind = s.art == MEISTER_NPC || s.art == POLITICIAN_NPC || s.art == REMOTE_PLAYER ||
                        s.art == RELATIVE_PLAYER;
            if (s.index == GM_NO_SPIELER || !kind || s.hArbeit != h || s.beruf == 0)
                continue;
            s.beruf = 0;
            s.status &= ~1u;
            // In these two categories the person loses the workplace as well as the profession.
            if (kat == 5 || kat == 9)
                s.hArbeit = 0;
            break;
        }
    }
    if (lpObjekteINST && neu) {
        for (int i = 0; i < GM_MAX_OBJEKTE; i++) {
            ObjektInst& o = lpObjekteINST[i];
            // Carts belong to a building through the identifier in their own record, not as its
            // children, so the whole object table has to be searched.
            if (!o.prot || gm_ObjArt(o.prot) != 29 || gm_GetI32(&o, OBJ_KARREN_GEB) != g->id)
                continue;
            o.owner = neu->id;
            for (ObjektInst* c = gm_FirstChild(&o); c; c = gm_NextObjekt(c))
                if (c->prot == 477)
                    c->owner = neu->id;
            if (human && neu->wappen && o.hFigur && d3_ModelHooks.selectTextureSet) {
                // The texture change has to happen in the universe of the cart's figure; the
                // earlier selection is put back afterwards.
                int previous = ch_ModelHooks.universe ? withUniverse(ch_ModelHooks.universe(o.hFigur)) : -1;
                uint32_t mesh = o.hNode;
                // Without a node of its own the cart's mesh is obtained through its figure.
                if (!mesh && ch_ModelHooks.transport)
                    mesh = ch_ModelHooks.transport(o.hFigur);
                if (mesh)
                    d3_ModelHooks.selectTextureSet(mesh, neu->wappen - 1433);
                restoreUniverse(previous);
            }
        }
    }
    // Skipped when the city becomes the user, or when the building has no scene node.
    if (!(neu && neu->art == GM_KIND_STADT) && g->hNode) {
        int previous = withUniverse(0);
        if (sv_ModelHooks.removePennants)
            sv_ModelHooks.removePennants(g->hNode);
        if (neu && gm_IsPlayerKind(neu->art) && sv_ModelHooks.unlinkBuildingNode)
            sv_ModelHooks.unlinkBuildingNode(g);
        restoreUniverse(previous);
    }
    return nutzer;
}

namespace {

// The hook has precedence; otherwise the first person of the city's kind is taken, and -1 if there
// is none.
int32_t stadtPersonId()
{
    if (gm_Hooks.stadtPerson)
        return gm_Hooks.stadtPerson();
    for (int i = 0; i < GM_MAX_SPIELER; i++)
        if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].art == GM_KIND_STADT)
            return SpielerTab[i].id;
    return -1;
}

constexpr const char* kKaufGruppe = "buy_building";

}  // namespace

// Sells a building by queuing commands in one group; owner, money and home are not changed here
// directly. Returns -1 when the building or buyer is unknown or the group cannot be opened,
// otherwise the result of closing the group.
int gm_BuyGebaeude(int32_t gebaeudeId, int32_t kaeuferId, int32_t preis, uint32_t event, int einziehen)
{
    GebaeudeInst* g = gm_GetGebaeude(gebaeudeId);
    if (!g || !gm_GetSpieler(kaeuferId)) {
        err_Message("gm_BuyGebaeude(): invalid building or buyer");
        return -1;
    }
    if (cm_RequestGroupBegin(kKaufGruppe) < 0)
        return -1;
    int stadt = gm_Hooks.stadtNummer ? gm_Hooks.stadtNummer() : 0;
    // An owner is told of the sale and receives the price. For a building without one the city
    // person takes that place, through the checked payment.
    if (const Spieler* alt = gm_SpielerAt(g->besitzer)) {
        if (he_CommandHooks.messageBoxQuickjump)
            he_CommandHooks.messageBoxQuickjump(alt->id, 6118, g->id, kaeuferId, preis, 1535,
                                                "_NACHRICHTEN_HS_30");
        cm_RequestPay(alt->id, kaeuferId, stadt, preis);
    } else {
        cm_RequestPayChecked(stadtPersonId(), kaeuferId, stadt, preis);
    }
    cm_RequestSetBesitzer(g->id, kaeuferId, kaeuferId);
    // Only category 2 can become a home, so the wish to move in is ignored for the rest.
    if (einziehen && kategorieOf(g) == 2)
        cm_RequestSetWohnung(kaeuferId, g->id);
    // The sale is over: the event ends at its next run, one second from now.
    HeUpdateFields felder;
    std::memset(&felder, 0, sizeof felder);
    if (event && he_CommandHooks.updateFields && he_CommandHooks.updateFields(event, &felder)) {
        felder.runTime = Jetzt;
        gm_AddTime(&felder.runTime, 0, 0, 1);
        cm_RequestSetHEFields(-1, &felder);
    }
    cm_RequestSetFlags(g->id, offsetof(GebaeudeInst, flags), 2, 0, 2);
    // Always closed, so that nothing behind the group is held back.
    return cm_RequestGroupEnd(kKaufGruppe);
}

// Builds "gb_" plus the prototype's name in capitals: Haus becomes gb_HAUS. At most 32 characters
// of the name are used, so 3 + 32 + 1 bytes fit the 40. On failure out is an empty string.
bool gm_GebaeudeGroupName(int prot, char out[40])
{
    out[0] = 0;
    const GebaeudeProt* p = gm_GebProt(prot);
    if (!p)
        return false;
    std::memcpy(out, "gb_", 3);
    int n = 0;
    // The cast matters because toupper must not be given a negative character value.
    for (; n < 32 && p->name[n]; ++n)
        out[3 + n] = char(std::toupper(static_cast<unsigned char>(p->name[n])));
    out[3 + n] = 0;
    return true;
}

bool gm_IsGebaeudeGroupFile(int prot, const char* file)
{
    char base[40];
    if (!file || !gm_GebaeudeGroupName(prot, base))
        return false;
    // The groups' folder below the data root, or with the GfxPath root in front.
    const std::string gfx = init_GetGfxPath();
    const char* rest = nullptr;
    // The path is joined without a separator, so gfx has to bring its own. The first prefix that
    // fits is kept.
    for (const std::string& prefix : {gfx + "gebaeude/*" + base, std::string("gebaeude/*") + base}) {
        const size_t n = prefix.size();
        if (!rest && std::strlen(file) >= n && strncasecmp(file, prefix.c_str(), n) == 0)
            rest = file + n;
    }
    if (!rest)
        return false;
    // Reading rest[1] is within the string, as the underscore before it is not the terminator.
    if (rest[0] == '_' && std::toupper(static_cast<unsigned char>(rest[1])) >= 'A' &&
        std::toupper(static_cast<unsigned char>(rest[1])) <= 'Z')
        rest += 2;
    // The remainder must be exactly the extension, so a longer name that merely begins the same,
    // such as gb_HAUS2.ogr, is refused.
    return strcasecmp(rest, ".ogr") == 0;
}
