// The town's standing gatherings: the council-session type (34, idle), the regulars'
// table notice (41), a tavern's regulars' table (42) with its announcements, and the
// daily church service (43). 42 and 43 are shared: their owner decides and sends every
// change by command 29; the copies wait for it.
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/hooks/soc_event_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "events/types/ht_society.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_goods.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/stat_tax.h"

namespace {

enum : int { ICON_TAVERN = 1516, ICON_CHURCH = 1535, K_TOT = 15 };
// The sermon record of prototype 437: two choices, the person and the booked mark.
enum : int { PR_CHOICE_A = 28, PR_CHOICE_B = 29, PR_PERSON = 30, PR_BOOKED = 34 };

// Null counts as not human, so the result of ownerOf can be passed in unchecked.
bool human(const Spieler* s)
{
    return s && (s->art == 6 || s->art == 7);
}

// Gives null both for a missing building and for one without an owner; callers must allow for
// either.
Spieler* ownerOf(const GebaeudeInst* g)
{
    return g && g->besitzer != GM_NO_SPIELER ? gm_SpielerAt(g->besitzer) : nullptr;
}

ObjektInst* below(GebaeudeInst* g, int prot)
{
    return g ? gm_FindInBaum(gm_FirstObjekt(g), prot) : nullptr;
}

// The time lies as raw bytes inside the event's data, so it is copied out and in with memcpy
// instead of being read through a cast pointer.
GameTime meetingTime(const HeEvent* e)
{
    GameTime t;
    std::memcpy(&t, e->data + HT_ST_MEETING_BYTE, sizeof t);
    return t;
}

void setMeetingTime(HeEvent* e, const GameTime& t)
{
    std::memcpy(e->data + HT_ST_MEETING_BYTE, &t, sizeof t);
}

// Tomorrow's evening between 19:00 and 22:00 (drawn by the owner alone).
void drawMeeting(HeEvent* e)
{
    // The day is moved on first and the hour replaced afterwards, so a draw at 23:30 still lands
    // on the next evening and not the one after.
    HtLocalDraws draws(e, 42);
    GameTime t = Jetzt;
    gm_AddTime(&t, 24, 0, 0);
    t.stunde = uint16_t(19 + rnd_Int(4));
    t.minute = 0;
    setMeetingTime(e, t);
}

// Common steps of the shared runs: true when the owner goes on.
bool ownerStep(HeEvent* e)
{
    // Stands before the copy check, so a copy that receives an end state frees its own record as
    // well.
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return false;
    }
    if (e->flags & HE_F_COPY)
        return false;
    return ht_Owns(e) && !ht_Waiting(e);
}

// Persons who are not human, null included, are skipped silently. For the others tavern must not
// be null, as its id is read. The tail is appended within HE_TEXT_MAX and cut off if it doesn't
// fit.
void quick(const Spieler* to, const GebaeudeInst* tavern, int textId, std::initializer_list<IoArg> args,
           const char* tail = nullptr)
{
    if (!human(to))
        return;
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, textId, args);
    if (tail) {
        const size_t n = std::strlen(text);
        std::snprintf(text + n, sizeof text - n, "%s", tail);
    }
    he_MessageBoxQuickjump(to->id, -1, text, 0, ICON_TAVERN, tavern->id, -1, nullptr, nullptr);
}

// ---- 34 and 41 ----------------------------------------------------------------------

void allocNothing(HeEvent*) {}

void runSitzung(HeEvent* e)
{
    // Nothing requests it; a damaged record that ends is still freed.
    if (e->state == -1 || e->state == -2)
        he_Free(e);
}

void allocStammtischMsg(HeEvent* e)
{
    e->runTime = Jetzt;
}

// The notice has no work of its own and is gone after its first run.
void runStammtischMsg(HeEvent* e)
{
    he_Free(e);
}

// ---- 42 -------------------------------------------------------------------------------

void allocStammtisch(HeEvent* e)
{
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 60);
    drawMeeting(e);
    // Word 1 means the table has yet to be announced to its owner's world; 0 means it is announced
    // and a meeting is pending.
    he_SetDataWord(e, HT_ST_ANNOUNCE, 1);
    e->state = 0;
    e->pendingCmd = cm_RequestSetHE(0, he_Handle(e));
}

// The town itself and dead owners don't count, so their taverns are treated as unowned and the
// table is cleared.
bool ownedTavern(const GebaeudeInst* g)
{
    const Spieler* o = ownerOf(g);
    const Spieler* town = he_TownPerson();
    return o && o != town && o->lebt > 0 && o->art != K_TOT;
}

