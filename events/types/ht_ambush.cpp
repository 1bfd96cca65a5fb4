// The ambush (72) and the attack on a building (73). The ambush is shared: its owner
// sends the robbers, watches the road, marks the carts it takes (on its own machine)
// and asks for the fight; its record changes travel by command 29. The attack is a
// local event of its attacker's machine.
#include "events/types/ht_ambush.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_accident.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/cut_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_burglary.h"
#include "events/types/ht_citywatch.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_property.h"
#include "events/types/ht_transport.h"
#include "units/d3/d3_engine.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_figure.h"
#include "world/cm_goods.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/hooks/d3_model_hooks.h"

namespace {

// At most kCarts carts of one victim are taken per strike. kInPlace and kNear are half-widths per
// axis, in scene units, for the box test in within(): the robbers may stand fairly far from the
// place, a cart must be close to it.
constexpr int kCombat = 3, kCombatCode = 162, kRobberKnight = 81, kCarts = 3;
constexpr float kInPlace = 25000.0f, kNear = 1500.0f;
enum { kCutCmd = 0 };

// Null for the -1 that marks a free entry in e->extra, so the loops over the party can skip gaps
// and vanished persons with one test.
Spieler* person(int32_t id)
{
    return id != -1 ? gm_GetSpieler(id) : nullptr;
}

// The nutzer field is a table index, not an identifier. A slot whose own index is GM_NO_SPIELER
// counts as empty, so a building pointing at one has no user.
Spieler* userOf(const GebaeudeInst* g)
{
    if (!g || g->nutzer == GM_NO_SPIELER)
        return nullptr;
    Spieler* s = gm_SpielerAt(g->nutzer);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

int32_t currentPlayer()
{
    const Spieler* s = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
    return s ? s->id : -1;
}

// A box test, not a distance: each axis may differ by up to d, the bound included.
bool within(const float a[3], const float b[3], float d)
{
    return std::fabs(a[0] - b[0]) <= d && std::fabs(a[1] - b[1]) <= d && std::fabs(a[2] - b[2]) <= d;
}

// False for a person without a figure and also while the model hook is not filled; out may be used
// only after true.
bool figureAt(const Spieler* s, float out[3])
{
    return s && s->hFigur && ch_ModelHooks.position && ch_ModelHooks.position(s->hFigur, out);
}

// World position of the event's named place. The lookup needs universe 0, so the current one is
// changed for the two calls and put back whether or not the node was found; an early return
// between them would leave the caller in the wrong universe.
bool placeOf(const HeEvent* e, float out[3])
{
    char place[HW_PLACE_BYTES + 1];
    ht_PlaceName(e, place);
    if (!d3_ModelHooks.findObject || !d3_ModelHooks.worldPosition)
        return false;
    const int before = d3_CurrentUniverse;
    if (before != 0)
        d3_SelectUniverse(0, 1);
    const uint32_t node = d3_ModelHooks.findObject(0, place);
    const bool ok = node && d3_ModelHooks.worldPosition(node, out);
    if (before != 0)
        d3_SelectUniverse(before, 1);
    return ok;
}

// State 0 of a command slot means no answer yet; -1 means no request is running.
bool cutPending(int slot)
{
    return slot != -1 && cm_GetCmdState(slot) == 0;
}

// Identifier from an answered request, -1 for no slot, a refused or an unanswered one. Callers
// test cutPending() first, since -1 alone does not tell waiting from refusal. The result is a
// plain byte buffer, hence the memcpy.
int32_t cutResult(int slot)
{
    const void* r = slot >= 0 && cm_GetCmdState(slot) == 1 ? cm_GetCmdResult(slot) : nullptr;
    int32_t id = -1;
    if (r)
        std::memcpy(&id, r, 4);
    return id;
}

bool cutExists(int32_t id)
{
    return id != -1 && cut_CommandHooks.find && cut_CommandHooks.find(id) != 0;
}

bool robberKnightAbout()
{
    for (int s = 0; s < HE_POOL; ++s)
        if (const HeEvent* o = he_Slot(s); o && o->type == kRobberKnight)
            return true;
    return false;
}

// Ends the event as each robber's current action even when the camp is gone; only the walk home
// needs the camp.
void robbersHome(HeEvent* e)
{
    GebaeudeInst* camp = ht_Building(e->value);
    for (int32_t id : e->extra)
        if (Spieler* r = person(id)) {
            if (camp)
                cm_RequestChrGotoBuilding(r->id, camp->id, -1, nullptr, 0, "Überfall");
            sv_ChangePlayerHE(camp, nullptr, r->index, nullptr);
        }
}

// State 1 of the owner: the carts taken, the fight asked for; false to wait on.
bool watchRoad(HeEvent* e)
{
    float q[3];
    if (!placeOf(e, q))
        return false;
    bool inPlace = true;
    for (int32_t id : e->extra) {
        float p[3];
        // A missing person does not hold the party up, but a living record whose figure has no
        // position does.
        if (const Spieler* r = person(id); r && (!figureAt(r, p) || !within(p, q, kInPlace)))
            inPlace = false;
    }
    he_CharacterBehavior(e, q);
    if (!inPlace)
        return false;
    const int mean = he_DataWord(e, HU_MEAN);
    HeEvent* taken[kCarts] = {};
    ObjektInst* carts[kCarts] = {};
    int n = 0;
    int32_t victim = -1;
    for (int s = 0; s < HE_POOL && n < kCarts; ++s) {
        HeEvent* t = const_cast<HeEvent*>(he_Slot(s));
        // Carts already marked, the ambusher's own, and, once one is chosen, those of other
        // persons are passed over, so a fight has a single victim.
        if (!t || t->type != 15 || t->data[TR_AMBUSH] || t->personId == e->personId ||
            (n > 0 && t->personId != victim))
            continue;
        ObjektInst* cart = gm_GetObjekt(he_DataWord(t, TR_CART / 4));
        if (!cart)
            continue;
        float c[3];
        int universe = 0;
        const bool near = ht_CartHooks.figurePos && ht_CartHooks.figurePos(cart->id, c, &universe) && within(c, q, kNear);
        GmKarrenLadung load{};
        gm_CollectStorage(cart, &load);
        // The test for an empty cart comes first because a near cart would otherwise be taken
        // whatever its load.
        if (load.mengeSumme < 1 || !ht_AmbushTakes(mean, load.mengeSumme, near))
            continue;
        victim = t->personId;
        taken[n] = t;
        carts[n++] = cart;
    }
    if (n == 0)
        return false;
    const bool pending = cut_EventHooks.pendingOfTypeKey && cut_EventHooks.pendingOfTypeKey(kCombat, -1);
    int draw;
    {
        // The draw is made before the pending test, so a waiting fight does not change how many
        // numbers are drawn. The braces end the scope of draws right after it.
        HtLocalDraws draws(e, 1);
        draw = rnd_Int(100);
    }
    if (pending || !ht_AmbushStrikes(draw, robberKnightAbout()))
        return false;
    const GebaeudeInst* camp = ht_Building(e->value);
    if (!camp) {
        e->state = -1;
        return true;
    }
    // The marks live on this machine: only the owner searches the road.
    for (int k = 0; k < n; ++k)
        taken[k]->data[TR_AMBUSH] = 1;
    char place[HW_PLACE_BYTES + 1];
    ht_PlaceName(e, place);
    HeCutRequest r;
    r.type = kCombat;
    r.code = kCombatCode;
    r.master = currentPlayer();
    r.sides = 2;
    const Spieler* campUser = userOf(camp);
    // The camp's user leads the attacking side; a camp without one leaves the event's own person
    // to do it.
    r.persons[0] = campUser ? campUser->id : e->personId;
    r.persons[1] = victim;
    // 1 normally, 9 when the place name contains STADT.
    r.combatFlags = uint8_t(1 + (std::strstr(place, "STADT") ? 8 : 0));
    int a = 0;
    for (int32_t id : e->extra)
        if (id != -1 && a < 16)
            r.attackers[a++] = id;
    for (int k = 0; k < n; ++k)
        r.carts[k] = carts[k]->id;
    r.home = camp->id;
    r.due = Jetzt;
    ht_AddMinutes(&r.due, 15);
    uint8_t bytes[HE_CUT_REQUEST_BYTES];
    he_WriteCutRequest(r, bytes);
    // Works on the written bytes, so it has to run after he_WriteCutRequest and before the request
    // is sent. Each cart adds the party for its escort value; a single cart with escort 2 adds a
    // further one.
    if (cut_EventHooks.equipParty) {
        for (int k = 0; k < n; ++k)
            cut_EventHooks.equipParty(bytes, he_DataWord(taken[k], TR_ESCORT / 4));
        if (n == 1 && he_DataWord(taken[0], TR_ESCORT / 4) == 2)
            cut_EventHooks.equipParty(bytes, 1);
    }
    e->localCmd[kCutCmd] = cm_RequestCreateCutscene(bytes);
    e->runTime = Jetzt;
    e->state = 2;
    return true;
}

}  // namespace

// The robbers' mean attribute, divided by 42, picks the band of loads worth taking. A mean of 100
// gives 2.38, so band 2: 301 to 999 units are taken, 300 and 1000 are not. From 252 up no band
// applies and only nearness counts. A near cart is taken in every band.
bool ht_AmbushTakes(int mean, int m, bool near)
{
    const int t = int(float(mean) * 0.02380952425301075f);
    switch (t) {
    case 0: return (100 < m && m < 500) || near;
    case 1: return (200 < m && m < 750) || near;
    case 2: return (300 < m && m < 1000) || near;
    case 3: return (500 < m && m < 1500) || near;
    case 4: return (600 < m && m < 1750) || near;
    case 5: return m > 700 || near;
    default: return near;
    }
}

// A draw of 81 strikes and 80 does not; with a robber knight about, 31 is enough.
bool ht_AmbushStrikes(int draw, bool robberKnight)
{
    return draw > (robberKnight ? 30 : 80);
}

// d is the target's protection, s the attacker's knowledge of it. With d 1.0 and s 1.0 the draw
// must exceed 25; a d of 1.2 raises that to 50, and an s of 1.3 then lowers it to 20.
bool ht_AttackGoesOn(float d, float s, int draw)
{
    return d * 125.0f < float(draw) + s * 100.0f;
}

// ---- Type 72 -------------------------------------------------------------------------

void he_AllocUeberfall(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
    GameTime end = Jetzt;
    gm_AddTime(&end, 48, 0, 0);
    ht_SetDataTime(e, HU_END_BYTE, end);
    // -1 marks that no request is running; 0 would be read as a slot by cutPending().
    e->localCmd[kCutCmd] = -1;
}

void he_RunUeberfall(HeEvent* e)
{
    // Stands before the owner test because every machine has to free its copy, while only the
    // owner sends the robbers home.
    if (e->state == -1 || e->state == -2) {
        if (ht_Owns(e))
            robbersHome(e);
        he_Free(e);
        return;
    }
    if (!ht_Owns(e) || ht_Waiting(e))
        return;
    if (cutPending(e->localCmd[kCutCmd]))
        return;
    // Created after the waiting returns and before the switch, so it spans every record change the
    // states make.
    HtOwnerRun run(e);
    switch (e->state) {
    case 0: {
        char place[HW_PLACE_BYTES + 1];
        ht_PlaceName(e, place);
        int n = 0, sum = 0;
        for (int32_t id : e->extra)
            if (Spieler* r = person(id)) {
                sv_ChangePlayerHE(nullptr, nullptr, r->index, e);
                cm_RequestChrGotoBuilding(r->id, -1, -1, place, 1, "Überfall");
                sum += gm_GetAttribut252(r, 2);
                ++n;
            }
        // Also keeps the division below from running with n at 0.
        if (n == 0) {
            e->state = -1;
            return;
        }
        he_SetDataWord(e, HU_MEAN, uint8_t(sum / n));
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 30);
        e->state = 1;
        return;
    }
    case 1:
        if (watchRoad(e))
            return;
        // Nothing struck: look again after at least 10 minutes until the end time set at creation,
        // then end through state -1.
        if (ht_Before(Jetzt, ht_DataTime(e, HU_END_BYTE))) {
            HtLocalDraws draws(e, 10);
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 10 + rnd_Int(5));
        } else {
            e->state = -1;
        }
        return;
    // Reached only once the request is answered, since a pending one returns above. A refusal
    // sends the robbers back to watching the road.
    case 2: {
        const int32_t id = cutResult(e->localCmd[kCutCmd]);
        e->localCmd[kCutCmd] = -1;
        if (id == -1) {
            e->state = 1;
            return;
        }
        he_SetDataWord(e, HU_CUT, id);
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 1);
        e->state = 3;
        return;
    }
    // Looks every 5 minutes whether the cutscene still exists; once it is gone, state -1 brings
    // the robbers home.
    case 3:
        e->runTime = Jetzt;
        if (cutExists(he_DataWord(e, HU_CUT))) {
            ht_AddMinutes(&e->runTime, 5);
        } else {
            ht_AddSeconds(&e->runTime, 1);
            e->state = -1;
        }
        return;
    default:
        err_Message("he_RunUeberfall(): unknown state, the ambush ends");
        e->state = -1;
        return;
    }
}

