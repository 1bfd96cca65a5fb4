// Courtship to the wedding (65), a couple's children (93), profession training (94),
// university (95) and talent training (96).
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_accident.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/hooks/soc_event_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "events/types/ht_society.h"
#include "platform/bytes.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_person.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_persons_hooks.h"

namespace {

enum : int { ICON_FAMILY = 1524, ICON_TALENT = 1533, TALENT_MAX = 252 };

// Null and empty records count as not alive, so the result of gm_GetSpieler can be passed straight
// in.
bool alive(const Spieler* s)
{
    return s && s->index != GM_NO_SPIELER && s->lebt > 0;
}

IoArg who(const Spieler* s)
{
    return s ? io_Person(s->index) : IoArg(io_MissingArg);
}

// A null receiver is allowed and means no message; wed() uses that. The tail is added after the
// formatted text and cut at the buffer's end.
void box(const Spieler* to, int textId, std::initializer_list<IoArg> args, int flags, int icon,
         const char* voice = nullptr, const char* tail = nullptr)
{
    if (!to)
        return;
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, textId, args);
    if (tail) {
        const size_t n = std::strlen(text);
        std::snprintf(text + n, sizeof text - n, "%s", tail);
    }
    he_MessageBox(to->id, -1, text, flags, icon, voice);
}

// The text must already be terminated, so callers start from an empty string. ht_Format gets only
// the room that is left.
void append(char* text, size_t cap, int textId, std::initializer_list<IoArg> args)
{
    const size_t n = std::strlen(text);
    if (n < cap)
        ht_Format(text + n, int(cap - n), textId, args);
}

// Looks through the whole pool for another live event of the type. Events in state -1 or -2 are
// about to be freed and don't count, nor does one with the same serial. The callback gets e first
// and the other event second.
bool anotherOf(const HeEvent* e, int type, bool (*same)(const HeEvent*, const HeEvent*))
{
    for (int s = 0; s < HE_POOL; ++s) {
        const HeEvent* o = he_Slot(s);
        if (o && o != e && o->type == type && o->serial != e->serial && o->state != -1 && o->state != -2 &&
            same(e, o))
            return true;
    }
    return false;
}

bool samePerson(const HeEvent* a, const HeEvent* b)
{
    return a->personId == b->personId;
}

// ---- 65 -------------------------------------------------------------------------------

Spieler* suitorOf(const HeEvent* e)
{
    return gm_GetSpieler(he_DataWord(e, HT_WB_SUITOR));
}

Spieler* courtedOf(const HeEvent* e)
{
    return gm_GetSpieler(he_DataWord(e, HT_WB_COURTED));
}

// Without the hook the answer is 1, which runWerbung counts as a successful visit.
int checkMarriage(const Spieler* a, const Spieler* b)
{
    return soc_PolHooks.checkMarriage ? soc_PolHooks.checkMarriage(a->id, b->id) : 1;
}

// The number of visits needed, held to 2..15. runWerbung uses the same range to recognise a
// damaged count.
int courtingChance(const Spieler* a, const Spieler* b)
{
    int n = soc_PolHooks.courtingChance ? soc_PolHooks.courtingChance(a->id, b->id) : 3;
    return n < 2 ? 2 : n > 15 ? 15 : n;
}

void clearPartner(const Spieler* s)
{
    const int32_t none = -1;
    cm_DeltaBegin(s, s->id);
    cm_DeltaAdd(4, 1, int(offsetof(Spieler, partner)), &none);
    cm_RequestApplyDelta();
}

