// The weapon table, the fighter slots, orders, the field's tables and the small
// queries every part of a fight uses.
#include "cutscenes/kampf_records.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "cutscenes/cut_random.h"
#include "cutscenes/kampf_labels.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "world/cm_delta.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"

// Holds the shared state of a fight and answers questions about it: which weapon a person fights
// with, which fighters are present and fit, how far things are apart and which order a fighter
// has. The fight works on person copies in kampf_Fighters. kampf_FighterTab is a snapshot of those
// slots, so kampf_ListFighters must run again after slots, characters or the current universe
// change. Weapon lookups search a person's direct contents and fall back to the last table row.
// Goods, cash and attributes change through cm_Request commands, while the tables here are written
// in place and emptied by kampf_ClearRecords.
const KampfWaffe kampf_Waffen[KAMPF_WAFFEN] = {
    {340, 120, 5, 20, 4, 80.0f, "kampf/stich", 4451, KAMPF_NAHKAMPF},
    {342, 95, 10, 15, 4, 80.0f, "kampf/streich", 4452, KAMPF_NAHKAMPF},
    {344, 80, 20, 40, 4, 80.0f, "kampf/hieb", 4453, KAMPF_NAHKAMPF},
    {370, 110, 5, 10, 5, 80.0f, "kampf/stich", 4454, KAMPF_NAHKAMPF},
    {366, 100, 5, 10, 5, 80.0f, "kampf/stich", 4455, KAMPF_NAHKAMPF},
    {372, 100, 0, 30, 6, 200.0f, "kampf/werfen", 4456, KAMPF_WERFEN},
    {374, 90, 0, 30, 6, 200.0f, "kampf/werfen", 4457, KAMPF_WERFEN},
    {350, 60, 5, 20, 3, 400.0f, "kampf/schiessen_pistole", 4458, KAMPF_SCHIESSEN},
    {352, 70, 10, 30, 3, 600.0f, "kampf/schiessen_armbrust", 4459, KAMPF_SCHIESSEN},
    {0, 150, 2, 8, 5, 80.0f, "kampf/schlagen1", 4451, KAMPF_NAHKAMPF},
};
float kampf_DefenderFactor = 1.0f;
int32_t kampf_MasterId = -1;

KampfFighter kampf_Fighters[KAMPF_FIGHTERS];
// Borrowed pointers into kampf_Fighters, packed at the front; entries from kampf_FighterCount on
// are null.
KampfFighter* kampf_FighterTab[KAMPF_FIGHTERS];
int kampf_FighterCount = 0;
bool kampf_DebugSwitch = false;

KampfBombe kampf_Bomben[KAMPF_BOMBEN];
KampfTopf kampf_Toepfe[KAMPF_TOEPFE];
int32_t kampf_Panels[KAMPF_PANELS];
int32_t kampf_Balken[KAMPF_BALKEN];
KampfFlagge kampf_Flaggen[KAMPF_FLAGGEN];
int kampf_FlaggenCount = 0;
int32_t kampf_FightId = -1;

