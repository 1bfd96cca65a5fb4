/*
 * Gives the event types common ground for clock arithmetic, raw access to type data, worker
 * checks, object lookups and the hand-over of an owner's changes. The helpers keep no state of
 * their own between calls; they work on the event record and on the world lists. ht_Waiting tells
 * a run whether its last command is still open. HtOwnerRun then brackets the run: its constructor
 * copies the record, its destructor sends what changed and restores the copy. HtLocalDraws
 * brackets random draws the same way. ht_LocalStep and ht_EndDamaged can free the event, so a
 * caller must not touch it afterwards.
 */
#include "events/types/ht_common.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "hud/io_text.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

bool ht_Before(const GameTime& a, const GameTime& b)
{
    return gm_CompareTime(&a, &b) < 0;
}

void ht_AddMinutes(GameTime* t, int minutes)
{
    gm_AddTime(t, 0, minutes, 0);
}

void ht_AddSeconds(GameTime* t, int seconds)
{
    gm_AddTime(t, 0, 0, seconds);
}

float ht_DataFloat(const HeEvent* e, int n)
{
    float f;
    std::memcpy(&f, e->data + 4 * n, 4);
    return f;
}

void ht_SetDataFloat(HeEvent* e, int n, float v)
{
    std::memcpy(e->data + 4 * n, &v, 4);
}

uint16_t ht_DataU16(const HeEvent* e, int offset)
{
    // The offset counts bytes, not words, and the low byte comes first: 0x34, 0x12 reads as
    // 0x1234.
    return uint16_t(e->data[offset] | e->data[offset + 1] << 8);
}

void ht_SetDataU16(HeEvent* e, int offset, uint16_t v)
{
    e->data[offset] = uint8_t(v);
    e->data[offset + 1] = uint8_t(v >> 8);
}

bool ht_HasWorkers(const HeEvent* e)
{
    return e->param[0] != 0 || e->param[1] != 0;
}

bool ht_AtWork(const HeEvent* e, int32_t worker)
{
    if (worker == -1)
        return false;
    const Spieler* sp = gm_GetSpieler(worker);
    // A person with handle 0 has no event and never counts as being at work.
    return sp && sp->hEvent != 0 && sp->hEvent == he_Handle(e);
}

bool ht_AnyAtWork(const HeEvent* e)
{
    for (int32_t w : e->extra)
        if (ht_AtWork(e, w))
            return true;
    return false;
}

void ht_StartWork(HeEvent* e)
{
    // ht_AtWork has already resolved the id, so the lookup in the next line can be used without a
    // null test.
    for (int32_t w : e->extra)
        if (ht_AtWork(e, w))
            sv_ChangePlayerHE(nullptr, nullptr, gm_GetSpieler(w)->index, e);
}

void ht_EndWork(HeEvent* e)
{
    for (int32_t w : e->extra)
        if (ht_AtWork(e, w))
            sv_ChangePlayerHE(nullptr, nullptr, gm_GetSpieler(w)->index, nullptr);
}

float ht_Favour(uint16_t ownerIndex, const HeEvent* e)
{
    // An average of 0.5 is neutral and gives 0; 0.9 gives +0.1 and 0.1 gives -0.1.
    return (gm_AverageFavour(ownerIndex, HE_EXTRA, e->extra) - 0.5f) * 0.25f;
}

Spieler* ht_TownPerson()
{
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler* sp = gm_SpielerAt(uint16_t(i));
        if (sp && sp->index != 0xFFFF && sp->art == GM_KIND_STADT)
            return sp;
    }
    return nullptr;
}

const char* ht_ProtName(int prot, char* out, int capacity)
{
    if (!io_ObjectName(prot, 1, 4, out, size_t(capacity)))
        out[0] = 0;
    return out;
}

int ht_TakeAmount(int prot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    return p && p->losGroesse ? p->losGroesse : 1;
}

int32_t ht_UnitWork(int prot, const char* who)
{
    const ObjektProt* p = gm_ObjProt(prot);
    if (p && p->arbeit > 0)
        return int32_t(p->arbeit);
    char line[128];
    std::snprintf(line, sizeof line, "%s: product %d has no work amount, counted as 1", who, prot);
    err_Message(line);
    return 1;
}

