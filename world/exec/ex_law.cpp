// Executors of the law, office, graveyard, alchemy, town and route commands (types
// 34-37, 60, 65, 68-70, 86, 92, 96-100, 104, 105). Most hand a payload block to the
// executor function of the owning subsystem (through its command hooks; a missing
// hook fails alike everywhere) and turn its answer into the status entry.
#include "world/exec/ex_events.h"

#include <cstring>

#include "base/random.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/pol_command_hooks.h"
#include "world/cm_hooks.h"
#include "world/cm_law.h"
#include "world/cm_queue.h"
#include "world/exec/ex_things.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_route.h"
#include "world/gm_spieler.h"
#include "world/stat_city.h"
#include "world/stat_event.h"

namespace {

// Applies commands on crimes, evidence, trials, offices, the laboratory and cart routes to the
// world. Each executor reads its arguments from fixed byte offsets of the command record, the
// payload starting at byte 16, and passes single fields or that whole block to a function of the
// owning subsystem. Success ends in ex_Ok, which receives the status entry, and failure returns 1.
// The two check functions only ask a hook and write no status. Where a person is created or a
// crime stored, seed and identifier are settled before the subsystem runs.
const PolCommandHooks& pol()
{
    return pol_CommandHooks;
}

// For hooks that answer true on success. A missing hook or a false answer returns 1 and leaves the
// status entry alone.
int byBool(cm_CmdStatus* st, bool (*fn)(const uint8_t*), const cm_Command* r)
{
    if (!fn)
        return 1;
    return fn(cm_Bytes(r, 16)) ? ex_Ok(st) : 1;
}

// Inverts the answer, because a check reports 0 for allowed. && binds tighter than the
// conditional, so a missing hook gives 1 just as a refusal does.
int byCheck(bool (*fn)(const uint8_t*), const cm_Command* r)
{
    return fn && fn(cm_Bytes(r, 16)) ? 0 : 1;
}

// Types 98 and 99: seed at 16, identifier at 20, then the person the function made.
int newPerson(cm_Command* r, cm_CmdStatus* st, uint16_t (*fn)(const uint8_t*))
{
    if (!fn)
        return 1;
    // Both fields lie inside the block that fn receives, so they are dealt with before the call.
    cm_TakeSeed(r, 16);
    cm_TakeIdentifier(r, 20);
    uint16_t index = fn(cm_Bytes(r, 16));
    // The range test must come first, since the second test already indexes the table. A row
    // marked GM_NO_SPIELER is unused, so an index pointing there counts as failure too.
    if (index >= GM_MAX_SPIELER || SpielerTab[index].index == GM_NO_SPIELER)
        return 1;
    return ex_Ok(st, CM_RESULT_PERSON, &SpielerTab[index]);
}

}  // namespace

// Failures up to the law test leave the crime counter as it was; a full store returns 1 after the
// counter has moved. In a network game the id comes from byte 16 of the record, otherwise from the
// counter: a counter of 41 gives crime 42 and is then set to 42.
int cm_ExAddStraftat(cm_Command* r, cm_CmdStatus* st)
{
    const PolCommandHooks& h = pol();
    // Every machine draws from here on, whatever place results: seed first.
    rnd_Seed(static_cast<uint32_t>(cm_I32(r, 57)));
    if (!h.findFreeStraftat || !h.straftat || !h.crimeCounter || !h.setCrimeCounter)
        return 1;
    // A law outside the table would run the wordings and weights past their rows.
    if (cm_U8(r, 44) >= 29) {
        ex_Refuse("cm_ExAddStraftat", "law", cm_U8(r, 44));
        return 1;
    }
    // The counter moves on even when the store is full.
    const int32_t id = cm_IsNetworkGame() ? cm_I32(r, 16) : h.crimeCounter() + 1;
    h.setCrimeCounter(id);
    const int slot = h.findFreeStraftat();
    // A slot outside the store becomes a null record, so one test below covers both a full store
    // and a hook that has no row to give.
    uint8_t* rec = slot >= 0 && slot < GS_STRAFTATEN ? h.straftat(slot) : nullptr;
    if (!rec)
        return 1;
    const int32_t victimId = cm_I32(r, 34), offenderId = cm_I32(r, 38);
    Spieler* offender = gm_GetSpieler(offenderId);
    if (offender && offender->art == REMOTE_PLAYER && h.countProgress)
        h.countProgress(offender, 23);
    // The payload is copied whole and its leading id then overwritten, because outside a network
    // game the valid id comes from the counter and not from the record.
    std::memcpy(rec, cm_Bytes(r, 16), GS_STRAFTAT_BYTES);
    by_PutI32(rec, id);

    // A place of -1 is replaced by the victim's home, or failing that the workplace. It stays -1
    // if neither exists. Only the sector statistics see the replacement, since the stored crime
    // was copied before this.
    int32_t place = cm_I32(r, 49);
    if (place == -1) {
        const Spieler* victim = gm_GetSpieler(victimId);
        const GebaeudeInst* g = gm_Wohnung(victim);
        if (!g)
            g = gm_Arbeitsplatz(victim);
        if (g)
            place = g->id;
    }
    stat_AddCrimeToSektor(place, cm_U8(r, 44), nullptr, nullptr);

    // Witnesses are optional: without these hooks the crime still stands. At most 64 are entered,
    // and the first one that addBeweis turns down ends the loop. The notice goes out only where
    // the command is the machine's own, after the evidence is stored.
    if (he_CommandHooks.witnesses && h.addBeweis) {
        int32_t witness[64];
        int n = he_CommandHooks.witnesses(offenderId, witness, 64);
        for (int i = 0; i < n && i < 64; ++i) {
            if (!h.addBeweis(id, witness[i]))
                break;
            if (cm_IsOwn(r) && cm_Hook.notifyCrime)
                cm_Hook.notifyCrime(offenderId, witness[i]);
        }
    }
    return ex_Ok(st, CM_RESULT_CRIME, rec);
}

