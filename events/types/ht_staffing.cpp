// The people of a building: hiring workers (6) and masters (7), dismissal (49),
// promotion with the figure's new look (50, shared), and the round end's disloyal
// staff who quit (51) or steal (52).
#include <cstdio>

#include "base/error.h"
#include "base/random.h"
#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/evt_event_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_workday.h"
#include "hud/io_text.h"
#include "units/d3/d3_types.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_figure.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_city.h"

namespace {

// Type 6 data words: 0 the worker class byte, 1-12 toHire, 13 roomId, 14 createCmd,
// 15 newPersonId. Type 7: byte 0 masterSlot, words 1 toHire, 2 roomId, 3 createCmd,
// 4 newPersonId. Types 49-52: word 0 the employee; type 50 word 1 promoteCmd.
enum { W6_HIRE = 1, W6_ROOM = 13, W6_CMD = 14, W6_NEW = 15 };
enum { W7_HIRE = 1, W7_ROOM = 2, W7_CMD = 3, W7_NEW = 4 };
enum { W_EMPLOYEE = 0, W_PROMOTE_CMD = 1 };
// The wage total of the day in the extra record (local to the player's machine).
enum { KONTO_LOEHNE = 2 };

bool human(const Spieler* s)
{
    return s && (s->art == 6 || s->art == 7);
}

// A building without a prototype counts as none, since the fee and the master codes are read from
// the prototype.
GebaeudeInst* building(const HeEvent* e)
{
    GebaeudeInst* g = gm_GetGebaeude(e->value);
    return g && g->prot ? g : nullptr;
}

Spieler* userOf(const GebaeudeInst* g)
{
    return g->nutzer != GM_NO_SPIELER ? gm_SpielerAt(g->nutzer) : nullptr;
}

// Slot -1 asks for a worker's fee and passes 1 as the last argument; a master's slot passes -1
// there.
int32_t fee(const GebaeudeInst* g, int slot)
{
    return int32_t(gm_BuildingTax(userOf(g), g->prot, slot, slot == -1 ? 1 : -1));
}

void format(char* out, int capacity, int textId, std::initializer_list<IoArg> args)
{
    // A text that can't be formatted becomes empty, so the message box never shows a half-filled
    // buffer.
    if (io_FormatText(out, size_t(capacity), textId, args) < 0)
        out[0] = 0;
}

bool due(const HeEvent* e)
{
    // The time must have passed: an event whose runTime equals the present isn't due yet.
    return ht_Before(e->runTime, Jetzt);
}

// The created person of a finished command slot; null while pending (pending true)
// or when it made nobody.
Spieler* created(int32_t slot, bool* pending)
{
    *pending = false;
    if (slot == -1)
        return nullptr;
    const int st = cm_GetCmdState(slot);
    if (st == 0) {
        *pending = true;
        return nullptr;
    }
    // The result is an untyped pointer, so its kind is tested before the cast to a person.
    return st == 1 && cm_GetCmdResultKind(slot) == CM_RESULT_PERSON ? static_cast<Spieler*>(cm_GetCmdResult(slot))
                                                                   : nullptr;
}

void payWage(HeEvent* e, const Spieler* to, int32_t f)
{
    // The money moves by command from the event's person to the new employee. The day's wage total
    // is added directly, and skipped when that person has no extra record.
    cm_RequestPay(to->id, e->personId, init_StadtIndex, f);
    if (SpielerExtra* x = gm_GetSpielerExtra(gm_GetSpieler(e->personId)))
        x->konten[KONTO_LOEHNE] += f;
}

// Returns the index 0..11 of the first class still wanted, or -1 when the order is filled, which
// is the sign for the event to end.
int firstToHire(const HeEvent* e)
{
    for (int i = 0; i < 12; ++i)
        if (he_DataWord(e, W6_HIRE + i) > 0)
            return i;
    return -1;
}

// State 1 of a hiring: the fee check (too little cash: the text, the event ends) and,
// with somebody to hire, the creation request; false when the event ended.
bool requestHire(HeEvent* e, GebaeudeInst* g, int slot, int textId, int roomWord, int cmdWord, bool any, int art,
                 int diener, int beruf)
{
    const int32_t f = fee(g, slot);
    Spieler* user = userOf(g);
    // The user's cash is tested before the count, so the message can appear even when nobody is
    // left to hire. Without a user it goes to the event's person. Nothing is paid yet; payWage
    // follows once the person exists.
    if (!user || eval_GetGeld(user) < f) {
        char text[HE_TEXT_MAX];
        format(text, sizeof text, textId, {g});
        he_MessageBoxQuickjump(user ? user->id : e->personId, g->id, text, 0, 1522, g->id,
                               he_DataWord(e, roomWord), nullptr, nullptr);
        he_Free(e);
        return false;
    }
    if (!any) {
        he_Free(e);
        return false;
    }
    // The command's slot is kept in the type data, and state 2 reads the person from it a second
    // later at the earliest.
    he_SetDataWord(e, cmdWord, cm_RequestCreateNpc(g->id, art, diener, beruf));
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
    e->state = 2;
    return true;
}

// State 2: the created person; null while waiting (wait set) or when nobody could be
// made (the population limit's message, the event ends).
Spieler* hired(HeEvent* e, int cmdWord, const char* limit, int32_t icon, bool* wait)
{
    // There are three outcomes: a person, null with wait set (ask again), or null without wait. In
    // the last case the event is already freed, so the caller must return without touching it.
    Spieler* neu = created(he_DataWord(e, cmdWord), wait);
    if (!neu && !*wait) {
        he_MessageBox(e->personId, -1, limit, 0, icon, nullptr);
        he_Free(e);
    }
    return neu;
}

bool negativeCounts(const HeEvent* e, int first, int n)
{
    for (int i = 0; i < n; ++i)
        if (he_DataWord(e, first + i) < 0)
            return true;
    return false;
}

// The workplace to none (command 23), his action ended, his script stopped, his figure
// sent home.
void sendAway(const Spieler* s, bool clearWorkplace)
{
    // The caller passes false when there is no valid workplace to clear. The field is changed by
    // command, so it may still hold the old workplace when this function returns.
    if (clearWorkplace) {
        const int32_t none = 0;
        cm_DeltaBegin(s, s->id);
        cm_DeltaSet(4, 1, offsetof(Spieler, hArbeit), &none);
        cm_RequestSetValues();
    }
    cm_RequestChangePlayerHe(s->id, -1, -1);
    cm_RequestStopChrScript(s->id);
    // Somebody without a home gets no target and just has his action and script ended. With a home
    // he walks to its house room, or to the building itself if it has none.
    if (GebaeudeInst* home = gm_Wohnung(s); home && home->prot) {
        const ObjektInst* room = gm_GetHausraum(home);
        if (room)
            cm_RequestChrGotoBuilding(s->id, home->id, room->id, nullptr, 0, "Entlassen");
        else
            cm_RequestChrGotoBuilding(s->id, home->id, -1, nullptr, 1, "Entlassen");
    }
}

bool disloyal(const Spieler* emp, const GebaeudeInst* work)
{
    const Spieler* user = work ? userOf(work) : nullptr;
    // Only a relation below -25 is disloyal; -25 itself still holds. True also means that the
    // workplace has a user, which both callers' branches build on.
    return user && SpielerBeziehung[user->index][emp->index] < -25;
}

}  // namespace

