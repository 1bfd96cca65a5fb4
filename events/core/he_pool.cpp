// The action-event pool and its type table: creation, freeing, the search, the
// three ways of running and the expiry of events whose person is gone.
#include "events/core/he_pool.h"

#include <cstdarg>
#include <cstring>

#include "platform/bytes.h"
#include "base/memory.h"
#include "events/core/he_bar.h"
#include "events/core/he_gfx.h"
#include "events/core/he_lists.h"
#include "events/core/he_msgbox.h"
#include "events/he_frame.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/save/ls_hooks.h"

namespace {

// Keeps events in a fixed array of slots in which type 0 marks a free one. A request passes
// through he_Create, which fills a slot and calls the type's alloc handler. After that the flags
// decide which pass calls its run handler: he_RunDue by time, he_RunListed for listed events,
// he_RunRoundEndEvents at the round end. Outside code can keep handles made of slot and
// generation, which he_Event checks on use. he_Init must have registered the types before events
// can be created.
HeEvent s_pool[HE_POOL];
// Generation of each slot: raised at every creation and every freeing, so a kept
// handle never names a later event of its slot.
uint32_t s_gen[HE_POOL];
// Highest slot in use, inclusive. It is 0 for an empty pool as well as for one with just slot 0
// taken, so loops run up to and including it and test the type.
int s_high;
// Pointers into s_pool for events with HE_F_LISTED. Entries may be null between used ones, and an
// event must leave this list before its slot is cleared.
HeEvent* s_listed[HE_LISTED];
int s_listedHigh;
int32_t s_serial;

// A type can be used for creation once both handlers are set.
struct HeType {
    HeHandler alloc;
    HeHandler run;
};
HeType s_types[HE_TYPES];

// The one search shared by he_FindFirst and he_fn_Handlung. The values shown mean that no key is
// set.
HeSearch s_search{{255, -1, 0xFFFF, -1}, -1, false};

constexpr int kGenBits = 10;        // slot in the low 10 bits
// 22 bits remain for the generation, so the limit is 4194303.
constexpr uint32_t kGenMax = (1u << (32 - kGenBits)) - 1;

// After the limit it goes back to 1 and not 0, because slot 0 with generation 0 would give handle
// 0, which means no event.
void bumpGen(int slot)
{
    s_gen[slot] = s_gen[slot] >= kGenMax ? 1 : s_gen[slot] + 1;
}

// Stops at 0 even if slot 0 is free, in keeping with the inclusive mark.
void lowerHigh()
{
    while (s_high > 0 && s_pool[s_high].type == 0)
        --s_high;
}

void lowerListedHigh()
{
    while (s_listedHigh > 0 && !s_listed[s_listedHigh])
        --s_listedHigh;
}

int32_t wordAt(const uint8_t* p)
{
    return by_GetI32(p);
}

// These handlers do nothing, but they must exist, since a type with a missing handler is refused
// by he_TypeUsable.
void allocNone(HeEvent*) {}
void runNone(HeEvent*) {}
void allocHistorie(HeEvent*) {}
void runHistorie(HeEvent*) {}

// The types whose events expire when their person's life is 0 though he is not dead.
bool expiresWithoutLife(int type)
{
    switch (type) {
    case 22: case 24: case 25: case 26: case 45: case 46: case 47: case 53: case 54: case 55: case 56:
    case 65: case 69: case 70: case 71: case 74: case 75: case 94: case 95: case 96: case 105: case 106:
    case 111: case 126:
        return true;
    default:
        return false;
    }
}

// Keys that are set must all agree. A search with no key set finds nothing, rather than each live
// event.
bool matches(const HeSearch& s, const HeEvent& e)
{
    if (e.type == 0)
        return false;
    bool any = false;
    if (s.key[0] != 255) {
        if (e.type != s.key[0])
            return false;
        any = true;
    }
    if (s.key[1] != -1) {
        if (e.serial != s.key[1])
            return false;
        any = true;
    }
    if (s.key[2] != 0xFFFF) {
        if (e.personIndex != s.key[2])
            return false;
        any = true;
    }
    if (s.key[3] != -1) {
        if (e.value != s.key[3])
            return false;
        any = true;
    }
    return any;
}

// Values equal to the resting value of their key switch that key off: -1 for serial or value, and
// -1 for a person, which is cut to 0xFFFF. The type is cut to 8 bits, so 300 would search for 44.
void setKeys(HeSearch* s, int count, const int32_t* pairs)
{
    s->key[0] = 255;
    s->key[1] = -1;
    s->key[2] = 0xFFFF;
    s->key[3] = -1;
    for (int i = 0; i < count; ++i) {
        int key = pairs[2 * i];
        int32_t v = pairs[2 * i + 1];
        switch (key) {
        case HE_KEY_TYPE: s->key[0] = int(uint8_t(v)); break;
        case HE_KEY_SERIAL: s->key[1] = v; break;
        case HE_KEY_PERSON: s->key[2] = int(uint16_t(v)); break;
        case HE_KEY_VALUE: s->key[3] = v; break;
        default: break;     // keys other than 0..3 are not allowed: ignored
        }
    }
}

// -1 for an empty pool, which he_FindNextIn takes as the end of the search.
int lowestLive()
{
    for (int i = 0; i <= s_high; ++i)
        if (s_pool[i].type != 0)
            return i;
    return -1;
}

}  // namespace