// Looks in hourly. An owned tavern with word 1 announces its table and goes to 0; with word 0 it
// holds the meeting once the time has come. A tavern that loses its owner clears the table once
// and returns to 1, so the next owner's table is announced again.
void runStammtisch(HeEvent* e)
{
    if (!ownerStep(e))
        return;
    HtOwnerRun run(e);
    GebaeudeInst* tavern = ht_Building(he_DataWord(e, HT_ST_TAVERN));
    ObjektInst* table = below(tavern, HT_P_STAMMTISCH);
    // The event isn't freed here: the end state is set, and ownerStep frees the record on a later
    // run.
    if (!tavern || !table) {
        ht_AddMinutes(&e->runTime, 5);
        e->state = -1;
        return;
    }
    int32_t announce = he_DataWord(e, HT_ST_ANNOUNCE);
    if (announce != 0 && announce != 1) {
        char line[128];
        std::snprintf(line, sizeof line, "STAMMTISCH: event %d: announce word %d damaged, taken as 1",
                      int(e->serial), int(announce));
        err_Message(line);
        announce = 1;
    }
    const GameTime meeting = meetingTime(e);
    // Repaired before any comparison. The time is read again from the event further down, because
    // the local copy still holds the damaged value.
    if (!gm_TimeValid(&meeting)) {
        err_Message("STAMMTISCH: meeting time damaged, drawn anew");
        drawMeeting(e);
    }
    if (ownedTavern(tavern)) {
        if (announce == 1) {
            he_StammtischMember(HT_ST_NEW, tavern->id, table->id, -1);
            announce = 0;
        } else {
            const GameTime m = meetingTime(e);
            // The meeting is still ahead. Returning here skips the drawMeeting at the end, which
            // would push the meeting to tomorrow every hour so that it never came. With a meeting
            // at 20:00, a run at 19:30 looks again at 20:30.
            if (gm_DiffMinutes(&Jetzt, &m) > 0) {
                he_SetDataWord(e, HT_ST_ANNOUNCE, announce);
                ht_AddMinutes(&e->runTime, 60);
                return;
            }
            he_StammtischMember(HT_ST_MEETING, tavern->id, table->id, -1);
        }
    } else if (announce == 0) {
        // Layout of the block: the code at byte 0, the person at 4 (-1, as none is meant) and the
        // tavern at 8.
        uint8_t block[12] = {};
        const uint32_t code = HT_ST_CLEAR;
        const int32_t person = -1, id = tavern->id;
        std::memcpy(block, &code, 4);
        std::memcpy(block + 4, &person, 4);
        std::memcpy(block + 8, &id, 4);
        cm_RequestGroupBegin("stammtisch clear HE");
        cm_RequestStammtisch(block);
        cm_RequestGroupEnd("stammtisch clear HE");
        announce = 1;
    }
    // Reached after an announcement, a held meeting or a clearing, and also on each idle pass of
    // an unowned tavern. The next meeting is always drawn for the following day.
    he_SetDataWord(e, HT_ST_ANNOUNCE, announce);
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 60);
    drawMeeting(e);
    e->state = 0;
}

// ---- 43 -------------------------------------------------------------------------------

GameTime nextMorning(const GameTime& from)
{
    // Counts by calendar day, not by the next 07:00 to come: from day 3 at 02:00 as well as from
    // day 3 at 23:10 the result is day 4 at 07:00.
    GameTime t = from;
    gm_AddTime(&t, 24, 0, 0);
    t.stunde = 7;
    t.minute = 0;
    return t;
}

void allocGottesdienst(HeEvent* e)
{
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    e->runTime = nextMorning(Jetzt);
    GebaeudeInst* church = ht_Building(e->value);
    e->pendingCmd = -1;
    // The end state is sent by command, so that the copies learn of it too.
    if (!church) {
        e->state = -1;
        e->pendingCmd = cm_RequestSetHE(-1, he_Handle(e));
        return;
    }
    // The sermon record is only requested here, so it may not exist yet; runGottesdienst looks it
    // up afresh on every run and allows for null.
    if (!below(church, HT_P_PREDIGT))
        cm_RequestNewInfoObjekt(church->id, -1, 0xFFFF);
    e->state = 0;
    e->pendingCmd = cm_RequestSetHE(0, he_Handle(e));
}

bool booked(const ObjektInst* r)
{
    return r && gm_GetU8(r, PR_BOOKED) != 0;
}

// One delta carries all fields, so the mark doesn't arrive without its choices and person. The two
// choice bytes go out as one entry because PR_CHOICE_B directly follows PR_CHOICE_A.
void book(ObjektInst* r, uint8_t a, uint8_t b, int32_t person)
{
    const uint8_t mark = 1, choices[2] = {a, b};
    cm_DeltaBegin(r, r->id);
    cm_DeltaAdd(1, 2, PR_CHOICE_A, choices);
    cm_DeltaAdd(4, 1, PR_PERSON, &person);
    cm_DeltaAdd(1, 1, PR_BOOKED, &mark);
    cm_RequestApplyDelta();
}

