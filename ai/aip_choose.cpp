// The privilege choice of computer persons: which privilege of their own or of their
// blackmail victim they use, each privilege's chooser of target and value, the use
// through the privileges' dispatcher, and the NPCs' "prva" actions.
#include "ai/aip_private.h"

#include <algorithm>
#include <cstdio>

#include "ai/ai_hooks.h"
#include "ai/ai_interact.h"
#include "ai/ai_law.h"
#include "ai/ai_planning.h"
#include "ai/aip_hooks.h"
#include "ai/aip_support.h"
#include "ai/amt_contacts.h"
#include "base/error.h"
#include "base/random.h"
#include "events/core/he_person.h"
#include "events/core/he_pool.h"
#include "world/gm_beruf.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_persons_hooks.h"

namespace {

// Picks a privilege, finds whom or what to use it on, and hands the use to the dispatch hook. The
// two entry choosers go through choose, which records the privilege and its side (own or victim's)
// in the plan, and then through aip_RunChooser, whose chooser writes target and value into the
// result. The two use functions come afterwards: they need a plan of kind AIP_CHOSEN and read the
// same plan and result again. Between the calls the state lives in these two blocks, which the
// caller keeps.
const int kPlayerList[] = {18, 19, 20, 28, 29, 33, 36, 37, 39, 40, 41, 42, 43, 44, 45, 49, 50, 53, 55};
// The numbers open to the NPCs' random draw. npcChooser also knows 4 and 8, which run only when a
// caller names them in a preset plan or through aip_RunChooser.
const int kNpcList[] = {0, 3, 7};

// What a chooser works with. p is the one who acts and whose favours and action points count, even
// when whose is the victim; whose matters where the privilege holder's own office or person is
// concerned.
struct Ctx {
    Spieler* p;
    Spieler* victim;
    Spieler* whose;     // the person whose privilege it is
    AmParamBlock* plan;
    AmParamBlock* result;
};

// Clears the whole result first so that nothing from an earlier choice remains, and returns 1 so
// that choosers can return it directly. A target of -1 means the privilege takes no person.
int answer(Ctx& c, int32_t target, int32_t value, uint8_t kind = AM_K_PERSON)
{
    *c.result = AmParamBlock{};
    c.result->kind = kind;
    c.result->a = target;
    c.result->b = value;
    return 1;
}

// find (1 or 2 persons, window lo..hi) with the flags; identifiers out.
bool find(const Spieler* p, int n, uint32_t flags, int lo, int hi, int32_t* ids)
{
    uint32_t f[2] = {flags, flags};
    uint16_t out[2] = {GM_NO_SPIELER, GM_NO_SPIELER};
    if (!amt_FindChr(p, n, f, lo, hi, out))
        return false;
    // On false, ids may be partly filled, so callers must not read it then.
    for (int i = 0; i < n; ++i) {
        if (out[i] >= GM_MAX_SPIELER)
            return false;
        ids[i] = SpielerTab[out[i]].id;
    }
    return true;
}

// The -1 test keeps an unmarried person from matching anyone.
bool isSpouse(const Spieler* p, const Spieler* h)
{
    return p->partner != -1 && p->partner == h->id;
}

// The count is clamped to the six entries of the array, as callers use it as their index limit.
// Without the hook it is 0 and the office loops find nobody.
int offices(int level, AipOffice out[6])
{
    return aip_Hooks.officesOfLevel ? std::clamp(aip_Hooks.officesOfLevel(level, 6, out), 0, 6) : 0;
}

// Unknown office types give -1, which falls below every rank the callers ask for.
int rankOf(int officeType)
{
    int council = 0, rank = 0;
    return ai_PolHooks.officeType && ai_PolHooks.officeType(officeType, &council, &rank) ? rank : -1;
}

// Privilege 18: a deposition motion against a council member who dislikes him.
int choose18(Ctx& c)
{
    const Spieler* w = c.whose;
    // The open application stops him only when he uses his own privilege, not the victim's.
    if (w == c.p && c.p->appliedOffice != 0)
        return 0;
    int council = 0, rank = 0;
    if (!ai_PolHooks.officeType || !ai_PolHooks.officeType(w->officeType, &council, &rank))
        return 0;
    AipOffice list[6];
    const int n = offices(council, list);
    int motions = 0;
    // No new motion if the privilege's holder faces one himself, or if the council already has
    // three.
    for (int i = 0; i < n; ++i) {
        if (list[i].state == 2 && list[i].holderId == w->id)
            return 0;
        motions += list[i].state == 2;
    }
    if (motions > 2)
        return 0;
    // A random start with wraparound tries each slot once: start 4 gives 4, 5, 0, 1, 2, 3. Slots
    // beyond the list are skipped.
    const int start = rnd_Int(6);
    for (int i = 0; i < 6; ++i) {
        const int slot = (start + i) % 6;
        if (slot >= n || list[slot].holderId == -1)
            continue;
        const Spieler* h = aip_Person(list[slot].holderId);
        if (!h || h == w || gm_GetFavour(h->index, c.p->index, 1) >= 33.0f)
            continue;
        // A spouse who dislikes him ends this first pass without a motion, but the second pass
        // below may still find someone.
        if (isSpouse(c.p, h))
            break;
        return answer(c, h->id, 1);
    }
    // The second pass is for a person with value 7 in AIP_SP_KARRIERE whose privilege rank is not
    // 3, 6 or 9. It looks only at holders of higher rank and is less strict: the favour limit is
    // drawn anew for each, from 40 to 71, instead of the fixed 33. Here a spouse ends the search
    // with no choice.
    if (rank == 3 || rank == 6 || rank == 9 || gm_GetU8(c.p, AIP_SP_KARRIERE) != 7)
        return 0;
    const int again = rnd_Int(6);
    for (int i = 0; i < 6; ++i) {
        const int slot = (again + i) % 6;
        if (slot >= n || list[slot].holderId == -1 || rankOf(list[slot].type) <= rank)
            continue;
        const Spieler* h = aip_Person(list[slot].holderId);
        if (!h || h == w || !(gm_GetFavour(h->index, c.p->index, 1) < float(rnd_Int(32) + 40)))
            continue;
        return isSpouse(c.p, h) ? 0 : answer(c, h->id, 1);
    }
    return 0;
}

// The value comes from up to four separate draws below A / 2, which is at least 1 because A is at
// least 3. A value of 5 by the first branch needs A / 2 of 6 or more, so 12 action points. With A
// from 3 to 5 the draws stay below 2 and the value is always 1; with more points the last draw can
// also give 0.
int choose28(Ctx& c, int A)
{
    if (A < 3)
        return 0;
    int32_t t;
    const int hi = rnd_Int(64);
    if (!find(c.p, 1, c.p->geschlecht == 1 ? 0xf00501u : 0xf00502u, 0, hi, &t))
        return 0;
    int32_t v;
    const int cDraw = rnd_Int(A / 2);
    if (cDraw > 1 && rnd_Int(A / 2) > 4)
        v = 5;
    else if (rnd_Int(A / 2) < 2)
        v = 1;
    else
        v = rnd_Int(A / 2);
    return answer(c, t, v);
}

// Privilege 40: a worker of a building that is searched for him.
int choose40(Ctx& c)
{
    int32_t building = -1;
    const int hi = rnd_Int(32) + 32;
    if (!amt_FindBuilding(c.p, 6, 0x807d4190u, 1u, 0, hi, &building) || building == -1)
        return 0;
    // The random start spreads the choice over the table instead of favouring low indices. The
    // building's identifier goes out as the value beside the worker.
    const int start = rnd_Int(GM_MAX_SPIELER);
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler& s = SpielerTab[(start + i) % GM_MAX_SPIELER];
        const GebaeudeInst* work = gm_Arbeitsplatz(&s);
        if (s.index != GM_NO_SPIELER && s.art == 0 && work && work->id == building)
            return answer(c, s.id, building);
    }
    return 0;
}