// ---- Type 6 ---------------------------------------------------------------------------

void he_AllocArbeiterEinstellen(HeEvent* e)
{
    e->runTime = e->startTime;
    ht_AddMinutes(&e->runTime, 15);
}

// Each worker takes one round through the states: 1 checks the cash and requests him, 2 moves him
// into the building, 3 counts, reports and pays. Then state 1 follows again until all twelve
// counts are used up. Counts of 2, 0 and 1 give four numbers to follow: index 0 twice, index 2
// once, then the event ends.
void he_RunArbeiterEinstellen(HeEvent* e)
{
    if (!ht_LocalStep(e))
        return;
    if (negativeCounts(e, W6_HIRE, 12))
        return ht_EndDamaged(e, "negative counts to hire");
    GebaeudeInst* g = building(e);
    if (!g) {
        he_Free(e);
        return;
    }
    if (e->state == 1) {
        if (!due(e))
            return;
        // A worker is requested with art 0 and his class byte as the servant kind, at the fee of
        // slot -1.
        requestHire(e, g, -1, 6720, W6_ROOM, W6_CMD, firstToHire(e) >= 0, 0, e->data[0], 0);
    } else if (e->state == 2) {
        bool wait = false;
        Spieler* neu = hired(e, W6_CMD, "$2AEinwohnerlimit erreicht!", 1522, &wait);
        if (!neu)
            return;
        he_SetDataWord(e, W6_NEW, neu->id);
        // Without a named room the store room is taken and kept in the data, so the later workers
        // and the message's jump use it too. A building without one leaves -1.
        if (he_DataWord(e, W6_ROOM) == -1)
            if (const ObjektInst* lager = gm_GetLager(g))
                he_SetDataWord(e, W6_ROOM, lager->id);
        cm_RequestChrMoveToUniverse(neu->id, g->id, he_DataWord(e, W6_ROOM), "dummy_EINGANG");
        e->state = 3;
        e->runTime = Jetzt;
        ht_AddSeconds(&e->runTime, 1);
    } else if (e->state == 3) {
        // The count falls only here, when the person still exists. If he vanished since state 2,
        // nothing is paid and the unchanged count leads to another try.
        if (const Spieler* neu = gm_GetSpieler(he_DataWord(e, W6_NEW))) {
            const int i = firstToHire(e);
            if (i >= 0)
                he_SetDataWord(e, W6_HIRE + i, he_DataWord(e, W6_HIRE + i) - 1);
            // The fee is worked out afresh rather than carried over from state 1.
            const int32_t f = fee(g, -1);
            if (human(gm_GetSpieler(e->personId))) {
                char text[HE_TEXT_MAX];
                format(text, sizeof text, 7083, {int(f), io_Person(neu->index), g});
                he_MessageBoxQuickjump(e->personId, g->id, text, 0, ht_OwnerCategory(g, 1548, 1522), g->id,
                                       he_DataWord(e, W6_ROOM), nullptr, "_NACHRICHTEN_HS_00");
            }
            payWage(e, neu, f);
        }
        if (firstToHire(e) >= 0) {
            HtLocalDraws draws(e, 6);
            e->runTime = Jetzt;
            // The next worker follows after 30 to 39 minutes.
            ht_AddMinutes(&e->runTime, 30 + rnd_Int(10));
            e->state = 1;
        } else {
            he_Free(e);
        }
    }
}

