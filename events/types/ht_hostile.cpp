// The persons' hostile actions against each other: threats (46), denunciations (47),
// pamphlets (53), intimidation (75), extortion and interrogation (69) and insults with
// their box and duel (70, 71); 45 and 48 end at once. The shared ones are decided by
// their owner and follow his command 29 elsewhere; every effect goes out as a command.
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_bar.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/pol_intrigue_hooks.h"
#include "events/core/he_accident.h"
#include "events/hooks/snd_event_hooks.h"
#include "events/hooks/sv_event_view.h"
#include "events/types/ht_common.h"
#include "events/types/ht_intrigue.h"
#include "events/types/ht_property.h"
#include "hud/io_text.h"
#include "platform/bytes.h"
#include "sound/game/snd_voice.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_law.h"
#include "world/cm_person.h"
#include "world/gm_beruf.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_command_hooks.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/ob_item_table.h"

namespace {

// The W_ and P_ values are indexes for he_DataWord. P_END is such an index too, so the time
// helpers get it as P_END * 4; the B_ values go to ht_DataU16 as they stand.
enum : int {
    W_A = 0, W_B = 1, W_C = 2,
    // 53
    P_END = 0, P_TARGET = 4, P_TEXT_BYTE = 21, P_INDEX = 6, P_STRIDE = 7, P_LEFT = 8, P_RHETORIC = 9,
    // 71
    B_TEXT_A = 8, B_TEXT_B = 10,
    ITEM_SCHUTZ = 348, ITEM_FEDER = 709,
    CRIME_DROHUNG = 19, CRIME_PAMPHLET = 3, CRIME_ERPRESSUNG = 22, CRIME_BELEIDIGUNG = 4,
    CUT_DUELL = 4, CUT_FLAGS = 162, MISSION_ERPRESSUNG = 11,
};

// Steps for the pamphlet's walk through SpielerTab. A step reaches each index once before
// repeating only if it shares no factor with the table size: in a table of 8, step 3 visits 0, 3,
// 6, 1, 4, 7, 2, 5, while step 2 would see half of it. No entry here is divisible by 2 or 3.
constexpr int32_t kStrides[16] = {1, 5, 7, 11, 13, 17, 19, 23, 745, 749, 751, 755, 757, 761, 763, 767};

// Gives null both for an unknown id and for a record whose index is GM_NO_SPIELER, so callers need
// to test just the pointer before they use index or id.
Spieler* person(int32_t id)
{
    Spieler* s = gm_GetSpieler(id);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

// The workplace of a comes first and that of b stands in for it; with neither the result is -1.
// Either pointer may be null.
int32_t work(const Spieler* a, const Spieler* b)
{
    const GebaeudeInst* g = a ? gm_Arbeitsplatz(a) : nullptr;
    if (!g && b)
        g = gm_Arbeitsplatz(b);
    return g ? g->id : -1;
}

// Without the hook or without a perpetrator nothing is recorded. A missing opponent is passed as
// -1, which the pamphlet uses because its crime is booked against nobody.
void crime(int type, const Spieler* by, const Spieler* against)
{
    if (pol_TownHooks.commitStraftat && by)
        pol_TownHooks.commitStraftat(type, 1, by->id, against ? against->id : -1, work(by, against));
}

// A box to a human, value -1 or the recipient.
void box(const Spieler* to, bool valueIsRecipient, int text, std::initializer_list<IoArg> args, int32_t icon,
         const char* voice = nullptr)
{
    // The test sits here so that callers can address either party without asking who is played by
    // a human.
    if (!ht_IsHuman(to))
        return;
    char out[HE_BOX_TEXT_MAX];
    // A negative result means the text could not be formatted; then no box appears, rather than
    // one with an unfinished buffer.
    if (io_FormatTextArgs(out, sizeof out, text, args.begin(), int(args.size())) < 0)
        return;
    he_MessageBox(to->id, valueIsRecipient ? to->id : -1, out, 0, icon, voice);
}

// The order of the two persons matters: a refused denunciation sends one change in each direction.
// A change of 0 sends no command, which spares traffic for pamphlet readers who are not moved.
void relation(const Spieler* a, const Spieler* b, int32_t change)
{
    if (a && b && change)
        cm_RequestChangeRelation(a->id, b->id, change, 1);
}

// Takes the bits to set and the bits to clear apart, so a caller changes its own mark without
// knowing the other bits in the word. A null person is skipped, which clearMarks relies on.
void flags(const Spieler* s, uint32_t set, uint32_t clear)
{
    if (s)
        cm_RequestSetFlags(s->id, SP_STATE_FLAGS, 4, set, clear);
}

// The bar entry's form was answered: its button, 0 none.
int answer(const HeEvent* e)
{
    // The click is global, so it counts only if it fell on this entry's own form. An entry without
    // a form can never be answered here, and its event must end by time or state.
    const HeBarEntry* b = e->barEntry;
    if (!b || b->form <= 0 || d2_ClickedForm != b->form)
        return 0;
    return d2_ClickedGraphic > 0 ? d2_ClickedGraphic : 0;
}

void offBar(HeEvent* e)
{
    if (e->barEntry)
        he_BarRemove(e);
}

// The bar entry goes first, while the record that points to it still exists. The caller must not
// touch e afterwards.
void freeAll(HeEvent* e)
{
    offBar(e);
    he_Free(e);
}

// A copy frees itself with its owner's end; its owner runs alone.
bool ownerGoesOn(HeEvent* e)
{
    // The end states are handled before ownership is asked; otherwise the copies on other machines
    // would stay in the pool. After false the record may already be freed, so callers return at
    // once.
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return false;
    }
    return ht_Owns(e) && !ht_Waiting(e);
}

GameTime inHours(int hours)
{
    GameTime t = Jetzt;
    gm_AddTime(&t, hours, 0, 0);
    return t;
}

GameTime inMinutes(int minutes)
{
    GameTime t = Jetzt;
    ht_AddMinutes(&t, minutes);
    return t;
}

// Tomorrow 06:30.
GameTime nextMorning()
{
    // Counts from the calendar day, not from the hour: at 02:00 the result lies 28.5 hours ahead,
    // at 23:00 only 7.5.
    return GameTime{Jetzt.tag + 1, 6, 30, 0};
}


}  // namespace

