// Death of a person. Every machine makes the event from command 28 and plays the
// figure's fall; the owner (flag 0x02) alone writes the person's record (by value
// commands), asks for the cutscene, settles the estate and removes him, and moves
// the event on with command 29.
#include "events/types/ht_death.h"

#include <cstddef>
#include <cstring>

#include "base/error.h"
#include "events/core/he_accident.h"
#include "events/core/he_pool.h"
#include "events/hooks/ai_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "platform/bytes.h"
#include "world/cm_delta.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/gm_records.h"
#include "world/gm_removal.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/cut_command_hooks.h"

namespace {

enum : int { CUT_DEATH = 8, CODE_DEATH = 160 };


Spieler* victim(const HeEvent* e)
{
    return gm_GetSpieler(he_DataWord(e, HD_PERSON));
}


// The person's record on every machine: his workplace none and, when asked, his
// active byte 0 (the one value list a dismissal may send).
void writeDead(const Spieler* s, bool inactive)
{
    const uint32_t none = 0;
    const uint8_t dead = 0;
    cm_DeltaBegin(s, s->id);
    if (inactive)
        cm_DeltaSet(1, 1, offsetof(Spieler, lebt), &dead);
    cm_DeltaSet(4, 1, offsetof(Spieler, hArbeit), &none);
    cm_RequestSetValues();
}

void endAction(const Spieler* s)
{
    sv_ChangePlayerHE(nullptr, nullptr, s->index, nullptr);
}

// The fall once a machine (the copies see state 2 again until the owner's command 29).
void fallOnce(HeEvent* e, const Spieler* s)
{
    if (e->localCmd[1] == 2)
        return;
    e->localCmd[1] = 2;
    he_FigureFall(s);
}

// The estate to the heir, the person removed; the event ends on every machine.
void settle(HeEvent* e, Spieler* p, Spieler* heir)
{
    if (heir)
        gm_SettleDeath(p->id, heir->id);
    cm_RequestKillSpieler(p->id, gm_CanRemoveSpieler(p->index));
    e->state = -1;
}

}  // namespace

// ---- Type 113 -------------------------------------------------------------------------

void he_AllocDiePlayer(HeEvent* e)
{
    Spieler* p = victim(e);
    if (!p) {
        err_Message("he_AllocDiePlayer: player not found!");
        he_Free(e);
        return;
    }
    p->lebt = 0;
    e->runTime = Jetzt;
    e->pendingCmd = -1;
    e->localCmd[1] = -1;
}

void he_RunDiePlayer(HeEvent* e)
{
    Spieler* p = victim(e);
    if (!p || e->state < 0 || e->state > 3) {
        he_Free(e);
        return;
    }
    if (e->state == 2)
        fallOnce(e, p);
    if (e->state == 3) {
        if (ht_Owns(e))
            cm_RequestKillSpieler(p->id, 1);
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    switch (e->state) {
    case 0:
        he_StopFigureScript(p);
        endAction(p);
        e->state = 1;
        break;
    case 1:
        if (!he_FigureRunsScript(p))
            e->state = 2;
        break;
    case 2:
        writeDead(p, true);
        endAction(p);
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 60);
        e->state = 3;
        break;
    default:
        break;
    }
}

// ---- Type 114 -------------------------------------------------------------------------

void he_AllocKillPlayer(HeEvent* e)
{
    const Spieler* p = victim(e);
    if (!p) {
        err_Message("he_AllocKillPlayer: player not found!");
        he_Free(e);
        return;
    }
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, HE_KILL_PLAYER};
    for (HeEvent* o = he_FindFirstIn(&s, 1, pairs); o; o = he_FindNextIn(&s))
        if (o != e && he_DataWord(o, HD_PERSON) == p->id) {
            he_Free(e);
            return;
        }
    he_SetDataWord(e, HD_CUT, -1);
    he_SetDataWord(e, HD_CUT_SLOT, -1);
    e->pendingCmd = -1;
    e->localCmd[1] = -1;
    e->runTime = e->startTime;
}