namespace {

// Every slot free from the start.
[[maybe_unused]] const bool s_cleared = (kampf_ClearRecords(), true);

// Relies on the row with prototype 0 being the last one, so a new weapon row has to go in before
// it.
const KampfWaffe& bareHands()
{
    return kampf_Waffen[KAMPF_WAFFEN - 1];
}

// The first object of his direct contents whose prototype has a weapon row.
ObjektInst* firstWeapon(const Spieler* s, const KampfWaffe** row)
{
    if (!s || s->index == GM_NO_SPIELER)
        return nullptr;
    // Prototype 0 is skipped before the lookup because kampf_FindWaffe(0) matches the bare-hands
    // row. Only the top level is walked, so a weapon inside a container does not count as carried.
    for (ObjektInst* o = gm_FirstObjekt(s); o; o = gm_NextObjekt(o))
        if (o->prot != 0)
            if (const KampfWaffe* w = kampf_FindWaffe(o->prot)) {
                *row = w;
                return o;
            }
    return nullptr;
}

// Melee weapons ignore the amount; shooting and throwing ones use it as their charges and need at
// least 1.
bool usable(const KampfWaffe* w, const ObjektInst* o)
{
    return w->art == KAMPF_NAHKAMPF || o->menge > 0;
}

ChCharacter* characterOf(const Spieler* s)
{
    return s && s->hFigur ? ch_FromHandle(s->hFigur) : nullptr;
}

// Folds a missing universe, a missing map and an empty grid into one null, so callers test a
// single pointer.
D3SuperMap* superMap()
{
    D3SuperMap* m = d3_Universe ? d3_Universe->superMap : nullptr;
    return m && m->entries && m->size > 0 ? m : nullptr;
}

bool worldPosition(const D3SceneObject* o, D3Vector* out)
{
    if (!o)
        return false;
    // An object's position is relative to its parent, so it must be converted before two objects
    // can be compared.
    d3_ParentToWorld(o, &o->position, out);
    return true;
}

// Needs a slot in use, a character and that character's body; when one is missing it returns false
// and out must not be read.
bool fighterPosition(const KampfFighter* f, D3Vector* out)
{
    const ChCharacter* c = kampf_InUse(f) ? characterOf(&f->sp) : nullptr;
    return c && worldPosition(c->body, out);
}

// Height is left out: offsets of 3 in x and 4 in z give 5, whatever the difference in y.
float groundDistance(const D3Vector& a, const D3Vector& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Walks siblings in the loop and children by recursion, so weapons inside containers go too,
// unlike in firstWeapon. The person is named as the giver at every depth, and -1 as the receiver.
void sellTree(ObjektInst* first, int32_t personId)
{
    for (ObjektInst* o = first; o; o = gm_NextObjekt(o)) {
        if (o->prot != 0 && kampf_FindWaffe(o->prot))
            cm_RequestSellObjekt(-1, personId, o->prot, o->menge, eval_CurrentMarket(), 0);
        sellTree(gm_FirstChild(o), personId);
    }
}

}  // namespace

// ---- Weapons ------------------------------------------------------------------------

const KampfWaffe* kampf_FindWaffe(uint32_t prot)
{
    for (const KampfWaffe& w : kampf_Waffen)
        if (w.prot == prot)
            return &w;
    return nullptr;
}

// Only the first weapon counts. With an empty pistol before a sword, the result is bare hands, not
// the sword. The result is never null, so callers read it without a check.
const KampfWaffe* kampf_GetWaffe(const Spieler* person)
{
    const KampfWaffe* w = nullptr;
    const ObjektInst* o = firstWeapon(person, &w);
    return o && usable(w, o) ? w : &bareHands();
}

const KampfWaffe* kampf_GetAnyWaffe(const Spieler* person)
{
    const KampfWaffe* w = nullptr;
    return firstWeapon(person, &w) ? w : &bareHands();
}

// Unlike kampf_GetWaffe this can return null, since bare hands have no object.
ObjektInst* kampf_GetWaffenObjekt(const Spieler* person)
{
    const KampfWaffe* w = nullptr;
    ObjektInst* o = firstWeapon(person, &w);
    return o && usable(w, o) ? o : nullptr;
}

void kampf_SellWaffen(const Spieler* person)
{
    if (person && person->index != GM_NO_SPIELER)
        sellTree(gm_FirstObjekt(person), person->id);
}

void kampf_ShowWaffe(Spieler* person)
{
    const KampfWaffe* w = kampf_GetWaffe(person);
    char model[40] = "";
    if (w->prot != 0)
        if (const ObjektProt* p = gm_ObjProt(int(w->prot))) {
            // The prototype's name is a fixed-size field that may fill its whole width, so the
            // copy has one extra byte for the terminator.
            char name[sizeof p->name + 1];
            std::memcpy(name, p->name, sizeof p->name);
            name[sizeof p->name] = 0;
            for (char* c = name; *c; ++c)
                *c = char(std::toupper(static_cast<unsigned char>(*c)));
            std::snprintf(model, sizeof model, "ob_%s", name);
        }
    ChCharacter* c = characterOf(person);
    if (!c || !c->body)
        return;
    // An empty model means bare hands or a prototype that was not found; either way the hand is
    // cleared, but only when something is in it.
    if (!model[0]) {
        if (c->rightHand)
            ch_AttachObject(c, CH_HAND_RIGHT, nullptr);
        return;
    }
    // The same model is already in the hand, so it is not attached again. Case is ignored because
    // the built name is in upper case.
    if (c->rightHand && strcasecmp(c->rightHand->name, model) == 0)
        return;
    ch_AttachObject(c, CH_HAND_RIGHT, model);
}

int32_t kampf_DrawProzent(const KampfWaffe* w)
{
    // An empty or reversed range returns the minimum; without this the unsigned difference below
    // could wrap to a huge number.
    if (!w || w->schadenMax <= w->schadenMin)
        return w ? w->schadenMin : 0;
    // For the row of prototype 340, with 5 and 20, this is cut_rnd(15) + 5, giving 5 to 19.
    return int32_t(cut_rnd(uint32_t(w->schadenMax - w->schadenMin))) + w->schadenMin;
}

// ---- Fighters -----------------------------------------------------------------------

KampfFighter* kampf_GetFighter(int32_t id)
{
    for (KampfFighter& f : kampf_Fighters)
        if (kampf_InUse(&f) && f.sp.id == id)
            return &f;
    return nullptr;
}

// Rebuilds the table from nothing, clearing it first so that no pointer from a longer earlier list
// stays behind the new count.
void kampf_ListFighters()
{
    kampf_FighterCount = 0;
    for (KampfFighter*& p : kampf_FighterTab)
        p = nullptr;
    for (KampfFighter& f : kampf_Fighters) {
        const ChCharacter* c = kampf_InUse(&f) ? characterOf(&f.sp) : nullptr;
        // The character's universe is tested for null first, otherwise a character without one
        // would match while no universe is current.
        if (c && c->universe && c->universe == d3_Universe)
            kampf_FighterTab[kampf_FighterCount++] = &f;
    }
}

// Only the value 4 counts as poisoned here; 3 and 2 still pass. A fighter without a character
// passes as well, since only an existing one can be hidden.
bool kampf_IsStanding(const KampfFighter* f)
{
    if (!kampf_InUse(f) || f->sp.lebt == KAMPF_AUSSER_GEFECHT || f->sp.lebt == KAMPF_VERGIFTET)
        return false;
    const ChCharacter* c = characterOf(&f->sp);
    return !c || !(c->flags & CHF_HIDDEN);
}

// Sides are told apart by the leader pointer alone: two fighters without a leader are not enemies,
// but one without and one with a leader are.
bool kampf_IsEnemy(const KampfFighter* a, const KampfFighter* b)
{
    return a && b && a->leader != b->leader;
}

// The debug switch is tested first and grants the right even for a null fighter or an index out of
// range.
uint32_t kampf_GetRechte(uint16_t playerIndex, const KampfFighter* f)
{
    if (kampf_DebugSwitch)
        return KAMPF_RECHT_BEFEHL;
    if (!f || !f->leader || playerIndex >= GM_MAX_SPIELER)
        return 0;
    return f->leader == &SpielerTab[playerIndex] ? uint32_t(KAMPF_RECHT_BEFEHL) : 0u;
}

// Goes through kampf_GetWaffe, so an empty pistol counts as bare hands with 0.3. A life ratio of
// 0.5, attribute 168 and a short sword give 0.5 x 168 x 0.8 = 67.2.
float kampf_GetStaerke(const Spieler* person)
{
    if (!person)
        return 0.0f;
    float factor;
    switch (kampf_GetWaffe(person)->prot) {
    case KAMPF_DOLCH: factor = 0.5f; break;
    case KAMPF_KURZSCHWERT: case KAMPF_GIFTDOLCH: case KAMPF_SCHATTENDOLCH: factor = 0.8f; break;
    case KAMPF_LANGSCHWERT: factor = 1.0f; break;
    case KAMPF_PISTOLE: case KAMPF_ARMBRUST: factor = 0.7f; break;
    case KAMPF_BOMBE: case KAMPF_TOPF: factor = 0.9f; break;
    default: factor = 0.3f; break;
    }
    return gm_GetLebenRatio(person) * gm_GetAttribut(person, 3) * factor;
}

int kampf_GetParteiTyp(const GebaeudeInst* building)
{
    const GebaeudeProt* p = building ? gm_GebProt(building->prot) : nullptr;
    if (!p)
        return 0;
    switch (p->kategorie) {
    case 16: return 1;
    case 4: return 2;
    default: return 0;  // 19, the town guard, and any other
    }
}

// Cash needs both persons, goods need both storage objects; either part can be missing and the
// other still runs. The commands are sent from here, so a second call would take loot again.
int32_t kampf_Beute(const GebaeudeInst* loserBuilding, const GebaeudeInst* winnerBuilding, const Spieler* winner,
                    const Spieler* loser)
{
    const int market = eval_CurrentMarket();
    int32_t value = 0;
    if (winner && loser) {
        int32_t cash = eval_GetGeld(loser);
        // Debts count as no cash, so the loser's negative balance never turns into a payment the
        // other way.
        cash = cash < 0 ? 0 : (cash > 640000 ? 640000 : cash);
        // The share is 0.070 to 0.119, so cash of 10,000 yields about 700 to 1,190.
        value = int32_t((float(cut_rnd(50)) * 0.001f + 0.07f) * float(cash));
        if (value > 0)
            cm_RequestPayChecked(winner->id, loser->id, market, value);
    }
    ObjektInst* into = winnerBuilding ? gm_FindInBaum(gm_FirstObjekt(winnerBuilding), 278) : nullptr;
    ObjektInst* from = loserBuilding ? gm_FindInBaum(gm_FirstObjekt(loserBuilding), 42) : nullptr;
    if (into && from) {
        for (ObjektInst* o = gm_FirstChild(from); o; o = gm_NextObjekt(o)) {
            // The stored amount; what the winner's room has no space for stays.
            const int32_t stored = gm_GetUpgradeLevel(from, o);
            if (stored <= 0)
                continue;
            // Takes 80 to 99 per cent, rounded down: a stack of 10 gives up 8 or 9. A stack of 1
            // would round to 0, so the next step raises it to 1.
            int32_t n = int32_t(float(80 + cut_rnd(20)) * 0.01f * float(stored));
            if (n < 1)
                n = 1;
            const int32_t space = gm_FreeStorageFor(into, o->prot, n);
            if (space < n)
                n = space;
            if (n <= 0)
                continue;
            cm_RequestSellObjekt(into->id, from->id, o->prot, n, market, 0);
            value += int32_t(eval_GetPreis(o->prot, market) * float(n));
        }
    }
    // The winner's loot statistic, kept on the machine that took the loot.
    if (SpielerExtra* x = gm_GetSpielerExtra(winner)) {
        // Summed in 64 bits and then clamped, so the statistic stops at the limits of 32 bits
        // instead of wrapping.
        const int64_t sum = int64_t(gm_GetI32(x, SPX_BEUTE)) + value;
        gm_SetI32(x, SPX_BEUTE, int32_t(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum));
    }
    return value;
}

// ---- Cells --------------------------------------------------------------------------

float kampf_DistanceTo(const KampfFighter* f, const D3SceneObject* object)
{
    // The -1 for no distance is smaller than any reach, so callers must test for it before
    // comparing with a range.
    D3Vector a, b;
    if (!fighterPosition(f, &a) || !worldPosition(object, &b))
        return -1.0f;
    return groundDistance(a, b);
}

float kampf_DistanceToCell(const KampfFighter* f, int column, int row)
{
    D3Vector a, b;
    const D3SuperMap* m = superMap();
    if (!m || !fighterPosition(f, &a) || !d3sm_CellToWorld(m, column, row, &b))
        return -1.0f;
    return groundDistance(a, b);
}

bool kampf_IsFreeCell(int column, int row)
{
    const D3SuperMap* m = superMap();
    // The map is square, so one size bounds both axes. The bounds test comes before the class
    // lookup, which lets kampf_FindFreeCell probe beyond the edge.
    if (!m || column < 0 || row < 0 || column >= m->size || row >= m->size)
        return false;
    const int32_t k = d3sm_Class(m, column, row);
    return k != D3SM_BLOCKED && k != D3SM_BORDER;
}

bool kampf_FindFreeCell(int column, int row, int* outColumn, int* outRow)
{
    for (int d = 0; d < 64; ++d)
        for (int y = row - d; y <= row + d; ++y) {
            // What is left of the distance after the row offset. For d = 1 the order is (column,
            // row-1), (column-1, row), (column+1, row), (column, row+1); where dx is 0 both sides
            // are the same cell and it is tested once.
            const int dx = d - std::abs(y - row);
            const int xs[2] = {column - dx, column + dx};
            for (int k = 0; k < (dx == 0 ? 1 : 2); ++k)
                if (kampf_IsFreeCell(xs[k], y)) {
                    if (outColumn)
                        *outColumn = xs[k];
                    if (outRow)
                        *outRow = y;
                    return true;
                }
        }
    return false;
}

// ---- Orders -------------------------------------------------------------------------

KampfBefehl* kampf_GetFighterEntry(CutDecision* d, int32_t id)
{
    if (!d)
        return nullptr;
    // All 16 records are searched for the id before a free one is claimed, otherwise a fighter
    // whose record lies behind a gap would get a second one.
    for (int n = 0; n < KAMPF_BEFEHLE; ++n)
        if (kampf_Befehl(d, n)->fighter == id)
            return kampf_Befehl(d, n);
    for (int n = 0; n < KAMPF_BEFEHLE; ++n) {
        KampfBefehl* b = kampf_Befehl(d, n);
        if (b->fighter == -1) {
            std::memset(b, 0, sizeof *b);
            b->fighter = id;
            return b;
        }
    }
    return nullptr;
}

KampfBefehl* kampf_FindFighterEntry(const KampfFighter* f)
{
    const Cut* cut = cut_Running;
    if (!kampf_InUse(f) || !cut)
        return nullptr;
    // The participant count is capped at the size of cut_Decisions, so the loop stays inside the
    // array.
    const int n = int(cut->anzahl) < int(CUT_DECISIONS) ? int(cut->anzahl) : int(CUT_DECISIONS);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < KAMPF_BEFEHLE; ++k) {
            KampfBefehl* b = kampf_Befehl(&cut_Decisions[i], k);
            if (b->fighter == f->sp.id)
                return b;
        }
    return nullptr;
}

