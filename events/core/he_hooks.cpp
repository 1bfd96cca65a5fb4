// The action events' entries in their neighbours' hook tables: the event commands
// (28, 29) and their builders, the game model, the savegame's event section with
// the replay of the message events after a load, and the state digest.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "base/memory.h"
#include "events/core/he_bar.h"
#include "events/core/he_gfx.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_person.h"
#include "events/core/he_pool.h"
#include "world/hooks/he_command_hooks.h"
#include "events/he_participants.h"
#include "world/hooks/he_model_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "events/hooks/sv_event_view.h"
#include "world/cm_events.h"
#include "world/cm_hooks.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_spieler.h"
#include "world/save/ls_hooks.h"

namespace {

// ---- Commands -------------------------------------------------------------------------

bool updateFields(uint32_t handle, HeUpdateFields* out)
{
    const HeEvent* e = he_Event(handle);
    if (!e || !out)
        return false;
    // Zeroed first so that the bytes behind a short type name are defined too.
    std::memset(out, 0, sizeof *out);
    out->serial = e->serial;
    out->startTime = e->startTime;
    out->runTime = e->runTime;
    out->stepTime = e->stepTime;
    std::snprintf(out->typeName, sizeof out->typeName, "%s", he_TypeName(e->type));
    std::memcpy(out->data, e->data, HE_DATA_BYTES);
    return true;
}

int messageBoxQuickjump(int32_t toPersonId, int textId, int32_t buildingId, int32_t personId, int32_t amount,
                        int category, const char* sound)
{
    char text[HE_BOX_TEXT_MAX];
    const GebaeudeInst* g = gm_GetGebaeude(buildingId);
    const Spieler* p = gm_GetSpieler(personId);
    // An unknown person is passed on as index 0xFFFF, and the message is still sent.
    io_FormatText(text, sizeof text, textId, {g, io_Person(p ? p->index : 0xFFFF), amount});
    return he_MessageBoxQuickjump(toPersonId, -1, text, 0, category, buildingId, -1, "", sound);
}

uint32_t create(const uint8_t* wire)
{
    if (!wire)
        return 0;
    HeRequest r;
    he_UnpackRequest(wire, &r);
    return he_Handle(he_Create(&r));
}

void setText(uint32_t handle, const char* text, int length)
{
    HeEvent* e = he_Event(handle);
    // The length counts the closing zero, since the last byte is overwritten below: a text of five
    // characters needs length 6.
    if (!e || !text || length <= 0 || length > HE_TEXT_MAX)
        return;
    char* buf = static_cast<char*>(m_alloc_debug(size_t(length), "he:messagebox"));
    if (!buf)
        return;
    // The new buffer is complete before the old one is freed, so a failed allocation leaves the
    // event's text as it was. The event owns the buffer from here on.
    std::memcpy(buf, text, size_t(length));
    buf[length - 1] = 0;
    if (e->text)
        m_free(e->text);
    e->text = buf;
    e->textLen = length;
}

uint32_t findSerial(int32_t serial)
{
    return he_Handle(he_FindSerial(serial));
}

void applyUpdate(uint32_t handle, const HeUpdateFields* f, int32_t state)
{
    HeEvent* e = he_Event(handle);
    if (!e || !f)
        return;
    // Serial and type name in the fields aren't applied. The state comes as its own argument, and
    // the type data is replaced as a whole.
    e->startTime = f->startTime;
    e->runTime = f->runTime;
    e->stepTime = f->stepTime;
    e->state = state;
    std::memcpy(e->data, f->data, HE_DATA_BYTES);
}

bool typeExists(int type)
{
    HeSearch s;
    const int32_t pairs[] = {HE_KEY_TYPE, type};
    // Type 0 marks a free slot and is therefore not a type that can be searched for.
    return type > 0 && type < HE_TYPES && he_FindFirstIn(&s, 1, pairs);
}

// ---- Game model -----------------------------------------------------------------------

void endObjektAction(uint32_t handle)
{
    HeEvent* e = he_Event(handle);
    // Only an event carrying the network flag is ended by command here. The command's slot is kept
    // in the event so that its outcome can be followed.
    if (e && (e->flags & HE_F_NETWORK))
        e->pendingCmd = cm_RequestSetHE(255, handle);
}

bool notiz(int n, GmNotiz* out)
{
    // Notices without an event count as empty, both here and when saving.
    const HeNotice* no = he_Notice(n);
    if (!no || !no->event || !out)
        return false;
    std::memset(out, 0, sizeof *out);
    out->event = he_Handle(no->event);
    // Numbered from 1, so notice 0 is reported as 1.
    out->notiz = uint32_t(n + 1);
    out->text = uint32_t(n + 1);
    out->person = no->event->personIndex;
    out->hatWert = no->constant != 0;
    out->wert = no->value;
    // The length is that of the target, so zeit must not be larger than the notice's GameTime. The
    // copies in getEvent follow the same rule for param and extra.
    std::memcpy(out->zeit, &no->time, sizeof out->zeit);
    return true;
}

// ---- Savegame -------------------------------------------------------------------------

int32_t getEventSerial() { return he_NextSerial(); }
void setEventSerial(int32_t s) { he_SetNextSerial(s); }

bool getEvent(int slot, LsEvent* out)
{
    const HeEvent* e = he_Slot(slot);
    // Free slots give false, so the saving side can go through the slots and take only those in
    // use.
    if (!e || e->type == 0 || !out)
        return false;
    std::memset(out, 0, sizeof *out);
    out->typ = e->type;
    out->serial = e->serial;
    out->person = e->personIndex;
    out->personId = e->personId;
    out->wert = e->value;
    std::memcpy(out->param, e->param, sizeof out->param);
    out->faellig = e->startTime;
    out->naechster = e->runTime;
    out->dritter = e->stepTime;
    out->darstellung = e->state;
    out->flags = e->flags;
    std::memcpy(out->weitere, e->extra, sizeof out->weitere);
    // A text that is missing or longer than LS_TEXT_MAX is saved with length 0, which keeps the
    // copy below within the record.
    out->textLaenge = e->text && e->textLen > 0 && e->textLen <= LS_TEXT_MAX ? e->textLen : 0;
    if (out->textLaenge)
        std::memcpy(out->text, e->text, size_t(out->textLaenge));
    std::memcpy(out->typDaten, e->data, HE_DATA_BYTES);
    return true;
}

void freeAllEvents()
{
    he_FreeAll();
}

int32_t eventSerial(uint32_t handle)
{
    const HeEvent* e = he_Event(handle);
    // -1 stands for no event.
    return e ? e->serial : -1;
}

uint32_t eventOfSerial(int32_t serial)
{
    return he_Handle(he_FindSerial(serial));
}

bool getNotiz(int n, LsNotiz* out)
{
    const HeNotice* no = he_Notice(n);
    if (!no || !no->event || !out)
        return false;
    std::memset(out, 0, sizeof *out);
    // The notice holds a pointer, which has no meaning after a load, so the event's serial is
    // saved in its place and fixupEvents finds the event again.
    out->serial = no->event->serial;
    out->leben = no->countdown;
    out->hatWert = no->constant;
    // The record's names differ from the notice's: value goes to person and secondValue to wert.
    // putNotiz has to keep the same pairing.
    out->person = no->value;
    out->wert = no->secondValue;
    out->zeit = no->time;
    std::memcpy(out->text, no->text, sizeof out->text);
    return true;
}

// A loaded notice waits for its event by serial until the fix-up.
bool s_noticeWaits[HE_NOTICES];

void putNotiz(int n, const LsNotiz* in)
{
    HeNotice* no = he_NoticeSlot(n);
    if (!no || !in)
        return;
    // This also leaves the event pointer null, so until fixupEvents runs the notice counts as
    // empty for notiz and getNotiz.
    std::memset(no, 0, sizeof *no);
    no->serial = in->serial;
    no->countdown = in->leben;
    no->constant = in->hatWert;
    no->value = in->person;
    no->secondValue = in->wert;
    no->time = in->zeit;
    std::memcpy(no->text, in->text, sizeof no->text);
    // The text comes from the save and might fill its whole field, so the end is forced.
    no->text[sizeof no->text - 1] = 0;
    s_noticeWaits[n] = true;
}

bool getApEvent(int n, LsApEvent* out)
{
    const ApEvent* a = he_ApEvent(n);
    if (!he_ApEventInUse(a) || !out)
        return false;
    std::memset(out, 0, sizeof *out);
    out->leben = a->countdown;
    // Here too the names differ: personIndex is saved as personId, actionPoints as wert and money
    // as flag, and putApEvent reverses exactly this.
    out->personId = a->personIndex;
    out->wert = a->actionPoints;
    out->flag = a->money;
    std::memcpy(out->text, a->text, sizeof out->text);
    return true;
}

void putApEvent(int n, const LsApEvent* in)
{
    ApEvent* a = he_ApEventSlot(n);
    if (!a || !in)
        return;
    std::memset(a, 0, sizeof *a);
    a->countdown = in->leben;
    a->personIndex = in->personId;
    a->actionPoints = in->wert;
    a->money = in->flag;
    std::memcpy(a->text, in->text, sizeof a->text);
    a->text[sizeof a->text - 1] = 0;
}

bool replayed(int type)
{
    // Events of these types are run again after a load whatever their state; others only if they
    // are listed and their state isn't 0.
    switch (type) {
    case 5: case 10: case 17: case 37: case 38: case 41: case 45: case 47: return true;
    default: return false;
    }
}

void fixupEvents()
{
    // Needs the loaded events in the pool already, as the serials are looked up there. It comes
    // before the replay, so that the handlers run with the notices linked.
    for (int n = 0; n < HE_NOTICES; ++n) {
        HeNotice* no = he_NoticeSlot(n);
        if (!s_noticeWaits[n])
            continue;
        s_noticeWaits[n] = false;
        no->event = he_FindSerial(no->serial);
        // The event wasn't loaded, so the notice is emptied instead of being kept without one.
        if (!no->event)
            std::memset(no, 0, sizeof *no);
    }
    // The message events show themselves again, without their sound.
    uint32_t todo[HE_POOL];
    int n = 0;
    // The handles are gathered first because a run may create or end events while the pool is
    // being walked. The high mark is itself a valid slot, hence the inclusive bound.
    for (int i = 0; i <= he_HighMark(); ++i) {
        const HeEvent* e = he_Slot(i);
        if (e->type != 0 && (replayed(e->type) || ((e->flags & HE_F_LISTED) && e->state != 0)))
            todo[n++] = he_Handle(e);
    }
    for (int i = 0; i < n; ++i) {
        HeEvent* e = he_Event(todo[i]);
        // An event may have been ended by the run of one before it.
        if (!e)
            continue;
        const int32_t state = e->state;
        if (e->type == HE_MESSAGEBOX)
            e->data[HE_BOX_FLAGS_BYTE] &= uint8_t(~HE_BOX_VOICE);
        // State 0 makes the handler start from its beginning and show the message again. The saved
        // state is put back afterwards, so the event goes on from where it was.
        e->state = 0;
        // Set only around the run, and back to 0 before anything else happens, so that other code
        // doesn't see the replay's value.
        sv_EventView.turnFlag = 2;
        he_CallRun(e);
        sv_EventView.turnFlag = 0;
        // Looked up again because the run may have ended the event, in which case its record must
        // not be written.
        if ((e = he_Event(todo[i])) != nullptr)
            e->state = state;
    }
}

// ---- Digest ---------------------------------------------------------------------------

// A cart transport's ambush mark: set on the ambush's owning machine only.
constexpr int kTransportType = 15, kAmbushMarkByte = 68;

// The shared events in serial order (a local event lives on one machine only, and
// slots differ by machine once local events come and go).
void digest(gm_DigestVisit visit, void* ctx)
{
    const HeEvent* order[HE_POOL];
    int n = 0;
    for (int i = 0; i <= he_HighMark(); ++i) {
        const HeEvent* e = he_Slot(i);
        // Local events are left out because other machines don't have them, and the digests would
        // then differ.
        if (e->type != 0 && !(e->flags & HE_F_LOCAL))
            order[n++] = e;
    }
    std::sort(order, order + n, [](const HeEvent* a, const HeEvent* b) { return a->serial < b->serial; });
    uint8_t b[16];
    for (int i = 0; i < n; ++i) {
        const HeEvent* e = order[i];
        visit(ctx, "events", e->serial, "type", &e->type, 1);
        by_PutI32(b, e->serial);
        visit(ctx, "events", e->serial, "serial", b, 4);
        by_PutI32(b, e->state);
        visit(ctx, "events", e->serial, "state", b, 4);
        const GameTime* times[3] = {&e->startTime, &e->runTime, &e->stepTime};
        const char* names[3] = {"startTime", "runTime", "stepTime"};
        for (int t = 0; t < 3; ++t) {
            // Written field by field at offsets 0, 4, 6 and 10, which makes 4 + 2 + 4 + 4 = 14
            // bytes. Hashing the struct itself could take in padding bytes that differ between
            // machines.
            by_PutI32(b, times[t]->tag);
            by_PutU16(b + 4, times[t]->stunde);
            by_PutI32(b + 6, times[t]->minute);
            by_PutI32(b + 10, times[t]->sekunde);
            visit(ctx, "events", e->serial, names[t], b, 14);
        }
        uint8_t data[HE_DATA_BYTES];
        // A copy, so that the mark can be blanked for the digest without changing the event.
        std::memcpy(data, e->data, HE_DATA_BYTES);
        if (e->type == kTransportType)
            data[kAmbushMarkByte] = 0;
        visit(ctx, "events", e->serial, "data", data, HE_DATA_BYTES);
        // These two flags are masked out, so machines that differ only in them still get the same
        // digest.
        const uint8_t shared = uint8_t(e->flags & ~(HE_F_NETWORK | HE_F_COPY));
        visit(ctx, "events", e->serial, "flags", &shared, 1);
        by_PutI32(b, e->personId);
        visit(ctx, "events", e->serial, "personId", b, 4);
        by_PutI32(b, e->value);
        visit(ctx, "events", e->serial, "value", b, 4);
        uint8_t pr[4 * HE_PARAMS];
        for (int k = 0; k < HE_PARAMS; ++k)
            by_PutI32(pr + 4 * k, e->param[k]);
        visit(ctx, "events", e->serial, "param", pr, int(sizeof pr));
        uint8_t x[4 * HE_EXTRA];
        for (int k = 0; k < HE_EXTRA; ++k)
            by_PutI32(x + 4 * k, e->extra[k]);
        visit(ctx, "events", e->serial, "extra", x, int(sizeof x));
    }
}

}  // namespace