// Only a suitor of art 6 is told. The father speaks for the courted person when he is alive and
// her art isn't 5; otherwise she speaks herself. The level flag picks the texts 7404 and 7405;
// without it 7406 and 7407 are used, the latter naming her present partner.
void refuse(HeEvent* e, Spieler* suitor, Spieler* courted, bool level)
{
    if (suitor->art != 6)
        return;
    Spieler* father = gm_GetSpieler(courted->vater);
    const bool fatherSpeaks = alive(father) && courted->art != 5;
    Spieler* speaker = fatherSpeaks ? father : courted;
    char text[HE_TEXT_MAX] = "";
    append(text, sizeof text, 7403, {who(speaker), who(suitor)});
    append(text, sizeof text, level ? 7404 : 7406, {});
    if (fatherSpeaks)
        append(text, sizeof text, 7410, {who(courted)});
    else
        append(text, sizeof text, 7409, {});
    if (level)
        append(text, sizeof text, 7405, {});
    else
        append(text, sizeof text, 7407, {who(gm_GetSpieler(courted->partner))});
    append(text, sizeof text, 7408, {who(speaker)});
    he_MessageBox(suitor->id, -1, text, 1, ICON_FAMILY, nullptr);
    (void)e;
}

// Doesn't free the event: state -1 is handled by the next run two minutes later, where the engaged
// flag is also cleaned up.
void endSoon(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 2);
    e->state = -1;
}

// True when the other courtship is aimed at this event's suitor: if C courts A, then A's own
// courtship of B ends.
bool courtsSuitor(const HeEvent* e, const HeEvent* o)
{
    return he_DataWord(o, HT_WB_COURTED) == he_DataWord(e, HT_WB_SUITOR);
}

void allocWerbung(HeEvent* e)
{
    e->state = 0;
    // The other machines only set the state. Partner links, visits and gifts are worked out by the
    // owner alone.
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    Spieler* suitor = suitorOf(e);
    Spieler* courted = courtedOf(e);
    if (!suitor || !courted || suitor->geschlecht == courted->geschlecht) {
        endSoon(e);
        return;
    }
    // Old partner links are cleared by command, never by writing the record here.
    for (const Spieler* s : {suitor, courted})
        if (s->partner != -1)
            clearPartner(s);
    if (anotherOf(e, HE_WERBUNG, courtsSuitor)) {
        endSoon(e);
        return;
    }
    // The first visit falls on the next day at 8:00, whatever the hour of the request.
    e->runTime = Jetzt;
    gm_AddTime(&e->runTime, 24, 0, 0);
    e->runTime.stunde = 8;
    e->runTime.minute = 0;
    e->data[HT_WB_VISITS] = 0;
    e->data[HT_WB_NEEDED] = uint8_t(courtingChance(suitor, courted));
    e->data[HT_WB_DUE] = 0;
    e->data[HT_WB_WEDDING] = 0;
    HtLocalDraws draws(e, 65);
    he_SetWerbungGeschenke(e, suitor, courted);
    e->pendingCmd = -1;
    e->state = 0;
}

// The partner links and the engaged flags of both go out as one command group. State 5 follows a
// minute later and checks the links before the wedding is arranged.
void engage(HeEvent* e, Spieler* suitor, Spieler* courted)
{
    cm_RequestGroupBegin("werbung");
    cm_DeltaBegin(courted, courted->id);
    cm_DeltaAdd(4, 1, int(offsetof(Spieler, partner)), &suitor->id);
    // The courted person takes over the suitor's nummer.
    cm_DeltaAdd(2, 1, int(offsetof(Spieler, nummer)), &suitor->nummer);
    cm_RequestApplyDelta();
    cm_DeltaBegin(suitor, suitor->id);
    cm_DeltaAdd(4, 1, int(offsetof(Spieler, partner)), &courted->id);
    cm_RequestApplyDelta();
    cm_RequestSetFlags(suitor->id, int(offsetof(Spieler, stateFlags)), 4, HT_SP_ENGAGED, 0);
    cm_RequestSetFlags(courted->id, int(offsetof(Spieler, stateFlags)), 4, HT_SP_ENGAGED, 0);
    cm_RequestGroupEnd("werbung");
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 1);
    e->state = 5;
}

