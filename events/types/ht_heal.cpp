// Healing a patient in a healer's room (108) and the takeover of a sold building by a
// new computer-run person (110).
#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_place.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "world/cm_building.h"
#include "world/cm_figure.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// Type 108: patient, budget, room (word 6). Type 110: creation slot, building (word 2),
// price (word 4).
enum { H_PATIENT = 0, H_BUDGET = 1, H_ROOM = 6 };
enum { I_SLOT = 0, I_GEB = 2, I_PRICE = 4 };
// Total healing points of one stay. At the rate of 5 points per ten minutes used below, it lasts
// for about forty steps.
enum { HEAL_BUDGET = 200 };

Spieler* patientOf(const HeEvent* e)
{
    return gm_GetSpieler(he_DataWord(e, H_PATIENT));
}

}  // namespace

// ---- Type 108 -------------------------------------------------------------------------

void he_AllocHeilen(HeEvent* e)
{
    GebaeudeInst* g = ht_Building(e->value);
    ObjektInst* room = he_DataWord(e, H_ROOM) != -1 ? gm_GetObjekt(he_DataWord(e, H_ROOM)) : nullptr;
    if (const Spieler* p = patientOf(e))
        sv_ChangePlayerHE(g, room, p->index, e);
    // The budget is set even when the patient was not found. The first run in state 0 then frees
    // the event.
    he_SetDataWord(e, H_BUDGET, HEAL_BUDGET);
    e->startTime = e->runTime = e->stepTime = Jetzt;
}

// State 0 heals in steps, state 1 reports the end and frees the event, and -1 or -2 breaks the
// stay off. The abort passes neither building nor room for the patient and sends no message.
void he_RunHeilen(HeEvent* e)
{
    Spieler* p = patientOf(e);
    if (e->state == -1 || e->state == -2) {
        if (p)
            sv_ChangePlayerHE(nullptr, nullptr, p->index, nullptr);
        he_Free(e);
        return;
    }
    if (e->state == 0) {
        if (!p) {
            he_Free(e);
            return;
        }
        // Half a point for each minute since the last step: 10 minutes give 10 * 0.1 * 5.0 = 5
        // points.
        const double g = double(gm_DiffMinutes(&e->stepTime, &Jetzt)) * 0.1 * 5.0;
        const int32_t budget = he_DataWord(e, H_BUDGET);
        // The gain is tested before it is applied, so a step that would reach 100 percent ends the
        // healing instead. With g = 5, a patient at 94 percent is healed once more, and one at 96
        // percent goes to state 1.
        if (budget > 0 && double(gm_GetLebenRatio(p)) * 100.0 + g < 100.0) {
            // Never more than the budget left: 200 points in all.
            int32_t add = int32_t(g);
            if (add > budget)
                add = budget;
            if (add > 0)
                gm_AddLeben(p->index, add);
            he_SetDataWord(e, H_BUDGET, budget - add);
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 10);
        } else {
            e->state = 1;
        }
        // Moved on at each step, so that the next difference covers just the new minutes. Without
        // this, earlier minutes would be counted again.
        e->stepTime = Jetzt;
        return;
    }
    if (e->state != 1)
        return;
    GebaeudeInst* b = ht_Building(e->value);
    // If the patient or the building is gone by now, there is nobody to move and nothing to
    // report, and the event is just freed.
    if (p && b) {
        // The patient stays in the building but is given no room any more.
        sv_ChangePlayerHE(b, nullptr, p->index, nullptr);
        char text[HE_TEXT_MAX];
        ht_Format(text, sizeof text, 6680, {b, io_Person(p->index)});
        he_MessageBoxQuickjump(e->personId, -1, text, 0, 1522, b->id, -1, nullptr, "_NACHRICHTEN_HS_80");
    }
    he_Free(e);
}

// ---- Type 110 -------------------------------------------------------------------------