// ---- Field tables -------------------------------------------------------------------

bool kampf_AddFlagge(D3SceneObject* object)
{
    if (!object || kampf_FlaggenCount >= KAMPF_FLAGGEN)
        return false;
    // Entries stay packed from index 0, which is why the count serves as both the next free index
    // and the length.
    kampf_Flaggen[kampf_FlaggenCount++] = KampfFlagge{object, nullptr, nullptr};
    return true;
}

// The id alone is not enough: the request must still be found and be of type 3.
Cut* kampf_RunningFight()
{
    Cut* c = kampf_FightId != -1 ? cut_FindCut(kampf_FightId) : nullptr;
    return c && c->typ == 3 ? c : nullptr;
}

void kampf_ClearRecords()
{
    for (KampfFighter& f : kampf_Fighters) {
        // Zeroing alone would leave index 0, which kampf_InUse takes for an occupied slot, so
        // index and id get their free values afterwards.
        std::memset(&f.sp, 0, sizeof f.sp);
        f.sp.index = GM_NO_SPIELER;
        f.sp.id = -1;
        f.leader = nullptr;
        f.selected = 0;
        f.ware = nullptr;
    }
    kampf_FighterCount = 0;
    for (KampfFighter*& p : kampf_FighterTab)
        p = nullptr;
    for (KampfBombe& b : kampf_Bomben)
        b = KampfBombe{nullptr, 0};
    for (KampfTopf& t : kampf_Toepfe)
        t = KampfTopf{nullptr, nullptr, 0, 0};
    for (int32_t& p : kampf_Panels)
        p = -1;
    for (int32_t& b : kampf_Balken)
        b = -1;
    for (KampfFlagge& f : kampf_Flaggen)
        f = KampfFlagge{nullptr, nullptr, nullptr};
    kampf_FlaggenCount = 0;
    kampf_ResetSchadensZahlen();
}