void wed(HeEvent* e, Spieler* suitor, Spieler* courted)
{
    // Relations are kept for each direction, so both are raised. The command takes a change, not a
    // target: a relation of 40 gets 87 to reach 127.
    for (auto [a, b] : {std::pair{suitor, courted}, std::pair{courted, suitor}}) {
        const int32_t now = SpielerBeziehung[a->index][b->index];
        if (now < 127)
            cm_RequestChangeRelation(a->id, b->id, 127 - now, 1);
    }
    if (suitor->art == 5 || suitor->art == 6) {
        // An art 5 suitor passes null here, so box() stays silent while the step below still
        // applies to him.
        box(suitor->art == 6 ? suitor : nullptr, 7473, {who(courted)}, 0, ICON_FAMILY);
        Spieler* wife = suitor->geschlecht == 1 ? suitor : courted->geschlecht == 1 ? courted : nullptr;
        // The command adds, so the difference is sent to land on 1.1: a value of 0.4 gets 0.7.
        if (wife)
            cm_RequestAddFloat(wife->id, int(offsetof(Spieler, wert124)), 1.1f - wife->wert124);
    }
    // A grave registered to the courted person loses its owner; -1 means that none was found.
    const int32_t grave = soc_PolHooks.findGrabOfBesitzer ? soc_PolHooks.findGrabOfBesitzer(courted->id) : -1;
    if (grave != -1 && pol_PersonsHooks.requestSetGrabBesitzer)
        pol_PersonsHooks.requestSetGrabBesitzer(-1, grave);
    HeCutRequest q;
    q.type = 6;
    q.code = 178;
    q.key = -1;
    const Spieler* local = gm_SpielerAt(AktSpieler);
    q.master = local ? local->id : -1;
    q.sides = 2;
    q.persons[0] = suitor->id;
    q.persons[1] = courted->id;
    // The event sleeps until the hour of the ceremony, the same time the cutscene request carries.
    q.due = ht_WeddingTime(Jetzt);
    e->data[HT_WB_WEDDING] = 1;
    e->runTime = q.due;
    e->pendingCmd = -1;
    e->state = 4;
    // The command's slot is kept in pendingCmd, so the next run waits until state 4 has gone out.
    e->pendingCmd = cm_RequestSetHE(4, he_Handle(e));
    he_SendCutRequest(q);
}