ObjektInst* ht_FindIn(int32_t holder, int prot)
{
    return gm_FindInListe(gm_ListOfId(holder), prot);
}

int32_t ht_AmountIn(int32_t holder, int prot)
{
    const ObjektInst* o = ht_FindIn(holder, prot);
    return o ? o->menge : 0;
}

bool ht_Owns(const HeEvent* e)
{
    return (e->flags & HE_F_NETWORK) != 0;
}

bool ht_Waiting(HeEvent* e)
{
    if (e->pendingCmd == -1)
        return false;
    if (cm_GetCmdState(e->pendingCmd) == 0)
        return true;
    // A failed command is cleared just like a successful one, so a caller that needs the outcome
    // must query the slot itself.
    e->pendingCmd = -1;
    return false;
}

bool ht_LocalStep(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return false;
    }
    if (e->state == 0) {
        e->state = 1;
        // False here too, so the type's own work starts with the next run.
        return false;
    }
    return e->state > 0;
}

void ht_EndDamaged(HeEvent* e, const char* what)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s: event %d ends: %s", he_TypeName(e->type), int(e->serial), what);
    err_Message(line);
    he_Free(e);
}

int32_t ht_OwnerCategory(const GebaeudeInst* g, int32_t marked, int32_t otherwise)
{
    const Spieler* owner = g->besitzer != GM_NO_SPIELER ? gm_SpielerAt(g->besitzer) : nullptr;
    return owner && (owner->ownerFlags & 1) ? marked : otherwise;
}

HtLocalDraws::HtLocalDraws(const HeEvent* e, int32_t step) : m_saved(rnd_GetState())
{
    uint8_t b[12];
    std::memcpy(b, &e->serial, 4);
    std::memcpy(b + 4, &step, 4);
    // The clock counts in whole minutes, for example day 2, 3:15 gives (48 + 3) * 60 + 15 = 3075.
    // Within one minute the same event and step repeat the same draws, so separate draws need
    // separate step numbers.
    const int32_t minutes = (Jetzt.tag * 24 + Jetzt.stunde) * 60 + Jetzt.minute;
    std::memcpy(b + 8, &minutes, 4);
    rnd_Seed(crc32_Compute(b, sizeof b));
}

HtLocalDraws::~HtLocalDraws()
{
    rnd_Seed(m_saved);
}

HtOwnerRun::HtOwnerRun(HeEvent* e)
    : m_event(e), m_serial(e->serial), m_pending(e->pendingCmd), m_state(e->state), m_value(e->value),
      m_times{e->startTime, e->runTime, e->stepTime}
{
    std::memcpy(m_data, e->data, HE_DATA_BYTES);
}

HtOwnerRun::~HtOwnerRun()
{
    HeEvent* e = m_event;
    // A freed record may already hold another event, which the serial reveals; restoring into it
    // would overwrite that event.
    if (e->type == 0 || e->serial != m_serial)
        return;
    const bool changed = e->state != m_state || e->value != m_value ||
                         gm_CompareTime(&e->startTime, &m_times[0]) != 0 ||
                         gm_CompareTime(&e->runTime, &m_times[1]) != 0 ||
                         gm_CompareTime(&e->stepTime, &m_times[2]) != 0 ||
                         std::memcmp(e->data, m_data, HE_DATA_BYTES) != 0;
    if (!changed)
        return;
    // A pending command that differs from the one at the start means the run sent its own. The
    // request has to go out before the restore below, while the record still holds the new values.
    if (e->pendingCmd == m_pending || e->pendingCmd == -1)
        e->pendingCmd = cm_RequestSetHE(e->state, he_Handle(e));
    if (e->pendingCmd == -1) {
        // Nothing could be sent: the run keeps its changes here rather than doing its
        // commands twice.
        err_Message("HtOwnerRun: command 29 not sent, the owner's record runs ahead");
        return;
    }
    // pendingCmd is not put back, so the next run can wait for the command.
    e->state = m_state;
    e->value = m_value;
    e->startTime = m_times[0];
    e->runTime = m_times[1];
    e->stepTime = m_times[2];
    std::memcpy(e->data, m_data, HE_DATA_BYTES);
}