// The cast cuts toward zero before m multiplies. With h = 0.5 and m = 2 that is 2 * int(-4.0) =
// -8; with h = 0.05 it is int(0.5) = 0, no change; h = 0 gives +m. So m doubles a loss but cannot
// turn a zero into one.
int ht_PamphletChange(float h, int m)
{
    return m * int(1.0f - 10.0f * h);
}

// ---- 45, 48 -----------------------------------------------------------------------------

void he_AllocDrohenMsg(HeEvent* e) { he_Free(e); }
void he_RunDrohenMsg(HeEvent* e) { he_Free(e); }
void he_AllocBuchSchreiben(HeEvent* e) { he_Free(e); }
void he_RunBuchSchreiben(HeEvent* e) { he_Free(e); }

// ---- 46 ---------------------------------------------------------------------------------

void he_AllocDrohen(HeEvent* e)
{
    e->pendingCmd = -1;
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    Spieler* threatened = person(he_DataWord(e, W_A));
    Spieler* threatener = person(he_DataWord(e, W_B));
    if (!threatened || !threatener) {
        e->runTime = Jetzt;
        e->state = -1;
        return;
    }
    e->runTime = inHours(48);
    e->state = 0;
    relation(threatener, threatened, -20);
    box(threatened, false, 5978, {io_Person(threatener->index), io_Person(threatener->index)}, 1531);
    crime(CRIME_DROHUNG, threatener, threatened);
}

// After the 48 hours the threatener gets a closing box and the record lives one more minute in
// state -1. If either person has gone meanwhile, it ends without a box.
void he_RunDrohen(HeEvent* e)
{
    if (!ownerGoesOn(e))
        return;
    HtOwnerRun run(e);
    Spieler* threatened = person(he_DataWord(e, W_A));
    Spieler* threatener = person(he_DataWord(e, W_B));
    if (threatened && threatener) {
        // A state other than 0 is left untouched, so the closing box cannot go out a second time.
        if (e->state != 0)
            return;
        box(threatener, false, 5981, {io_Person(threatened->index)}, 1530);
        e->runTime = inMinutes(1);
    } else {
        e->runTime = Jetzt;
    }
    e->state = -1;
}

