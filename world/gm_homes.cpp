// Homes and their residents.
#include "world/gm_homes.h"

#include <cmath>

#include "base/random.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_population.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Four capacity columns per prototype. The first is the resident limit that gm_HausKapazitaet
// reads; the others are only handed out by gm_GetHausKapazitaet.
struct Row {
    uint16_t v[4];
};

// Capacity rows by prototype; rows left out are zero.
Row capacity(int prot)
{
    // Indexed directly by prototype, so the row order matters and the row count must match the 47
    // tested below. Only prototypes 1 to 3 have a nonzero resident limit: 8, 12 and 20.
    static const Row kFirst[] = {
        {{0, 0, 0, 0}},     {{8, 50, 0, 0}},    {{12, 75, 0, 0}},   {{20, 125, 0, 0}},
        {{0, 8, 0, 0}},     {{0, 12, 0, 0}},    {{0, 15, 0, 0}},    {{0, 20, 0, 0}},
        {{0, 10, 0, 3}},    {{0, 15, 0, 9}},    {{0, 25, 0, 16}},   {{0, 20, 6, 20}},
        {{0, 30, 9, 60}},   {{0, 45, 12, 110}}, {{0, 30, 0, 10}},   {{0, 45, 0, 30}},
        {{0, 70, 0, 60}},   {{0, 10, 0, 10}},   {{0, 20, 0, 30}},   {{0, 25, 0, 60}},
        {{0, 30, 3, 15}},   {{0, 45, 6, 50}},   {{0, 80, 9, 120}},  {{0, 30, 3, 20}},
        {{0, 50, 5, 50}},   {{0, 75, 6, 100}},  {{0, 30, 0, 15}},   {{0, 50, 0, 35}},
        {{0, 75, 0, 70}},   {{0, 0, 0, 0}},     {{0, 30, 10, 30}},  {{0, 30, 10, 30}},
        {{0, 30, 10, 30}},  {{0, 30, 3, 20}},   {{0, 50, 5, 50}},   {{0, 75, 6, 100}},
        {{0, 20, 0, 5}},    {{0, 40, 0, 10}},   {{0, 100, 0, 20}},  {{0, 30, 12, 30}},
        {{0, 10, 0, 0}},    {{0, 30, 3, 20}},   {{0, 50, 5, 50}},   {{0, 75, 6, 100}},
        {{0, 30, 8, 20}},   {{0, 50, 10, 40}},  {{0, 75, 12, 80}},
    };
    static const Row kTriple[3] = {{{0, 30, 3, 20}}, {{0, 50, 5, 50}}, {{0, 75, 6, 100}}};
    static const Row kInn[3] = {{{0, 30, 4, 25}}, {{0, 50, 5, 40}}, {{0, 80, 6, 70}}};
    static const Row kSmall[3] = {{{0, 20, 0, 5}}, {{0, 40, 0, 10}}, {{0, 80, 0, 20}}};
    if (prot < 47)
        return kFirst[prot];
    // Prototypes 47 to 52 are two runs of three that share the rows: 47 and 50 both take row 0, 52
    // takes row 2.
    if (prot < 53)
        return kTriple[(prot - 47) % 3];
    if (prot < 56)
        return kInn[prot - 53];
    if (prot < 68)
        return kSmall[(prot - 56) % 3];
    return Row{{0, 0, 0, 0}};
}

// Gives -1 for null, an empty slot (prototype 0) or an unloaded prototype table, so callers can
// compare the result without checks of their own.
int kategorie(const GebaeudeInst* g)
{
    return g && g->prot && lpGebaeudePROT ? lpGebaeudePROT[g->prot].kategorie : -1;
}

// Share of places taken, such as 2 residents of 8 giving 0.25. A building without places counts as
// full, which also avoids dividing by zero.
float ratio(const GebaeudeInst* g)
{
    int cap = gm_HausKapazitaet(g);
    return cap > 0 ? float(gm_GetBewohner(g)) / float(cap) : 1.0f;
}

bool hasRoom(const GebaeudeInst* g)
{
    return gm_GetBewohner(g) < gm_HausKapazitaet(g);
}

// Persons this machine has picked for a job and not yet seen hired: their identifiers
// by table index. Local to the requesting machine, beside the shared model.
int32_t s_angeheuert[GM_MAX_SPIELER];
// True until the marks are filled with -1. Without that fill, the zeroed array would match a
// person whose identifier is 0.
bool s_angeheuertLeer = true;

