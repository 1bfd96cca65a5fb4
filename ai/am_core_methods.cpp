// The acceptance rules of the method plans and the placeholder methods.
#include "ai/am_core_methods.h"

#include <initializer_list>

#include "ai/ai_planning.h"
#include "ai/am_planner.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"

namespace {

// Settles which method may answer which request, and helps methods to obtain a residence or room
// they need first. Acceptance depends on the requesting method, the sub-request number and the
// kind of the first block. When something needed is lacking, the helpers describe it in fresh
// blocks and put it to the planner as sub-request 1, passing on the method it finds. The
// placeholder methods at the end fill their numbers without sending anything.
bool in(int id, std::initializer_list<int> ids)
{
    for (int x : ids)
        if (x == id)
            return true;
    return false;
}

// A placeholder's plan: itself at top level only. Its act sends nothing.
int dummyPlan(int id, int requester, int sub)
{
    return requester == 0 && sub == 0 ? id : 0;
}

// Asks the planner with sub-request 1 for what the blocks name.
int ask(int self, Spieler* p, AmParamBlock c1, AmParamBlock c2, AmParamBlock* b1, AmParamBlock* b2)
{
    // The planner works on copies, so the caller's blocks are overwritten only when a method was
    // found.
    const int found = am_PlanMethod(self, p->index, 1, &c1, &c2);
    if (found == 0)
        return 0;
    *b1 = c1;
    *b2 = c2;
    return found;
}

constexpr int kSmallestResidence = 4;

}  // namespace

// Has three outcomes: AM_PREREQ_MET when the need is already satisfied, 0 when it cannot be, or
// the number of the method that would provide a residence, with b1 and b2 filled for it. Callers
// must tell the first from a method number.
int am_NeedResidence(int self, Spieler* p, AmResidenceAsk how, uint32_t permission, AmParamBlock* b1,
                     AmParamBlock* b2)
{
    if (!p || !b1 || !b2)
        return 0;
    // Persons of kind 3 are never sent to get a residence; the permission bits in their behaviour
    // field decide alone.
    if (p->art == 3)
        return gm_GetU32(p, AI_SP_VERHALTEN) & permission ? AM_PREREQ_MET : 0;
    if (gm_Wohnung(p))
        return AM_PREREQ_MET;
    // The smallest residence is named by its prototype. Otherwise the kind stays 0, and only the
    // share tells the planner how to choose: 0.66 or none.
    AmParamBlock c1{}, c2{};
    if (how == AM_ASK_HOME_SMALLEST) {
        c1.kind = AM_K_GEBPROT;
        c1.a = kSmallestResidence;
        c1.b = 1;
    } else {
        c1.share = how == AM_ASK_HOME_SHARE ? 0.66f : 0.0f;
    }
    return ask(self, p, c1, c2, b1, b2);
}

int am_NeedRoom(int self, Spieler* p, int roomProt, float share, AmParamBlock* b1, AmParamBlock* b2)
{
    // A room needs a residence to stand in, so without one the answer is 0 and no residence is
    // asked for; am_NeedResidence covers that step.
    const GebaeudeInst* home = p ? gm_Wohnung(p) : nullptr;
    if (!home || !b1 || !b2)
        return 0;
    if (gm_FindInBaum(gm_FirstObjekt(home), roomProt))
        return AM_PREREQ_MET;
    AmParamBlock c1{}, c2{};
    // Block 1 names the room wanted and block 2 the residence that is to receive it.
    c1.kind = AM_K_OBJPROT;
    c1.a = roomProt;
    c1.b = 1;
    c1.share = share;
    c2.kind = AM_K_GEBAEUDE;
    c2.a = home->id;
    c2.b = 1;
    return ask(self, p, c1, c2, b1, b2);
}

