// Chances and rankings by favour and wealth, relation changes, conditions of things.
#include "world/gm_favour.h"

#include <cstddef>

#include "base/random.h"
#include "world/hooks/he_persons_hooks.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"

namespace {

// The -1 for an unloaded prototype table matches none of the categories tested in
// gm_ChangeGebaeudeZustand.
int kategorie(const GebaeudeInst* g)
{
    return g && g->prot && lpGebaeudePROT ? lpGebaeudePROT[g->prot].kategorie : -1;
}

bool istMensch(const Spieler& s)
{
    return s.art == REMOTE_PLAYER || s.art == RELATIVE_PLAYER;
}

}  // namespace

bool gm_ChanceByFavour(int a, int b, float c, float d)
{
    // Leaves before the division and before a random number is drawn.
    if (d == 0.0f)
        return false;
    // With favour 50, c 1 and d 2 the right side is 0.25, so the fraction has to be below 0.10.
    return rnd_Float() + 0.15f < gm_GetFavour(a, b, 1) * 0.01f * c / d;
}

void gm_ChangeRelationToAll(int32_t aId, int32_t value)
{
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER)
            cm_RequestChangeRelation(aId, s.id, value, 1);
}

void gm_ChangeFavour(const GebaeudeInst* g, int32_t amount)
{
    const Spieler* owner = g && g->prot ? gm_SpielerAt(g->besitzer) : nullptr;
    if (owner)
        gm_ChangeRelationToAll(owner->id, amount);
}

uint16_t gm_FindSchlechtesteBeziehung(int b)
{
    uint16_t best = GM_NO_SPIELER;
    int32_t low = 0;
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER)
            continue;
        int32_t r = gm_GetRelation(s.index, b);
        // best doubles as the mark for "nothing found yet", so the first person in use sets low
        // even when that relation is positive. The strict comparison keeps the earlier person on
        // ties.
        if (best == GM_NO_SPIELER || r < low) {
            best = s.index;
            low = r;
        }
    }
    return best;
}

int gm_CountRivals(int a, int32_t margin)
{
    if (a < 0 || a >= GM_MAX_SPIELER)
        return 0;
    // Summed in 64 bits, so a large value plus the margin cannot wrap. With a value of 1000 and a
    // margin of 200, persons from 1200 up are counted.
    const int64_t grenze = int64_t(SpielerTab[a].wirtschaft) + margin;
    int n = 1;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.index != a && s.art < 10 && int64_t(s.wirtschaft) >= grenze)
            ++n;
    return n;
}

void gm_TopPersons(uint16_t index[5], int32_t value[5])
{
    for (int i = 0; i < 5; ++i) {
        index[i] = GM_NO_SPIELER;
        value[i] = 0;
    }
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || s.art >= 10)
            continue;
        for (int i = 0; i < 5; ++i) {
            // An empty place takes any value, even a negative one; a filled place gives way only
            // to a strictly higher value, so equals keep table order. With 900 and 500 placed, 700
            // goes to place 1 and 500 moves to place 2.
            if (index[i] != GM_NO_SPIELER && s.wirtschaft <= value[i])
                continue;
            // Runs from the last place upwards so that each entry is copied before it is
            // overwritten; the fifth drops out.
            for (int k = 4; k > i; --k) {
                index[k] = index[k - 1];
                value[k] = value[k - 1];
            }
            index[i] = s.index;
            value[i] = s.wirtschaft;
            break;
        }
    }
}

void gm_ChangeObjektZustand(int32_t change, int32_t id)
{
    const ObjektInst* o = gm_GetObjekt(id);
    if (!o)
        return;
    int neu = int(o->zustand) + change;
    if (neu < 0 || change == 0)
        return;
    // A condition byte never wraps.
    uint8_t v = uint8_t(neu > 255 ? 255 : neu);
    // The object is not written here: the new byte goes out as a delta on its field.
    cm_DeltaBegin(o, o->id);
    cm_DeltaAdd(1, 1, offsetof(ObjektInst, zustand), &v);
    cm_RequestApplyDelta();
}

void gm_ChangeGebaeudeZustand(GebaeudeInst* g, int32_t change)
{
    if (!g || !g->prot)
        return;
    int neu = int(g->zustand) + change;
    neu = neu < 0 ? 0 : (neu > 100 ? 100 : neu);
    if (neu != g->zustand) {
        uint8_t v = uint8_t(neu);
        cm_DeltaBegin(g, g->id);
        cm_DeltaAdd(1, 1, offsetof(GebaeudeInst, zustand), &v);
        cm_RequestApplyDelta();
    }
    // The decision uses neu, because the record may still hold the old condition while the delta
    // is only requested.
    const int k = kategorie(g);
    if (neu > 0 || k == 6 || k == 10 || k == 15 || k == 16 || k >= 23)
        return;
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || !istMensch(s) || !he_PersonsHooks.notice)
            continue;
        HePersonNotice n{};
        n.to = s.id;
        n.from = -1;
        n.picture = 1534;
        // The user of the building gets a text about the building alone; the other human players
        // also get the user's identifier, or -1 when nobody uses it.
        if (s.index == g->nutzer) {
            n.textId = 7251;
            n.args[0] = g->id;
            n.argCount = 1;
            n.extraLabel = "_NACHRICHTEN_HS_66";
        } else {
            n.textId = 7250;
            const Spieler* nutzer = gm_SpielerAt(g->nutzer);
            n.args[0] = nutzer ? nutzer->id : -1;
            n.args[1] = g->id;
            n.argCount = 2;
            n.extraLabel = "_NACHRICHTEN_HS_67";
        }
        he_PersonsHooks.notice(&n);
    }
    cm_RequestRemoveGeb(g->id);
}

int gm_CityTreasuryPay(int32_t amount)
{
    GebaeudeInst* rathaus = gm_GetCityBuilding(1);
    ObjektInst* kasse = rathaus ? gm_FindInBaum(gm_FirstObjekt(rathaus), 277) : nullptr;
    // A missing town hall and a town hall without object 277 both end here, before a payment is
    // requested.
    if (!kasse)
        return -1;
    return cm_RequestPay(-1, kasse->id, init_StadtIndex, amount);
}

int gm_IsAbwesend(const Spieler* s)
{
    return s && s->index != GM_NO_SPIELER && s->abwesend > 0 ? 1 : 0;
}
