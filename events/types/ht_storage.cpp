// Storage growth: storage slots added one by one (type 18) and the storage's size
// level raised step by step (type 19), each by a delta command every 15 minutes
// from two hours after the request; the person is told when it is done.
#include <cstdio>

#include "base/error.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_workday.h"
#include "hud/io_text.h"
#include "world/cm_delta.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Word 1 has two uses: the slot event counts its first kind of slot there, the level event its
// remaining levels.
enum { W_STORAGE = 0, W_FIRST = 1, W_SECOND = 2, W_LEVELS = 1 };

bool isStorage(const ObjektInst* o)
{
    return o && (o->prot == 42 || o->prot == 278);
}


// Called just before he_Free, while the event's person can still be read. A text that fails to
// format becomes an empty one, and a building without a storage gives -1 as the second id.
void tellDone(HeEvent* e, GebaeudeInst* g, int textId, int32_t otherwise)
{
    char text[HE_TEXT_MAX];
    if (io_FormatText(text, sizeof text, textId, {g}) < 0)
        text[0] = 0;
    const ObjektInst* lager = gm_GetLager(g);
    he_MessageBoxQuickjump(e->personId, -1, text, 0, ht_OwnerCategory(g, 1547, otherwise), g->id, lager ? lager->id : -1,
                           nullptr, nullptr);
}

// Adds 1 to a storage byte while it is below its maximum (command 22).
void addSlot(const ObjektInst* lager, int offset, int maximum)
{
    // A full byte sends no command, but the caller has already lowered its count, so a request for
    // more slots than fit still comes to an end.
    if (gm_GetU8(lager, offset) >= maximum)
        return;
    const uint8_t one = 1;
    cm_DeltaBegin(lager, lager->id);
    cm_DeltaAddRaw(1, 1, offset, &one);
    cm_RequestApplyDelta();
}

bool due(const HeEvent* e)
{
    return ht_Before(e->runTime, Jetzt);
}

}  // namespace

void he_AllocLagerslotsBauen(HeEvent* e)
{
    e->runTime = e->startTime;
    // A request starting at 08:00 has its first step due at 10:00.
    gm_AddTime(&e->runTime, 2, 0, 0);
}

void he_AllocLagerErweitern(HeEvent* e)
{
    he_AllocLagerslotsBauen(e);
}

void he_RunLagerslotsBauen(HeEvent* e)
{
    if (!ht_LocalStep(e) || e->state != 1 || !due(e))
        return;
    ObjektInst* lager = gm_GetObjekt(he_DataWord(e, W_STORAGE));
    GebaeudeInst* g = gm_GetGebaeude(e->value);
    // A vanished building or storage ends the event without a message.
    if (!g || !g->prot || !lager) {
        he_Free(e);
        return;
    }
    if (!isStorage(lager))
        return ht_EndDamaged(e, "the storage id names no storage");
    int32_t first = he_DataWord(e, W_FIRST), second = he_DataWord(e, W_SECOND);
    if (first < 0 || second < 0)
        return ht_EndDamaged(e, "negative slot counts");
    // Prototype 278 takes one maximum for both bytes, 42 has one for each. Without a building
    // prototype both are 0, so no slot is added while the counts still run down.
    const GebaeudeProt* p = gm_GebProt(g->prot);
    const bool warehouse = lager->prot == 278;
    const int maxA = p ? (warehouse ? p->lagerZusatz[2] : p->lagerZusatz[0]) : 0;
    const int maxB = p ? (warehouse ? p->lagerZusatz[2] : p->lagerZusatz[1]) : 0;
    // One slot a step, and the first count is used up before the second: counts of 2 and 1 give
    // steps A, A, B.
    if (first <= 0) {
        if (second > 0) {
            --second;
            addSlot(lager, OBJ_LAGER_B, maxB);
        }
    } else {
        --first;
        addSlot(lager, OBJ_LAGER_A, maxA);
    }
    he_SetDataWord(e, W_FIRST, first);
    he_SetDataWord(e, W_SECOND, second);
    if (first > 0 || second > 0) {
        // The wait is counted from now, so a late step delays the following ones instead of
        // bunching them.
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 15);
        return;
    }
    tellDone(e, g, 7098, 1526);
    he_Free(e);
}

void he_RunLagerErweitern(HeEvent* e)
{
    if (!ht_LocalStep(e) || e->state != 1 || !due(e))
        return;
    ObjektInst* lager = gm_GetObjekt(he_DataWord(e, W_STORAGE));
    if (!lager) {
        err_Message("he_RunLagerErweitern():Wrong LagerID...");
        he_Free(e);
        return;
    }
    if (!isStorage(lager))
        return ht_EndDamaged(e, "the storage id names no storage");
    int32_t levels = he_DataWord(e, W_LEVELS);
    // Unlike the slot event, which simply finishes on zero counts, this one treats a zero count as
    // damage.
    if (levels <= 0)
        return ht_EndDamaged(e, "no size levels to add");
    const int32_t one = 1;
    cm_DeltaBegin(lager, lager->id);
    cm_DeltaAddRaw(4, 1, offsetof(ObjektInst, menge), &one);
    cm_RequestApplyDelta();
    he_SetDataWord(e, W_LEVELS, --levels);
    if (levels > 0) {
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 15);
        return;
    }
    // The building is needed for the message alone; without it the growth still completes and the
    // event ends silently.
    if (GebaeudeInst* g = gm_GetGebaeude(e->value); g && g->prot)
        tellDone(e, g, 7099, 1542);
    he_Free(e);
}
