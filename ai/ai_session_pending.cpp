// Least forms of the work share of the computer characters until their
// scheduler is built: by identifier modulo the player count.
#include "ai/ai_session.h"

#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_records.h"

bool ai_CanRunLocally(const Spieler* s)
{
    if (!s || s->index == GM_NO_SPIELER)
        return false;
    if (!cm_IsNetworkGame() || cm_PlayerCount <= 1)
        return true;
    const int32_t id = s->id < 0 ? -s->id : s->id;
    return id % int32_t(cm_PlayerCount) == cm_PlayerNumber;
}

bool ai_IsLocalCharacter(const Spieler* s)
{
    return ai_CanRunLocally(s);
}

bool ai_IsMasterActive(const Spieler* s)
{
    if (!s || s->index == GM_NO_SPIELER || s->beruf == 0)
        return false;
    const GebaeudeInst* work = gm_Arbeitsplatz(s);
    if (!work || !work->prot)
        return false;
    return work->besitzer >= GM_MAX_SPIELER || SpielerTab[work->besitzer].art != 7;
}