int choose42(Ctx& c)
{
    int32_t t[2];
    const int hi = rnd_Int(24) + 77;
    if (!find(c.p, 2, 0xf00500u, 33, hi, t))
        return 0;
    const Spieler *a = aip_Person(t[0]), *b = aip_Person(t[1]);
    if (!a || !b)
        return 0;
    // Two people who both favour each other above 60 are left alone; it is enough that one side is
    // at 60 or lower.
    if (gm_GetFavour(a->index, b->index, 1) > 60.0f && gm_GetFavour(b->index, a->index, 1) > 60.0f)
        return 0;
    return answer(c, t[0], t[1]);
}

// Privileges 44 and 3: a charge against a perpetrator with enough crimes.
int chooseCharge(Ctx& c, int extra, int drawn)
{
    // The least number of crimes is extra plus a draw below drawn: 2 to 5 for privilege 44 (2, 4),
    // and 5 to 12 for privilege 3 (5, 8).
    const int k = rnd_Int(drawn);
    if (c.p->officeType == 13)
        return 0;
    int32_t ids[32], counts[32];
    const int n = aip_Perpetrators(c.p, ids, counts);
    // The list comes with most crimes first, so the first one that passes is the worst offender
    // who may be charged. The dead, persons of art 15 and holders of four office types are passed
    // over.
    for (int i = 0; i < n; ++i) {
        const Spieler* t = aip_Person(ids[i]);
        if (counts[i] < k + extra || !t || t->art == 15 || t->lebt == 0)
            continue;
        const int o = t->officeType;
        if (o != 13 && o != 15 && o != 21 && o != 27)
            return answer(c, t->id, counts[i]);
    }
    return 0;
}