int cm_ExVerjaehrung(cm_Command* r, cm_CmdStatus* st)
{
    if (!pol().execVerjaehrung)
        return 1;
    int rc = pol().execVerjaehrung(cm_I32(r, 16), cm_I32(r, 20));
    // Only the answers 1, 2 and 3 mean failure; 0 and anything outside that range count as done.
    return rc >= 1 && rc <= 3 ? 1 : ex_Ok(st);
}

int cm_ExAddBeweis(cm_Command* r, cm_CmdStatus* st)
{
    const PolCommandHooks& h = pol();
    if (!h.findBeweisSlot || !h.beweis)
        return 1;
    const int32_t crime = cm_I32(r, 16), holder = cm_I32(r, 20);
    // The command carries the crime first, while the table entry holds the holder first. With no
    // usable slot nothing is stored and the command still succeeds.
    int slot = h.findBeweisSlot(holder, crime);
    if (slot >= 0 && slot < GS_BEWEISE)
        if (int32_t* e = h.beweis(slot)) {
            e[0] = holder;
            e[1] = crime;
        }
    return ex_Ok(st);
}

int cm_ExDelBeweis(cm_Command* r, cm_CmdStatus* st)
{
    if (!pol().beweis)
        return 1;
    const int32_t crime = cm_I32(r, 16), holder = cm_I32(r, 20);
    for (int i = 0; i < GS_BEWEISE; ++i) {
        int32_t* e = pol().beweis(i);
        if (e && e[0] == holder && e[1] == crime) {
            // A freed entry is marked by -1 in both halves. The search stops at the first matching
            // pair, and a pair that is not found returns 1.
            e[0] = e[1] = -1;
            return ex_Ok(st);
        }
    }
    return 1;
}

int cm_ExSetProzess(cm_Command* r, cm_CmdStatus* st)
{
    if (!pol().execSetProzess)
        return 1;
    // Both persons must exist before the hook runs; the first unknown id is logged and ends the
    // command.
    for (int at : {16, 20})
        if (!gm_GetSpieler(cm_I32(r, at))) {
            ex_Refuse("cm_ExSetProzess", "person", cm_I32(r, at));
            return 1;
        }
    return pol().execSetProzess(cm_I32(r, 16), cm_I32(r, 20), cm_I32(r, 24), cm_I32(r, 28)) > 0 ? ex_Ok(st) : 1;
}

int cm_ExCityStats(cm_Command* r, cm_CmdStatus* st)
{
    return stat_ExecCityStats(cm_Bytes(r, 16)) ? ex_Ok(st) : 1;
}

int cm_CheckAmtBewerbung(cm_Command* r)
{
    return byCheck(pol().checkBewerbung, r);
}

int cm_ExAmtBewerbung(cm_Command* r, cm_CmdStatus* st)
{
    return byBool(st, pol().execBewerbung, r);
}

int cm_CheckSetAmt(cm_Command* r)
{
    return byCheck(pol().checkSetAmt, r);
}

int cm_ExSetAmt(cm_Command* r, cm_CmdStatus* st)
{
    return byBool(st, pol().execSetAmt, r);
}

int cm_ExSetGesetz(cm_Command* r, cm_CmdStatus* st)
{
    return byBool(st, pol().execSetGesetz, r);
}

int cm_ExSesselTausch(cm_Command* r, cm_CmdStatus* st)
{
    return byBool(st, pol().execSesselTausch, r);
}