// ---- Wire form of the request ---------------------------------------------------------

void he_PackRequest(const HeRequest* r, uint8_t out[HE_REQUEST_BYTES])
{
    // Bytes 5 to 7 and 55 belong to no field, so clearing first gives equal requests equal bytes.
    std::memset(out, 0, HE_REQUEST_BYTES);
    by_PutI32(out + 0, r->reserved);
    out[4] = r->type;
    by_PutI32(out + 8, r->personId);
    by_PutI32(out + 12, r->value);
    for (int i = 0; i < HE_PARAMS; ++i)
        by_PutI32(out + 16 + 4 * i, r->param[i]);
    by_PutI32(out + 40, r->dueTime.tag);
    by_PutU16(out + 44, r->dueTime.stunde);
    // The hour takes two bytes, so minute and second lie at offsets not divisible by four. The by_
    // functions write them byte by byte, and he_UnpackRequest must keep the same offsets.
    by_PutI32(out + 46, r->dueTime.minute);
    by_PutI32(out + 50, r->dueTime.sekunde);
    out[54] = r->flags;
    for (int i = 0; i < HE_EXTRA; ++i)
        by_PutI32(out + 56 + 4 * i, r->extra[i]);
    std::memcpy(out + 88, r->data, HE_DATA_BYTES);
}

void he_UnpackRequest(const uint8_t in[HE_REQUEST_BYTES], HeRequest* r)
{
    // Clears whatever the wire form does not carry, such as padding in the structure.
    std::memset(r, 0, sizeof *r);
    r->reserved = by_GetI32(in);
    r->type = in[4];
    r->personId = by_GetI32(in + 8);
    r->value = by_GetI32(in + 12);
    for (int i = 0; i < HE_PARAMS; ++i)
        r->param[i] = by_GetI32(in + 16 + 4 * i);
    r->dueTime.tag = by_GetI32(in + 40);
    r->dueTime.stunde = by_GetU16(in + 44);
    r->dueTime.minute = by_GetI32(in + 46);
    r->dueTime.sekunde = by_GetI32(in + 50);
    r->flags = in[54];
    for (int i = 0; i < HE_EXTRA; ++i)
        r->extra[i] = by_GetI32(in + 56 + 4 * i);
    std::memcpy(r->data, in + 88, HE_DATA_BYTES);
}

// ---- Pool -----------------------------------------------------------------------------

const HeEvent* he_Slot(int slot)
{
    return slot >= 0 && slot < HE_POOL ? &s_pool[slot] : nullptr;
}

// A mark of 0 does not tell an empty pool from one event in slot 0. he_CountLive does.
int he_HighMark() { return s_high; }
int he_ListedHighMark() { return s_listedHigh; }

// Null is also the answer for a free entry inside the range.
HeEvent* he_ListedAt(int entry)
{
    return entry >= 0 && entry < HE_LISTED ? s_listed[entry] : nullptr;
}

int32_t he_NextSerial() { return s_serial; }
void he_SetNextSerial(int32_t serial) { s_serial = serial; }

int he_CountLive()
{
    int n = 0;
    for (int i = 0; i <= s_high; ++i)
        n += s_pool[i].type != 0;
    return n;
}

