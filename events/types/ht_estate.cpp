// Helpers of the property and career events: buildings and their flag words, texts,
// times in the type data, the shared owner's wait and local follow-up requests.
#include <cstddef>
#include <cstring>

#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/types/ht_property.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

// Null and an empty record give false, so callers may pass an unchecked lender or borrower. Only
// art 6 and 7 count.
bool ht_IsHuman(const Spieler* s)
{
    return s && s->index != GM_NO_SPIELER && (s->art == 6 || s->art == 7);
}

// A record without a prot counts as no building, so a non-null result has a prototype number to
// look up.
GebaeudeInst* ht_Building(int32_t id)
{
    GebaeudeInst* g = gm_GetGebaeude(id);
    return g && g->prot ? g : nullptr;
}

int ht_Category(const GebaeudeInst* g)
{
    const GebaeudeProt* p = g ? gm_GebProt(g->prot) : nullptr;
    return p ? p->kategorie : -1;
}

// Null means that e has been freed; the caller must return at once.
GebaeudeInst* ht_BuildingOrFree(HeEvent* e, int32_t id)
{
    GebaeudeInst* g = ht_Building(id);
    if (!g)
        he_Free(e);
    return g;
}

// Returns the building only in state 0. The end states take the mark off the building before
// freeing the event, so no mark outlives it. After null the caller must not use e.
GebaeudeInst* ht_MarkedStep(HeEvent* e, int32_t id, uint32_t mark)
{
    GebaeudeInst* g = ht_Building(id);
    if (e->state == -1 || e->state == -2) {
        if (g)
            ht_GebFlags(g, 0, mark);
        he_Free(e);
        return nullptr;
    }
    if (e->state != 0)
        return nullptr;
    return ht_BuildingOrFree(e, id);
}

void ht_GebFlags(const GebaeudeInst* g, uint32_t set, uint32_t clear)
{
    if (g)
        cm_RequestSetFlags(g->id, int(offsetof(GebaeudeInst, flagWort)), 2, set, clear);
}

// A failed format leaves an empty string, so callers can still take its length, append to it or
// show it.
void ht_Format(char* out, int capacity, int textId, std::initializer_list<IoArg> args)
{
    if (io_FormatText(out, size_t(capacity), textId, args) < 0)
        out[0] = 0;
}

// Reads 14 bytes, little-endian and unaligned: day at 0, hour as 16 bits at 4, minute at 6, second
// at 10. Offset 24 thus takes up bytes 24 to 37.
GameTime ht_DataTime(const HeEvent* e, int offset)
{
    GameTime t{};
    const uint8_t* p = e->data + offset;
    auto i32 = [](const uint8_t* q) {
        return int32_t(uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24);
    };
    t.tag = i32(p);
    t.stunde = uint16_t(p[4] | p[5] << 8);
    t.minute = i32(p + 6);
    t.sekunde = i32(p + 10);
    return t;
}

// Must keep the byte layout of ht_DataTime.
void ht_SetDataTime(HeEvent* e, int offset, const GameTime& t)
{
    uint8_t* p = e->data + offset;
    auto put = [](uint8_t* q, int32_t v) {
        q[0] = uint8_t(v);
        q[1] = uint8_t(v >> 8);
        q[2] = uint8_t(v >> 16);
        q[3] = uint8_t(v >> 24);
    };
    put(p, t.tag);
    p[4] = uint8_t(t.stunde);
    p[5] = uint8_t(t.stunde >> 8);
    put(p + 6, t.minute);
    put(p + 10, t.sekunde);
}

bool ht_Owner(const HeEvent* e)
{
    return (e->flags & HE_F_NETWORK) && !(e->flags & HE_F_COPY);
}

// A finished command is forgotten here whatever its result; only state 0 makes the caller wait.
bool ht_OwnerReady(HeEvent* e)
{
    if (e->pendingCmd != -1) {
        if (cm_GetCmdState(e->pendingCmd) == 0)
            return false;
        e->pendingCmd = -1;
    }
    return true;
}

// A zero amount sends no command. The value is added to the GEB_RUNDE field, so several payments
// in a round sum up.
void ht_AddIncome(const GebaeudeInst* g, int32_t amount)
{
    if (!g || amount == 0)
        return;
    cm_DeltaBegin(g, g->id);
    cm_DeltaAddRaw(4, 1, GEB_RUNDE, &amount);
    cm_RequestApplyDelta();
}

// Words may come in any order and gaps are sent as 0. n ends one past the highest index: words 0
// and 4 give n = 5. An index outside the data is dropped.
int ht_RequestLocal(int type, int32_t personId, int32_t value, uint8_t flags,
                    std::initializer_list<HtWord> words, int32_t param0)
{
    int32_t data[HE_DATA_BYTES / 4] = {};
    int n = 0;
    for (const HtWord& word : words)
        if (word.index >= 0 && word.index < HE_DATA_BYTES / 4) {
            data[word.index] = word.value;
            n = word.index + 1 > n ? word.index + 1 : n;
        }
    return he_RequestEvent(type, personId, value, flags, Jetzt, data, n, param0);
}