// Privileges 53 and 55: a holder of the council level who dislikes him.
int chooseLevel(Ctx& c, int A, int level)
{
    // Answers AIP_NO_TARGET, not 0, so the caller can tell this refusal from a search that found
    // nobody. The state bit is the one aip_FindVictim asks for.
    if ((c.p->stateFlags & 0x100) || A < 4) {
        *c.result = AmParamBlock{};
        return AIP_NO_TARGET;
    }
    AipOffice list[6];
    const int n = offices(level, list);
    const int start = rnd_Int(6);
    for (int i = 0; i < 6; ++i) {
        const int slot = (start + i) % 6;
        if (slot >= n)
            continue;
        const Spieler* h = aip_Person(list[slot].holderId);
        // The favour limit, 16 to 31, is drawn anew for each holder. The first one below it
        // decides: if that is the spouse, the search ends with no choice.
        if (!h || h == c.whose || !(gm_GetFavour(h->index, c.p->index, 1) < float(rnd_Int(16) + 16)))
            continue;
        return isSpouse(c.p, h) ? 0 : answer(c, h->id, 1);
    }
    return 0;
}

// Returns 0 for no choice and 1 with the result filled; 53 and 55 may also return AIP_NO_TARGET.
// The action points and office flags are those of p, even when the victim's privilege is used.
int playerChooser(int privilege, Ctx& c)
{
    Spieler* p = c.p;
    const int A = aip_ActionPoints(p);
    const uint32_t actions = p->officeFlags;
    int32_t t[2];
    switch (privilege) {
    case 18:
        return choose18(c);
    case 19:
    case 20:
        return aip_ChooseLawProposal(p, c.plan, c.result);
    case 28:
        return choose28(c, A);
    case 29:
        return rnd_Int(4) == 0 ? answer(c, -1, 0) : 0;
    case 33:
        return answer(c, -1, 0);
    case 36:
        // Spreads the use over days and hours by identifier: person 13 gets the days with
        // remainder 1 by 4 and the hours 5, 13 and 21, and then still needs a one in four draw.
        return Jetzt.tag % 4 == p->id % 4 && p->id % 8 == int(Jetzt.stunde) % 8 && rnd_Int(4) == 0
                   ? answer(c, -1, 0)
                   : 0;
    case 37: {
        const int hi = rnd_Int(64);
        return find(p, 2, 0xf00500u, 0, hi, t) ? answer(c, t[0], t[1]) : 0;
    }
    case 39: {
        if (A < 3)
            return 0;
        const int hi = rnd_Int(18) + 32;
        return find(p, 1, 0xf00500u, 0, hi, t) ? answer(c, t[0], 1) : 0;
    }
    case 40:
        return choose40(c);
    case 41:
        // Profession 7 has two chances, 2/3 and then 1/4 of the rest, together 3/4; others have
        // 1/4.
        return (gm_GetBeruf(p->beruf) == 7 && rnd_Int(3) != 0) || rnd_Int(4) == 0 ? answer(c, -1, 0) : 0;
    case 42:
        return choose42(c);
    case 43: {
        const int crimes = aip_Hooks.countCrimes ? aip_Hooks.countCrimes(p->id) : 0;
        if (A <= 1 || crimes <= 0)
            return 0;
        // Half the action points, capped by the open crimes: 7 points and 5 crimes give 3. The
        // count goes into the plan because aip_UsePrivateAction reads it there, not from the
        // result.
        c.plan->c = std::min(A / 2, crimes);
        return answer(c, -1, c.plan->c);
    }
    case 44:
        return chooseCharge(c, 2, 4);
    case 45:
        return A > 7 && Jetzt.tag % 4 == p->id % 4 && rnd_Int(4) == 0 ? answer(c, -1, 0) : 0;
    case 49: {
        // This office flag bars 49, as 0x40000 bars 50 below.
        if (actions & 0x80000)
            return 0;
        const int hi = rnd_Int(32) + 32;
        return find(p, 1, 0xf00d00u, 20, hi, t) ? answer(c, t[0], 1) : 0;
    }
    case 50: {
        if ((actions & 0x40000) || A < 8)
            return 0;
        const int hi = rnd_Int(16) + 18;
        return find(p, 1, 0xf00d00u, 0, hi, t) ? answer(c, t[0], 1) : 0;
    }
    case 53:
        return chooseLevel(c, A, 4);
    case 55:
        return chooseLevel(c, A, 5);
    default:
        return 0;
    }
}

