// The helpers the methods of careers, purchases, homes, town buildings and offices
// share.
#include "ai/am_support.h"

#include <cstring>

#include "events/core/he_pool.h"
#include "world/cm_events.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_persons_hooks.h"

// Lookups over the building, person and event tables, plus a builder for action requests, shared
// by the planning code. Most lookups accept null or a free slot and answer 0, -1 or null, so calls
// can be nested without checks between them. AmRequest writes fields straight into a byte buffer:
// the constructor sets the head, due() and word() or byte() add the rest, and send() comes last.
// The strides are all odd, so stepping by one of them modulo 256 visits every slot once before
// repeating.
const int am_Stride256[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};

int32_t am_Cash(const Spieler* p)
{
    return p ? gm_GetStadtObjektMenge(p, eval_CurrentMarket()) : 0;
}

int32_t am_Budget(const Spieler* p, float share)
{
    // A share of 0 or less, or of 1 or more, means the whole cash. Half of 1001 gives 500, since
    // the fraction is cut off.
    const int32_t c = am_Cash(p);
    return share > 0.0f && share < 1.0f ? int32_t(share * float(c)) : c;
}

int32_t am_TreasuryCash(const ObjektInst* treasury)
{
    return treasury ? gm_GetGeld(gm_FirstChild(treasury)) : 0;
}

int am_Privilege(int privilege, const Spieler* p)
{
    // Without an installed privilege hook the answer is 0, the same as for a null person.
    return p && pol_PersonsHooks.privileg ? pol_PersonsHooks.privileg(privilege, p->id) : 0;
}

int am_CountEvents(int type, const Spieler* p)
{
    if (!p)
        return 0;
    HeSearch s{};
    // Key and value alternate; the count handed to the search is the number of pairs, not of array
    // entries.
    const int32_t pairs[4] = {HE_KEY_TYPE, type, HE_KEY_PERSON, p->index};
    int n = 0;
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
        ++n;
    return n;
}

HeEvent* am_FindEvent(int type, const Spieler* p)
{
    if (!p)
        return nullptr;
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, type, HE_KEY_PERSON, p->index};
    return he_FindFirstIn(&s, 2, pairs);
}

HeEvent* am_FindEventByWord0(int type, int32_t id)
{
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, type};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s))
        if (gm_GetI32(e->data, 0) == id)
            return e;
    return nullptr;
}

int am_Category(const GebaeudeInst* g)
{
    // Prototype 0 marks a free slot, so it yields -1 just like a null building or a number past
    // the table.
    return g && g->prot && g->prot < GM_MAX_GEBPROT ? lpGebaeudePROT[g->prot].kategorie : -1;
}

int am_Level(int gebProt)
{
    return gebProt > 0 && gebProt < GM_MAX_GEBPROT ? lpGebaeudePROT[gebProt].stufe : 0;
}

GebaeudeInst* am_FirstOfCategory(int category)
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && am_Category(&lpGebaeudeINST[i]) == category)
            return &lpGebaeudeINST[i];
    return nullptr;
}

ObjektInst* am_Below(const GebaeudeInst* g, int prot)
{
    return g ? gm_FindInBaum(gm_FirstObjekt(g), prot) : nullptr;
}

Spieler* am_Person(int32_t id)
{
    Spieler* s = id == -1 ? nullptr : gm_GetSpieler(id);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

AmParamBlock am_Block(uint8_t kind, int32_t a, int32_t b)
{
    AmParamBlock k{};
    k.kind = kind;
    k.a = a;
    k.b = b;
    return k;
}

AmRequest::AmRequest(int type, int32_t person, int32_t value, int flags)
{
    bytes[4] = uint8_t(type);
    gm_SetI32(bytes, 8, person);
    gm_SetI32(bytes, 12, value);
    bytes[54] = uint8_t(flags);
}

AmRequest& AmRequest::dueNow()
{
    return due(Jetzt);
}

AmRequest& AmRequest::due(const GameTime& t)
{
    std::memcpy(bytes + 40, &t, sizeof t);
    return *this;
}

AmRequest& AmRequest::word(int offset, int32_t v)
{
    // Offsets count from the start of the type data at byte 88, so offset 8 writes bytes 96 to 99.
    gm_SetI32(bytes, 88 + offset, v);
    return *this;
}

AmRequest& AmRequest::byte(int offset, uint8_t v)
{
    bytes[88 + offset] = v;
    return *this;
}

int AmRequest::send()
{
    return cm_RequestCreateHE(bytes);
}

Spieler* am_TownPerson()
{
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].art == GM_KIND_STADT)
            return &SpielerTab[i];
    return nullptr;
}