// The path is state 0 for the daily visits, 1 for the engagement, 5 for the check of the links, 4
// until the wedding hour, then -1. Apart from freeing an ended event, all work is the owner's.
void runWerbung(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        if (ht_Owns(e)) {
            Spieler* a = suitorOf(e);
            Spieler* b = courtedOf(e);
            const bool aGone = !alive(a), bGone = !alive(b);
            // When exactly one of the two is gone, the survivor loses the engaged flag. The
            // inequality also guarantees that left is not null, since the other one passed
            // alive().
            if (aGone != bGone) {
                Spieler* left = aGone ? b : a;
                if (left->stateFlags & HT_SP_ENGAGED)
                    cm_RequestSetFlags(left->id, int(offsetof(Spieler, stateFlags)), 4, 0, HT_SP_ENGAGED);
            }
        }
        he_Free(e);
        return;
    }
    if (!ht_Owns(e))
        return;
    Spieler* suitor = suitorOf(e);
    Spieler* courted = courtedOf(e);
    // Tested on each run, because either person can disappear between two visits.
    if (!suitor || !courted || suitor->geschlecht == courted->geschlecht) {
        HtOwnerRun run(e);
        endSoon(e);
        return;
    }
    if (ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    HtLocalDraws draws(e, e->state);
    switch (e->state) {
    case 0: {
        int visits = e->data[HT_WB_VISITS], needed = e->data[HT_WB_NEEDED];
        if (needed < 2 || needed > 15) {
            err_Message("WERBUNG: visits needed out of range, drawn anew");
            needed = courtingChance(suitor, courted);
        }
        // Results 0 and -1027 end the courtship with a refusal, -1024 to -1026 end it silently. 1
        // counts a visit; other values add none but let the courtship go on.
        const int h = checkMarriage(suitor, courted);
        if (h == 0 || h == -1027) {
            refuse(e, suitor, courted, h == 0);
            endSoon(e);
            return;
        }
        if (h == -1024 || h == -1025 || h == -1026) {
            endSoon(e);
            return;
        }
        if (h == 1) {
            // The need is drawn again at each counted visit, so it can move: 2 visits of 3 needed
            // become 3 visits, and a new need of 5 keeps the suitor waiting.
            needed = courtingChance(suitor, courted);
            ++visits;
        }
        if (visits < needed) {
            // Art 6 is told how many visits are left and gains none here. Art 5 gets extra visits
            // each time, the others only when the draw is 0.
            if (suitor->art == 6) {
                char tail[HE_TEXT_MAX];
                ht_Format(tail, sizeof tail, 7412, {int(needed - visits), 93});
                box(suitor, 7411, {who(courted), 93}, 0, ICON_FAMILY, nullptr, tail);
            } else if (suitor->art == 5) {
                visits += 1 + rnd_Int(2);
            } else if (rnd_Int(4) == 0) {
                ++visits;
            }
            e->data[HT_WB_VISITS] = uint8_t(visits > 255 ? 255 : visits);
            e->data[HT_WB_NEEDED] = uint8_t(needed);
            e->runTime = Jetzt;
            gm_AddTime(&e->runTime, 24, 0, 0);
            e->runTime.stunde = 8;
            // Set from the first waiting round on; the alloc starts it at 0. New gifts are drawn
            // for each further visit.
            e->data[HT_WB_DUE] = 1;
            he_SetWerbungGeschenke(e, suitor, courted);
            e->state = 0;
            return;
        }
        // The count is stored in one byte, hence the cap at 255 before the cast.
        e->data[HT_WB_VISITS] = uint8_t(visits > 255 ? 255 : visits);
        e->data[HT_WB_NEEDED] = uint8_t(needed);
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 2);
        e->state = 1;
        return;
    }
    case 1:
        engage(e, suitor, courted);
        return;
    case 5:
        // Both links must point at each other. If another partner got in during the minute since
        // engage(), the suitor is refused with a text that names the courted person's partner, and
        // no wedding is requested.
        if (suitor->partner != courted->id || courted->partner != suitor->id) {
            if (suitor->art == 6) {
                char text[HE_TEXT_MAX] = "";
                append(text, sizeof text, 7403, {who(courted), who(suitor)});
                append(text, sizeof text, 7406, {});
                append(text, sizeof text, 7409, {});
                append(text, sizeof text, 7407, {who(gm_GetSpieler(courted->partner))});
                append(text, sizeof text, 7408, {who(courted)});
                he_MessageBox(suitor->id, -1, text, 1, ICON_FAMILY, nullptr);
            }
            endSoon(e);
            return;
        }
        wed(e, suitor, courted);
        return;
    case 4:
        // runTime still holds the wedding hour, so the event ends two minutes after it.
        ht_AddMinutes(&e->runTime, 2);
        e->state = -1;
        return;
    default:
        return;
    }
}

// ---- 93 -------------------------------------------------------------------------------

void allocNachwuchs(HeEvent* e)
{
    e->state = 0;
    // The float at byte 0 has two uses: in state 0 it is the growing chance of a child, in state 1
    // the days counted. It is set back to 0 at each change of state.
    ht_SetDataFloat(e, 0, 0.0f);
}

// An id whose person no longer exists isn't counted, so such a place doesn't hold back another
// child.
int children(const Spieler* s)
{
    int i = 0;
    for (int32_t c : s->kinder)
        if (c != -1 && gm_GetSpieler(c))
            ++i;
    return i;
}

