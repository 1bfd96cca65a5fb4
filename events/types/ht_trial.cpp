// A charge until its trial (44) and the punishments after it: the daily fine (91), the
// pillory (92) and the escort ban's marker (90).
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "events/core/he_accident.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "events/types/ht_society.h"
#include "platform/bytes.h"
#include "world/cm_events.h"
#include "world/cm_law.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// The two W_ values are word positions in a punishment's type data: the amount taken per run and
// the runs still to come.
enum : int { ICON_TRIAL = 1525, T_PRANGER_REASON = 7107, W_AMOUNT = 0, W_DAYS = 1 };

// Copied byte by byte because the time lies inside the raw type data, where nothing promises a
// GameTime's alignment.
GameTime trialTime(const HeEvent* e)
{
    GameTime t;
    std::memcpy(&t, e->data + HT_PZ_TIME_BYTE, sizeof t);
    return t;
}

void setTrialTime(HeEvent* e, const GameTime& t)
{
    std::memcpy(e->data + HT_PZ_TIME_BYTE, &t, sizeof t);
}

// Ten o'clock of the day after t.
GameTime dayAfter(const GameTime& t)
{
    // Only the hour and minute are fixed, the seconds are carried over: day 3, 17:20 gives day 4,
    // 10:00.
    return GameTime{t.tag + 1, 10, 0, t.sekunde};
}

bool human(const Spieler* s)
{
    return s && (s->art == 6 || s->art == 7);
}

// A null or computer-run recipient is dropped silently, so callers can pass gm_GetSpieler's result
// without a check.
void box(const Spieler* to, int textId, std::initializer_list<IoArg> args, int flags, const char* voice)
{
    if (!human(to))
        return;
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, textId, args);
    he_MessageBox(to->id, to->id, text, flags, ICON_TRIAL, voice);
}

// An id without a person still yields an argument, so the later ones keep their places in the
// text.
IoArg who(int32_t id)
{
    const Spieler* s = gm_GetSpieler(id);
    return s ? io_Person(s->index) : IoArg(io_MissingArg);
}

// Every machine starts with tomorrow at ten, but only the owner goes on to look for a free day and
// to ask for the mark. The record sent at the end carries the day it found.
void allocProzess(HeEvent* e)
{
    GameTime t = dayAfter(Jetzt);
    e->runTime = Jetzt;
    setTrialTime(e, t);
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    const uint8_t court = e->data[HT_PZ_COURT_BYTE];
    const int32_t accuser = he_DataWord(e, HT_PZ_ACCUSER);
    // Finds the day after the latest open trial at the same court, so a court sits once a day.
    // With t on day 5 and other trials on days 5 and 7, t becomes 6 and then 8. Gaps between
    // booked days are not filled.
    for (int s = 0; s < HE_POOL; ++s) {
        const HeEvent* o = he_Slot(s);
        if (!o || o->type != HE_PROZESS || o->serial == e->serial || o->data[HT_PZ_COURT_BYTE] != court ||
            o->state == -1 || o->state == -2)
            continue;
        // One accuser may have only one open trial per court. State -1 makes the next run free
        // this record.
        if (he_DataWord(o, HT_PZ_ACCUSER) == accuser) {
            box(gm_GetSpieler(accuser), 7102, {who(accuser), who(he_DataWord(e, HT_PZ_ACCUSED))}, 0, nullptr);
            e->state = -1;
            return;
        }
        const GameTime other = trialTime(o);
        if (other.tag >= t.tag)
            t = dayAfter(other);
    }
    setTrialTime(e, t);
    e->localCmd[0] = cm_RequestSetProzess(accuser, he_DataWord(e, HT_PZ_ACCUSED), e->serial, 1);
    // Minus one records that the command got no send slot; runProzess then asks again in state 0.
    he_SetDataWord(e, HT_PZ_MARK, e->localCmd[0] == -1 ? -1 : 0);
    // The state goes out with the record even when it stays 0.
    e->pendingCmd = cm_RequestSetHE(0, he_Handle(e));
}

void sendCut(const HeEvent* e)
{
    HeCutRequest q;
    q.type = 2;
    q.code = 162;
    const Spieler* local = gm_SpielerAt(AktSpieler);
    q.master = local ? local->id : -1;
    q.key = -1;
    q.due = Jetzt;
    gm_AddTime(&q.due, 0, 45, 0);
    uint8_t r[HE_CUT_REQUEST_BYTES];
    he_WriteCutRequest(q, r);
    // The people are read as consecutive words from the accuser on, so the order of those data
    // words must not change. The sixth is optional and counts only when it is not -1.
    const int32_t sixth = he_DataWord(e, HT_PZ_SIXTH);
    const int n = sixth != -1 ? 6 : 5;
    for (int i = 0; i < n; ++i)
        by_PutI32(r + 52 + 4 * i, he_DataWord(e, HT_PZ_ACCUSER + i));
    // The count, the court and the serial are written straight into the finished buffer, so they
    // must follow he_WriteCutRequest.
    r[48] = uint8_t(n);
    r[124] = e->data[HT_PZ_COURT_BYTE];
    by_PutI32(r + 124 + 8, e->serial);
    cm_RequestCreateCutscene(r);
}