// ---- Type 73 -------------------------------------------------------------------------

void he_AllocAngriff(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
    e->localCmd[kCutCmd] = -1;
}

void he_RunAngriff(HeEvent* e)
{
    // Both buildings are looked up on every run because either may vanish between states; the
    // states below handle null themselves.
    GebaeudeInst* t = ht_Building(he_DataWord(e, HA_TARGET));
    GebaeudeInst* h = ht_Building(he_DataWord(e, HA_HOME));
    switch (e->state) {
    case 0:
        // Nobody has been sent yet, so the event can be freed without the walk home of state 5.
        if (!t || !h) {
            he_Free(e);
            return;
        }
        for (int32_t id : e->extra)
            if (Spieler* a = person(id)) {
                cm_RequestChrStop(a->id);
                cm_RequestChrGotoBuilding(a->id, t->id, -1, nullptr, 0, "Angriff");
                sv_ChangePlayerHE(t, nullptr, a->index, e);
            }
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 10);
        e->state = 1;
        return;
    case 1:
        e->runTime = Jetzt;
        // One attacker still on the way delays the whole party by 10 minutes. Without the hook all
        // count as arrived.
        for (int32_t id : e->extra)
            if (const Spieler* a = person(id); a && ht_CartHooks.figureBusy && ht_CartHooks.figureBusy(a->id)) {
                ht_AddMinutes(&e->runTime, 10);
                return;
            }
        ht_AddSeconds(&e->runTime, 1);
        e->state = 2;
        return;
    case 2: {
        if (!t) {
            e->state = -1;
            return;
        }
        // A production value of 20 gives 1.2.
        const float d = 1.0f + float(eval_GetProduktionWert(t, 5, 1)) * 0.01f;
        ObjektInst* record = ht_SpyRecord(h, t->id);
        // The spy record on the target raises the factor: a byte of 30 gives 1.3, no record gives
        // 1.0.
        const float s = record ? float(gm_GetU8(record, 41) + 100) * 0.01f : 1.0f;
        int draw;
        {
            HtLocalDraws draws(e, 2);
            draw = rnd_Int(75);
        }
        const Spieler* owner = userOf(t);
        if (ht_AttackGoesOn(d, s, draw)) {
            HeCutRequest q;
            int nd = 0, na = 0;
            // The first six living persons in table order who work at the target defend it.
            for (int i = 0; i < GM_MAX_SPIELER && nd < 6; ++i) {
                const Spieler& p = SpielerTab[i];
                if (p.index != GM_NO_SPIELER && p.lebt != 0 && gm_Arbeitsplatz(&p) == t)
                    q.defenders[nd++] = p.id;
            }
            for (int32_t id : e->extra)
                if (person(id) && na < 6)
                    q.attackers[na++] = id;
            e->runTime = Jetzt;
            ht_AddSeconds(&e->runTime, 1);
            // A fight needs somebody on both sides. A target without living workers is plundered
            // at once, with no cutscene, and the event goes straight to state 5.
            if (nd > 0 && na > 0) {
                q.type = kCombat;
                q.code = kCombatCode;
                q.key = t->id;
                q.master = currentPlayer();
                q.sides = 2;
                q.persons[0] = e->personId;
                q.persons[1] = owner ? owner->id : -1;
                q.combatFlags = 2;
                q.home = h ? h->id : -1;
                q.due = Jetzt;
                ht_AddMinutes(&q.due, 30);
                e->localCmd[kCutCmd] = he_SendCutRequest(q);
                e->state = 3;
            } else {
                const int32_t loot = cut_EventHooks.beute
                                         ? cut_EventHooks.beute(t->id, h ? h->id : -1, e->personId,
                                                                owner ? owner->id : -1)
                                         : 0;
                if (h && loot) {
                    cm_DeltaBegin(h, h->id);
                    cm_DeltaAddRaw(4, 1, GEB_RUNDE2, &loot);
                    cm_RequestApplyDelta();
                }
                char text[HE_TEXT_MAX];
                if (owner) {
                    ht_Format(text, sizeof text, 7252, {t, int(loot)});
                    he_MessageBoxQuickjump(owner->id, -1, text, 0, 1520, t->id, -1, nullptr, nullptr);
                }
                ht_Format(text, sizeof text, 7253, {io_Person(owner ? owner->index : -1), t, int(loot)});
                he_MessageBoxQuickjump(e->personId, -1, text, 0, 1520, t->id, -1, nullptr, nullptr);
                e->state = 5;
            }
            // The record is used up only by an attack that went on; after a failed draw it stays
            // for another try.
            if (record && h)
                cm_RequestRemoveObjekt(h->id, -1, record->id);
        } else {
            const int k = (cut_EventHooks.parteiTyp && h ? cut_EventHooks.parteiTyp(h->id) : 0) + 4389;
            char text[HE_TEXT_MAX];
            ht_Format(text, sizeof text, 4427, {io_Id(k), io_Person(owner ? owner->index : -1), t, io_Id(k)});
            he_MessageBoxQuickjump(e->personId, -1, text, 0, 1520, t->id, -1, nullptr, nullptr);
            // The failed attempt is reported to a human owner only, while the attacker is told in
            // any case.
            if (ht_IsHuman(owner)) {
                ht_Format(text, sizeof text, 7254, {t});
                he_MessageBoxQuickjump(owner->id, -1, text, 0, 1520, t->id, -1, nullptr, nullptr);
            }
            e->state = 5;
        }
        return;
    }
    case 3:
        if (cutPending(e->localCmd[kCutCmd]))
            return;
        // A refused request stores -1, which cutExists() reports as gone, so state 4 then leads on
        // to the way home.
        he_SetDataWord(e, HA_CUT, cutResult(e->localCmd[kCutCmd]));
        e->localCmd[kCutCmd] = -1;
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 1);
        e->state = 4;
        return;
    case 4:
        e->runTime = Jetzt;
        if (cutExists(he_DataWord(e, HA_CUT))) {
            ht_AddMinutes(&e->runTime, 5);
            return;
        }
        ht_AddSeconds(&e->runTime, 1);
        e->state = 5;
        return;
    // Common end for a finished, failed or cancelled attack. Without the home building the
    // attackers only stop and lose the action. The event is freed last because the loop still
    // reads its list.
    case 5:
    case -1:
    case -2: {
        const ObjektInst* room = h ? gm_GetHauptraum(h) : nullptr;
        for (int32_t id : e->extra)
            if (Spieler* a = person(id)) {
                cm_RequestChrStop(a->id);
                if (h)
                    cm_RequestChrGotoBuilding(a->id, h->id, room ? room->id : -1, nullptr, 0, "Angriff");
                sv_ChangePlayerHE(nullptr, nullptr, a->index, nullptr);
            }
        he_Free(e);
        return;
    }
    default:
        ht_EndDamaged(e, "unknown state");
        return;
    }
}