// ---- 47 ---------------------------------------------------------------------------------

namespace {

// Shared by the listener's button and by the draw, so both ways have the same consequences. Belief
// costs the denounced 20 with the listener; disbelief costs denouncer and listener 15 in both
// directions. The denouncer is told the result either way.
void denunciationOutcome(HeEvent* e, bool believed)
{
    Spieler* denounced = person(he_DataWord(e, W_A));
    Spieler* denouncer = person(he_DataWord(e, W_B));
    Spieler* listener = person(he_DataWord(e, W_C));
    if (!denounced || !denouncer || !listener)
        return;
    if (believed) {
        box(denouncer, false, 5988, {io_Person(listener->index), io_Person(denounced->index)}, 1530);
        relation(denounced, listener, -20);
    } else {
        box(denouncer, false, 5989, {io_Person(listener->index), io_Person(denounced->index)}, 1530);
        relation(denouncer, listener, -15);
        relation(listener, denouncer, -15);
    }
}

}  // namespace

void he_AllocAnschwaerzenMsg(HeEvent* e)
{
    e->runTime = Jetzt;
}

// State 0 shows the form, 1 waits for a button or the deadline, 2 lets a draw decide. The steps
// are separate ifs, not a switch, so a state set in one of them is carried on in the same call.
void he_RunAnschwaerzenMsg(HeEvent* e)
{
    Spieler* denounced = person(he_DataWord(e, W_A));
    Spieler* denouncer = person(he_DataWord(e, W_B));
    Spieler* listener = person(he_DataWord(e, W_C));
    // -2 drops the denunciation without an outcome. -1 does not: below it is turned into state 2,
    // so the draw still decides.
    if (e->state == -2 || !denounced || !denouncer || !listener)
        return freeAll(e);
    // A listener who is not human gets no form and goes straight to the draw.
    if (e->state == -1 || !ht_IsHuman(listener))
        e->state = 2;
    if (e->state == 0) {
        he_BarAdd(e, 0, 0, "Berufe\\Messagebox_Meisterpruefung", 1516);
        if (!e->barEntry)
            return freeAll(e);
        // An entry can exist without a form; then there is nothing to write the text into, and the
        // event merely waits for its deadline.
        if (e->barEntry->form > 0) {
            d2_SetForm(e->barEntry->form, 0);
            io_Text(5987, {io_Person(denouncer->index), io_Person(denounced->index)});
        }
        e->startTime = Jetzt;
        // The 24 hours begin when the form is shown, replacing the time set at allocation.
        e->runTime = inHours(24);
        snd_PlayVoice(-7, nullptr, "_NACHRICHTEN_HS_20", -1);
        e->state = 1;
        return;
    }
    if (e->state == 1) {
        // No answer in time is not a refusal: the form is taken down and state 2 below decides in
        // this same call.
        if (ht_Before(e->runTime, Jetzt)) {
            offBar(e);
            e->state = 2;
        } else {
            const int a = answer(e);
            if (a != 1 && a != 2)
                return;
            // Button 2 means the listener believes it, button 1 that he does not.
            denunciationOutcome(e, a == 2);
            return freeAll(e);
        }
    }
    if (e->state == 2) {
        // The contest is this machine's own (the event is local).
        bool believed;
        {
            HtLocalDraws draws(e, 2);
            // The comparison is of attribute 4. If it yields 0.3, a draw of 0.7 or more is needed
            // for belief; a stronger denouncer needs less luck. The inner block ends the draws
            // before the outcome sends its commands.
            believed = gm_CompareAttribut(denouncer, denounced, 4) + rnd_Float() >= 1.0f;
        }
        denunciationOutcome(e, believed);
        freeAll(e);
    }
}

// ---- 53 ---------------------------------------------------------------------------------

namespace {

// Counts by type and not by state, so a pamphlet that is already ending still takes up a place
// until its slot is freed.
int livePamphlets()
{
    int n = 0;
    for (int s = 0; s < HE_POOL; ++s) {
        const HeEvent* o = he_Slot(s);
        if (o && o->type == HE_PAMPHLET)
            ++n;
    }
    return n;
}

void notify8381(int32_t author)
{
    if (pol_IntrigueHooks.notifyPamphlet8381)
        pol_IntrigueHooks.notifyPamphlet8381(author);
}

}  // namespace