// ---- Type 7 ---------------------------------------------------------------------------

void he_AllocMeisterEinstellen(HeEvent* e)
{
    he_AllocArbeiterEinstellen(e);
}

// Like the workers' hiring, but state 2 does everything after the creation, so there is no state
// 3. The profession code comes from the prototype's entry for the master slot.
void he_RunMeisterEinstellen(HeEvent* e)
{
    if (!ht_LocalStep(e))
        return;
    const int slot = e->data[0];
    // The slot comes from the record and indexes meisterCode, so it must be proven below 6 before
    // the read further down.
    if (negativeCounts(e, W7_HIRE, 1) || slot >= 6)
        return ht_EndDamaged(e, "negative count or no such master slot");
    GebaeudeInst* g = building(e);
    if (!g) {
        he_Free(e);
        return;
    }
    const GebaeudeProt* p = gm_GebProt(g->prot);
    const int code = p ? p->meisterCode[slot] : 0;
    if (e->state == 1) {
        if (!due(e))
            return;
        // The flag for somebody to hire is fixed to true, so the request depends on the cash alone
        // and not on the count.
        requestHire(e, g, slot, 6721, W7_ROOM, W7_CMD, true, 1, 0, code);
    } else if (e->state == 2) {
        bool wait = false;
        Spieler* neu = hired(e, W7_CMD, "Einwohnerlimit erreicht!", 1528, &wait);
        if (!neu)
            return;
        he_SetDataWord(e, W7_NEW, neu->id);
        // The profession code travels by command: every machine keeps the same person.
        const uint8_t codes[2] = {uint8_t(code), 0};
        // Two single bytes are sent, starting at beruf: the code, and a zero in the byte after it.
        cm_DeltaBegin(neu, neu->id);
        cm_DeltaSet(1, 2, offsetof(Spieler, beruf), codes);
        cm_RequestSetValues();
        int32_t room = he_DataWord(e, W7_ROOM);
        // Room 0 stands for the building's main room and -1 for the object 253; if the search
        // fails, room becomes -1. The stored word stays as it was, so each further master searches
        // anew and the message jumps to the original value.
        if (room == 0 || room == -1) {
            const ObjektInst* o = gm_FindInBaum(gm_FirstObjekt(g), room == 0 ? g->hauptraum : 253);
            room = o ? o->id : -1;
        }
        const int32_t toHire = he_DataWord(e, W7_HIRE);
        // Only a positive count is lowered, reported and paid for.
        if (toHire > 0) {
            he_SetDataWord(e, W7_HIRE, toHire - 1);
            const int32_t f = fee(g, slot);
            if (human(gm_GetSpieler(e->personId))) {
                char text[HE_TEXT_MAX];
                format(text, sizeof text, 7089, {int(f), io_Person(neu->index), g});
                he_MessageBoxQuickjump(e->personId, g->id, text, 0, 1522, g->id, he_DataWord(e, W7_ROOM), nullptr,
                                       "_NACHRICHTEN_HS_03");
            }
            payWage(e, neu, f);
        }
        cm_RequestChrMoveToUniverse(neu->id, g->id, room, "dummy_EINGANG");
        if (he_DataWord(e, W7_HIRE) > 0) {
            HtLocalDraws draws(e, 7);
            // The 10 to 19 minutes are added to the time set when this master was requested, not
            // to the present.
            ht_AddMinutes(&e->runTime, 10 + rnd_Int(10));
            e->state = 1;
        } else {
            he_Free(e);
        }
    }
}