void runNachwuchs(HeEvent* e)
{
    Spieler* s = gm_GetSpieler(e->personId);
    Spieler* partner = s ? gm_GetSpieler(s->partner) : nullptr;
    // The death of either partner, or a lost partner link, ends the event, also in the middle of a
    // pregnancy.
    if (!alive(s) || !alive(partner) || e->state == -2 || e->state == -1) {
        he_Free(e);
        return;
    }
    // The child is asked for by the machine that computes the event only.
    if (!(e->flags & (HE_F_LOCAL | HE_F_NETWORK)))
        return;
    HtLocalDraws draws(e, e->state);
    float pregnancy = ht_DataFloat(e, 0);
    if (e->state == 0) {
        const int i = children(s);
        // Five living entries are the limit, and the event ends for good. This also keeps 5 - i
        // positive below.
        if (i >= 5) {
            he_Free(e);
            return;
        }
        // The factor shrinks with the square of the places left: 1 for no child, 0.36 for two,
        // 0.04 for four.
        const float f = float((5 - i) * 0.2) * float((5 - i) * 0.2);
        // With no child a stored 0.3 succeeds for draws below 0.3. With two children the draw must
        // be below 0.36 times the stored value less 0.64, so nothing can happen until that value
        // passes about 1.78.
        if (rnd_Float() + (1.0f - f) < pregnancy * f) {
            e->state = 1;
            gm_AddTime(&e->runTime, 24, 0, 0);
            ht_SetDataFloat(e, 0, 0.0f);
        } else {
            // Each miss raises the next chance by a tenth of the factor: by 0.1 with no child, by
            // 0.036 with two.
            ht_SetDataFloat(e, 0, pregnancy + f * 0.1f);
        }
        return;
    }
    if (e->state != 1)
        return;
    // The counter goes 0, 1, 2, 3 in steps of a day, and the run that finds 3 brings the child:
    // four days after the draw succeeded.
    if (pregnancy < 3.0f) {
        gm_AddTime(&e->runTime, 24, 0, 0);
        ht_SetDataFloat(e, 0, pregnancy + 1.0f);
        return;
    }
    // Only an art 6 person gets the birth cutscene, due in 30 minutes. The child is requested
    // either way.
    if (s->art == 6) {
        HeCutRequest q;
        q.type = 7;
        q.code = 32;
        q.key = -1;
        q.master = s->id;
        q.sides = 2;
        q.persons[0] = s->id;
        q.persons[1] = partner->id;
        q.due = Jetzt;
        gm_AddTime(&q.due, 0, 30, 0);
        he_SendCutRequest(q);
    }
    ht_SetDataFloat(e, 0, 0.0f);
    // The event may belong to either partner, so the parents are sorted by geschlecht: 0 is the
    // father, and the other one becomes the mother.
    const Spieler* father = s->geschlecht == 0 ? s : partner;
    const Spieler* mother = father == s ? partner : s;
    const GebaeudeInst* work = gm_Arbeitsplatz(s);
    cm_RequestCreateChr(8, father->id, mother->id, 0, work ? work->id : -1, 0, 0, 2);
    e->state = 0;
    // The next attempt is at least a full day away, with a random number of days on top.
    gm_AddTime(&e->runTime, 24 * (1 + rnd_Int(8)), 0, 0);
}

// ---- 94 and 95 --------------------------------------------------------------------

enum : int { W_SPONSOR = 0, B_PROFESSION = 4, W_COST = 2, B_ROUNDS94 = 12, B_TALENT_A = 12, B_TALENT_B = 13,
             B_ROUNDS95 = 14 };

