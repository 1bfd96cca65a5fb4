// The staff predicates of the masters and the person flag bits they send.
#include "ai/ai_staff_query.h"

#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/cm_delta.h"
#include "world/gm_records.h"

namespace {

// Bits sent by this machine and not yet seen in the shared word, by slot, with the
// identifier they were sent for.
struct Sent {
    int32_t id = -1;
    uint32_t bits = 0;
};
Sent s_sent[GM_MAX_SPIELER];

uint32_t sentBits(const Spieler* p)
{
    if (!p || p->index >= GM_MAX_SPIELER)
        return 0;
    Sent& s = s_sent[p->index];
    if (s.id != p->id)
        return 0;
    s.bits &= ~p->stateFlags;
    return s.bits;
}

}  // namespace

bool ai_IsStaff(const Spieler& s, const GebaeudeInst* work)
{
    return work && s.index != GM_NO_SPIELER && gm_Arbeitsplatz(&s) == work && s.dienerArt != 0;
}

bool ai_IsPresent(const Spieler& s, const GebaeudeInst* work)
{
    if (!sv_HeTypesHooks.isPersonAtBuilding)
        return true;
    return work && sv_IsPersonAtBuilding(s.id, work->id);
}

int ai_ActionType(const Spieler& s)
{
    const HeEvent* e = s.hEvent ? he_Event(s.hEvent) : nullptr;
    return e ? e->type : 0;
}

Spieler* ai_OwnerOf(const GebaeudeInst* work)
{
    return work && work->besitzer < GM_MAX_SPIELER && SpielerTab[work->besitzer].index != GM_NO_SPIELER
               ? &SpielerTab[work->besitzer]
               : nullptr;
}

bool ai_IsHumanKind(const Spieler* p)
{
    return p && (p->art == 6 || p->art == 7);
}

bool ai_HasPersonFlag(const Spieler* p, uint32_t bit)
{
    return p && ((p->stateFlags & bit) || (sentBits(p) & bit));
}

void ai_SetPersonFlag(const Spieler* p, uint32_t bit)
{
    if (!p || p->index >= GM_MAX_SPIELER || ai_HasPersonFlag(p, bit))
        return;
    cm_RequestSetFlags(p->id, SP_STATE_FLAGS, 4, bit, 0);
    Sent& s = s_sent[p->index];
    if (s.id != p->id)
        s = Sent{p->id, 0};
    s.bits |= bit;
}

void ai_ClearSentPersonFlags()
{
    for (Sent& s : s_sent)
        s = Sent{};
}
