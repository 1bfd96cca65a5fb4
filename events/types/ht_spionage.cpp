// The spying on a person (24). The owner creates the spy, sends him from building to
// building on a tour of its own draws until the end date, brings him home and tells
// the client; every machine holds the same record, so every machine finds the same
// witnesses of a crime (command 34).
#include "events/types/ht_spionage.h"

#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_covert.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_property.h"
#include "world/cm_figure.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/init_city.h"

namespace {

// The tour's steps: odd, so that a tour meets every table position.
constexpr int32_t kSteps[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
// The building categories a spy visits.
constexpr int kVisited[] = {1, 2, 5, 7, 8, 9, 14, 15, 18, 19, 20, 21, 22, 23, 24, 25, 26, 29, 31, 32};
// kBaseHours is the spying's basic length, three days. kMaxSpies limits the spies out at once, but
// he_AllocSpionage waives it for some persons. kCreate is the place in localCmd that holds the
// creation command's slot.
enum { kLongerSpying = 38, kBaseHours = 72, kMaxSpies = 8, kCreate = 0 };

// The date is copied bytewise because it lies in the type data at byte 28. Its 14 bytes end at
// byte 41, just before word 11, which holds the spy.
GameTime endDate(const HeEvent* e)
{
    GameTime t;
    std::memcpy(&t, e->data + HS_END_BYTE, sizeof t);
    return t;
}

void setEndDate(HeEvent* e, const GameTime& t)
{
    std::memcpy(e->data + HS_END_BYTE, &t, sizeof t);
}

// Another live spying of the same person on the same person.
bool twice(const HeEvent* e, int32_t spied)
{
    // Events in state -1 or -2 are already ending and don't block a new spying. The event itself
    // is left out by pointer and by serial.
    for (int s = 0; s < HE_POOL; ++s) {
        const HeEvent* o = he_Slot(s);
        if (o && o != e && o->type == HE_SPIONAGE && o->serial != e->serial && o->personId == e->personId &&
            o->state != -1 && o->state != -2 && he_DataWord(o, HS_SPIED) == spied)
            return true;
    }
    return false;
}

bool visited(int category)
{
    for (int c : kVisited)
        if (c == category)
            return true;
    return false;
}

// Null both when no spy was ever made and when his person is gone, so callers need just one test.
Spieler* spyOf(const HeEvent* e)
{
    const int32_t id = he_DataWord(e, HS_AGENT);
    return id != -1 ? gm_GetSpieler(id) : nullptr;
}

bool hasUser(const GebaeudeInst* g)
{
    return g && g->nutzer != GM_NO_SPIELER && gm_SpielerAt(g->nutzer);
}

void walk(const Spieler* spy, int32_t building)
{
    cm_RequestChrStop(spy->id);
    cm_RequestChrGotoBuilding(spy->id, building, -1, nullptr, 1, "Spionage");
}

// The event stays alive without a spy until the end date. So twice() still finds it, while
// ht_CountSpies leaves it out, since it has no agent and its state isn't 0.
void noSpy(HeEvent* e)
{
    he_SetDataWord(e, HS_AGENT, -1);
    e->runTime = endDate(e);
    e->state = 4;
}

// State 1: the next building of the tour, or the end without one.
void nextBuilding(HeEvent* e)
{
    // The mask holds the index to 0..255, whatever the stored word contains.
    int32_t cursor = he_DataWord(e, HS_CURSOR) & 0xFF;
    const int32_t step = he_DataWord(e, HS_STEP);
    const int32_t home = he_DataWord(e, HS_HOME);
    const GebaeudeInst* found = nullptr;
    // The cursor moves on before the test, so the stored position already lies behind the building
    // found and the next call goes on from there. With cursor 250 and step 13 the next position is
    // 263 & 255 = 7. An odd step shares no factor with 256, so it returns to its start only after
    // 256 steps.
    for (int n = 0; n < GM_MAX_GEBAEUDE && !found; ++n) {
        const GebaeudeInst* g = &lpGebaeudeINST[cursor];
        cursor = (cursor + step) & 0xFF;
        if (g->id != -1 && g->prot && g->id != home && visited(ht_Category(g)))
            found = g;
    }
    he_SetDataWord(e, HS_CURSOR, cursor);
    const Spieler* spy = spyOf(e);
    // State -1 leaves the cleaning up to the next he_RunSpionage, which also removes a spy who is
    // still there.
    if (!found || !spy) {
        ht_AddMinutes(&e->runTime, 1);
        e->state = -1;
        return;
    }
    walk(spy, found->id);
    // State 2 first looks for the spy's arrival five minutes after he set out.
    ht_AddMinutes(&e->runTime, 5);
    he_SetDataWord(e, HS_CURRENT, found->id);
    e->state = 2;
}

}  // namespace

// An event in state 0 counts although its spy isn't made yet; otherwise several spyings started
// together could pass the limit. Events waiting in state 4 don't count.
int ht_CountSpies(const HeEvent* except)
{
    int n = 0;
    for (int s = 0; s < HE_POOL; ++s) {
        const HeEvent* o = he_Slot(s);
        if (o && o != except && o->type == HE_SPIONAGE && o->state != -1 && o->state != -2 &&
            (he_DataWord(o, HS_AGENT) != -1 || o->state == 0))
            ++n;
    }
    return n;
}

void he_AllocSpionage(HeEvent* e)
{
    if (!ht_Owns(e))
        return;
    HtOwnerRun run(e);
    // Both are set to -1 before the first early return, so that the run in state -1 finds no spy
    // to kill.
    e->localCmd[kCreate] = -1;
    he_SetDataWord(e, HS_AGENT, -1);
    const int32_t spied = he_DataWord(e, HS_SPIED);
    const Spieler* victim = gm_GetSpieler(spied);
    const Spieler* client = gm_GetSpieler(e->personId);
    if (!victim || !client) {
        e->state = -1;
        return;
    }
    {
        HtLocalDraws draws(e, 0);
        he_SetDataWord(e, HS_CURSOR, rnd_Int(256));
        he_SetDataWord(e, HS_STEP, kSteps[rnd_Int(16)]);
    }
    he_SetDataWord(e, HS_CURRENT, -1);
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 1);
    if (twice(e, spied)) {
        e->state = -1;
        return;
    }
    // The event leaves itself out of the count, because in state 0 it would count as a spy of its
    // own.
    const int spies = ht_CountSpies(e);
    // Without a home named: the client's residence; without one the spying ends.
    if (!ht_Building(he_DataWord(e, HS_HOME))) {
        const GebaeudeInst* home = gm_Wohnung(client);
        if (!home) {
            e->state = -1;
            return;
        }
        he_SetDataWord(e, HS_HOME, home->id);
    }
    // A peer's days are held to a year, so that the end date stays a date.
    int32_t days = he_DataWord(e, HS_EXTRA_DAYS);
    days = days < 0 ? 0 : days > 365 ? 365 : days;
    // The privilege's day comes after the limit, so 365 days can become 366. With two extra days
    // and the privilege, the end lies 3 * 24 + 72 = 144 hours from now.
    if (pol_PersonsHooks.privileg && pol_PersonsHooks.privileg(kLongerSpying, e->personId) & 2)
        ++days;
    GameTime end = Jetzt;
    gm_AddTime(&end, days * 24 + kBaseHours, 0, 0);
    setEndDate(e, end);
    cm_RequestGroupBegin("Spionage");
    // The limit of eight holds only when the client's art isn't 6 and the victim's is neither 6
    // nor 7. In the other cases a spy goes out however many are under way.
    if (client->art == 6 || victim->art == 6 || victim->art == 7 || spies < kMaxSpies) {
        // The request returns a command slot, not a person; state 0 collects the spy once the
        // command is done.
        e->localCmd[kCreate] = cm_RequestCreateChrTimed(17, he_DataWord(e, HS_HOME), -1, 0, 0, 0, "SPIONAGE");
        e->state = 0;
        if (e->localCmd[kCreate] == -1)
            noSpy(e);
    } else {
        // No spy goes out: the spying waits for its end.
        noSpy(e);
    }
    cm_RequestGroupEnd("Spionage");
}