void angeheuertInit()
{
    if (s_angeheuertLeer) {
        for (int32_t& v : s_angeheuert)
            v = -1;
        s_angeheuertLeer = false;
    }
}

// The rotating position of gm_GetWohnort.
int s_wohnortPos = -1;

}  // namespace

// The identifier is compared as well as the index, so a mark left by an earlier person does not
// carry over to one with another identifier in the same table slot.
bool gm_IsAngeheuert(const Spieler* s)
{
    angeheuertInit();
    return s && s->index < GM_MAX_SPIELER && s_angeheuert[s->index] == s->id && s->id != -1;
}

void gm_ClearAngeheuert(const Spieler* s)
{
    angeheuertInit();
    if (s && s->index < GM_MAX_SPIELER)
        s_angeheuert[s->index] = -1;
}

// Raising the flag first forces angeheuertInit to wipe all marks again. The rotation restarts too,
// so the next search begins at slot 0.
void gm_ResetAngeheuert()
{
    s_angeheuertLeer = true;
    angeheuertInit();
    s_wohnortPos = -1;
}

// Returns 0 and leaves out untouched for a prototype out of range, so the result must be checked
// before out is read.
int gm_GetHausKapazitaet(int prot, uint16_t out[4])
{
    if (prot < 0 || prot >= GM_MAX_GEBPROT)
        return 0;
    Row r = capacity(prot);
    for (int i = 0; i < 4; i++)
        out[i] = r.v[i];
    return 1;
}

int gm_HausKapazitaet(const GebaeudeInst* g)
{
    uint16_t v[4];
    return g && gm_GetHausKapazitaet(g->prot, v) ? v[0] : 0;
}

int gm_GetBewohner(const GebaeudeInst* g)
{
    return g ? g->ext[0] : 0;
}

// The category decides which room prototype is looked up in the building's object tree; other
// categories, and null, give null.
ObjektInst* gm_GetHausraum(GebaeudeInst* g)
{
    int prot;
    switch (kategorie(g)) {
    case 1: prot = 18; break;
    case 2: prot = 19; break;
    case 22: prot = 288; break;
    case 29: prot = 253; break;
    default: return nullptr;
    }
    return gm_FindInBaum(gm_FirstObjekt(g), prot);
}

// All checks come before the first change, so a refused move leaves the old home and both resident
// counts as they were. Moving into a home that is already full is refused even for someone living
// there.
bool gm_SetWohnung(Spieler* s, GebaeudeInst* g)
{
    if (!s || !g || !g->prot || !hasRoom(g))
        return false;
    // The old home must be found and its count lowered before hWohnung is overwritten, or that
    // place would stay taken.
    GebaeudeInst* alt = gm_GebaeudeOfHandle(s->hWohnung);
    if (alt && alt->prot && alt->ext[0] > 0)
        alt->ext[0]--;
    s->hWohnung = gm_HandleOfGebaeude(g);
    g->ext[0]++;
    return true;
}

// Looks for a category 1 building with room: the nearest when positions are known, otherwise the
// one with the lowest share of places taken. Failing that, it draws a category 22 building without
// testing its room, so the result of gm_SetWohnung still matters.
GebaeudeInst* gm_FindWohnung(GebaeudeInst* near)
{
    GebaeudeInst* choice = nullptr;
    float best = 100000000.0f;
    float nearPos[3];
    bool nearHas = near && near->hNode && d3_ModelHooks.worldPosition &&
                   d3_ModelHooks.worldPosition(near->hNode, nearPos);
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (kategorie(g) != 1 || (g->flags & 1) || !hasRoom(g))
            continue;
        float pos[3];
        if (nearHas && g->hNode && d3_ModelHooks.worldPosition(g->hNode, pos)) {
            float dx = pos[0] - nearPos[0], dy = pos[1] - nearPos[1], dz = pos[2] - nearPos[2];
            float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d < best) {
                best = d;
                choice = g;
            }
        } else if (!choice || ratio(g) < ratio(choice)) {
            choice = g;
        }
    }
    if (choice)
        return choice;
    // Collects at most 16 in slot order and stops after the first one with flag bit 0, which is
    // itself included. With three candidates and the second flagged, the draw is between the first
    // two.
    GebaeudeInst* inns[16];
    int n = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE && n < 16; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (kategorie(g) != 22)
            continue;
        inns[n++] = g;
        if (g->flags & 1)
            break;
    }
    return n ? inns[rnd_Int(n)] : nullptr;
}