int cm_ExCityEvent(cm_Command* r, cm_CmdStatus* st)
{
    return stat_ExecCityEvent(cm_Bytes(r, 16)) ? ex_Ok(st) : 1;
}

int cm_ExGvAction(cm_Command* r, cm_CmdStatus* st)
{
    // The sub-commands seed themselves from the field at 43.
    if (!cm_IsNetworkGame())
        cm_SetI32(r, 43, rnd_Draw());
    cm_TakeIdentifier(r, 39);
    // The unsigned cast lets one comparison reject negative numbers as well: -1 becomes
    // 4294967295, which is above 6.
    const uint32_t sub = static_cast<uint32_t>(cm_I32(r, 16));
    if (sub > 6 || !pol().gvExec[sub])
        return 1;
    // These hooks report success as 0, the reverse of the ones that go through byBool.
    return pol().gvExec[sub](cm_Bytes(r, 16)) == 0 ? ex_Ok(st) : 1;
}

int cm_ExUmbettung(cm_Command* r, cm_CmdStatus* st)
{
    if (!pol().execUmbettung)
        return 1;
    return pol().execUmbettung(cm_Bytes(r, 16)) == 0 ? ex_Ok(st) : 1;
}

int cm_ExErwecken(cm_Command* r, cm_CmdStatus* st)
{
    return newPerson(r, st, pol().execErweckung);
}

int cm_ExNeuerAlchemist(cm_Command* r, cm_CmdStatus* st)
{
    return newPerson(r, st, pol().hireAlchemist);
}

int cm_ExAhmAction(cm_Command* r, cm_CmdStatus* st)
{
    const PolCommandHooks& h = pol();
    const Spieler* s = gm_GetSpieler(cm_I32(r, 20));
    if (!s || !h.isLabor || !h.isLabor(s))
        return 1;
    // The laboratory is found through the person's workplace and handed to the action next to the
    // payload, so both must be there before an action is chosen.
    uint8_t* labor = gm_GetLabor(gm_Arbeitsplatz(s));
    if (!labor)
        return 1;
    bool (*fn)(const uint8_t*, uint8_t*) = nullptr;
    switch (static_cast<uint32_t>(cm_I32(r, 16))) {
    case AHM_FIRE: fn = h.fireAlchemist; break;
    case AHM_SET_SKILL: fn = h.setSkill; break;
    case AHM_SET_FORTSCHRITT: fn = h.setFortschritt; break;
    case AHM_ADD_ZUFRIEDENHEIT: fn = h.addZufriedenheit; break;
    case AHM_ADD_FORSCHUNG: fn = h.addForschung; break;
    case AHM_REMOVE_FORSCHUNG: fn = h.removeForschung; break;
    default: return 1;
    }
    // A known action whose hook is missing ends like one that was turned down.
    return fn && fn(cm_Bytes(r, 16), labor) ? ex_Ok(st) : 1;
}

int cm_ExSetRoute(cm_Command* r, cm_CmdStatus* st)
{
    static const char* fn = "cm_ExSetRoute";
    ObjektInst* cart = gm_GetObjekt(cm_I32(r, 16));
    if (!cart || gm_ObjArt(cart->prot) != 29)
        return 1;
    const int32_t count = cm_I32(r, 20);
    int length = 0;
    const uint8_t* data = cm_AttachedData(&length);
    // This bound also keeps the multiplication in the next test from overflowing, so it has to
    // stay ahead of it.
    if (count < 0 || count > int(CM_ATTACH_MAX) / int(RT_POINT_BYTES)) {
        ex_Refuse(fn, "point count", count);
        return 1;
    }
    // The attachment must cover the full count sent, even beyond the points kept: a list of 10
    // needs 10 * RT_POINT_BYTES bytes although 8 are used. A count of 0 needs no attachment.
    if (count > 0 && (!data || length < count * RT_POINT_BYTES)) {
        ex_Refuse(fn, "attachment of bytes", length);
        return 1;
    }
    // A route holds 8 points; the rest of a longer list is dropped.
    const int n = count < RT_MAX_POINTS ? count : RT_MAX_POINTS;
    if (!rt_ExecSetRoute(cart, data, n)) {
        ex_Refuse(fn, "route beyond the free points of", n);
        return 1;
    }
    return ex_Ok(st);
}

int cm_ExClearRoute(cm_Command* r, cm_CmdStatus* st)
{
    ObjektInst* cart = gm_GetObjekt(cm_I32(r, 16));
    if (!cart || gm_ObjArt(cart->prot) != 29)
        return 1;
    rt_ExecClearRoute(cart);
    return ex_Ok(st);
}