// -1 for null or a pointer outside the pool, which lets he_Handle and he_Free accept such
// pointers.
int he_SlotOf(const HeEvent* e)
{
    if (!e || e < s_pool || e >= s_pool + HE_POOL)
        return -1;
    return int(e - s_pool);
}

uint32_t he_Handle(const HeEvent* e)
{
    int slot = he_SlotOf(e);
    if (slot < 0)
        return 0;
    // Slot 5 in generation 3 gives 3 x 1024 + 5 = 3077, and he_Event splits it back into 5 and 3.
    return (s_gen[slot] << kGenBits) | uint32_t(slot);
}

HeEvent* he_Event(uint32_t handle)
{
    if (!handle)
        return nullptr;
    int slot = int(handle & ((1u << kGenBits) - 1));
    // Freeing raises the generation, so an old handle fails here even when the slot holds a new
    // event.
    if (s_pool[slot].type == 0 || s_gen[slot] != handle >> kGenBits)
        return nullptr;
    return &s_pool[slot];
}

HeEvent* he_Create(const HeRequest* r)
{
    // All reasons to refuse are checked before the pool changes, so a null result leaves slots,
    // list and serial as they were.
    if (!r || r->type >= HE_TYPES || !he_TypeUsable(r->type))
        return nullptr;
    const Spieler* person = nullptr;
    // -1 asks for an event without a person. Any other identifier must resolve, or the request is
    // refused.
    if (r->personId != -1) {
        person = gm_GetSpieler(r->personId);
        if (!person)
            return nullptr;
    }
    int slot = -1;
    // The lowest free slot is taken, so slot order is not the order of creation. The serial shows
    // that.
    for (int i = 0; i < HE_POOL; ++i)
        if (s_pool[i].type == 0) {
            slot = i;
            break;
        }
    if (slot < 0)
        return nullptr;
    int entry = -1;
    if (r->flags & HE_F_LISTED) {
        for (int i = 0; i < HE_LISTED; ++i)
            if (!s_listed[i]) {
                entry = i;
                break;
            }
        if (entry < 0)
            return nullptr;     // nothing taken: the slot stays free, the marks as they were
    }
    if (slot > s_high)
        s_high = slot;
    HeEvent& e = s_pool[slot];
    std::memset(&e, 0, sizeof e);
    // Handles made for this slot before now stop matching.
    bumpGen(slot);
    e.personIndex = person ? person->index : uint16_t(HE_NO_PERSON);
    e.personId = person ? person->id : -1;
    if (entry >= 0 && r->type != 0) {
        s_listed[entry] = &e;
        if (entry > s_listedHigh)
            s_listedHigh = entry;
    }
    // The serial is used up even by a request of type 0, which ends with a free slot.
    e.serial = s_serial++;
    e.type = r->type;
    e.value = r->value;
    uint8_t wire[HE_REQUEST_BYTES];
    // The working parameters are read from the packed form at offset 16 + 4i. Index 6, if
    // HE_WORK_PARAMS reaches it, would read offset 40, where the day of the due time lies, so
    // changing the wire layout can change these values.
    he_PackRequest(r, wire);
    for (int i = 0; i < HE_WORK_PARAMS; ++i)
        e.param[i] = wordAt(wire + 16 + 4 * i);
    // The due time goes into startTime. runTime is still zero from the clearing above, so an alloc
    // handler that wants to delay the first run has to set it.
    e.startTime = r->dueTime;
    e.flags = r->flags;
    e.state = 0;
    e.barEntry = nullptr;
    e.text = nullptr;
    e.textLen = 0;
    // These fields rest at -1 and not at the zero left by the clearing.
    e.pendingCmd = -1;
    e.localCmd[0] = e.localCmd[1] = -1;
    e.localScript = e.localBuilders = -1;
    e.gfxInfo = -1;
    std::memcpy(e.extra, r->extra, sizeof e.extra);
    std::memcpy(e.data, r->data, HE_DATA_BYTES);
    if (e.type == 0) {
        // A request of type 0 fills nothing: the slot stays free.
        std::memset(&e, 0, sizeof e);
        lowerHigh();
        // The pointer is not null, so a caller sees success, but the event has type 0 and its
        // handle resolves to nothing.
        return &e;
    }
    // Called last, when the event is filled in and entered in the list, so the handler can work
    // with a complete event.
    s_types[e.type].alloc(&e);
    return &e;
}