// State 0 waits for the answer to the mark command, state 1 for the day of the trial, and -1 or -2
// frees the record. Only the owner gets past the first check.
void runProzess(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    const GameTime t = trialTime(e);
    // The time is read from raw data and is about to start a cutscene, so a value out of range
    // ends the event instead.
    if (e->state == 1 && !gm_TimeValid(&t)) {
        ht_EndDamaged(e, "trial time out of range");
        return;
    }
    const int32_t accuser = he_DataWord(e, HT_PZ_ACCUSER), accused = he_DataWord(e, HT_PZ_ACCUSED);
    if (e->state == 0) {
        // The mark command's slot is this machine's (a reloaded game has none: it asks again).
        if (e->localCmd[0] == -1) {
            e->localCmd[0] = cm_RequestSetProzess(accuser, accused, e->serial, 1);
            if (e->localCmd[0] == -1) {
                e->runTime = Jetzt;
                e->state = -1;
            }
            return;
        }
        // 1 means the mark was granted and 2 that it was refused. Anything else leaves the state
        // alone, and the next run looks again.
        const int st = cm_GetCmdState(e->localCmd[0]);
        if (st == 2) {
            e->localCmd[0] = -1;
            box(gm_GetSpieler(accuser), 7102, {who(accused)}, 0, nullptr);
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 2);
            e->state = -1;
            return;
        }
        if (st != 1)
            return;
        e->localCmd[0] = -1;
        // From here the event sleeps until the trial itself; the next step in state 1 starts the
        // cutscene.
        e->runTime = t;
        const int32_t judge = he_DataWord(e, HT_PZ_JUDGE), a1 = he_DataWord(e, HT_PZ_ASSESSOR1),
                      a2 = he_DataWord(e, HT_PZ_ASSESSOR2), sixth = he_DataWord(e, HT_PZ_SIXTH);
        const int day = t.tag, hour = t.stunde;
        box(gm_GetSpieler(accused), 7104, {who(accuser), day, hour, who(judge), who(a1), who(a2)}, 0,
            "_NACHRICHTEN_HS_16");
        box(gm_GetSpieler(accuser), 7103, {who(accused), day, hour, who(judge), who(a1), who(a2)}, 1,
            "_NACHRICHTEN_HS_15");
        // Both assessors get the same text. An id without a human behind it is passed over by box.
        for (int32_t a : {a1, a2})
            box(gm_GetSpieler(a), 7105, {who(accuser), who(accused), day, hour}, 0, "_NACHRICHTEN_HS_11");
        box(gm_GetSpieler(judge), 7106, {who(accuser), who(accused), day, hour}, 0, "_NACHRICHTEN_HS_12");
        if (sixth != -1)
            box(gm_GetSpieler(sixth), 7106, {who(accuser), who(accused), day, hour}, 0, "_NACHRICHTEN_HS_12");
        e->state = 1;
        return;
    }
    if (e->state == 1) {
        // The cutscene request carries this event's serial, and the record stays two more minutes
        // before it is freed.
        sendCut(e);
        ht_AddMinutes(&e->runTime, 2);
        e->state = -1;
    }
}

// ---- Punishments ---------------------------------------------------------------------

void allocEskorte(HeEvent* e)
{
    // The marker stands for 96 hours, four days, before runEskorte ends it.
    e->runTime = Jetzt;
    gm_AddTime(&e->runTime, 96, 0, 0);
}

void runEskorte(HeEvent* e)
{
    if (e->state < -2)
        return;
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    // A record with the local flag is also run on a machine that does not own it.
    if (e->state != 0 || !(ht_Owns(e) || (e->flags & HE_F_LOCAL)) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 2);
    // Ending takes two steps: the state is set now, and the run two minutes later frees the
    // record.
    e->state = -1;
}

void allocPenalty(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 5);
}

// Each run takes the full amount once and counts one day down. Amount 50 with 3 days is taken
// three times, 24 hours apart, 150 in all.
void runPenalty(HeEvent* e)
{
    if (e->state < -2 || e->state > 0)
        return;
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    const int32_t amount = he_DataWord(e, W_AMOUNT), days = he_DataWord(e, W_DAYS);
    // Checked on every run, before anything is taken. The counter never reaches this check at 0,
    // because the last run frees the record.
    if (days < 1 || days > 4 || amount < 0) {
        ht_EndDamaged(e, "penalty days or amount out of range");
        return;
    }
    Spieler* s = gm_GetSpieler(e->personId);
    if (!s) {
        he_Free(e);
        return;
    }
    // The two punishments differ only here. The fine is sent as a payment; the pillory is entered
    // under the person's index with the sign turned, so an amount of 2 registers -2.
    if (e->type == HE_GELDSTRAFE) {
        cm_RequestPayChecked(-1, s->id, init_StadtIndex, amount);
    } else {
        char text[HE_TEXT_MAX];
        ht_Format(text, sizeof text, T_PRANGER_REASON, {});
        he_RegisterApEvent(s->index, text, -amount, 0);
    }
    he_SetDataWord(e, W_DAYS, days - 1);
    // With one day left the counter falls to 0 and the record goes at once, without a last empty
    // wait.
    if (days - 1 > 0) {
        e->runTime = Jetzt;
        gm_AddTime(&e->runTime, 24, 0, 0);
        return;
    }
    he_Free(e);
}

}  // namespace

void he_AllocProzess(HeEvent* e)
{
    allocProzess(e);
}

void he_RunProzess(HeEvent* e)
{
    runProzess(e);
}

void he_AllocEskorteVerhindern(HeEvent* e)
{
    allocEskorte(e);
}

void he_RunEskorteVerhindern(HeEvent* e)
{
    runEskorte(e);
}

void he_AllocGeldstrafe(HeEvent* e)
{
    allocPenalty(e);
}

void he_RunGeldstrafe(HeEvent* e)
{
    runPenalty(e);
}

// Shares its steps with the daily fine; runPenalty tells the two apart by the event type.
void he_AllocPranger(HeEvent* e)
{
    allocPenalty(e);
}

void he_RunPranger(HeEvent* e)
{
    runPenalty(e);
}