void he_RunKillPlayer(HeEvent* e)
{
    Spieler* p = victim(e);
    if (!p || e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    const bool inCutscene = gm_GetI32(p, SP_CUTSCENE) != -1;
    // Every machine: the figure's script stops and, in state 2, it falls. The copies
    // then follow the owner's command 29 to the end (the pool is shared state).
    if (!inCutscene && e->state == 0)
        he_StopFigureScript(p);
    if (!inCutscene && e->state == 2)
        fallOnce(e, p);
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    if (inCutscene && e->state != 6) {
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 5);
        return;
    }
    switch (e->state) {
    case 0:
        if (p->hFigur) {
            endAction(p);
            writeDead(p, false);
            e->state = 1;
        } else {
            e->state = 3;
        }
        break;
    case 1:
        if (!he_FigureRunsScript(p))
            e->state = 2;
        break;
    case 2:
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 30);
        e->state = 3;
        break;
    case 3:
        e->runTime = Jetzt;
        if (p->art == REMOTE_PLAYER || p->art == RELATIVE_PLAYER) {
            HeCutRequest q;
            q.type = CUT_DEATH;
            q.code = CODE_DEATH;
            q.master = p->id;
            q.sides = 1;
            q.persons[0] = p->id;
            q.due = Jetzt;
            ht_AddMinutes(&q.due, 30);
            e->localCmd[0] = he_SendCutRequest(q);
            ht_AddMinutes(&e->runTime, 1);
            e->state = 6;
        } else {
            ht_AddMinutes(&e->runTime, 2);
            e->state = 4;
        }
        break;
    case 4: {
        const int32_t heirId = ai_EventHooks.chooseRelative ? ai_EventHooks.chooseRelative(p->id) : -1;
        Spieler* heir = gm_GetSpieler(heirId);
        if (!heir || heir == p) {
            e->state = 5;
            break;
        }
        if (p->art >= 5 && p->art <= RELATIVE_PLAYER && heir->stand < p->stand) {
            const uint8_t title = p->stand;
            cm_DeltaBegin(heir, heir->id);
            cm_DeltaSet(1, 1, offsetof(Spieler, stand), &title);
            cm_RequestSetValues();
        }
        settle(e, p, heir);
        break;
    }
    case 5:
        settle(e, p, ht_TownPerson());
        break;
    case 6: {
        // The cutscene request is this machine's own send slot (not shared data).
        const int slot = e->localCmd[0];
        const int st = slot == -1 ? 2 : cm_GetCmdState(slot);
        if (st == 0)
            break;
        e->localCmd[0] = -1;
        const void* result = st == 1 ? cm_GetCmdResult(slot) : nullptr;
        if (!result) {
            e->runTime = Jetzt;
            e->state = 4;
            break;
        }
        int32_t id = -1;
        std::memcpy(&id, result, 4);
        he_SetDataWord(e, HD_CUT, id);
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 120);
        e->state = 7;
        break;
    }
    case 7:
        if (p->lebt != 0) {
            e->state = -1;      // he lives again
            break;
        }
        e->runTime = Jetzt;
        if (cut_CommandHooks.find && cut_CommandHooks.find(he_DataWord(e, HD_CUT))) {
            ht_AddMinutes(&e->runTime, 120);
            break;
        }
        he_SetDataWord(e, HD_CUT, -1);
        he_SetDataWord(e, HD_CUT_SLOT, -1);
        e->state = 4;
        break;
    default:
        e->state = -1;
        break;
    }
}

void he_RequestKillPlayer(int32_t personId)
{
    HeRequest r = he_NewRequest(HE_KILL_PLAYER, personId, -1, HE_F_NETWORK, Jetzt);
    by_PutI32(r.data, personId);
    he_SendRequest(r);
}