void he_Free(HeEvent* e)
{
    int slot = he_SlotOf(e);
    // Makes a second call for the same event harmless.
    if (slot < 0 || e->type == 0)
        return;
    if (e->text)
        m_free(e->text);
    e->text = nullptr;
    if (e->flags & HE_F_LISTED) {
        // The bar entry and the list entry must go while flags and barEntry can still be read.
        // After the clearing below nothing would show that the event was listed.
        if (e->barEntry)
            he_BarRemove(e);
        for (int i = 0; i <= s_listedHigh; ++i)
            if (s_listed[i] == e) {
                s_listed[i] = nullptr;
                if (i == s_listedHigh)
                    lowerListedHigh();
                break;
            }
    }
    std::memset(e, 0, sizeof *e);
    // Raised on freeing too, so a handle kept by others fails at once and not just after the slot
    // is used again.
    bumpGen(slot);
    if (slot == s_high)
        lowerHigh();
}

void he_FreeAll()
{
    // Goes through he_Free and does not simply clear the array, so texts, bar entries and
    // generations are dealt with as well.
    for (int i = 0; i <= s_high && i < HE_POOL; ++i)
        if (s_pool[i].type != 0)
            he_Free(&s_pool[i]);
    s_high = 0;
}

// Puts a saved event back into its own slot with its saved serial. The alloc handler is not called
// and s_serial is not moved, so the next serial has to come from he_SetNextSerial.
bool he_PutLoadedEvent(int slot, const LsEvent* in)
{
    if (slot < 0 || slot >= HE_POOL || !in || in->typ == 0 || in->typ >= HE_TYPES)
        return false;
    // The index must fit SpielerTab or be HE_NO_PERSON. Whether the person still matches is left
    // to he_ExpireIfPersonGone when the event runs.
    if (in->person != HE_NO_PERSON && in->person >= GM_MAX_SPIELER)
        return false;
    if (in->textLaenge < 0 || in->textLaenge > HE_TEXT_MAX)
        return false;
    int entry = -1;
    if (in->flags & HE_F_LISTED) {
        for (int i = 0; i < HE_LISTED; ++i)
            if (!s_listed[i]) {
                entry = i;
                break;
            }
        if (entry < 0)
            return false;
    }
    char* text = nullptr;
    if (in->textLaenge > 0) {
        // The buffer has the full HE_TEXT_MAX whatever the saved length, and he_Free gives it
        // back.
        text = static_cast<char*>(m_alloc_debug(HE_TEXT_MAX, "he:messagebox"));
        if (!text)
            return false;
        std::memcpy(text, in->text, size_t(in->textLaenge));
        // The saved length includes the terminator, which is forced here: a length of 12 keeps 11
        // characters.
        text[in->textLaenge - 1] = 0;
    }
    HeEvent& e = s_pool[slot];
    // An event already in the slot is released properly first, so its text and list entry are not
    // left behind.
    if (e.type != 0)
        he_Free(&e);
    std::memset(&e, 0, sizeof e);
    bumpGen(slot);
    e.type = in->typ;
    e.serial = in->serial;
    e.personIndex = in->person;
    e.personId = in->personId;
    e.value = in->wert;
    std::memcpy(e.param, in->param, sizeof e.param);
    e.startTime = in->faellig;
    e.runTime = in->naechster;
    e.stepTime = in->dritter;
    e.state = in->darstellung;
    e.flags = in->flags;
    std::memcpy(e.extra, in->weitere, sizeof e.extra);
    e.text = text;
    e.textLen = in->textLaenge;
    // Command numbers and display references of the saved session mean nothing now, so they start
    // at their resting values.
    e.pendingCmd = -1;
    e.localCmd[0] = e.localCmd[1] = -1;
    e.localScript = e.localBuilders = -1;
    e.gfxInfo = -1;
    std::memcpy(e.data, in->typDaten, HE_DATA_BYTES);
    if (e.type == 13) {
        // The construction site's model is rebuilt after the load.
        he_SetDataWord(&e, 4, -1);
        if (e.state == 6)
            e.data[36] = 0;
    }
    if (entry >= 0) {
        s_listed[entry] = &e;
        if (entry > s_listedHigh)
            s_listedHigh = entry;
    }
    if (slot > s_high)
        s_high = slot;
    return true;
}