// The tests run from top to bottom and the first match decides, so a number must not appear in two
// lists. Here g is the requesting method, with 0 for none.
bool am_Accepts(int id, int g, int sub, const AmParamBlock* b1, const Spieler* p)
{
    // A null block counts as kind 0, the same as an empty one.
    const int kind = b1 ? b1->kind : 0;
    if (kind == AM_K_KEIN_TALENT)
        return false;   // only asked, never served
    const bool top = g == 0 && sub == 0;
    if (in(id, {21, 57}))
        return top && kind == 0;
    if (in(id, {1, 2, 3, 6, 7, 8, 22, 27, 28, 32, 33, 34, 39, 45, 46, 47, 53, 54, 55, 56, 58, 59}))
        return top;
    // Takes an open request, or as sub-request 1 one of kind 5, but in both cases only without a
    // requesting method.
    if (id == 19)
        return g == 0 && ((sub == 0 && kind == 0) || (sub == 1 && kind == 5));
    if (in(id, {4, 5, 9, 10, 23, 24, 26, 29, 30, 31, 37, 38, 40, 41, 42, 43, 44}))
        return sub == 0;
    if (in(id, {48, 49, 60})) {
        if (sub != 0 || kind != 0)
            return false;
        // At top level these are always accepted. Asked by another method, they depend on the
        // person's main wish: 6 or 9 for method 48, 6 or 7 for 49 and 60. Without a person the
        // wish is -1, which fits neither.
        if (g == 0)
            return true;
        const int d = p ? gm_GetU8(p, SP_HAUPTWUNSCH) : -1;
        return id == 48 ? (d == 6 || d == 9) : (d == 6 || d == 7);
    }
    if (id == 50)
        return sub == 0 && (g == 0 || g == 37 || g == 50);
    if (id == 11)
        return sub == 1 && kind == 2;
    if (id == 12)
        return sub == 2 && kind == 2;
    if (id == 14)
        return sub == 1 && kind == 2;   // the room prototype and block 2 kind 4 are checked by the plan
    if (id == 15)
        return kind == 0 || kind == 4;
    // Sub-request 0 must be open and sub-request 1 of kind 5; any other number may be either.
    if (in(id, {16, 17}))
        return sub == 0 ? kind == 0 : sub == 1 ? kind == 5 : (kind == 0 || kind == 5);
    if (id == 18)
        return kind == 0;
    if (id == 25)
        return sub == 0 || (sub == 1 && kind == 13 && b1 && b1->a == 2);
    if (id == 35)
        return sub == 3 && kind == 1;
    if (id == 36)
        return sub == 4 && kind == 1;
    if (id == 51)
        return (g == 16 || g == 17 || g == 19) && kind == 18;
    // Accepts every requester and sub-request, apart from the kind already turned away at the top.
    if (id == 52)
        return true;
    return false;   // 13, 20 and every method not in the table
}

// The number returned must match the method's own entry in am_Accepts, where these placeholders
// are likewise limited to the top level. The act returns the same number to report success.
int am_PlanDummyUnversehrtheit(int g, Spieler*, int sub, AmParamBlock*, AmParamBlock*) { return dummyPlan(1, g, sub); }
int am_ActDummyUnversehrtheit(Spieler*, AmParamBlock*, AmParamBlock*) { return 1; }
int am_PlanDummyBeruf(int g, Spieler*, int sub, AmParamBlock*, AmParamBlock*) { return dummyPlan(2, g, sub); }
int am_ActDummyBeruf(Spieler*, AmParamBlock*, AmParamBlock*) { return 2; }
int am_PlanDummyVergnuegen(int g, Spieler*, int sub, AmParamBlock*, AmParamBlock*) { return dummyPlan(3, g, sub); }
int am_ActDummyVergnuegen(Spieler*, AmParamBlock*, AmParamBlock*) { return 3; }
int am_PlanDummyRechtschaffenheit(int g, Spieler*, int sub, AmParamBlock*, AmParamBlock*)
{
    return dummyPlan(6, g, sub);
}
int am_ActDummyRechtschaffenheit(Spieler*, AmParamBlock*, AmParamBlock*) { return 6; }
int am_PlanDummySicherheit(int g, Spieler*, int sub, AmParamBlock*, AmParamBlock*) { return dummyPlan(7, g, sub); }
int am_ActDummySicherheit(Spieler*, AmParamBlock*, AmParamBlock*) { return 7; }
int am_PlanDummyFortpflanzung(int g, Spieler*, int sub, AmParamBlock*, AmParamBlock*) { return dummyPlan(8, g, sub); }
int am_ActDummyFortpflanzung(Spieler*, AmParamBlock*, AmParamBlock*) { return 8; }
// Returning 0 means that no plan is offered, whoever asks, and the act below reports the same.
int am_PlanObjektKaufenAP(int, Spieler*, int, AmParamBlock*, AmParamBlock*) { return 0; }
int am_ActObjektKaufenAP(Spieler*, AmParamBlock*, AmParamBlock*) { return 0; }
int am_PlanBetriebUpgradenAP(int, Spieler*, int, AmParamBlock*, AmParamBlock*) { return 0; }
int am_ActBetriebUpgradenAP(Spieler*, AmParamBlock*, AmParamBlock*) { return 0; }
