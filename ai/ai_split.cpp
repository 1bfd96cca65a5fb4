// The network split of the computer characters: who computes whom. Outside a network
// game this machine computes everybody (count 1, slot 0).
#include "ai/ai_session.h"

#include "ai/ai_planning.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_records.h"

namespace {

// Decides for each client whether it computes a given person. The public tests first rule on the
// person's kind and record, then mostly fall back on ownsId, which compares the identifier modulo
// the player count with this client's number. Workers and masters are decided by the owner of
// their workplace, so that a workshop stays with one client.
bool used(const Spieler* s)
{
    return s && s->index != GM_NO_SPIELER;
}

int count()
{
    return cm_IsNetworkGame() ? cm_PlayerCount : 1;
}

int slot()
{
    return cm_IsNetworkGame() ? cm_PlayerNumber : 0;
}

// The identifier's share (the identifiers are never negative; a negative one is
// taken by its size).
bool ownsId(int32_t id)
{
    // Keeps the modulo below from dividing by zero. With four players, identifier 10 falls to slot
    // 2.
    const int n = count();
    if (n <= 0)
        return true;
    const int64_t v = id < 0 ? -int64_t(id) : int64_t(id);
    return v % n == slot();
}

bool special(const Spieler* s)
{
    return (s->officeFlags & AI_SONDERAMT) != 0;
}

}  // namespace

bool ai_IsAiKind(const Spieler* s)
{
    return used(s) && s->art >= 2 && s->art <= 5;
}

bool ai_IsLocalCharacter(const Spieler* s)
{
    if (!ai_IsAiKind(s))
        return false;
    return ownsId(s->id);
}

bool ai_CanRunLocally(const Spieler* s)
{
    if (!used(s))
        return false;
    // Kind 6 skips the identifier share, but not the special-office test below.
    if (cm_IsNetworkGame() && s->art != 6 && !ownsId(s->id))
        return false;
    return !special(s);
}

bool ai_CanRunLocallyForOwner(const Spieler* s)
{
    if (!used(s) || (s->art != 0 && s->art != 1))
        return false;
    // The person's own identifier decides only when the workplace has no valid owner.
    const Spieler* decided = s;
    if (const GebaeudeInst* work = gm_Arbeitsplatz(s))
        if (work->besitzer < GM_MAX_SPIELER && used(&SpielerTab[work->besitzer]))
            decided = &SpielerTab[work->besitzer];
    if (!cm_IsNetworkGame())
        return true;
    return ownsId(decided->id);
}

bool ai_IsMasterActive(const Spieler* s)
{
    if (!used(s) || (s->art != 1 && s->art != 2) || s->beruf == 0)
        return false;
    const GebaeudeInst* work = gm_Arbeitsplatz(s);
    if (!work || !work->prot || work->besitzer >= GM_MAX_SPIELER)
        return false;
    const Spieler& owner = SpielerTab[work->besitzer];
    if (!used(&owner))
        return false;
    // An owner of kind 7 rules the master out here whatever his identifier; one of kind 6 rules
    // him in.
    if (owner.art == 7)
        return false;
    if (!cm_IsNetworkGame() || owner.art == 6)
        return true;
    return ownsId(owner.id);
}