// ---- Search ---------------------------------------------------------------------------

HeEvent* he_FindFirstIn(HeSearch* s, int count, const int32_t* pairs)
{
    setKeys(s, count < 0 ? 0 : count, pairs);
    // The cursor already stands on a live slot, so first makes the next call test that slot before
    // it moves on.
    s->cursor = lowestLive();
    s->first = true;
    return he_FindNextIn(s);
}

HeEvent* he_FindNextIn(HeSearch* s)
{
    if (s->cursor < 0)
        return nullptr;
    // The cursor rests on the last match and moves at the start of the next call. A caller may
    // therefore free the event it was just given and go on. Events created meanwhile in a lower
    // slot are missed, those in a higher slot are found.
    if (!s->first) {
        if (s->cursor >= s_high) {
            s->cursor = -1;
            return nullptr;
        }
        ++s->cursor;
    }
    s->first = false;
    for (;;) {
        if (matches(*s, s_pool[s->cursor]))
            return &s_pool[s->cursor];
        if (s->cursor >= s_high) {
            s->cursor = -1;
            return nullptr;
        }
        ++s->cursor;
    }
}

HeEvent* he_FindFirst(int count, ...)
{
    // Room for 8 pairs of key and value. A larger count is cut to 8.
    int32_t pairs[2 * 8] = {};
    int n = count < 0 ? 0 : count > 8 ? 8 : count;
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < n; ++i) {
        pairs[2 * i] = va_arg(ap, int);
        pairs[2 * i + 1] = va_arg(ap, int32_t);
    }
    va_end(ap);
    // Uses the shared search, so a second he_FindFirst inside a loop over he_fn_Handlung replaces
    // the outer loop's search. Nested walks need a HeSearch of their own.
    return he_FindFirstIn(&s_search, n, pairs);
}

HeEvent* he_fn_Handlung()
{
    return he_FindNextIn(&s_search);
}

HeEvent* he_FindSerial(int32_t serial)
{
    HeSearch s;
    const int32_t pairs[] = {HE_KEY_SERIAL, serial};
    // -1 would switch the serial key off, so it is answered directly with null.
    return serial == -1 ? nullptr : he_FindFirstIn(&s, 1, pairs);
}

// ---- Types ----------------------------------------------------------------------------

int he_RegisterType(int type, HeHandler alloc, HeHandler run)
{
    // Returns 1 for a type outside the table and 0 on success. Registering a type again replaces
    // both handlers.
    if (type < 0 || type >= HE_TYPES)
        return 1;
    s_types[type].alloc = alloc;
    s_types[type].run = run;
    return 0;
}

bool he_TypeUsable(int type)
{
    return type >= 0 && type < HE_TYPES && s_types[type].alloc && s_types[type].run;
}

HeHandler he_RunHandler(int type)
{
    return he_TypeUsable(type) ? s_types[type].run : nullptr;
}

const char* he_TypeName(int type)
{
    // Types from HE_NAMED_TYPES on have no name and give an empty string, so the result can be
    // printed without a null test.
    return type >= 0 && type < HE_NAMED_TYPES ? HeTypeNames[type] : "";
}

int he_Init()
{
    he_InstallHooks();
    he_RegisterType(HE_NULL, allocNone, runNone);
    he_RegisterType(HE_HISTORIE, allocHistorie, runHistorie);
    he_RegisterDisplays();
    // The lists run in this order, and the first one to return nonzero ends the set-up with 1,
    // before the notices and displays below are cleared.
    for (int (*list)() : {he_RegisterEventsA, he_RegisterBaseHandlers, he_RegisterProductionHandlers,
                          he_RegisterGraveyardHandlers, he_RegisterResearchHandlers, he_RegisterAssassinHandlers,
                          he_RegisterGypsyHandlers, he_RegisterType162})
        if (list())
            return 1;
    he_ClearNotices();
    he_ClearApEvents();
    he_ClearGfxInfos();
    return 0;
}

int he_Exit()
{
    // Events are freed before the exit hooks run, so the hooks find an empty pool.
    he_FreeAll();
    for (int (*hook)() : {he_ExitEventsA, he_ExitBaseHandlers, he_ExitProductionHandlers})
        if (hook())
            return 1;
    return 0;
}

// ---- Running --------------------------------------------------------------------------