// Returns the first match in table order and marks it, so a repeated call moves on to someone
// else. If the hiring is dropped, gm_ClearAngeheuert must be called before that person can be
// found again.
Spieler* gm_FindDienstbote(GebaeudeInst* g, int dienerArt, int beruf)
{
    if (dienerArt == 0 && beruf == 0)
        return nullptr;
    Spieler* user = g ? gm_SpielerAt(g->nutzer) : nullptr;
    for (int i = 0; i < GM_MAX_SPIELER; i++) {
        Spieler* s = gm_SpielerAt(uint16_t(i));
        if (!s || (s->art != DUMMY_NPC && s->art != MEISTER_NPC))
            continue;
        if (gm_IsAngeheuert(s) || s->hArbeit || s->beruf != beruf)
            continue;
        int stand;
        if (dienerArt != 0) {
            if (s->dienerArt != dienerArt && s->dienerArt != 0)
                continue;
            if (float(s->alter) < s->wachstum)
                continue;
            stand = gm_StandOfBerufCode(dienerArt);
        } else {
            stand = gm_GetBerufsStand(beruf);
        }
        // A stand of 2 accepts either sex; any other value must equal geschlecht.
        if (stand != 2 && stand != s->geschlecht)
            continue;
        // A relation of -30 already rules the person out, while -29 passes. Without a user for the
        // building the test is skipped.
        if (user && SpielerBeziehung[user->index][s->index] <= -30)
            continue;
        s_angeheuert[s->index] = s->id;
        return s;
    }
    return nullptr;
}

// Bit 0 creates a random person from the age alone, and bit 1 then writes the job and servant kind
// over it; without bit 0 both are passed at creation and bit 1 has no effect. Bit 2 places a model
// in the house room, and is silently skipped when there is no building or room.
Spieler* gm_NewEinwohner(int flags, int art, int alter, int beruf, int dienerArt, GebaeudeInst* g)
{
    uint16_t idx;
    if (flags & 1)
        idx = gm_NewNpcZufall(alter);
    else
        idx = gm_NewSpieler(art, -1, -1, alter, nullptr, beruf, dienerArt, 2);
    Spieler* s = gm_SpielerAt(idx);
    if (!s)
        return nullptr;
    if ((flags & 3) == 3) {
        s->beruf = uint8_t(beruf);
        s->dienerArt = uint8_t(dienerArt);
    }
    if ((flags & 4) && g) {
        if (ObjektInst* raum = gm_GetHausraum(g))
            gm_CreateSpielerModel(s->id, g->id, raum->id, nullptr, nullptr);
    }
    return s;
}

// Both outputs are preset to -1, so they are defined on every return. Someone without a home gets
// the next building of category 3, 15 or 22 in rotation, and roomId then stays -1.
GebaeudeInst* gm_GetWohnort(const Spieler* s, int32_t* buildingId, int32_t* roomId)
{
    if (buildingId)
        *buildingId = -1;
    if (roomId)
        *roomId = -1;
    if (!s || s->index == GM_NO_SPIELER || !lpGebaeudeINST)
        return nullptr;
    if (GebaeudeInst* home = gm_Wohnung(s)) {
        ObjektInst* raum = gm_GetHausraum(home);
        if (buildingId)
            *buildingId = home->id;
        if (roomId)
            *roomId = raum ? raum->id : -1;
        return home;
    }
    for (int n = 1; n <= GM_MAX_GEBAEUDE; ++n) {
        // Adding the table size keeps the index from going negative while the position is -1. The
        // last step, n equal to the table size, comes back to the previous hit, so a single
        // suitable building is found every time.
        const int i = (s_wohnortPos + n + GM_MAX_GEBAEUDE) % GM_MAX_GEBAEUDE;
        GebaeudeInst* g = &lpGebaeudeINST[i];
        const int k = kategorie(g);
        if (k == 3 || k == 15 || k == 22) {
            s_wohnortPos = i;
            if (buildingId)
                *buildingId = g->id;
            return g;
        }
    }
    return nullptr;
}