int npcChooser(int privilege, Ctx& c)
{
    Spieler* p = c.p;
    const int A = aip_ActionPoints(p);
    int32_t t[1];
    switch (privilege) {
    case 0: {
        // Only unmarried persons, and only on every fourth day, chosen by identifier.
        if (Jetzt.tag % 4 != p->id % 4 || p->partner != -1)
            return 0;
        HeSearch s;
        const int32_t pairs[] = {HE_KEY_TYPE, 65};
        // A running event of type 65 that names him on either side rules out another.
        for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s))
            if (he_DataWord(e, 0) == p->id || he_DataWord(e, 1) == p->id)
                return 0;
        uint16_t out[12];
        const uint32_t flags = p->geschlecht == 0 ? 0xc0140au : 0xc01409u;
        const int n = std::clamp(amt_FindChrScored(p, 12, flags, 30, 100, out), 0, 12);
        if (n == 0)
            return 0;
        // Any of the up to twelve found may be picked, not just the first.
        const uint16_t pick = out[rnd_Int(n)];
        return pick < GM_MAX_SPIELER ? answer(c, SpielerTab[pick].id, 1) : 0;
    }
    case 3:
        return chooseCharge(c, 5, 8);
    case 4: {
        // The state bit is the one aip_FindVictim tests, so a person who has it does not start a
        // second blackmail.
        if (A < 2 || (p->stateFlags & 0x100))
            return 0;
        int32_t ids[32], counts[32];
        const int n = aip_Perpetrators(p, ids, counts);
        for (int i = 0; i < n; ++i) {
            const Spieler* v = aip_Person(ids[i]);
            // The victim needs at least four crimes and an office of rank 4 or higher; a person
            // without a known office has rank -1 and drops out.
            if (counts[i] > 3 && v && !(v->stateFlags & 0x200) && rankOf(v->officeType) > 3)
                return answer(c, v->id, counts[i]);
        }
        return 0;
    }
    case 7: {
        if (A < 2)
            return 0;
        const int hi = rnd_Int(32) + 40;
        if (!find(p, 1, 0xf00500u, 0, hi, t))
            return 0;
        const Spieler* v = aip_Person(t[0]);
        return v && he_HasNoIntimidation(p, v) ? answer(c, t[0], 1) : 0;
    }
    case 8: {
        if (A < 3 || (p->stateFlags & 0x400))
            return 0;
        const int hi = rnd_Int(32) + 18;
        if (!find(p, 1, 0xf00500u, 0, hi, t))
            return 0;
        const Spieler* v = aip_Person(t[0]);
        // The comparison plus a draw must reach 1: at 0.75 a draw of 0.25 or more passes. A target
        // already carrying the 0x400 state is left out, as is a person who carries it himself.
        if (!v || (v->stateFlags & 0x400) || gm_CompareAttribut(p, v, 3) + rnd_Float() < 1.0f)
            return 0;
        return answer(c, t[0], 1);
    }
    default:
        return 0;
    }
}