// The author stands in personId, the target in a data word. The checks come before any cost: a
// pamphlet refused for a missing person or for the limit takes no AP and records no crime.
void he_AllocPamphlet(HeEvent* e)
{
    e->pendingCmd = -1;
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    Spieler* author = person(e->personId);
    Spieler* target = person(he_DataWord(e, P_TARGET));
    if (!target || !author) {
        e->runTime = Jetzt;
        e->state = -1;
        return;
    }
    // Five may run at once: the sixth (this one counted) is refused.
    if (livePamphlets() > 5) {
        e->runTime = Jetzt;
        e->state = -1;
        notify8381(author->id);
        return;
    }
    e->startTime = Jetzt;
    // Two times are kept: the end, 24 hours off, lies in the type data, while runTime is just the
    // next batch of readers.
    ht_SetDataTime(e, P_END * 4, inHours(24));
    e->runTime = inMinutes(1);
    cm_RequestAddAP(author->id, -1);
    crime(CRIME_PAMPHLET, author, nullptr);
    {
        // Start and step are drawn once and stored, because each later run continues the walk from
        // these words. The draw makes two pamphlets reach their readers in different orders.
        HtLocalDraws draws(e, 0);
        he_SetDataWord(e, P_INDEX, rnd_Int(GM_MAX_SPIELER));
        he_SetDataWord(e, P_STRIDE, kStrides[rnd_Int(16)]);
    }
    // The author's attribute 4 is frozen here, so later changes to it do not alter a running
    // pamphlet. The item ITEM_FEDER, by contrast, is looked up anew at each run.
    ht_SetDataFloat(e, P_RHETORIC, gm_GetAttribut(author, 4));
    he_SetDataWord(e, P_LEFT, GM_MAX_SPIELER);
    // A target with this item stops the pamphlet after the AP and the crime have already been
    // sent, so the author bears both for nothing.
    if (ob_HasItem(target, ITEM_SCHUTZ)) {
        e->state = -1;
        if (pol_IntrigueHooks.notifyPamphlet8383)
            pol_IntrigueHooks.notifyPamphlet8383(target->id, author->id);
        return;
    }
    if (pol_IntrigueHooks.notifyPamphlet8382)
        pol_IntrigueHooks.notifyPamphlet8382(target->id);
    e->state = 0;
}

// Handles one batch of readers per run and writes the position back, so the walk can go on next
// time.
void he_RunPamphlet(HeEvent* e)
{
    if (!ownerGoesOn(e))
        return;
    HtOwnerRun run(e);
    Spieler* target = person(he_DataWord(e, P_TARGET));
    if (!target) {
        ht_AddMinutes(&e->runTime, 1);
        e->state = -1;
        return;
    }
    int32_t index = he_DataWord(e, P_INDEX), stride = he_DataWord(e, P_STRIDE), left = he_DataWord(e, P_LEFT);
    // The index goes straight into SpielerTab and the step must move the walk on, hence the
    // bounds. A left of 0 is valid: the walk is finished, but the pamphlet lasts until its end
    // time.
    if (index < 0 || index >= GM_MAX_SPIELER || stride < 1 || stride >= GM_MAX_SPIELER || left < 0 ||
        left > GM_MAX_SPIELER) {
        err_Message("he_RunPamphlet(): damaged reader fields, the pamphlet ends");
        e->runTime = Jetzt;
        e->state = -1;
        return;
    }
    const Spieler* author = person(e->personId);
    const int m = author && ob_HasItem(author, ITEM_FEDER) ? 2 : 1;
    const float rhetoric = ht_DataFloat(e, P_RHETORIC);
    // Sixteen slots a run keep the commands of one moment few. With runs at one minute and then
    // hourly, the 25th falls just after the 24 hours, so at most 25 * 16 = 400 slots are looked
    // at.
    for (int n = 0; n < 16 && left > 0; ++n) {
        const Spieler& r = SpielerTab[index];
        // The target himself, empty records, the dead and those with art 10 or above are passed
        // over. The change goes from the target to the reader, weighted by both attributes 4.
        if (r.index != GM_NO_SPIELER && &r != target && r.art < 10 && r.lebt > 0)
            relation(target, &r, ht_PamphletChange(gm_CalcMischWert(rhetoric, gm_GetAttribut(&r, 4)), m));
        // Skipped slots count as well, since left measures table slots and not readers.
        --left;
        index = (index + stride) % GM_MAX_SPIELER;
    }
    he_SetDataWord(e, P_INDEX, index);
    he_SetDataWord(e, P_LEFT, left);
    e->runTime = Jetzt;
    // Time alone ends the pamphlet. Before the end the next batch is due in an hour; after it the
    // record stays one more minute in state -1.
    if (ht_Before(Jetzt, ht_DataTime(e, P_END * 4))) {
        gm_AddTime(&e->runTime, 1, 0, 0);
    } else {
        ht_AddMinutes(&e->runTime, 1);
        e->state = -1;
    }
}