void he_CallRun(HeEvent* e)
{
    // Asks for the run handler alone, where creation needs both.
    if (e && e->type != 0 && s_types[e->type].run)
        s_types[e->type].run(e);
}

void he_RunDue()
{
    he_CheckGfxInfos();
    // s_high is read anew on each turn, so an event that a handler creates in a higher slot is
    // still reached in this pass.
    for (int i = 0; i <= s_high && i < HE_POOL; ++i) {
        HeEvent& e = s_pool[i];
        if (e.type == 0 || (e.flags & (HE_F_LISTED | HE_F_ROUND_END)))
            continue;
        he_UpdateGfxInfo(&e);
        // The result must be above 0, so an event whose run time equals Jetzt, as right after
        // he_TouchEvent, waits until the clock has moved on.
        if (gm_CompareTime(&Jetzt, &e.runTime) > 0) {
            // Comes before the run, so the handler already sees state -2 when the person is gone.
            he_ExpireIfPersonGone(&e);
            he_CallRun(&e);
        }
    }
}

void he_RunListed()
{
    for (int i = 0; i <= s_listedHigh && i < HE_LISTED; ++i) {
        // Listed events run on each pass, whatever their runTime. he_RunDue leaves them out, so
        // one pass does not run them twice.
        HeEvent* e = s_listed[i];
        if (!e)
            continue;
        he_ExpireIfPersonGone(e);
        he_CallRun(e);
    }
}

void he_RunRoundEndEvents()
{
    for (int i = 0; i <= s_high && i < HE_POOL; ++i) {
        HeEvent& e = s_pool[i];
        // Run time plays no part here either: the flag alone selects the events.
        if (e.type == 0 || !(e.flags & HE_F_ROUND_END))
            continue;
        he_ExpireIfPersonGone(&e);
        he_CallRun(&e);
    }
}

void he_ExpireIfPersonGone(HeEvent* e)
{
    if (!e || e->type == 0 || e->personIndex == HE_NO_PERSON)
        return;
    // The stored index is compared with the stored identifier, because a person slot can be given
    // to someone else. An empty slot, another identifier or a dead person expires the event
    // whatever its type.
    const Spieler* s = e->personIndex < GM_MAX_SPIELER ? &SpielerTab[e->personIndex] : nullptr;
    bool expire;
    if (!s || s->index == GM_NO_SPIELER || s->id != e->personId || s->art == GM_KIND_TOT)
        expire = true;
    else if (s->lebt > 0)
        expire = false;
    else
        expire = expiresWithoutLife(e->type);
    if (expire) {
        // Expiry does not free the event. It sets state -2 and leaves the rest to the run handler.
        e->state = -2;
        e->runTime = Jetzt;
    }
}

void he_ExpirePersonEvents(uint16_t personIndex)
{
    HeSearch s;
    const int32_t pairs[] = {HE_KEY_PERSON, personIndex};
    // Each event is still judged by he_ExpireIfPersonGone, so for a living person this walk
    // changes nothing.
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s))
        he_ExpireIfPersonGone(e);
}

void he_TouchEvent(HeEvent* e)
{
    if (!e || e->type == 0)
        return;
    e->runTime = Jetzt;
    // A network event also goes out as a request, whose number is kept in pendingCmd. Other events
    // change just on this machine.
    if (e->flags & HE_F_NETWORK)
        e->pendingCmd = cm_RequestSetHE(-1, he_Handle(e));
}

void he_SetPerson(HeEvent* e, uint16_t personIndex)
{
    if (!e)
        return;
    e->personIndex = personIndex;
    const Spieler* s = personIndex != HE_NO_PERSON ? gm_SpielerAt(personIndex) : nullptr;
    // Index and identifier must be changed together, since he_ExpireIfPersonGone takes a mismatch
    // as a person who is gone. Without a person the identifier is -1.
    e->personId = s ? s->id : -1;
}

// ---- Names ----------------------------------------------------------------------------