void allocTraining(HeEvent* e)
{
    const bool twice = anotherOf(e, e->type, samePerson);
    // The counter's place depends on the type: type 95 keeps its two talents in bytes 12 and 13,
    // so its rounds are in byte 14, while type 94 counts in byte 12.
    e->data[e->type == HE_UNI ? B_ROUNDS95 : B_ROUNDS94] = 0;
    // A mere copy starts in state 0 and leaves the decision about a duplicate to the owner, whose
    // command 29 corrects the state.
    if (!ht_Owns(e) && !(e->flags & HE_F_LOCAL)) {
        e->state = 0;
        return;
    }
    // A person can have one training of each type at a time; the later one ends before anything is
    // charged.
    if (twice) {
        e->runTime = Jetzt;
        e->state = -1;
        if (ht_Owns(e))
            e->pendingCmd = cm_RequestSetHE(-1, he_Handle(e));
        return;
    }
    e->state = 0;
    if (ht_Owns(e) && e->type == HE_BERUFSAUSBILDUNG)
        e->pendingCmd = cm_RequestSetHE(0, he_Handle(e));
}

// The sponsor pays, not the trainee. The cost is passed negated because the entry is a change.
void charge(const Spieler* sponsor, const Spieler* trainee, int textId, int32_t cost)
{
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, textId, {who(trainee)});
    he_RegisterApEvent(sponsor->index, text, 0, -cost);
}

// Only marks the end; the next run sees -1 and frees the event. The round just done can thus still
// be written out.
void endTraining(HeEvent* e)
{
    e->runTime = Jetzt;
    e->state = -1;
}

void raise(const Spieler* s, int talent, int32_t amount)
{
    cm_RequestAddTalent(s->id, talent, amount);
}

// Serves types 94 and 95. State 0 charges the sponsor round by round, state 1 gives the result.
// Losing the sponsor in state 0 ends the training without one; in state 1 the trainee still gets
// it and only the message is dropped.
void runTraining(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    const bool local = (e->flags & HE_F_LOCAL) != 0;
    if (!local && !ht_Owns(e))
        return;
    if (!local && ht_Waiting(e))
        return;
    // Held in an optional because only a shared event needs the owner's scope. It must live to the
    // end of the function, so it can't be a variable inside the if.
    std::optional<HtOwnerRun> run;
    if (!local)
        run.emplace(e);
    HtLocalDraws draws(e, e->state);
    Spieler* trainee = gm_GetSpieler(e->personId);
    Spieler* sponsor = gm_GetSpieler(he_DataWord(e, W_SPONSOR));
    const int32_t cost = he_DataWord(e, W_COST);
    const bool uni = e->type == HE_UNI;
    // A reference into the event's data, so counting it up below is stored at once.
    uint8_t& rounds = e->data[uni ? B_ROUNDS95 : B_ROUNDS94];
    if (!trainee) {
        endTraining(e);
    } else if (e->state == 0) {
        if (!sponsor) {
            endTraining(e);
        } else if (uni) {
            // A talent byte above 4 names no talent and is skipped. The same talent in both bytes
            // is raised twice.
            for (int b : {B_TALENT_A, B_TALENT_B}) {
                const int t = e->data[b];
                if (t <= 4 && soc_ScreenHooks.raiseTalent)
                    soc_ScreenHooks.raiseTalent(trainee->id, t);
            }
            charge(sponsor, trainee, 6814, cost);
            const int before = rounds;
            rounds = uint8_t(before + 1);
            // Shared: the state goes out with the rounds counted.
            e->state = before >= 4 ? 1 : 0;
        } else {
            charge(sponsor, trainee, 6811, cost);
            const int before = rounds;
            rounds = uint8_t(before + 1);
            // Three paid rounds here: the counts 0, 1 and 2 are charged, and the last one moves on
            // to state 1.
            e->state = before >= 2 ? 1 : 0;
        }
    } else if (e->state == 1) {
        if (uni) {
            if (sponsor) {
                box(sponsor, 6815, {who(trainee)}, 0, ICON_FAMILY);
            }
        } else {
            const int profession = e->data[B_PROFESSION];
            int a = -1, b = -1;
            if (gm_GetBerufsTalente(gm_GetBeruf(profession), &a, &b)) {
                // Each of the profession's talents gets 16 plus its own draw; an entry left at -1
                // is skipped.
                for (int t : {a, b})
                    if (t >= 0 && t <= 4)
                        raise(trainee, t, 16 + rnd_Int(16));
            }
            cm_RequestSetBeruf(trainee->id, profession);
            if (sponsor) {
                char name[128];
                // The profession's name comes from one of two text blocks, chosen by the trainee's
                // geschlecht: profession 3 reads text 402 or 307.
                ht_Format(name, sizeof name, (trainee->geschlecht != 0 ? 399 : 304) + profession, {});
                box(sponsor, 6812, {who(trainee), static_cast<const char*>(name)}, 0, ICON_FAMILY);
            }
        }
        endTraining(e);
    }
}