// ---- Type 49 --------------------------------------------------------------------------

void he_AllocEntlassen(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
}

// Everything happens in a single run of state 0. If the employee is missing or dead, the state
// becomes -1 and the next run frees the event.
void he_RunEntlassen(HeEvent* e)
{
    if (e->state != 0) {
        he_Free(e);
        return;
    }
    const Spieler* emp = gm_GetSpieler(he_DataWord(e, W_EMPLOYEE));
    if (!emp || emp->lebt == 0) {
        e->state = -1;
        return;
    }
    if (const GebaeudeInst* work = gm_Arbeitsplatz(emp); work && work->prot) {
        // The employee's relation with the user falls by 25. This comes before sendAway, because
        // the user is found through the workplace that sendAway clears.
        if (const Spieler* user = userOf(work))
            cm_RequestChangeRelation(user->id, emp->id, -25, 1);
        sendAway(emp, true);
    } else {
        sendAway(emp, false);
    }
    he_Free(e);
}

// ---- Type 50 --------------------------------------------------------------------------

namespace {

bool owns(const HeEvent* e)
{
    return (e->flags & HE_F_NETWORK) != 0;
}

// The end travels as a command with state -1, so that the other machines free their records too;
// they return at the top and wait for it. The promotion mark is cleared first. If the command
// can't be queued, the owner frees its own record at once.
void endPromotion(HeEvent* e, const Spieler* s)
{
    if (!owns(e))
        return;
    if (s)
        cm_RequestSetFlags(s->id, SP_OFFICE_FLAGS, 4, 0, HT_PROMOTING);
    e->pendingCmd = cm_RequestSetHE(-1, he_Handle(e));
    if (e->pendingCmd == -1)
        he_Free(e);
}

// The state isn't written here: it changes when the command comes back, and pendingCmd holds the
// owner's next step until then.
void requestState(HeEvent* e, int state)
{
    if (owns(e))
        e->pendingCmd = cm_RequestSetHE(state, he_Handle(e));
}

// The figure rebuilt in the model of the new grade where it stood, turned as it was,
// with the object in its right hand again, and the effect.
void rebuildFigure(Spieler* s)
{
    if (!ch_ModelHooks.destroy || !s->hFigur)
        return;
    // Everything needed from the old figure is read before it is destroyed, since its handle is of
    // no use afterwards.
    const uint32_t old = s->hFigur;
    float pos[3] = {0, 0, 0}, rot[3] = {0, 0, 0};
    if (ch_ModelHooks.position)
        ch_ModelHooks.position(old, pos);
    const uint32_t node = ch_ModelHooks.node ? ch_ModelHooks.node(old) : 0;
    const bool turned = node && d3_ModelHooks.localRotation && d3_ModelHooks.localRotation(node, rot);
    const int universe = ch_ModelHooks.universe ? ch_ModelHooks.universe(old) : 0;
    const int32_t b = ch_ModelHooks.building ? ch_ModelHooks.building(old) : -1;
    const int32_t r = ch_ModelHooks.room ? ch_ModelHooks.room(old) : -1;
    // The name is copied into a local buffer because the object in the hand belongs to the old
    // figure. An empty name later means that nothing is attached.
    char hand[64] = "";
    if (const ChCharacter* c = ch_FromHandle(old))
        std::snprintf(hand, sizeof hand, "%s", c->rightHand ? c->rightHand->name : c->handObjectName);
    ch_ModelHooks.destroy(old);
    // Cleared before the new figure is made, so that a failed creation leaves the person without a
    // figure and not with a dead handle.
    s->hFigur = 0;
    const uint32_t h = gm_CreateChrFigur(s, universe, pos, turned ? rot : nullptr, 0, nullptr);
    if (!h)
        return;
    s->hFigur = h;
    if (ch_ModelHooks.setInside)
        ch_ModelHooks.setInside(h, b, r);
    if (ChCharacter* c = hand[0] ? ch_FromHandle(h) : nullptr)
        ch_AttachObject(c, CH_HAND_RIGHT, hand);
    // The effect's script takes whole numbers, so the position loses its fractions.
    const int32_t args[5] = {int32_t(pos[0]), int32_t(pos[1]), int32_t(pos[2]), 40, 180};
    evt_RunEventScript("Effekte/befoerdern.esc", "befoerdern", args, 5);
}

}  // namespace