const char HeTypeNames[HE_NAMED_TYPES][32] = {
    "HE_NULL", "HE_HISTORIE", "HE_UPGRADE_DUMMY", "HE_ABBAU", "HE_PRODUKTION", "HE_PRODUKTION_FERTIG_MSG",
    "HE_ARBEITER_EINSTELLEN", "HE_MEISTER_EINSTELLEN", "HE_VORKOMMEN_SUCHEN", "HE_NEUE_VORKOMMEN_SUCHEN",
    "HE_NEUE_VORKOMMEN_SUCHEN_MSG", "HE_AI_WATCH_TRANSPORT", "HE_OBJEKT_BAUEN", "HE_GEBAEUDE_BAUEN",
    "HE_MAUER_BAUEN", "HE_TRANSPORT", "HE_REPARATUR", "HE_MESSAGEBOX", "HE_LAGERSLOTS_BAUEN",
    "HE_LAGER_ERWEITERN", "HE_KRAEUTER_SAMMELN", "HE_GETIER_FANGEN", "HE_SPIELER_TRAINIEREN",
    "HE_GEHEIM_TREFFEN", "HE_SPIONAGE", "HE_SABOTAGE", "HE_PRUEGEL", "HE_GEB_VERKAUFEN", "HE_GEB_RENOVIEREN",
    "HE_GEB_VERMIETEN_DUMMY", "HE_GEB_UPGRADEN", "HE_GEB_RAUM_UPGRADEN", "HE_GEB_ABREISSEN",
    "HE_GEB_KAUFANGEBOT", "HE_SITZUNG", "HE_KREDIT", "HE_MEISTER_PRUEFUNG", "HE_MEISTER_PRUEFUNG_MSG",
    "HE_MEISTER_BESTANDEN", "HE_GELDBOTE", "HE_ERNTEN", "HE_STAMMTISCH_MSG", "HE_STAMMTISCH",
    "HE_GOTTESDIENST", "HE_PROZESS", "HE_DROHEN_MSG", "HE_DROHEN", "HE_ANSCHWAERZEN_MSG", "HE_BUCH_SCHREIBEN",
    "HE_ENTLASSEN", "HE_BEFOERDERN", "HE_PERSONAL_KUENDIGEN", "HE_PERSONAL_STEHLEN", "HE_PAMPHLET",
    "HE_FEST_MSG", "HE_FEST", "HE_GELAGE", "HE_KERKER_MEISTER_BESTECHEN", "HE_SIM_PERSONAL",
    "HE_MARKT_SUPERVISOR", "HE_ENTFUEHREN", "HE_SPIELER_ENTFUEHRT", "HE_LOESEGELD", "HE_EINBRUCH",
    "HE_GEB_SPIONAGE", "HE_WERBUNG", "HE_RANDOM_EVENT", "HE_STREIFE", "HE_RAZZIA", "HE_ERPRESSUNG",
    "HE_BELEIDIGUNG_MSG", "HE_BELEIDIGUNG", "HE_UEBERFALL", "HE_ANGRIFF", "HE_RANDOM_GESELLE",
    "HE_FURCHT_EINFLOESSEN", "HE_MISSION_SUPERVISOR", "HE_MISSION_DONE_MSG", "HE_EVT_GROSS_BRAND",
    "HE_EVT_BRAND", "HE_EVT_WIRBELSTURM", "HE_EVT_RAUBRITTER", "HE_EVT_KOMMENTARE", "HE_EVT_STADTFEST",
    "HE_EVT_SPENDE", "HE_EVT_BETEILIGUNG_MSG", "HE_EVT_BETEILIGUNG", "HE_EVT_SOELDNER_PLUENDERN",
    "HE_EVT_SOELDNER_MARODIEREN", "HE_EVT_PEST", "HE_ESKORTE_VERHINDERN", "HE_GELDSTRAFE", "HE_PRANGER",
    "HE_NACHWUCHS", "HE_BERUFSAUSBILDUNG", "HE_UNI", "HE_TALENT_SPIELER", "HE_TASCHENDIEB", "HE_SCHUTZGELD",
    "HE_SCHUTZGELD_MSG", "HE_BETRIEBS_PRUEFUNG", "HE_UMLAND_PATROL", "HE_SIM_UNFALL", "HE_PACHT",
    "HE_SIM_WIRTSHAUS", "HE_TITEL_VERGABE", "HE_AMT_VERGABE", "HE_BARDE", "HE_HEILEN", "HE_SIM_EINWANDERUNG",
    "HE_INIT_BETRIEB", "HE_GELIEBTE", "HE_SIM_KRANKHEITEN", "HE_DIE_PLAYER", "HE_KILL_PLAYER",
};