// The empty values, 255 for a choice and -1 for the person, are the same ones runGottesdienst
// starts with before it asks the hook.
void clearRecord(ObjektInst* r)
{
    const uint8_t none = 0, choices[2] = {255, 255};
    const int32_t nobody = -1;
    cm_DeltaBegin(r, r->id);
    cm_DeltaAdd(1, 2, PR_CHOICE_A, choices);
    cm_DeltaAdd(4, 1, PR_PERSON, &nobody);
    cm_DeltaAdd(1, 1, PR_BOOKED, &none);
    cm_RequestApplyDelta();
}

void holdService(HeEvent* e, GebaeudeInst* church, Spieler* owner, ObjektInst* r)
{
    // Read before clearRecord, whose delta replaces the person with -1. The record is cleared
    // ahead of the effect, so a booking is used up even if the service yields nothing.
    const int32_t personId = gm_GetI32(r, PR_PERSON);
    clearRecord(r);
    const Spieler* person = personId != -1 ? gm_GetSpieler(personId) : nullptr;
    if (person && soc_ScreenHooks.notifyService)
        soc_ScreenHooks.notifyService(owner->id, church->id, person->id);
    // Without a known person the service still takes place, with GM_NO_SPIELER as the index.
    GottesdienstErgebnis res{person ? person->index : uint16_t(GM_NO_SPIELER), 0, 0};
    HtLocalDraws draws(e, 43);
    // On failure there is no message, payment or entry at the church; the caller still plans the
    // next morning.
    if (!stat_GottesdienstEffekt(church, &res))
        return;
    if (human(owner)) {
        char text[HE_TEXT_MAX];
        ht_Format(text, sizeof text, 6567, {int(res.anzahl), int(res.summe)});
        he_MessageBox(owner->id, -1, text, 0, ICON_CHURCH, nullptr);
    }
    // The payment is requested only for a positive sum, whereas the church's delta is sent for 0
    // too.
    if (res.summe > 0)
        cm_RequestPayChecked(owner->id, -1, init_StadtIndex, res.summe);
    cm_DeltaBegin(church, church->id);
    cm_DeltaAdd(4, 1, HT_GEB_SPENDE, &res.summe);
    cm_RequestApplyDelta();
}

// One service is a cycle of three states. State 0 at 07:00 checks the booking, state 1 at 08:00
// draws the hour, and state 2 at 09:00 or 10:00 holds the service and returns to 0 for the next
// morning. The steps add to runTime and not to Jetzt, so a late run doesn't shift the timetable.
void runGottesdienst(HeEvent* e)
{
    if (!ownerStep(e))
        return;
    HtOwnerRun run(e);
    GebaeudeInst* church = ht_Building(e->value);
    if (!church) {
        e->state = -1;
        return;
    }
    Spieler* owner = ownerOf(church);
    // Without an owner the cycle starts over at state 0, whatever state it was in; a booking in
    // the record is left as it is.
    if (!owner) {
        e->runTime = nextMorning(e->runTime);
        e->state = 0;
        return;
    }
    ObjektInst* r = below(church, HT_P_PREDIGT);
    switch (e->state) {
    case 0: {
        bool can = false;
        // A human owner must have booked by the time this state runs. For others the hook chooses,
        // and without a hook there is no service that day.
        if (r && human(owner)) {
            can = booked(r);
        } else if (r && soc_AiHooks.choosePartner) {
            uint8_t a = 255, b = 255;
            int32_t person = -1;
            HtLocalDraws draws(e, 0);
            can = soc_AiHooks.choosePartner(owner, &a, &b, &person);
            if (can)
                book(r, a, b, person);
        }
        if (can) {
            ht_AddMinutes(&e->runTime, 60);
            e->state = 1;
        } else {
            // The state stays 0, so the next morning asks again.
            e->runTime = nextMorning(e->runTime);
        }
        return;
    }
    case 1: {
        HtLocalDraws draws(e, 1);
        ht_AddMinutes(&e->runTime, 60 * (1 + rnd_Int(2)));
        e->state = 2;
        return;
    }
    case 2:
        // The booking is read again, because hours have passed since state 0 and the record may
        // have gone or been emptied. The cycle closes either way.
        if (booked(r))
            holdService(e, church, owner, r);
        e->runTime = nextMorning(e->runTime);
        e->state = 0;
        return;
    default: {
        char line[128];
        std::snprintf(line, sizeof line, "GOTTESDIENST: event %d: state %d unknown, waits for the morning",
                      int(e->serial), int(e->state));
        err_Message(line);
        // Counted from Jetzt, not from the stored runTime as in the regular states.
        e->runTime = nextMorning(Jetzt);
        e->state = 0;
        return;
    }
    }
}

}  // namespace