// ---- 75 ---------------------------------------------------------------------------------

void he_AllocFurchtEinfloessen(HeEvent* e)
{
    e->pendingCmd = -1;
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    e->runTime = inHours(24);
    Spieler* by = person(he_DataWord(e, W_A));
    Spieler* who = person(he_DataWord(e, W_B));
    if (!by || !who) {
        e->runTime = Jetzt;
        e->state = -1;
        return;
    }
    // The box prints the end time through a pointer, so it needs a variable that outlives the
    // formatting call.
    const GameTime end = e->runTime;
    box(who, false, 7524, {io_Person(by->index), &end, io_Person(by->index)}, 1531, "_NACHRICHTEN_HS_20");
    e->state = 0;
}

void he_RunFurchtEinfloessen(HeEvent* e)
{
    if (!ownerGoesOn(e))
        return;
    // Asked before HtOwnerRun is created, so a run with nothing to do changes nothing.
    if (e->state != 0)
        return;
    HtOwnerRun run(e);
    e->runTime = inMinutes(2);
    e->state = -1;
}

// ---- 69 ---------------------------------------------------------------------------------

namespace {

// Each person is looked up separately, so the mark of one is still removed when the other no
// longer exists.
void clearMarks(const HeEvent* e)
{
    flags(person(he_DataWord(e, W_A)), 0, HT_SF_ERPRESST_ANDERE);
    flags(person(he_DataWord(e, W_B)), 0, HT_SF_ERPRESST);
}

}  // namespace

void he_AllocErpressung(HeEvent* e)
{
    // Every machine's record is alike: its end from the event's own start.
    const int32_t mode = he_DataWord(e, W_C);
    e->runTime = e->startTime;
    // Mode 0 lasts 96 hours, the other modes 24, cut to the full hour: a start at 14:25 in mode 1
    // ends the next day at 14:00.
    gm_AddTime(&e->runTime, mode ? 24 : 96, 0, 0);
    e->runTime.minute = 0;
    e->runTime.sekunde = 0;
    e->state = 2;
    e->pendingCmd = -1;
    if (!ht_Owns(e))
        return;
    Spieler* ex = person(he_DataWord(e, W_A));
    Spieler* victim = person(he_DataWord(e, W_B));
    // A person can extort one victim at a time and be the victim of one. The marks read here are
    // those set at the end of this function.
    if (!ex || (ex->stateFlags & HT_SF_ERPRESST_ANDERE) || !victim || (victim->stateFlags & HT_SF_ERPRESST) ||
        mode < 0 || mode > 2) {
        HtOwnerRun run(e);
        e->runTime = inMinutes(2);
        e->state = -1;
        return;
    }
    int ap;
    if (mode != 0) {
        box(victim, false, 7704, {io_Person(ex->index)}, 1531, "_NACHRICHTEN_NEU_04");
        ap = -4;
    } else {
        box(victim, false, 7515, {io_Person(ex->index), io_Person(ex->index)}, 1531, "_NACHRICHTEN_HS_21");
        ap = -2;
        crime(CRIME_ERPRESSUNG, ex, victim);
        // The gain is temporary: when mode 0 runs out, 104 is taken away, which leaves the
        // relation 52 below where it began.
        relation(ex, victim, 52);
        int32_t list[32];
        int n = pol_IntrigueHooks.offeneStraftaten ? pol_IntrigueHooks.offeneStraftaten(victim->id, list, ex->index)
                                                   : 0;
        // The count comes from a hook, so it is held to the 32 places of the list before it serves
        // as a bound.
        n = n < 0 ? 0 : n > 32 ? 32 : n;
        // Shuffled positions among the first sixteen; the first three are used up.
        const int k = n < 16 ? n : 16;
        int32_t pos[16] = {0};
        {
            HtLocalDraws draws(e, 0);
            gm_Shuffle(k, pos);
        }
        // With 20 open crimes k is 16 and three of the first sixteen are chosen; with two, both
        // are used.
        for (int i = 0; i < k && i < 3; ++i)
            cm_RequestDelBeweis(list[pos[i]], ex->id, 0);
        // Progress counts only on the machine whose own player is the extortioner.
        if (ex->index == AktSpieler && ht_IsHuman(ex) && pol_CommandHooks.countProgress)
            pol_CommandHooks.countProgress(ex, MISSION_ERPRESSUNG);
    }
    flags(ex, HT_SF_ERPRESST_ANDERE, 0);
    flags(victim, HT_SF_ERPRESST, 0);
    cm_RequestAddAP(ex->id, ap);
}