void he_AllocBefoerdern(HeEvent* e)
{
    HeSearch search{};
    const int32_t pairs[2] = {HE_KEY_TYPE, HE_BEFOERDERN};
    // One promotion per employee: if another event for him is found, the new one gives way before
    // it has sent any command.
    for (HeEvent* o = he_FindFirstIn(&search, 1, pairs); o; o = he_FindNextIn(&search))
        if (o != e && he_DataWord(o, W_EMPLOYEE) == he_DataWord(e, W_EMPLOYEE)) {
            he_Free(e);
            return;
        }
    he_SetDataWord(e, W_PROMOTE_CMD, -1);
    // localCmd[0] will hold the slot of the promotion command, localCmd[1] the mark that this
    // machine has rebuilt the figure.
    e->localCmd[0] = -1;
    e->localCmd[1] = -1;
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
    const Spieler* s = gm_GetSpieler(he_DataWord(e, W_EMPLOYEE));
    if (!s) {
        he_Free(e);
        return;
    }
    // The mark is set after the early exits above, since an event freed there would never clear it
    // again.
    if (owns(e))
        cm_RequestSetFlags(s->id, SP_OFFICE_FLAGS, 4, HT_PROMOTING, 0);
}

// The owner drives the states by command and every machine carries out its own figure's part: 0
// promotes, 1 waits for that command, 2 stops the script, 3 rebuilds the figure and ends. On the
// other machines the record keeps its state until the owner's command arrives.
void he_RunBefoerdern(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (e->pendingCmd != -1) {
        if (cm_GetCmdState(e->pendingCmd) == 0)
            return;
        e->pendingCmd = -1;
    }
    Spieler* s = gm_GetSpieler(he_DataWord(e, W_EMPLOYEE));
    if (!s) {
        he_Free(e);
        return;
    }
    const GebaeudeInst* g = building(e);
    // While the figure is in another building than the event's, nothing moves on. A person without
    // a figure isn't held up here.
    if (s->hFigur && g && ch_ModelHooks.building && ch_ModelHooks.building(s->hFigur) != g->id)
        return;
    switch (e->state) {
    case 0:
        if (owns(e)) {
            // The slot is known on the owner's machine alone, which is why state 1 is tested there
            // only.
            e->localCmd[0] = gm_BefoerdereSpieler(s);
            requestState(e, 1);
        }
        break;
    case 1:
        // The promotion must be finished before the figure is rebuilt, or it would still get the
        // old grade's look. No slot counts as finished.
        if (owns(e) && (e->localCmd[0] == -1 || cm_GetCmdState(e->localCmd[0]) != 0)) {
            e->localCmd[0] = -1;
            requestState(e, 2);
        }
        break;
    case 2:
        // Without a figure there is nothing to rebuild, and the grade has already changed.
        if (!s->hFigur) {
            endPromotion(e, s);
            break;
        }
        if (ch_ModelHooks.stopScript)
            ch_ModelHooks.stopScript(s->hFigur);
        requestState(e, 3);
        break;
    case 3:
        // A script that is still running on the old figure is waited for before the figure is
        // destroyed.
        if (s->hFigur && ch_ModelHooks.runsScript && ch_ModelHooks.runsScript(s->hFigur))
            break;
        // State 3 can run several times until the end command arrives; the mark keeps the figure
        // from being rebuilt each time.
        if (e->localCmd[1] == -1) {
            e->localCmd[1] = 1;     // this machine's figure is rebuilt once
            rebuildFigure(s);
        }
        endPromotion(e, s);
        break;
    default:
        break;
    }
}