// Tells those concerned about a change at the table and, for a meeting, requests payments and
// relations. It doesn't alter the seats. They are read as they stand at the call, so a clearing
// reaches only persons who are still seated. personId matters for joining and leaving alone.
void he_StammtischMember(uint32_t code, int32_t tavernId, int32_t tableId, int32_t personId)
{
    GebaeudeInst* tavern = ht_Building(tavernId);
    ObjektInst* table = gm_GetObjekt(tableId);
    if (!tavern || !table)
        return;
    // Room for four, so cm_StammtischPlatz must not list more seats than that. Empty seats and ids
    // without a person are left out, which packs the members at the front and makes n the number
    // actually found.
    Spieler* members[4];
    int n = 0;
    for (int ofs : cm_StammtischPlatz) {
        const int32_t id = gm_GetI32(table, ofs);
        if (Spieler* s = id != -1 ? gm_GetSpieler(id) : nullptr)
            members[n++] = s;
    }
    Spieler* owner = ownerOf(tavern);
    if (code == HT_ST_CLEAR) {
        for (int i = 0; i < n; ++i)
            quick(members[i], tavern, 6301, {tavern});
    } else if (code == HT_ST_MEETING) {
        const int32_t p = int32_t(eval_GetPreis(HT_P_WEIN, init_StadtIndex) + eval_GetPreis(HT_P_MET, init_StadtIndex));
        for (int i = 0; i < n; ++i) {
            // A market without the drinks' prices charges nothing (a payment of 0 is refused).
            if (owner && p > 0)
                cm_RequestPay(owner->id, members[i]->id, init_StadtIndex, p);
            quick(members[i], tavern, 6298, {tavern, int(p)});
            // Both directions are requested, since a relation is held separately for each side.
            if (owner) {
                cm_RequestChangeRelation(owner->id, members[i]->id, 3, 1);
                cm_RequestChangeRelation(members[i]->id, owner->id, 3, 1);
            }
        }
        // The owner is told the total: three members at a price of 8 give 24.
        quick(owner, tavern, 6291, {tavern, int(n * p)});
        // Runs over ordered pairs and requests both directions for each: three members make six
        // pairs and twelve requests.
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (a != b) {
                    cm_RequestChangeRelation(members[a]->id, members[b]->id, 3, 1);
                    cm_RequestChangeRelation(members[b]->id, members[a]->id, 3, 1);
                }
    } else if (code == HT_ST_JOIN || code == HT_ST_LEAVE) {
        Spieler* who = personId != -1 ? gm_GetSpieler(personId) : nullptr;
        if (!who)
            return;
        const bool join = code == HT_ST_JOIN;
        // On joining, everyone seated is told, the newcomer too if already seated; on leaving, the
        // one who goes is left out.
        for (int i = 0; i < n; ++i)
            if (join || members[i] != who)
                quick(members[i], tavern, join ? 6299 : 6300, {tavern, io_Person(who->index)});
        char tail[HE_TEXT_MAX] = "";
        // Adds a further sentence to the owner's message when three are found on joining or one on
        // leaving.
        if ((join && n == 3) || (!join && n == 1))
            ht_Format(tail, sizeof tail, join ? 6294 : 6295, {tavern, io_Person(who->index)});
        quick(owner, tavern, join ? 6292 : 6293, {tavern, io_Person(who->index)}, tail);
        // A leave that finds four members also informs the seated other than the owner.
        if (!join && n == 4)
            for (int i = 0; i < n; ++i)
                if (members[i] != owner)
                    quick(members[i], tavern, 6297, {tavern});
    } else if (code == HT_ST_NEW) {
        for (int i = 0; i < GM_MAX_SPIELER; ++i) {
            Spieler* s = &SpielerTab[i];
            // Unused slots carry GM_NO_SPIELER as their index. The loop covers the whole table and
            // relies on quick to drop those who are not human.
            if (s->index != GM_NO_SPIELER && s != owner)
                quick(s, tavern, 6296, {tavern});
        }
    }
}

// From here on, thin entry points: the handlers above have internal linkage, and these pass the
// event on to them unchanged.
void he_AllocSitzung(HeEvent* e)
{
    allocNothing(e);
}

void he_RunSitzung(HeEvent* e)
{
    runSitzung(e);
}

void he_AllocStammtischMsg(HeEvent* e)
{
    allocStammtischMsg(e);
}

void he_RunStammtischMsg(HeEvent* e)
{
    runStammtischMsg(e);
}

void he_AllocStammtisch(HeEvent* e)
{
    allocStammtisch(e);
}

void he_RunStammtisch(HeEvent* e)
{
    runStammtisch(e);
}

void he_AllocGottesdienst(HeEvent* e)
{
    allocGottesdienst(e);
}

void he_RunGottesdienst(HeEvent* e)
{
    runGottesdienst(e);
}