// Without the privilege hook nothing is available, so choose always returns 0.
bool available(int privilege, const Spieler* s)
{
    return s && pol_PersonsHooks.privileg && (pol_PersonsHooks.privileg(privilege, s->id) & 0x2) != 0;
}

// Handles two kinds of plan. A preset one (AIP_CHOSEN) keeps its privilege, and just the side is
// settled, his own before the victim's; an empty one (kind 0) gets a random privilege. Any other
// kind is refused. N sizes the two candidate arrays to the list, so they cannot overflow.
template <size_t N>
int choose(const int (&list)[N], bool npc, Spieler* p, AmParamBlock* plan, AmParamBlock* result)
{
    if (!p || !plan || !result || p->index == GM_NO_SPIELER)
        return 0;
    Spieler* victim = aip_FindVictim(p);
    if (plan->kind == AIP_CHOSEN) {
        if (available(plan->a, p))
            plan->b = AIP_OWN;
        else if (victim && available(plan->a, victim))
            plan->b = AIP_VICTIM;
        else
            return 0;
    } else if (plan->kind != 0) {
        return 0;
    } else {
        int own[N], theirs[N], n = 0, m = 0;
        for (int priv : list) {
            if (available(priv, p))
                own[n++] = priv;
            if (victim && available(priv, victim))
                theirs[m++] = priv;
        }
        if (n == 0 && m == 0)
            return 0;
        // The side is drawn before the privilege, so with 1 of his own and 5 of the victim's, his
        // own still comes up half the time. With one side empty, the other is taken without a
        // draw.
        const bool useVictim = n > 0 && m > 0 ? rnd_Int(2) != 0 : m > 0;
        const int priv = useVictim ? theirs[rnd_Int(m)] : own[rnd_Int(n)];
        if (!available(priv, useVictim ? victim : p))
            return 0;
        // Written before the chooser runs and kept if it finds nothing, so another call with this
        // plan tries the same privilege again. For a new draw the caller must clear the plan.
        plan->kind = AIP_CHOSEN;
        plan->a = priv;
        plan->b = useVictim ? AIP_VICTIM : AIP_OWN;
    }
    return aip_RunChooser(plan->a, npc, p, plan, result);
}

const char* prvaName(int privilege)
{
    switch (privilege) {
    case 0: return "prva_WERBUNG";
    case 3: return "prva_ANKLAGE_ERHEBEN";
    case 4: return "prva_ERPRESSUNG";
    case 7: return "prva_FURCHT_EINFLOESSEN";
    case 8: return "prva_BELEIDIGUNG";
    default: return "prva_?";
    }
}

// Turns the dispatcher's answer into 1 for done and 0 for refused; either of the bits 0x20 and
// 0x40 means refused. A privilege out of range or a missing hook also gives 0.
int dispatch(Spieler* p, AmParamBlock* plan, AipPrivContext* ctx)
{
    if (!aip_Hooks.dispatch || plan->a < 0 || plan->a >= AIP_PRIVILEGES)
        return 0;
    const int r = aip_Hooks.dispatch(plan->a, p->id, ctx);
    return (r & (0x20 | 0x40)) == 0 ? 1 : 0;
}

// The victim is looked up again at the time of use and is entered even when the privilege is his
// own. Target starts at -1, so a privilege without a target needs no further step.
AipPrivContext context(Spieler* p, const AmParamBlock* plan)
{
    AipPrivContext ctx{};
    ctx.message = plan->b == AIP_VICTIM ? AIP_VICTIM : AIP_OWN;
    const Spieler* v = aip_FindVictim(p);
    ctx.victimId = v ? v->id : -1;
    ctx.target = -1;
    return ctx;
}

}  // namespace