// ---- 96 -------------------------------------------------------------------------------

enum : int { B_GAIN = 0, B_SPREAD = 1, B_INDEX = 2 };

bool sameTalentPerson(const HeEvent* a, const HeEvent* b)
{
    return a->personId == b->personId;
}

void allocTalent(HeEvent* e)
{
    const Spieler* s = gm_GetSpieler(e->personId);
    const int t = e->data[B_INDEX];
    // The index is tested before it is used on attribut. A talent already at TALENT_MAX or a
    // second running training of the same person frees the event at once.
    if (!s || t > 4 || s->attribut[t] >= TALENT_MAX || anotherOf(e, HE_TALENT_SPIELER, sameTalentPerson)) {
        he_Free(e);
        return;
    }
    e->data[B_GAIN] = 21;
    e->state = 0;
    // The factor is 1/42, so 42 talent points make a level. Talent 100 is level 2 and gives a
    // spread of (2 + 1) * 2 + 4 = 10. The spread is taken off the gain, so higher talents tend to
    // gain less.
    e->data[B_SPREAD] = uint8_t((int(s->attribut[t] * 0.023809524) + 1) * 2 + 4);
    e->startTime = Jetzt;
    e->runTime = Jetzt;
    gm_AddTime(&e->runTime, 5, 0, 0);
}

void runTalent(HeEvent* e)
{
    if (e->state == -2 || e->state == -1) {
        he_Free(e);
        return;
    }
    if (e->state != 0)
        return;
    Spieler* s = gm_GetSpieler(e->personId);
    const int t = e->data[B_INDEX];
    if (!s || t > 4) {
        ht_EndDamaged(e, "trainee or talent out of range");
        return;
    }
    const int before = s->attribut[t];
    int spread = e->data[B_SPREAD];
    // A spread outside 1..40 is replaced by the alloc's formula, so that rnd_Int gets a usable
    // range.
    if (spread < 1 || spread > 40) {
        err_Message("TALENT_SPIELER: spread out of range, computed anew");
        spread = (int(before * 0.023809524) + 1) * 2 + 4;
    }
    int gain;
    {
        HtLocalDraws draws(e, 96);
        // The base of 21 less the draw: a draw of 7 leaves 14, which is then fitted to the
        // talent's limit.
        gain = ht_TalentGain(before, e->data[B_GAIN] - rnd_Int(spread));
    }
    cm_RequestAddTalent(s->id, t, gain);
    if (s->art == 6) {
        const int level = int((before + gain) * 0.023809524);
        // Crossing a level opens a follow-up event instead of the plain message: 80 plus 14 goes
        // from level 1 to level 2, while 90 plus 14 stays at 2 and only shows the text. The new
        // points are added by hand because before was read ahead of the command.
        if (level > int(before * 0.023809524)) {
            HeRequest r = he_NewRequest(HE_AMT_VERGABE, s->id, -1, HE_F_LOCAL | HE_F_LISTED, Jetzt);
            r.data[0] = uint8_t(t);
            by_PutI32(r.data + 4, level);
            he_SendRequest(r);
        } else {
            char tail[HE_TEXT_MAX], voice[16];
            ht_Format(tail, sizeof tail, 5875 + t, {});
            std::snprintf(voice, sizeof voice, "tal_0%i", t);
            box(s, 5874, {}, 0, ICON_TALENT, voice, tail);
        }
    }
    cm_RequestRefreshWohnsitz(s->id);
    he_Free(e);
}

}  // namespace