// The way is 0 (wait for the spy), 1 (choose a building), 2 (wait for arrival), back to 1 until
// the end date, then 3 (walk home and report) and -1. Without a spy it goes from 4 to -1. States
// -1 and -2 come before the owner test, so that every machine frees its record, while just the
// owner sends the commands that remove the spy.
void he_RunSpionage(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        Spieler* spy = spyOf(e);
        if (ht_Owns(e) && spy) {
            cm_RequestChrStop(spy->id);
            cm_RequestKillSpieler(spy->id, 1);
        }
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    HtOwnerRun run(e);
    switch (e->state) {
    case 0: {
        const int slot = e->localCmd[kCreate];
        // Command state 0 means still pending; the event stays in state 0 and asks again at its
        // next run.
        if (slot != -1 && cm_GetCmdState(slot) == 0)
            return;
        e->localCmd[kCreate] = -1;
        Spieler* spy = slot != -1 && cm_GetCmdState(slot) == 1 && cm_GetCmdResultKind(slot) == CM_RESULT_PERSON
                           ? static_cast<Spieler*>(cm_GetCmdResult(slot))
                           : nullptr;
        if (!spy) {
            noSpy(e);
            return;
        }
        // The price is booked and paid here, once the spy exists. A failed creation costs nothing,
        // and leaving state 0 keeps the payment from repeating.
        const int32_t cost = he_DataWord(e, HS_COST);
        ht_AddSpyingCost(e->personId, cost);
        he_SetDataWord(e, HS_AGENT, spy->id);
        cm_RequestPay(-1, e->personId, init_StadtIndex, cost);
        sv_ChangePlayerHE(nullptr, nullptr, spy->index, e);
        e->runTime = Jetzt;
        e->state = 1;
        return;
    }
    case 1:
        nextBuilding(e);
        return;
    case 2: {
        ht_AddMinutes(&e->runTime, 5);
        const Spieler* spy = spyOf(e);
        if (!ht_Building(he_DataWord(e, HS_CURRENT))) {
            e->state = -1;
            return;
        }
        if (!spy) {
            ht_AddMinutes(&e->runTime, 1);
            e->state = -1;
            return;
        }
        // Not there yet: with the five minutes added above, the next look comes ten minutes after
        // this run's time.
        if (!sv_IsPersonAtBuilding(spy->id, he_DataWord(e, HS_CURRENT))) {
            ht_AddMinutes(&e->runTime, 5);
            return;
        }
        const GebaeudeInst* home = ht_Building(he_DataWord(e, HS_HOME));
        // A home without a user ends the spying at once, without the walk back and without the
        // message.
        if (!hasUser(home)) {
            e->state = -1;
            return;
        }
        const GameTime end = endDate(e);
        // The end date is tested just on arrival, so a spy under way first finishes his walk. An
        // end date equal to the present time still allows one more building.
        if (ht_Before(end, Jetzt)) {
            walk(spy, home->id);
            e->state = 3;
        } else {
            e->state = 1;
        }
        return;
    }
    case 3: {
        ht_AddMinutes(&e->runTime, 5);
        const GebaeudeInst* home = ht_Building(he_DataWord(e, HS_HOME));
        const Spieler* spy = spyOf(e);
        // The wait for his return holds only while the home has a user and the spy exists. If
        // either is missing, the event goes on to its end.
        if (hasUser(home) && spy && !sv_IsPersonAtBuilding(spy->id, home->id)) {
            ht_AddMinutes(&e->runTime, 5);
            return;
        }
        // The client gets his message even when the spy was lost on the way home, as long as the
        // home has a user. A person spied on who no longer exists goes into the text as index -1.
        if (hasUser(home)) {
            const Spieler* spied = gm_GetSpieler(he_DataWord(e, HS_SPIED));
            char text[HE_TEXT_MAX];
            ht_Format(text, sizeof text, 5940, {io_Person(spied ? spied->index : -1)});
            he_MessageBox(e->personId, -1, text, 0, 1530, nullptr);
        }
        e->state = -1;
        return;
    }
    // Reached at the end date by a spying without a spy: it ends without a message to the client.
    case 4:
        ht_AddMinutes(&e->runTime, 1);
        e->state = -1;
        return;
    default:
        // A damaged record (a savegame or a peer's command 29): the spying ends everywhere.
        err_Message("he_RunSpionage(): unknown state, the spying ends");
        e->state = -1;
        return;
    }
}