void he_AllocInitBetrieb(HeEvent* e)
{
    // Word 2 holds the building's id. Without a building no creation is requested, and the event
    // must not be used further here.
    GebaeudeInst* b = ht_BuildingOrFree(e, he_DataWord(e, I_GEB));
    if (!b)
        return;
    int slot = -1;
    if (ht_Category(b) == 2) {
        // The new resident is this machine's choice: a draw of its own.
        HtLocalDraws draws(e, 0);
        // The profession is drawn before the age, and both come from the same local draws, so
        // swapping the two lines would change the person. k + 1 turns 0 to 11 into 1 to 12, and
        // the age is 22 to 26.
        const int k = rnd_Int(12);
        const int age = 22 + rnd_Int(5);
        slot = cm_RequestCreateChr(2, -1, -1, age, -1, gm_GetBerufCode(k + 1, 1), 0, 2);
    } else {
        // Other buildings take their person from the prototype. The loop goes down from index 5
        // and stops at the first code that is not 0: with codes only at 0 and 1, the one at 1 is
        // taken. A null prototype leaves both codes 0.
        const GebaeudeProt* p = gm_GebProt(b->prot);
        int code = 0;
        for (int i = 5; p && i >= 0 && !code; --i)
            code = p->meisterCode[i];
        slot = cm_RequestCreateNpc(b->id, 1, p ? p->arbeiterCode[1] : 0, code);
    }
    // The person does not exist yet. The slot is kept so that he_RunInitBetrieb can ask for the
    // command's result.
    he_SetDataWord(e, I_SLOT, slot);
    e->runTime = Jetzt;
}

void he_RunInitBetrieb(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (e->state != 0)
        return;
    const int32_t slot = he_DataWord(e, I_SLOT);
    // The command is still pending. State and time stay as they are, so the next run asks again.
    if (slot != -1 && cm_GetCmdState(slot) == 0)
        return;
    // The result is an untyped pointer, so the cast depends on the check of the result kind before
    // it.
    Spieler* n = slot != -1 && cm_GetCmdState(slot) == 1 && cm_GetCmdResultKind(slot) == CM_RESULT_PERSON
                     ? static_cast<Spieler*>(cm_GetCmdResult(slot))
                     : nullptr;
    GebaeudeInst* b = ht_Building(he_DataWord(e, I_GEB));
    // A failed creation or a vanished building ends the event before any owner or money is
    // changed.
    if (!n || !b) {
        he_Free(e);
        return;
    }
    const Spieler* owner = b->besitzer != GM_NO_SPIELER ? gm_SpielerAt(b->besitzer) : nullptr;
    if (owner && owner->index == GM_NO_SPIELER)
        owner = nullptr;
    // The present owner is kept for now, and the new person goes in as the third argument. Without
    // an owner the new person fills both places. With a price of 0 this is the final state.
    cm_RequestSetBesitzer(b->id, owner ? owner->id : n->id, n->id);
    cm_RequestPayChecked(n->id, -1, init_StadtIndex, eval_Credits2Geld(3000, init_StadtIndex));
    const int32_t price = he_DataWord(e, I_PRICE);
    if (price != 0) {
        if (owner) {
            // Only a human owner gets the message, but the price is booked for a computer-run
            // owner too.
            if (ht_IsHuman(owner)) {
                char text[HE_TEXT_MAX];
                ht_Format(text, sizeof text, 6118, {b, io_Person(n->index), int(price)});
                he_MessageBoxQuickjump(owner->id, -1, text, 0, 1516, b->id, -1, nullptr, "_NACHRICHTEN_HS_30");
            }
            cm_RequestPayChecked(owner->id, -1, init_StadtIndex, price);
        }
        // With a price the building changes hands: the new person replaces the old owner, who was
        // read above and has been dealt with by now.
        cm_RequestSetBesitzer(b->id, n->id, n->id);
        int32_t work = -1, room = -1;
        if (he_GetArbeitsplatz(n, &work, &room))
            cm_RequestChrGotoBuilding(n->id, work, room, nullptr, 0, "InitBetrieb");
    }
    he_Free(e);
}
