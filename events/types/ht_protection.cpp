// The robbers' and the watch's visits to another dynasty's building: protection money
// (98, shared) with the owner's question box (99, local), the business inspection (100,
// local), and the thieves' den's night of pickpockets (97, local). The building's and
// den's takings go out by delta, as every shared field does.
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_bar.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/core/he_protection.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_intrigue.h"
#include "events/types/ht_property.h"
#include "hud/io_text.h"
#include "sound/game/snd_voice.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "world/cm_events.h"
#include "world/cm_figure.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "hud/io_language.h"
#include "platform/bytes.h"
#include "world/gm_beruf.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/init_city.h"

namespace {

// S_ are words of type 98, M_ of type 99, D_ belong to type 97, where words and byte offsets share
// one block: six target words fill bytes 0 to 23, the 14-byte start time 24 to 37, the next slot
// is byte 38, word 10 covers bytes 40 to 43, and the thefts left are byte 44. A moved or widened
// entry must not run into its neighbour.
enum : int {
    S_WORKER = 0, S_TARGET = 1, S_AMOUNT = 2, S_ANSWER = 3, S_HOME = 4, S_HOME_ROOM = 5, S_PAID = 6,
    M_DEMAND = 0,
    D_TARGETS = 0, D_START_BYTE = 24, D_NEXT_BYTE = 38, D_BOSS = 10, D_LEFT_BYTE = 44,
    WUNSCH_SICHERHEIT = 11, OBJ_KIND_AUSSTATTUNG = 29, NIGHT_MINUTES = 480,
};
// Needs at least two different categories, because he_RunTaschendieb redraws until the category
// differs from the one where the thief stands.
constexpr int kTargetCategories[5] = {10, 5, 7, 22, 15};

// A slot whose index is GM_NO_SPIELER counts as nobody, so stored ids are resolved through this on
// each run.
Spieler* person(int32_t id)
{
    Spieler* s = gm_GetSpieler(id);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

Spieler* ownerOf(const GebaeudeInst* g)
{
    return g && g->besitzer != GM_NO_SPIELER ? gm_SpielerAt(g->besitzer) : nullptr;
}

// Without a figure or without the model hook the answer is false. Callers then take the person as
// arrived and go on, instead of waiting for a walk that cannot be observed.
bool walking(const Spieler* s)
{
    if (!s || !s->hFigur || !ch_ModelHooks.runningAction)
        return false;
    switch (ch_ModelHooks.runningAction(s->hFigur)) {
    case CH_ACT_WALK: case CH_ACT_MOVE2UNIVERSE: case CH_ACT_GATE: case CH_ACT_WALKRANDOM: case CH_ACT_WALKPATH:
        return true;
    default:
        return false;
    }
}

// Does nothing for a receiver who is not human, so callers need not ask first. A text that fails
// to format is dropped. With a building in jump the message also offers the way there.
void box(const Spieler* to, int32_t value, int text, std::initializer_list<IoArg> args, int32_t icon,
         const char* voice, const GebaeudeInst* jump = nullptr)
{
    if (!ht_IsHuman(to))
        return;
    char out[HE_BOX_TEXT_MAX];
    if (io_FormatTextArgs(out, sizeof out, text, args.begin(), int(args.size())) < 0)
        return;
    if (jump)
        he_MessageBoxQuickjump(to->id, value, out, 0, icon, jump->id, -1, nullptr, voice);
    else
        he_MessageBox(to->id, value, out, 0, icon, voice);
}

// The figure's walk into a building with the event as his action (or none).
void walkTo(HeEvent* e, const Spieler* s, const GebaeudeInst* g, int32_t room, int mode, const char* label,
            bool endAction)
{
    // endAction detaches the event from the figure, which matters when the event is about to be
    // freed. The stop is requested before the new walk, as it would otherwise halt that walk.
    sv_ChangePlayerHE(endAction ? nullptr : const_cast<GebaeudeInst*>(g), nullptr, s->index, endAction ? nullptr : e);
    cm_RequestChrStop(s->id);
    cm_RequestChrGotoBuilding(s->id, g ? g->id : -1, room, nullptr, mode, label);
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

}  // namespace

// 6.5 percent, cut to a whole number: a value of 1010 gives 65.65 and so 65.
int32_t ht_SchutzgeldBetrag(int32_t buildingValue)
{
    return int32_t(double(buildingValue) * 0.065);
}

int32_t ht_PruefungStrafe(int32_t buildingValue, int condition, bool worn)
{
    const float risk = float(100 - condition) * 0.01f;
    if (!(risk > 0.2f) && !worn)
        return 0;
    return int32_t(float(buildingValue) * risk * 0.07f);
}

// The draw runs from 0 to 125. Victim 60 against thief 40 notices on 0 to 19, that is 20 times in
// 126; a thief at least as skilled as the victim is not noticed.
bool ht_TheftNoticed(int victimSkill, int thiefSkill, int draw126)
{
    return draw126 < victimSkill - thiefSkill;
}

// ---- 98 ---------------------------------------------------------------------------------

void he_AllocSchutzgeld(HeEvent* e)
{
    // Set on each machine before the owner test. The starting answer and state belong to the
    // owning machine alone.
    e->pendingCmd = -1;
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    he_SetDataWord(e, S_ANSWER, -1);
    he_SetDataWord(e, S_PAID, 0);
    e->runTime = inMinutes(2);
    e->state = 1;
}

// The states run 1 walk there, 2 ask, 3 settle, 4 walk home, then -1 to clear the mark and free.
// Only the owning machine steps through them, and not while a command of its own is pending. If
// worker, building or owner is missing, the event goes straight to -1.
void he_RunSchutzgeld(HeEvent* e)
{
    GebaeudeInst* g = ht_Building(he_DataWord(e, S_TARGET));
    if (e->state == -1 || e->state == -2) {
        if (ht_Owns(e) && g)
            ht_GebFlags(g, 0, HT_GEB_SCHUTZ);
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    Spieler* worker = person(he_DataWord(e, S_WORKER));
    Spieler* owner = ownerOf(g);
    Spieler* me = person(e->personId);
    if (!worker || !g || !owner) {
        e->runTime = inMinutes(2);
        e->state = -1;
        return;
    }
    switch (e->state) {
    case 1:
        walkTo(e, worker, g, -1, 1, "Schutzgeld", false);
        e->runTime = inMinutes(10);
        e->state = 2;
        return;
    case 2: {
        // The arrival is polled every 4 minutes; nothing is asked before the worker has stopped
        // walking.
        if (walking(worker)) {
            e->runTime = inMinutes(4);
            return;
        }
        // Valued at condition 100, so a run-down building does not lower the demand.
        he_SetDataWord(e, S_AMOUNT, ht_SchutzgeldBetrag(int32_t(eval_GebaeudeWert(g, 100))));
        if (owner->art == REMOTE_PLAYER || owner->art == RELATIVE_PLAYER) {
            // The question box gets the demand's serial and finds its way back through it. Answer
            // 2 stands for no reply: if the box does not overwrite it within 3 hours, state 3 goes
            // on with it.
            ht_RequestLocal(HE_SCHUTZGELD_MSG, owner->id, g->id, HE_F_LOCAL | HE_F_LISTED, {{M_DEMAND, e->serial}});
            e->runTime = inHours(3);
            he_SetDataWord(e, S_ANSWER, 2);
        } else {
            HtLocalDraws draws(e, 2);
            e->runTime = inMinutes(2 + rnd_Int(16));
            int32_t a;
            // A computer owner whose building already has the mark gives answer 2. With the main
            // wish 11 he pays. Otherwise a wish value of 300 makes him pay on a draw below 0.3,
            // and failing that 0 or 1 is drawn evenly.
            if (g->flagWort & HT_GEB_SCHUTZ)
                a = 2;
            else if (reinterpret_cast<const uint8_t*>(owner)[SP_HAUPTWUNSCH] == WUNSCH_SICHERHEIT)
                a = 1;
            else if (rnd_Float() < float(reinterpret_cast<const uint8_t*>(owner)[int(SP_WUENSCHE) + int(WUNSCH_SICHERHEIT)]) * 0.001f)
                a = 1;
            else
                a = rnd_Int(2);
            he_SetDataWord(e, S_ANSWER, a);
        }
        e->state = 3;
        return;
    }
    case 3: {
        const int32_t amount = he_DataWord(e, S_AMOUNT);
        if (he_DataWord(e, S_ANSWER) == 1) {
            // The money moves once: a second answer that comes late finds the mark.
            if (he_DataWord(e, S_PAID) != 1) {
                ht_GebFlags(g, HT_GEB_SCHUTZ, 0);
                cm_RequestPay(e->personId, owner->id, 0, amount);
                // The home's income counter is raised by the same amount; -1 means that there is
                // no home to credit.
                if (he_DataWord(e, S_HOME) != -1)
                    ht_AddIncome(ht_Building(he_DataWord(e, S_HOME)), amount);
                he_SetDataWord(e, S_PAID, 1);
            }
            e->startTime = Jetzt;
            // After payment the worker's way home, and with it the end of the mark, waits 48
            // hours. After a refusal or silence it is 5 minutes.
            e->runTime = inHours(48);
            e->state = 4;
            box(me, -1, 6797, {io_Person(owner->index), g, amount}, 1523, "_NACHRICHTEN_HS_84");
        } else {
            e->runTime = inMinutes(5);
            e->state = 4;
            box(me, -1, he_DataWord(e, S_ANSWER) == 0 ? 6798 : 6799, {io_Person(owner->index), g}, 1523,
                "_NACHRICHTEN_HS_85");
        }
        return;
    }
    case 4:
        // Only a paid protection has an end to announce, and both sides hear of it.
        if (he_DataWord(e, S_ANSWER) == 1) {
            box(me, -1, 6800, {g}, 1523, nullptr);
            box(owner, -1, 6800, {g}, 1523, nullptr);
        }
        walkTo(e, worker, ht_Building(he_DataWord(e, S_HOME)), he_DataWord(e, S_HOME_ROOM), 0, "Schutzgeld", true);
        e->runTime = inMinutes(2);
        e->state = -1;
        return;
    default:
        ht_EndDamaged(e, "state outside 1-4");
        return;
    }
}

// ---- 99 ---------------------------------------------------------------------------------

void he_AllocSchutzgeldMsg(HeEvent* e)
{
    e->runTime = inMinutes(2);
}

// The box lives only as long as its demand. Each run looks the demand up again by serial, and a
// missing one, one of another type, one that is ending or one without its building takes the box
// down.
void he_RunSchutzgeldMsg(HeEvent* e)
{
    HeEvent* demand = he_FindSerial(he_DataWord(e, M_DEMAND));
    if (demand && demand->type != HE_SCHUTZGELD)
        demand = nullptr;
    GebaeudeInst* g = demand ? ht_Building(he_DataWord(demand, S_TARGET)) : nullptr;
    if (e->state == -1 || e->state == -2 || !demand || !g || demand->state == -1 || demand->state == -2) {
        if (e->barEntry)
            he_BarRemove(e);
        he_Free(e);
        return;
    }
    if (e->state == 0) {
        he_BarAdd(e, 0, 0, "Berufe\\Messagebox_SCHUTZGELD", 1523);
        // Without a bar entry there is nothing to click, so the event ends; the demand then runs
        // on with answer 2.
        if (!e->barEntry) {
            he_Free(e);
            return;
        }
        if (e->barEntry->form > 0) {
            d2_SetForm(e->barEntry->form, 0);
            const Spieler* by = person(demand->personId);
            const int32_t amount = he_DataWord(demand, S_AMOUNT);
            const IoArg who = io_Person(by ? by->index : -1);
            // The English text takes the building before the amount, so the arguments change
            // places.
            if (io_GetLanguage() != IO_ENGLISH)
                io_Text(6796, {who, amount, g});
            else
                io_Text(6796, {who, g, amount});
        }
        e->startTime = Jetzt;
        e->runTime = inHours(3);
        snd_PlayVoice(-7, nullptr, "_NACHRICHTEN_HS_34", -1);
        e->state = 1;
        return;
    }
    if (e->state != 1)
        return;
    // Too late to answer: the box goes without a command, and the demand keeps the answer it had.
    if (ht_Before(e->runTime, Jetzt)) {
        he_BarRemove(e);
        he_Free(e);
        return;
    }
    const HeBarEntry* b = e->barEntry;
    if (!b || b->form <= 0 || d2_ClickedForm != b->form || (d2_ClickedGraphic != 1 && d2_ClickedGraphic != 2))
        return;
    const bool pays = d2_ClickedGraphic == 2;
    HeUpdateFields f;
    // The demand is not written directly. Its fields are copied out, the answer is put at byte 12
    // (word 3), the run time is brought forward and the whole goes out as a command.
    if (he_CommandHooks.updateFields && he_CommandHooks.updateFields(he_Handle(demand), &f)) {
        by_PutI32(f.data + 4 * S_ANSWER, pays ? 1 : 0);
        f.runTime = Jetzt;
        // Outside a network game the run time becomes 6:00:00 of the current day; at 14:00, for
        // instance, that is already past, so the demand need not wait out its 3 hours.
        if (!cm_IsNetworkGame()) {
            f.runTime.stunde = 6;
            f.runTime.minute = 0;
            f.runTime.sekunde = 0;
        }
        cm_RequestSetHEFields(3, &f);
    }
    if (pays)
        ht_GebFlags(g, HT_GEB_SCHUTZ, 0);
    he_BarRemove(e);
    he_Free(e);
}

// ---- 100 --------------------------------------------------------------------------------

void he_AllocBetriebsPruefung(HeEvent* e)
{
    e->runTime = inMinutes(2);
    if (GebaeudeInst* g = ht_Building(he_DataWord(e, 1)))
        ht_GebFlags(g, HT_GEB_PRUEFUNG, 0);
}

// Word 0 is the inspector, 1 the inspected building, 2 and 3 the building and room he returns to.
// State 0 sends him there, 1 waits and judges, 2 sends him back. If inspector, building or owner
// is gone, the event ends without a fine.
void he_RunBetriebsPruefung(HeEvent* e)
{
    Spieler* inspector = person(he_DataWord(e, 0));
    GebaeudeInst* g = ht_Building(he_DataWord(e, 1));
    Spieler* owner = ownerOf(g);
    if (e->state == -1 || e->state == -2 || !inspector || !g || !owner) {
        he_Free(e);
        return;
    }
    Spieler* me = person(e->personId);
    switch (e->state) {
    case 0:
        // The literal is split because a hex escape takes all hex digits that follow; joined, the
        // f of the next part would be read into it.
        walkTo(e, inspector, g, -1, 1, "BetriebsPr\xfc" "fung", false);
        e->runTime = inMinutes(10);
        e->state = 1;
        return;
    case 1: {
        e->runTime = inMinutes(4);
        if (walking(inspector))
            return;
        bool worn = false;
        for (int i = 0; i < AnzahlObjekte && !worn && lpObjekteINST; ++i) {
            const ObjektInst& o = lpObjekteINST[i];
            // One piece of equipment of this building below condition 80 is enough, and the loop
            // stops there. Prototype 0 is tested first, so such entries are passed over before the
            // prototype table is read.
            worn = o.prot && lpObjektePROT[o.prot].art == OBJ_KIND_AUSSTATTUNG && o.owner == g->id && o.zustand < 80;
        }
        // The value is taken at full condition and the actual condition passed separately, so wear
        // is not counted twice.
        const int32_t fine = ht_PruefungStrafe(int32_t(eval_GebaeudeWert(g, 100)), gm_GetGebaeudeZustand(g), worn);
        if (fine > 0) {
            cm_RequestPay(e->personId, owner->id, 0, fine);
            box(me, -1, 6773, {fine, io_Person(owner->index), g}, 1520, "_NACHRICHTEN_HS_87");
            box(owner, -1, 6775, {io_Person(me ? me->index : owner->index), g, fine}, 1520, "_NACHRICHTEN_HS_86", g);
        } else {
            box(me, -1, 6774, {io_Person(owner->index), g}, 1520, "_NACHRICHTEN_HS_88");
            box(owner, -1, 6776, {io_Person(me ? me->index : owner->index), g}, 1520, "_NACHRICHTEN_HS_86", g);
        }
        e->state = 2;
        return;
    }
    case 2:
        // The walk is given no event as its action, so the figure does not keep a pointer to the
        // event freed next.
        walkTo(e, inspector, ht_Building(he_DataWord(e, 2)), he_DataWord(e, 3), 0, "BetriebsPr\xfc" "fung", true);
        he_Free(e);
        return;
    default:
        ht_EndDamaged(e, "state outside 0-2");
        return;
    }
}

// ---- 97 ---------------------------------------------------------------------------------

namespace {

int skill(const Spieler* s)
{
    return s->attribut[2];
}

// The factor is 1/42, so the grade rises by one per 42 points: 0 to 41 give 1, 42 gives 2, 84
// gives 3.
int mOf(const Spieler* s)
{
    return int(double(skill(s)) * 0.023809524) + 1;
}

// The first buildings of a category in table order, up to four; the count.
int ofCategory(int category, GebaeudeInst** out)
{
    // The limit of four matches the callers' arrays. Later buildings of the category are not
    // reached.
    int n = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE && n < 4 && lpGebaeudeINST; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (g.prot && ht_Category(&g) == category)
            out[n++] = &g;
    }
    return n;
}

// Pays the night and sends the thieves home, but only if den and receiver exist; the event is
// freed in any case, so callers return at once.
void endNight(HeEvent* e, GebaeudeInst* den, Spieler* receiver)
{
    if (den && receiver) {
        int32_t total = 0;
        for (int n = 0; n < 6; ++n) {
            Spieler* thief = person(e->extra[n]);
            if (!thief)
                continue;
            const int m = mOf(thief);
            const int draws = 3 + rnd_Int(4);
            // With m = 1 a draw adds 4 or 6, so 3 to 6 draws bring 12 to 36 per thief. With m = 2
            // a draw adds 8 to 18.
            for (int k = 0; k < draws; ++k)
                total += 2 * (2 * m + rnd_Int(m * (m + 1)));
            const ObjektInst* main = gm_GetHauptraum(den);
            walkTo(e, thief, den, main ? main->id : -1, 0, "Taschendieb", true);
        }
        // The den's production value is a bonus in percent: 20 multiplies the money by 1.2. The
        // sum has no payer (-1); it is reckoned apart from what was taken from victims.
        const int32_t takings = int32_t((double(eval_GetProduktionWert(den, 1, 1)) * 0.01 + 1.0) *
                                        double(eval_Credits2Geld(total, init_StadtIndex)));
        cm_RequestPay(receiver->id, -1, 0, takings);
        ht_AddIncome(den, takings);
        // The running total in the player's extra record is kept only on the machine where the
        // receiver is the current player. It is copied bytewise, since it lies at a plain byte
        // offset.
        if (receiver->index == AktSpieler && ht_IsHuman(receiver)) {
            if (SpielerExtra* x = gm_GetSpielerExtra(receiver)) {
                int32_t v;
                std::memcpy(&v, reinterpret_cast<uint8_t*>(x) + SPX_BEUTE, 4);
                v += takings;
                std::memcpy(reinterpret_cast<uint8_t*>(x) + SPX_BEUTE, &v, 4);
            }
            const Spieler* denOwner = gm_FindPersonByThing(den);
            if (!denOwner || !(denOwner->officeFlags & 0x01))
                box(receiver, receiver->id, 6644, {takings}, 1520, nullptr);
        }
    }
    he_Free(e);
}

}  // namespace

void he_AllocTaschendieb(HeEvent* e)
{
    // An entry of -1 is an empty place. The count of thieves also becomes the number of theft
    // attempts for the whole night, and an event without thieves ends at once.
    int n = 0;
    for (int i = 0; i < 6; ++i)
        n += e->extra[i] != -1;
    if (n == 0) {
        he_Free(e);
        return;
    }
    e->data[D_LEFT_BYTE] = uint8_t(n);
    for (int i = 0; i < 6; ++i)
        he_SetDataWord(e, D_TARGETS + i, -1);
    e->data[D_NEXT_BYTE] = 0;
    ht_SetDataTime(e, D_START_BYTE, Jetzt);
    e->runTime = inMinutes(2);
}

// Each run handles one thief, six minutes apart, taking the slots in turn. On a turn he tries a
// theft where he was sent before, then gets a new target. Past 480 minutes, on cancelling or
// without a receiver, endNight closes the event.
void he_RunTaschendieb(HeEvent* e)
{
    // Every draw here is this machine's alone (the event is local).
    HtLocalDraws draws(e, e->state);
    const GameTime start = ht_DataTime(e, D_START_BYTE);
    const int elapsed = gm_DiffMinutes(&start, &Jetzt);
    GebaeudeInst* den = ht_Building(e->value);
    Spieler* receiver = ownerOf(den);
    // If the den has no owner, the person in word 10 receives the takings.
    if (!receiver)
        receiver = person(he_DataWord(e, D_BOSS));
    int slot = -1;
    if (e->state != -2 && e->state != -1 && receiver) {
        const int from = e->data[D_NEXT_BYTE] % 6;
        for (int i = from; i < 6 && slot < 0; ++i)
            if (person(e->extra[i]))
                slot = i;
        // No thief is left between the start slot and slot 5, so this run only resets the start to
        // slot 0.
        if (slot < 0) {
            e->data[D_NEXT_BYTE] = 0;
            return;
        }
        e->data[D_NEXT_BYTE] = uint8_t((slot + 1) % 6);
        e->state = elapsed > NIGHT_MINUTES ? 1 : 0;
        e->runTime = inMinutes(6);
    } else {
        e->state = 1;
    }
    if (e->state == 1)
        return endNight(e, den, receiver);
    Spieler* thief = person(e->extra[slot]);
    // A thief still on his way loses this turn and keeps his target.
    if (walking(thief))
        return;
    const int m = mOf(thief);
    // Null on a thief's first turn, when his target word is still -1: he steals nothing yet and is
    // only sent out.
    GebaeudeInst* at = ht_Building(he_DataWord(e, D_TARGETS + slot));
    int category;
    if (at) {
        const int32_t sum = eval_Credits2Geld(4 * m + 2 * rnd_Int(m * (m + 1)), init_StadtIndex);
        if (e->data[D_LEFT_BYTE] > 0) {
            Spieler* victim = nullptr;
            // Up to 32 random picks. A victim must be alive, below art 10, of a profession group
            // other than 1 and 2, not the receiver, and own the full sum.
            for (int k = 0; k < 32 && !victim; ++k) {
                Spieler& v = SpielerTab[rnd_Int(GM_MAX_SPIELER)];
                if (v.index != GM_NO_SPIELER && v.lebt > 0 && v.art < 10 && gm_GetBeruf(v.beruf) != 1 &&
                    gm_GetBeruf(v.beruf) != 2 && &v != receiver && eval_GetGeld(&v) >= sum)
                    victim = &v;
            }
            // The attempt is used up even if no victim was found or the theft is noticed.
            e->data[D_LEFT_BYTE] -= 1;
            if (victim) {
                if (ht_TheftNoticed(skill(victim), skill(thief), rnd_Int(126))) {
                    box(victim, -1, 6643, {}, 1520, nullptr);
                } else {
                    cm_RequestPay(-1, victim->id, 0, sum);
                    box(victim, -1, 6642, {sum}, 1520, "_NACHRICHTEN_HS_19");
                }
            }
        }
        const int here = ht_Category(at);
        // Redrawn until the category changes, so the thief does not stay among buildings of the
        // same one.
        do
            category = kTargetCategories[rnd_Int(5)];
        while (category == here);
    } else {
        category = kTargetCategories[rnd_Int(5)];
    }
    GebaeudeInst* list[4];
    int n = ofCategory(category, list);
    GebaeudeInst* target = n > 0 ? list[rnd_Int(n)] : nullptr;
    // If the drawn category has no building, the first one of category 10 serves instead.
    if (!target && ofCategory(10, list) > 0)
        target = list[0];
    if (!target) {
        // No market place and none of the drawn kind: the night ends early, paid as usual.
        return endNight(e, den, receiver);
    }
    walkTo(e, thief, target, -1, 1, "Taschendieb", false);
    // Remembered for this slot, so that on his next turn, once he has stopped walking, he steals
    // there.
    he_SetDataWord(e, D_TARGETS + slot, target->id);
}