// In the end states each machine frees its record, but the owner alone takes the marks off, so the
// command is sent once.
void he_RunErpressung(HeEvent* e)
{
    if (e->state < -2)
        return;
    if (e->state == -1 || e->state == -2) {
        if (ht_Owns(e))
            clearMarks(e);
        he_Free(e);
        return;
    }
    if (e->state != 2 || !ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    // Done before the persons are tested, so that the marks go even if just one of the two is
    // left.
    clearMarks(e);
    Spieler* ex = person(he_DataWord(e, W_A));
    Spieler* victim = person(he_DataWord(e, W_B));
    if (ex && victim) {
        switch (he_DataWord(e, W_C)) {
        case 1:
            box(victim, false, 7705, {io_Person(ex->index)}, 1531);
            break;
        case 2:
            box(victim, false, 7712, {io_Person(ex->index)}, 1531);
            break;
        default:
            relation(ex, victim, -104);
            box(victim, true, 7517, {io_Person(ex->index)}, 1531);
            box(ex, true, 7516, {io_Person(victim->index)}, 1531);
            break;
        }
    }
    e->runTime = inMinutes(2);
    e->state = -1;
}

// ---- 71, 70 -----------------------------------------------------------------------------

namespace {

// The two ids are later printed in the insult's box, so both must lie in their own range of nine
// texts.
bool textsValid(const HeEvent* e)
{
    const int a = ht_DataU16(e, B_TEXT_A), b = ht_DataU16(e, B_TEXT_B);
    return a >= 7533 && a <= 7541 && b >= 7542 && b <= 7550;
}

// The insulted backs down: the office income he loses, his relation to the insulter.
void backDown(HeEvent* e, Spieler* insulter, Spieler* insulted)
{
    // A hook result of 0 means level 0, a positive one keeps the level the hook filled in, and a
    // negative one draws it from 1 to 3.
    int level = 0;
    if (pol_IntrigueHooks.amtLevel) {
        const int held = pol_IntrigueHooks.amtLevel(insulted, &level);
        if (held == 0)
            level = 0;
        else if (held < 0) {
            HtLocalDraws draws(e, 7);
            level = 1 + rnd_Int(3);
        }
    }
    int32_t amount;
    {
        HtLocalDraws draws(e, 8);
        // An attribute 4 of 0.5 gives -4 - (0 to 7) - 9, so between -13 and -20: the loss is at
        // least 9 and grows with the insulter's attribute.
        amount = -int32_t(8.0f * gm_GetAttribut(insulter, 4)) - rnd_Int(8) - 9;
    }
    if (pol_IntrigueHooks.verteileEinkommen)
        pol_IntrigueHooks.verteileEinkommen(insulted, level, amount);
}

const char* duelVoice()
{
    return "_DUELL_INTRO_EVENT_DUELLANTEN_HS_00";
}

// Sends the insult's state (and its due time) as command 29 from any machine's box.
void sendInsult(HeEvent* insult, int state, const GameTime* runTime)
{
    // The hook fills in the insult's present fields, so whatever is not overwritten goes out
    // unchanged. If it fails, no command is sent.
    HeUpdateFields f;
    if (!he_CommandHooks.updateFields || !he_CommandHooks.updateFields(he_Handle(insult), &f))
        return;
    if (runTime)
        f.runTime = *runTime;
    cm_RequestSetHEFields(state, &f);
}

}  // namespace

// The time shown is the insult's own due time. State 2 is sent without a new time, so the insult
// comes due exactly at the announced hour and asks for the duel then.
void he_BeleidigungDuell(HeEvent* insult, Spieler* insulter, Spieler* insulted)
{
    flags(insulter, HT_SF_BELEIDIGUNG, 0);
    flags(insulted, HT_SF_BELEIDIGUNG, 0);
    const GameTime when = insult->runTime;
    box(insulter, true, 7555, {io_Person(insulted->index), &when, io_Person(insulted->index)}, 1530, duelVoice());
    box(insulted, false, 7554, {io_Person(insulter->index), &when, io_Person(insulter->index)}, 1531, duelVoice());
    sendInsult(insult, 2, nullptr);
}

// The insult ends by state -1 with the present time, so its owner need not wait for the morning;
// that end state also clears both marks.
void he_BeleidigungAbbitte(HeEvent* insult, Spieler* insulter, Spieler* insulted)
{
    if (ht_IsHuman(insulter)) {
        box(insulter, true, 7553,
            {io_Person(insulted->index), io_Person(insulted->index), io_Id(insulted->geschlecht == 0 ? 7528 : 7529)},
            1531);
        flags(insulter, 0, HT_SF_BELEIDIGUNG);
        flags(insulted, 0, HT_SF_BELEIDIGUNG);
    }
    backDown(insult, insulter, insulted);
    relation(insulter, insulted, -20);
    const GameTime now = Jetzt;
    sendInsult(insult, -1, &now);
}

void he_AllocBeleidigung(HeEvent* e)
{
    e->pendingCmd = -1;
    // A day is added first and the hour set afterwards: day 5 at 22:00 becomes day 6 at 06:30.
    // Each machine does this before ownership is asked.
    e->runTime = Jetzt;
    gm_AddTime(&e->runTime, 24, 0, 0);
    e->runTime.stunde = 6;
    e->runTime.minute = 30;
    e->runTime.sekunde = 0;
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    Spieler* insulter = person(he_DataWord(e, W_A));
    Spieler* insulted = person(he_DataWord(e, W_B));
    if (!textsValid(e)) {
        err_Message("he_AllocBeleidigung(): insult texts outside 7533-7550, the insult ends");
        e->runTime = inMinutes(2);
        e->state = -1;
        return;
    }
    // One insult at a time per person, on either side. The crime is recorded after this test, so a
    // refused insult is none.
    if (!insulter || !insulted || (insulter->stateFlags & HT_SF_BELEIDIGUNG) ||
        (insulted->stateFlags & HT_SF_BELEIDIGUNG)) {
        e->runTime = inMinutes(2);
        e->state = -1;
        return;
    }
    crime(CRIME_BELEIDIGUNG, insulter, insulted);
    if (ht_IsHuman(insulted)) {
        // The question to a human is an event of its own, tied to this one by its serial in data
        // word 0. State 1 waits for the answer; if none arrives by morning, the insult ends
        // without a duel.
        ht_RequestLocal(HE_BELEIDIGUNG_MSG, insulted->id, insulted->id, HE_F_LOCAL | HE_F_LISTED, {{0, e->serial}});
        e->runTime = nextMorning();
        e->state = 1;
        flags(insulter, HT_SF_BELEIDIGUNG, 0);
        flags(insulted, HT_SF_BELEIDIGUNG, 0);
        return;
    }
    bool duel;
    {
        HtLocalDraws draws(e, 0);
        // A computer's answer is drawn at once from attribute 3: a comparison of 0.4 leads to a
        // duel for draws of 0.6 and up.
        duel = gm_CompareAttribut(insulted, insulter, 3) + rnd_Float() >= 1.0f;
    }
    if (duel) {
        flags(insulter, HT_SF_BELEIDIGUNG, 0);
        flags(insulted, HT_SF_BELEIDIGUNG, 0);
        e->runTime = nextMorning();
        const GameTime when = e->runTime;
        box(insulter, true, 7555, {io_Person(insulted->index), &when, io_Person(insulted->index)}, 1530,
            duelVoice());
        e->state = 2;
        return;
    }
    box(insulter, true, 7553,
        {io_Person(insulted->index), io_Person(insulted->index), io_Id(insulted->geschlecht == 0 ? 7528 : 7529)},
        1530);
    backDown(e, insulter, insulted);
    relation(insulted, insulter, -20);
    e->runTime = inMinutes(2);
    e->state = -1;
}

// Unlike ownerGoesOn, the owner here also waits in an end state, because he must clear the marks
// before his record goes.
void he_RunBeleidigung(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        if (ht_Owns(e)) {
            if (ht_Waiting(e))
                return;
            flags(person(he_DataWord(e, W_A)), 0, HT_SF_BELEIDIGUNG);
            flags(person(he_DataWord(e, W_B)), 0, HT_SF_BELEIDIGUNG);
        }
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    if (e->state != 1 && e->state != 2)
        return;
    HtOwnerRun run(e);
    Spieler* insulter = person(he_DataWord(e, W_A));
    Spieler* insulted = person(he_DataWord(e, W_B));
    // Only an accepted duel, state 2, asks for the scene. State 1 at this point means nobody
    // answered, and the insult just runs out.
    if (e->state == 2 && insulter && insulted) {
        HeCutRequest q;
        q.type = CUT_DUELL;
        q.code = CUT_FLAGS;
        const Spieler* local = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
        q.master = local ? local->id : -1;
        q.sides = 2;
        q.persons[0] = insulter->id;
        q.persons[1] = insulted->id;
        q.due = inMinutes(30);
        he_SendCutRequest(q);
    }
    flags(insulter, 0, HT_SF_BELEIDIGUNG);
    flags(insulted, 0, HT_SF_BELEIDIGUNG);
    e->runTime = inMinutes(2);
    e->state = -1;
}

void he_AllocBeleidigungMsg(HeEvent* e)
{
    e->startTime = Jetzt;
    e->runTime = inHours(2);
}

void he_RunBeleidigungMsg(HeEvent* e)
{
    // Searched by serial at each run instead of keeping a pointer, since the insult can end while
    // its box is still open.
    HeEvent* insult = he_FindSerial(he_DataWord(e, 0));
    if (insult && insult->type != HE_BELEIDIGUNG)
        insult = nullptr;
    Spieler* insulter = insult ? person(he_DataWord(insult, W_A)) : nullptr;
    Spieler* insulted = insult ? person(he_DataWord(insult, W_B)) : nullptr;
    if (!insult || !insulter || !insulted || e->state == -1 || e->state == -2 || insult->state == -1 ||
        insult->state == -2) {
        offBar(e);
        // If the insult itself is still running, it is ended too, so it does not wait for an
        // answer that cannot come.
        if (insult && insult->state != -1 && insult->state != -2) {
            const GameTime now = Jetzt;
            sendInsult(insult, -1, &now);
        }
        he_Free(e);
        return;
    }
    if (e->state == 0) {
        he_BarAdd(e, 0, 0, "Special\\Beleidigung", 1516);
        if (!e->barEntry)
            return (void)he_Free(e);
        if (sv_EventView.turnFlag != 2 && snd_EventHooks.playInterface)
            snd_EventHooks.playInterface("NeueMessage_s_01");
        if (e->barEntry->form > 0) {
            const int32_t form = e->barEntry->form;
            d2_SetForm(form, 1);
            io_Text(7532);
            d2_SetForm(form, 3);
            io_Text(7531, {io_Id(ht_DataU16(insult, B_TEXT_A)), io_Person(insulter->index),
                           io_Id(ht_DataU16(insult, B_TEXT_B)), io_Person(insulter->index)});
        }
        // The two hours count from the moment the box is shown.
        e->startTime = Jetzt;
        e->runTime = inHours(2);
        e->state = 1;
        return;
    }
    if (e->state != 1)
        return;
    // Silence for two hours counts as backing down, just like button 1.
    if (ht_Before(e->runTime, Jetzt)) {
        he_BeleidigungAbbitte(insult, insulter, insulted);
    } else {
        const int a = answer(e);
        if (a == 0)
            return;
        if (a == 2)
            he_BeleidigungDuell(insult, insulter, insulted);
        else if (a == 1)
            he_BeleidigungAbbitte(insult, insulter, insulted);
    }
    freeAll(e);
}