// ---- Types 51 and 52 ------------------------------------------------------------------

void he_AllocPersonalKuendigen(HeEvent* e)
{
    const Spieler* emp = gm_GetSpieler(he_DataWord(e, W_EMPLOYEE));
    // Persons of art 20 don't quit; their event is dropped before its first run.
    if (!emp || emp->art == 20) {
        he_Free(e);
        return;
    }
    e->runTime = e->startTime;
}

void he_RunPersonalKuendigen(HeEvent* e)
{
    const Spieler* emp = e->state == 0 ? gm_GetSpieler(he_DataWord(e, W_EMPLOYEE)) : nullptr;
    GebaeudeInst* work = emp ? gm_Arbeitsplatz(emp) : nullptr;
    // The relation is tested now and not at the event's creation, so an employee who has been won
    // back in the meantime stays.
    if (work && work->prot && disloyal(emp, work)) {
        // disloyal() has already shown that there is a user, so the pointer isn't tested again.
        const Spieler* user = userOf(work);
        sendAway(emp, true);
        cm_RequestChangeRelation(user->id, emp->id, -5, 1);
        char text[HE_TEXT_MAX];
        format(text, sizeof text, 7084, {io_Person(emp->index), work});
        const ObjektInst* lager = gm_GetLager(work);
        he_MessageBoxQuickjump(user->id, -1, text, 0, 1522, work->id, lager ? lager->id : -1, nullptr,
                               "_NACHRICHTEN_HS_01");
    }
    he_Free(e);
}

void he_AllocPersonalStehlen(HeEvent* e)
{
    e->runTime = e->startTime;
}

// A disloyal employee takes one object from a container at his workplace. The event ends after
// this single run, whether or not anything was there to take.
void he_RunPersonalStehlen(HeEvent* e)
{
    const Spieler* emp = e->state == 0 ? gm_GetSpieler(he_DataWord(e, W_EMPLOYEE)) : nullptr;
    GebaeudeInst* work = emp ? gm_Arbeitsplatz(emp) : nullptr;
    if (work && work->prot && disloyal(emp, work)) {
        // The object 42 is searched first, and 278 only if the building has none.
        ObjektInst* box = gm_FindInBaum(gm_FirstObjekt(work), 42);
        if (!box)
            box = gm_FindInBaum(gm_FirstObjekt(work), 278);
        // The container's children form a list linked by handles, so they are counted first to
        // give the draw its range. An empty or missing container gives 0 and nothing is stolen.
        int n = 0;
        for (ObjektInst* o = box ? gm_ObjektOfHandle(box->hKind) : nullptr; o; o = gm_ObjektOfHandle(o->hNext))
            ++n;
        if (n > 0) {
            HtLocalDraws draws(e, 52);
            int pick = rnd_Int(n);
            ObjektInst* o = gm_ObjektOfHandle(box->hKind);
            // With four objects and a draw of 2, two steps along the list lead to the third. The
            // draw is below n, so the walk ends on an object.
            while (pick-- > 0 && o)
                o = gm_ObjektOfHandle(o->hNext);
            // The prototype and the price are read before the request that takes the object out of
            // the container.
            const int prot = o->prot;
            const float p = eval_GetPreis(prot, init_StadtIndex);
            cm_RequestSellObjekt(-1, box->id, prot, 1, init_StadtIndex, 0);
            char text[HE_TEXT_MAX];
            // The object's name is found by its prototype, two text numbers apart: prototype 10
            // gives 2492. The price is cut to a whole number.
            format(text, sizeof text, 7097, {work, io_Id(2472 + 2 * prot), int(p)});
            const ObjektInst* lager = gm_GetLager(work);
            he_MessageBoxQuickjump(e->personId, -1, text, 0, 1522, work->id, lager ? lager->id : -1, nullptr,
                                   "_NACHRICHTEN_HS_09");
        }
    }
    he_Free(e);
}