// The spying events (type 24) on the offender, in pool order: their persons witness
// his crime. The target is the type data's word 6; ended events watch no more.
int he_Witnesses(int32_t offenderId, int32_t* out, int max)
{
    HeSearch s;
    const int32_t pairs[] = {HE_KEY_TYPE, 24};
    int n = 0;
    // Word 6 is byte offset 24 of the type data. States -1 and -2 are the ended ones, and an event
    // with person id -1 has no witness to give. A person with several such events is listed once
    // for each, and the list stops at max.
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e && n < max; e = he_FindNextIn(&s))
        if (e->state != -1 && e->state != -2 && e->personId != -1 && by_GetI32(e->data + 24) == offenderId)
            out[n++] = e->personId;
    return n;
}

// A loaded record into its slot: the pool is packed, the listed table refilled in
// the order read. False for a record the pool cannot hold.
bool he_PutLoadedEvent(int slot, const LsEvent* in);

void he_InstallHooks()
{
    // The tables hold plain function pointers, so the modules that call through them need no
    // include of the event code. The entries must be set before those modules use them.
    HeCommandHooks& c = he_CommandHooks;
    c.updateFields = updateFields;
    c.messageBoxQuickjump = messageBoxQuickjump;
    c.create = create;
    c.setNextSerial = he_SetNextSerial;
    c.setText = setText;
    c.findSerial = findSerial;
    c.applyUpdate = applyUpdate;
    c.typeExists = typeExists;
    c.witnesses = he_Witnesses;

    he_ModelHooks.endObjektAction = endObjektAction;
    he_ModelHooks.expirePersonEvents = he_ExpirePersonEvents;
    he_ModelHooks.clearPersonEvents = he_ClearPersonEvents;
    gm_Hooks.freeGfxInfos = he_FreeGfxInfosOf;
    gm_Hooks.notiz = notiz;
    cm_Hook.runDueEvents = he_RunDue;
    // A null event gives null instead of being read.
    he_ParticipantHooks.slots = [](HeEvent* e) { return e ? e->extra : nullptr; };
    // The extent is -1 while the bar is hidden; the panel gets 0 then.
    hud_EventHooks.barCount = [] { return std::max<int32_t>(he_BarState().extent, 0); };
    hud_EventHooks.barWindow = he_BarWindow;
    hud_EventHooks.barSetVisible = he_BarSetVisible;

    LsHooks& l = ls_Hooks;
    l.getEventSerial = getEventSerial;
    l.setEventSerial = setEventSerial;
    l.getEvent = getEvent;
    l.freeAllEvents = freeAllEvents;
    // Loading goes through putEvent and putNotiz first and fixupEvents afterwards, as the notices
    // are tied to their events by serial.
    l.putEvent = he_PutLoadedEvent;
    l.eventSerial = eventSerial;
    l.eventOfSerial = eventOfSerial;
    l.getNotiz = getNotiz;
    l.putNotiz = putNotiz;
    l.getApEvent = getApEvent;
    l.putApEvent = putApEvent;
    l.fixupEvents = fixupEvents;

    gm_AddDigestSection(digest);
}