// Cuts the gain so that the talent ends at 252 at most: 245 with a gain of 14 gets 7, and 252 gets
// 0. It never returns a negative gain.
int ht_TalentGain(int talent, int gain)
{
    if (talent + gain > TALENT_MAX)
        gain = TALENT_MAX - talent;
    return gain < 0 ? 0 : gain;
}

// Stores three gift levels and their prices side by side, entry i of one belonging to entry i of
// the other. Called at the start and again after each visit that wasn't enough.
void he_SetWerbungGeschenke(HeEvent* e, const Spieler* suitor, const Spieler* courted)
{
    int32_t levels[3];
    ht_GiftLevels(gm_GetAmtStufe(suitor->index, 0), levels);
    const int32_t w1 = gm_GetPersonWealth(suitor->index), w2 = gm_GetPersonWealth(courted->index);
    for (int i = 0; i < 3; ++i) {
        e->data[HT_WB_LEVEL + i] = uint8_t(levels[i]);
        he_SetDataWord(e, HT_WB_PRICE + i, ht_GiftPrice(w1, w2, levels[i]));
    }
}

// Takes the first three of twelve shuffled consecutive numbers, so the levels always differ. They
// start at half of a: 5 gives a choice from 2 to 13.
void ht_GiftLevels(int a, int32_t out[3])
{
    int32_t levels[12];
    for (int i = 0; i < 12; ++i)
        levels[i] = a / 2 + i;
    gm_ShuffleInts(12, levels);
    for (int i = 0; i < 3; ++i)
        out[i] = levels[i];
}

int32_t ht_GiftPrice(int32_t wealthA, int32_t wealthB, int level)
{
    // Each fortune counts as at least 32000, and the sum is formed in 64 bits so that two large
    // ones can't overflow.
    const int64_t w1 = wealthA < 32000 ? 32000 : wealthA, w2 = wealthB < 32000 ? 32000 : wealthB;
    // The factor is 1/640: two people at the minimum pay 64000 / 640 = 100 at level 0 and 400 at
    // level 3.
    return int32_t(double(w1 + w2) * double(level + 1) * 0.0015625);
}

// At least about an hour ahead and on the full hour, between 7 and 22 o'clock. 14:20 gives 16:00;
// 21:30 gives 23:00, which moves to 11:00 the next day; 3:10 gives 5:00, which moves to 11:00 the
// same day.
GameTime ht_WeddingTime(const GameTime& now)
{
    GameTime t = now;
    gm_AddTime(&t, 2, 0, 0);
    t.minute = 0;
    if (t.stunde > 22) {
        t.tag += 1;
        t.stunde = 11;
    } else if (t.stunde < 7) {
        t.stunde = 11;
    }
    return t;
}

void he_AllocWerbung(HeEvent* e)
{
    allocWerbung(e);
}

void he_RunWerbung(HeEvent* e)
{
    runWerbung(e);
}

void he_AllocNachwuchs(HeEvent* e)
{
    allocNachwuchs(e);
}

void he_RunNachwuchs(HeEvent* e)
{
    runNachwuchs(e);
}

// Shares its code with he_AllocUni; e->type tells the two apart.
void he_AllocBerufsausbildung(HeEvent* e)
{
    allocTraining(e);
}

void he_RunBerufsausbildung(HeEvent* e)
{
    runTraining(e);
}

void he_AllocUni(HeEvent* e)
{
    allocTraining(e);
}

void he_RunUni(HeEvent* e)
{
    runTraining(e);
}

void he_AllocTalentSpieler(HeEvent* e)
{
    allocTalent(e);
}

void he_RunTalentSpieler(HeEvent* e)
{
    runTalent(e);
}