// The state bit is tested first and spares most persons the event search. The match is a running
// event of type 69 with him in word 0; word 1 is the victim. Null is possible even with the bit
// set, so callers must test for it.
Spieler* aip_FindVictim(const Spieler* p)
{
    if (!p || !(p->stateFlags & 0x100))
        return nullptr;
    HeSearch s;
    const int32_t pairs[] = {HE_KEY_TYPE, 69};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s))
        if (he_DataWord(e, 0) == p->id)
            return aip_Person(he_DataWord(e, 1));
    return nullptr;
}

// Runs one chooser without checking that the privilege is available; choose does that beforehand.
// plan->b must already be set, since it decides whose privilege counts, and a victim no longer
// found falls back to p.
int aip_RunChooser(int privilege, bool npc, Spieler* p, AmParamBlock* plan, AmParamBlock* result)
{
    if (!p || !plan || !result || privilege < 0 || privilege >= AIP_PRIVILEGES)
        return 0;
    Spieler* victim = aip_FindVictim(p);
    Ctx c{p, victim, plan->b == AIP_VICTIM && victim ? victim : p, plan, result};
    return npc ? npcChooser(privilege, c) : playerChooser(privilege, c);
}

// The caller must put the law row into plan->d beforehand, as choose leaves that field alone.
// Without the law hook there is no proposal.
int aip_ChooseLawProposal(Spieler* p, AmParamBlock* plan, AmParamBlock* result)
{
    if (!p || !plan || !result)
        return 0;
    const int row = plan->d;
    AipLawRow law{};
    int32_t v = 0;
    if (row < 0 || row >= AI_LAW_ROWS || !aip_Hooks.lawRow || !aip_Hooks.lawRow(row, &law) ||
        !ai_ProposeLaw(p, row, &v))
        return 0;
    // A proposal must change the law and stay within its limits: with min 0, max 10 and cur 4,
    // both 4 and 11 are dropped.
    if (v == law.cur || v < law.min || v > law.max)
        return 0;
    *result = AmParamBlock{};
    result->kind = AIP_K_GESETZ;
    result->a = row;
    result->b = v;
    return 1;
}

// The two unnamed numbers are ignored, as in aip_NpcChoose.
int aip_ChoosePrivateAction(int, Spieler* p, int, AmParamBlock* plan, AmParamBlock* result)
{
    return choose(kPlayerList, false, p, plan, result);
}

int aip_NpcChoose(int, Spieler* p, int, AmParamBlock* plan, AmParamBlock* result)
{
    return choose(kNpcList, true, p, plan, result);
}

// Copies the choice into the fields that the privilege reads, so each case must match what its
// chooser stored. The result must come from the choice made with this same plan.
int aip_UsePrivateAction(Spieler* p, AmParamBlock* plan, AmParamBlock* result)
{
    if (!p || !plan || !result || plan->kind != AIP_CHOSEN)
        return 0;
    AipPrivContext ctx = context(p, plan);
    switch (plan->a) {
    case 18: case 39: case 44: case 49: case 50: case 53: case 55:
        ctx.target = result->a;
        break;
    case 19: case 20:
        ctx.lawRow = result->a;
        ctx.value = result->b;
        break;
    // Here the second number matters too: the other person for 37 and 42, the building for 40, the
    // drawn value for 28.
    case 28: case 37: case 40: case 42:
        ctx.target = result->a;
        ctx.value = result->b;
        break;
    case 43:
        ctx.count = plan->c;
        break;
    default:
        break;
    }
    return dispatch(p, plan, &ctx);
}

// Passes on just the target, so the crime count that choosers 3 and 4 store as the value does not
// reach the dispatcher. The log line is written before the dispatch and therefore also appears for
// a refused use.
int aip_NpcUsePrivateAction(Spieler* p, AmParamBlock* plan, AmParamBlock* result)
{
    if (!p || !plan || !result || plan->kind != AIP_CHOSEN)
        return 0;
    AipPrivContext ctx = context(p, plan);
    ctx.target = result->a;
    char line[128];
    std::snprintf(line, sizeof line, "NPC %s <%i> wählt %s", p->vorname, int(p->id), prvaName(plan->a));
    err_LogText(line);
    return dispatch(p, plan, &ctx);
}