void kampf_EquipParty(Cut* request, int code)
{
    if (!request)
        return;
    KampfTypDaten* d = kampf_TypDaten(request);
    // Code 0 leaves the stored escort level as it was.
    if ((code & 0xFF) != 0)
        d->eskorte = code & 0xFF;
    struct Escort {
        uint32_t prot;
        uint8_t attribute;
    };
    const Escort light[2] = {{342, 168}, {342, 168}};
    const Escort heavy[2] = {{344, 210}, {352, 210}};
    const Escort* list = code == 1 ? light : code == 2 || code == 3 ? heavy : nullptr;
    if (!list)
        return;
    for (int k = 0; k < 2; ++k) {
        int slot = 0;
        // The free slot's number also picks the escort: slot 0 takes the first person of kind 11
        // in the table, slot 1 the second. Filling a slot moves the second pass on to the next
        // person.
        while (slot < KAMPF_SEITE && d->verteidiger[slot] != -1)
            ++slot;
        // A full side or a town with fewer escorts than that slot: no escort.
        if (slot >= KAMPF_SEITE)
            return;
        const Spieler* escort = nullptr;
        for (int i = 0, n = 0; i < GM_MAX_SPIELER && !escort; ++i)
            if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].art == 11 && n++ == slot)
                escort = &SpielerTab[i];
        if (!escort)
            continue;
        d->verteidiger[slot] = escort->id;
        // His old weapons are sent away before the new one is given, because the first weapon
        // found decides what he fights with.
        kampf_SellWaffen(escort);
        cm_RequestSellObjekt(escort->id, -1, int(list[k].prot), 1, init_StadtIndex, 0);
        if (escort->lebenMod != 0)
            gm_AddLeben(escort->index, -escort->lebenMod);
        // Attribute 3 is the one kampf_GetStaerke multiplies by: 168 for light escorts, 210 for
        // heavy ones. The delta must be begun, filled and then applied in this order.
        const uint8_t a = list[k].attribute;
        cm_DeltaBegin(escort, escort->id);
        cm_DeltaSet(1, 1, int(offsetof(Spieler, attribut)) + 3, &a);
        cm_RequestApplyDelta();
    }
}
