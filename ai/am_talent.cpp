// The talent, education and career methods: training talents, the physician,
// citizenship, resting, a workshop in a new profession, and the children's
// apprenticeship and university.
#include <cstddef>

#include "ai/ai_data_file.h"
#include "ai/ai_interact.h"
#include "ai/ai_planning.h"
#include "ai/am_core_methods.h"
#include "ai/am_methods.h"
#include "ai/am_planner.h"
#include "ai/am_support.h"
#include "ai/amt_build.h"
#include "base/random.h"
#include "events/core/he_records.h"
#include "world/cm_delta.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/gm_wealth.h"

namespace {

// Plans and carries out training, citizenship, saving of action points, a change of profession and
// the schooling of children. A plan function tests the conditions, fills blocks b1 and b2 and
// returns a method number, or 0 to refuse. That number can belong to another method when the
// planner supplies a prerequisite first. The matching act function gets the same blocks, checks
// what it relies on and sends the requests, so prices and choices made while planning must travel
// in the block fields.
enum { kTalentTraining = 96, kApprenticeship = 94, kUniversity = 95, kTitleNotice = 105, kExam = 36 };
enum { kMaxTalent = 252, kCitizenshipPrice = 16000, kTreasuryProt = 277, kTownHallCategory = 15 };
const int kTalentPrivilege[5] = {58, 26, 23, 24, 25};
// Indexed by talent like the two tables beside it. A 0 means the talent needs no room, and then no
// permission is tested either.
const int kTalentRoom[5] = {0, 0, 20, 23, 21};
const uint32_t kTalentPermission[5] = {0, 0, 0x2, 0x8, 0x4};

int actionPoints(const Spieler* p)
{
    return gm_GetI32(p, SP_AKTIONSPUNKTE);
}

// Training gets dearer in bands of 42 points: a value of 41 costs 1, 42 costs 2, 100 costs 4, and
// from 210 on it costs 12.
int costLevel(int v)
{
    if (v <= 41)
        return 1;
    if (v <= 83)
        return 2;
    if (v <= 125)
        return 4;
    if (v <= 167)
        return 6;
    if (v <= 209)
        return 9;
    return 12;
}

// The candidate test of talent i: its cost, or -1 when it is no candidate.
int talentCost(const Spieler* p, int i)
{
    if (i < 0 || i > 4)
        return -1;
    // Bit 0x2 of the privilege answer saves one action point. A talent at 30 then costs 0, which
    // is still a candidate; that is why refusal is -1 and callers test for a negative cost.
    const int priv = am_Privilege(kTalentPrivilege[i], p);
    const int cost = costLevel(p->attribut[i]) - ((priv & 0x2) ? 1 : 0);
    return cost <= actionPoints(p) && p->attribut[i] != kMaxTalent ? cost : -1;
}

// Step 1 of the education plans: the residence, asked by requester `self`.
int needHome(int self, Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    // Kind 3 passes without a residence. Any result other than AM_PREREQ_MET is final for the
    // caller: either the method that gets a home, or 0.
    if (gm_Wohnung(p) || p->art == 3)
        return AM_PREREQ_MET;
    return am_NeedResidence(self, p, AM_ASK_HOME_SHARE, 0, b1, b2);
}

// The permission (kind 3) or room check of talent i, the room asked by requester `self`.
int needRoomOrPermission(int self, Spieler* p, int i, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!kTalentRoom[i])
        return AM_PREREQ_MET;
    // Kind 3 is never sent to get a room; the talent's bit in its behaviour word decides alone.
    if (p->art == 3)
        return gm_GetU32(p, AI_SP_VERHALTEN) & kTalentPermission[i] ? AM_PREREQ_MET : 0;
    return am_NeedRoom(self, p, kTalentRoom[i], 0.44f, b1, b2);
}

void talentBlock(AmParamBlock* b1, int i, int cost)
{
    *b1 = am_Block(AM_K_TALENT, i);
    b1->d = cost;
}

int trainTalent(int self, Spieler* p, const AmParamBlock* b1, int32_t value)
{
    if (!p || !b1 || b1->kind != AM_K_TALENT || b1->a < 0 || b1->a > 4)
        return 0;
    // The cost fixed during planning is taken from b1->d and booked as a negative amount, so d
    // must hold the result of talentCost.
    cm_RequestAddAP(p->id, -b1->d);
    AmRequest(kTalentTraining, p->id, value, 1).byte(2, uint8_t(b1->a)).send();
    return self;
}

// Ask the planner for block 1 with an empty block 2; on success copy both back.
int askFor(int self, Spieler* p, int sub, AmParamBlock c1, AmParamBlock* b1, AmParamBlock* b2)
{
    // The planner works on copies, so the caller's blocks stay as they were when nothing is found.
    AmParamBlock c2{};
    const int found = am_PlanMethod(self, p->index, sub, &c1, &c2);
    if (found) {
        *b1 = c1;
        *b2 = c2;
    }
    return found;
}

int lineGrade(const SpielerExtra* x, int line)
{
    // A missing record, a line outside 1 to 16 and an empty entry all count as grade 0, which
    // callers read as a line not yet learned.
    return x && line >= 1 && line <= 16 && x->besterBeruf[line] ? gm_GetGrad(x->besterBeruf[line]) : 0;
}

bool computerKind(int art)
{
    return art >= 2 && art <= 5;
}

// The spouse's veto of the children's methods (estimate: kinds 5 and computer males;
// plans also the human kinds 6 and 7).
bool spouseVetoes(const Spieler* p, bool plan)
{
    if (p->art == 5)
        return false;
    const Spieler* s = am_Person(p->partner);
    if (!s)
        return false;
    // With plan set, a spouse of kind 6 or 7 also blocks the method. The score function passes
    // false, so a method can be scored and still be refused by its plan.
    if (s->art == 5 || (plan && (s->art == 6 || s->art == 7)))
        return true;
    return s->geschlecht == 0 && computerKind(s->art);
}

// The oldest child passing the test; among equals the first.
template <class Test>
Spieler* oldestChild(const Spieler* p, Test test)
{
    Spieler* best = nullptr;
    for (int32_t id : p->kinder) {
        Spieler* c = am_Person(id);
        // The strict comparison keeps the earlier child when two have the same age.
        if (c && c->lebt != 0 && test(c) && (!best || c->alter > best->alter))
            best = c;
    }
    return best;
}

Spieler* apprenticeChild(const Spieler* p)
{
    return oldestChild(p, [](const Spieler* c) {
        // A child qualifies from four years before wachstum: with wachstum 16, from age 12. It
        // must have no profession and no apprenticeship event running.
        return float(c->alter) + 4.0f >= c->wachstum && c->beruf == 0 && !am_FindEvent(kApprenticeship, c);
    });
}

Spieler* studentChild(const Spieler* p)
{
    return oldestChild(p, [](const Spieler* c) { return c->beruf != 0 && !(c->stateFlags & AM_HAS_STUDIED); });
}

}  // namespace

// ---- "Bildung" and "Bildung (Beruf)" ----------------------------------------------------

int am_PlanBildung(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || sub != 0)
        return 0;
    // The home comes before all else; whatever needHome returns, unless the need is met, becomes
    // the plan's own answer.
    if (const int r = needHome(4, p, b1, b2); r != AM_PREREQ_MET)
        return r;
    // One training at a time: a running event for this person ends the plan.
    if (am_FindEvent(kTalentTraining, p))
        return 0;
    // When the caller has already named a talent, only its cost is tested, and the room step
    // further down is not reached.
    if (b1->kind == AM_K_TALENT) {
        const int cost = talentCost(p, b1->a);
        if (cost < 0)
            return 0;
        b1->d = cost;
        return 4;
    }
    int cost[5];
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        cost[i] = talentCost(p, i);
        any = any || cost[i] >= 0;
    }
    // This exit also guards the search below, which would never end if all five costs were
    // negative.
    if (!any)
        return 0;
    int i = rnd_Int(5);
    // Walks on from the random start to the next candidate, wrapping after 4. Starting at 3 with
    // only talent 1 possible, it goes 3, 4, 0, 1.
    while (cost[i] < 0)
        i = (i + 1) % 5;
    if (const int r = needRoomOrPermission(4, p, i, b1, b2); r != AM_PREREQ_MET)
        return r;
    talentBlock(b1, i, cost[i]);
    return 4;
}

int am_ActBildung(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    return trainTalent(4, p, b1, -1);
}

int am_PlanBildungBeruf(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || sub != 0)
        return 0;
    // Without a profession there are no weights to follow, so the planner is asked for a method
    // for talent 0 instead.
    if (p->beruf == 0)
        return askFor(5, p, 0, am_Block(AM_K_TALENT, 0), b1, b2);
    uint8_t w[6];
    gm_GetBerufZeile(p->beruf, w);
    if (const int r = needHome(4, p, b1, b2); r != AM_PREREQ_MET)
        return r;
    if (am_FindEvent(kTalentTraining, p))
        return 0;
    // Random starting picks matter when the profession's row has fewer than two positive weights:
    // the places left unfilled keep a random talent.
    int best = rnd_Int(5);
    int second = rnd_Int(5);
    int bestW = 0, secondW = 0;
    int cost[5];
    for (int i = 0; i < 5; ++i) {
        // Finds the two heaviest talents in one pass; a new best pushes the old one into second
        // place. Weights 0, 3, 5, 2, 1 end with best 2 and second 1.
        if (w[i] > bestW) {
            if (bestW > 0) {
                second = best;
                secondW = bestW;
            }
            best = i;
            bestW = w[i];
        } else if (w[i] > secondW) {
            second = i;
            secondW = w[i];
        }
        cost[i] = talentCost(p, i);
    }
    int chosen;
    // If both talents can be trained, a coin decides; if one can, it is taken. If neither can, the
    // planner is asked with an AM_K_KEIN_TALENT block.
    if (cost[best] >= 0 && cost[second] >= 0)
        chosen = rnd_Int(2) == 0 ? second : best;
    else if (cost[best] >= 0)
        chosen = best;
    else if (cost[second] >= 0)
        chosen = second;
    else
        return askFor(5, p, 0, am_Block(AM_K_KEIN_TALENT), b1, b2);
    if (const int r = needRoomOrPermission(5, p, chosen, b1, b2); r != AM_PREREQ_MET)
        return r;
    talentBlock(b1, chosen, cost[chosen]);
    return 5;
}

int am_ActBildungBeruf(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    // Passes the person's own id as the event value, where the plain training passes -1.
    return p ? trainTalent(5, p, b1, p->id) : 0;
}

// ---- "Medicus ausfsuchen" ----------------------------------------------------------------

int am_PlanMedicus(int requester, Spieler* p, int, AmParamBlock*, AmParamBlock*)
{
    return requester == 0 && p && am_Privilege(2, p) == 2 ? 22 : 0;
}

int am_ActMedicus(Spieler* p, AmParamBlock*, AmParamBlock*)
{
    return p && am_Privilege(2, p) == 2 ? 22 : 0;
}

// ---- "Buergerrecht" -------------------------------------------------------------------------

int am_PlanBuergerrecht(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock*)
{
    if (!p || !b1)
        return 0;
    // Runs as a goal of its own (sub 0), or as sub 1 when the asker's block wants exactly title 2.
    if (!(sub == 0 || (sub == 1 && b1->kind == AM_K_TITEL && b1->a == 2)))
        return 0;
    const int32_t cash = am_Cash(p);
    // The price must fit into 44 percent of the cash, so about 36364 is needed for 16000. With
    // 36000 the share is 15840 and the plan refuses.
    if (p->stand >= 2 || !(p->stateFlags & AM_MAY_BUY_CITIZENSHIP) || cash < 0 ||
        float(cash) * 0.44f < float(kCitizenshipPrice))
        return 0;
    *b1 = am_Block(AM_K_TITEL, 2, 1);
    return 25;
}

int am_ActBuergerrecht(Spieler* p, AmParamBlock* b1, AmParamBlock*)
{
    // Missing town hall and missing treasury both end as null here, because am_Below passes a null
    // building through.
    const ObjektInst* treasury = am_Below(am_FirstOfCategory(kTownHallCategory), kTreasuryProt);
    if (!p || !treasury || !b1 || b1->kind != AM_K_TITEL || b1->a != 2)
        return 0;
    // One group: a refused payment makes no citizen and tells nobody.
    cm_RequestGroupBegin("Buergerrecht");
    cm_RequestPayChecked(treasury->id, p->id, 0, kCitizenshipPrice);
    const uint8_t title = 2;
    // The delta has a fixed order: begin on the person, add the changed field, then apply. Only
    // stand is sent, with the value 2.
    cm_DeltaBegin(p, p->id);
    cm_DeltaAdd(1, 1, int(offsetof(Spieler, stand)), &title);
    cm_RequestApplyDelta();
    // Withdraws the permission that the plan requires, so the purchase is not planned a second
    // time.
    cm_RequestSetFlags(p->id, AM_PERSON_FLAGS, 4, 0, AM_MAY_BUY_CITIZENSHIP);
    const int minutes = rnd_Int(8) * 7;
    const int hours = rnd_Int(4) + 1;
    GameTime notice = Jetzt;
    // The news arrives 1 to 4 hours later plus 0 to 49 minutes in steps of 7; draws of 2 hours and
    // 3 steps give 2:21.
    gm_AddTime(&notice, hours, minutes, 0);
    if (p->art == 5) {
        int told = 0;
        // Stops as soon as AnzahlMenschen persons of kind 6 or 7 have been told, without scanning
        // the rest of the table.
        for (int i = 0; i < GM_MAX_SPIELER && told < AnzahlMenschen; ++i) {
            const Spieler& h = SpielerTab[i];
            if (h.index == GM_NO_SPIELER || (h.art != 6 && h.art != 7))
                continue;
            AmRequest(kTitleNotice, h.id, -1, 9).due(notice).byte(0, 2).word(4, p->id).send();
            ++told;
        }
    }
    cm_RequestGroupEnd("Buergerrecht");
    return 25;
}

// ---- "ApsSparen" -----------------------------------------------------------------------------

int am_PlanApsSparen(int, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || sub != 0)
        return 0;
    AmParamBlock c1 = am_Block(AM_K_NONE, 0, 1), c2 = am_Block(AM_K_NONE, 0, 1);
    // Asks the planner, as requester 26, what it would do otherwise. No usable number means
    // saving, and the range test also protects the index into am_Methods.
    const int m = am_PlanMethod(26, p->index, 0, &c1, &c2);
    if (m <= 0 || m >= AM_METHOD_SLOTS)
        return 26;
    const AmMethod& method = am_Methods[m];
    // A method with a negative change to desire 0, short or long term, is turned down in favour of
    // 26. Any other is returned in place of this one, together with its blocks.
    for (int i = 0; i < AM_EFFECTS; ++i)
        if ((method.shortTerm[i].desire == 0 && method.shortTerm[i].change < 0.0f) ||
            (method.longTerm[i].desire == 0 && method.longTerm[i].change < 0.0f))
            return 26;
    *b1 = c1;
    *b2 = c2;
    return m;
}

int am_ActApsSparen(Spieler*, AmParamBlock*, AmParamBlock*)
{
    return 26;
}

// ---- "Change Profession" ----------------------------------------------------------------------

int am_ScoreChangeProfession(float* sh, float* lo, int slot, Spieler* p, int sub, AmParamBlock* b1,
                             AmParamBlock* b2)
{
    *sh = *lo = -100.0f;
    if (sub != 0) {
        *sh = *lo = -1e30f;
        return 0;
    }
    if (!p || p->art != 5 || p->guildOffice != 0)
        return 0;
    const int g = gm_GetGrad(p->beruf);
    if (g <= 2)
        return 0;
    if (g >= 6) {
        amt_ScoreDesiresShort(sh, lo, slot, p, sub, b1, b2);
        *sh *= 2.0f;
        *lo *= 3.0f;
        return 1;
    }
    // Grades 3 to 5 are scored with a chance of one in g - 1: one half at grade 3, one quarter at
    // grade 5. Otherwise the score stays at -100.
    if (rnd_Int(g - 1) != 0)
        return amt_ScoreDesires(sh, lo, slot, p, sub, b1, b2);
    *sh = *lo = -100.0f;
    return 0;
}

int am_PlanChangeProfession(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2)
        return 0;
    const SpielerExtra* x = gm_GetSpielerExtra(p);
    // The integer division puts the limit at 160000: 159999 / 32 is 4999 and fails. At least 4
    // action points and no running exam event for this person are needed as well.
    if (p->art != 5 || actionPoints(p) <= 3 || !x || am_Cash(p) / 32 <= 4999 ||
        am_FindEventByWord0(kExam, p->id))
        return 0;
    int grade[16] = {}, standing[16] = {};
    for (int line = 1; line <= 15; ++line)
        grade[line] = lineGrade(x, line);
    // Counts the town's buildings per professional line, so that crowded lines can be avoided
    // below.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const int line = lpGebaeudeINST[i].prot ? gm_GetBerufOfGebaeude(am_Category(&lpGebaeudeINST[i])) : 0;
        if (line >= 1 && line <= 15)
            ++standing[line];
    }
    // Tolerance for competition: a line may have at most m buildings standing, with m drawn from 0
    // to 3.
    const int m = rnd_Int(4);
    int e = rnd_Int(16), line = 0;
    // Sixteen steps from a random entry cover the whole ring once. Entry 0 is no line and is
    // skipped; the first unlearned line that is not too crowded wins.
    for (int n = 0; n < 16 && !line; ++n) {
        if (e != 0 && grade[e] == 0 && standing[e] < m + 1)
            line = e;
        else
            e = (e + 1) % 16;
    }
    if (!line)
        return 0;
    const int code = gm_GetBerufCode(line, 1);
    const int prot = gm_GetBerufNummer(code);
    if (prot == 0)
        return 0;
    *b1 = am_Block(AM_K_GEBPROT, prot, 1);
    *b2 = AmParamBlock{};
    // The site search gets an empty b2 to work with. The price is then held against the whole
    // cash, not a share of it.
    if (!amt_FindBauplatz(requester, p, sub, b1, b2, true) ||
        eval_GebaeudePrototypWert(prot) > float(am_Cash(p)))
        return 0;
    // The profession code rides along in d, where the act function picks it up for
    // cm_RequestSetBeruf.
    b1->d = code;
    return 52;
}

int am_ActChangeProfession(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    // Building comes first: if it fails, the flag, the profession and the 8 action points are left
    // alone.
    if (!p || !b1 || !b2 || !amt_ExecGebaeudeBauen(p, b1, b2))
        return 0;
    cm_RequestSetFlags(p->id, AM_PERSON_FLAGS, 4, AM_FOUNDED_WORKSHOP, 0);
    cm_RequestSetBeruf(p->id, b1->d);
    cm_RequestAddAP(p->id, 8);
    return 52;
}

// ---- "Berufsausbildung" and "Studium" ----------------------------------------------------------

int am_ScoreBerufsausbildung(float* sh, float* lo, int slot, Spieler* p, int sub, AmParamBlock* b1,
                             AmParamBlock* b2)
{
    if (sub != 0) {
        *sh = *lo = -1e30f;
        return 0;
    }
    *sh = *lo = -1e30f;
    // Without a suitable child or with a veto the score stays at -1e30, far below the -100 used
    // elsewhere for an unattractive method.
    if (!p || spouseVetoes(p, false) || !apprenticeChild(p))
        return 0;
    amt_ScoreDesires(sh, lo, slot, p, sub, b1, b2);
    return 1;
}

int am_PlanBerufsausbildung(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || requester != 0 || sub != 0 || spouseVetoes(p, true))
        return 0;
    const Spieler* child = apprenticeChild(p);
    if (!child)
        return 0;
    // The fee is 1.5 percent of the parent's wealth, and six times that must be there in cash:
    // wealth 100000 means a fee of about 1500 and about 9000 in hand.
    const int32_t price = int32_t(float(gm_GetPersonWealth(p->index)) * 0.015f);
    if (am_Cash(p) < 6 * price)
        return 0;
    const int t = rnd_Int(15) + 1;
    int line = t;
    // Kind 5 looks for a line in which the parent has no grade, keeping the random line t if there
    // is none. Other kinds pass on their own line, or t when they have no profession.
    if (p->art == 5) {
        const SpielerExtra* x = gm_GetSpielerExtra(p);
        int e = rnd_Int(16), found = 0;
        for (int n = 0; n < 16 && !found; ++n) {
            if (e != 0 && lineGrade(x, e) == 0)
                found = e;
            else
                e = (e + 1) % 16;
        }
        line = found ? found : t;
    } else if (p->beruf != 0) {
        line = gm_GetBeruf(p->beruf);
    }
    *b1 = am_Block(AM_K_PERSON, child->id);
    *b2 = am_Block(AM_K_BERUF, gm_GetBerufCode(line, 1));
    b2->d = price;
    return 58;
}

int am_ActBerufsausbildung(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AM_K_PERSON || b2->kind != AM_K_BERUF || !am_Person(b1->a))
        return 0;
    // The event belongs to the child. Its type data holds the parent at 0, the profession code at
    // 4 and the fee at 8.
    AmRequest(kApprenticeship, b1->a, -1, 18).word(0, p->id).byte(4, uint8_t(b2->a)).word(8, b2->d).send();
    return 58;
}

int am_PlanStudium(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || requester != 0 || sub != 0 || spouseVetoes(p, true))
        return 0;
    const Spieler* child = studentChild(p);
    if (!child)
        return 0;
    AiUniOffer offers[3];
    ai_CalcUniversity(p, offers);
    uint8_t r[6];
    gm_GetBerufZeile(child->beruf, r);
    float score[3];
    // Adds up the child's two course talents, each divided by its weight in the child's
    // profession. A weight of 0 counts as 1: a talent of 60 gives 20 at weight 3 but 60 at weight
    // 0.
    for (int i = 0; i < 3; ++i) {
        const int t1 = offers[i].kind, t2 = offers[i].course;
        score[i] = float(child->attribut[t1]) / float(r[t1] > 0 ? r[t1] : 1) +
                   float(child->attribut[t2]) / float(r[t2] > 0 ? r[t2] : 1);
    }
    int k;
    // A coin decides between the highest and the lowest score. The comparisons are strict, so on a
    // tie the later offer is taken.
    if (rnd_Int(2) != 0) {
        k = score[0] > score[1] ? 0 : 1;
        if (!(score[k] > score[2]))
            k = 2;
    } else {
        k = score[0] < score[1] ? 0 : 1;
        if (!(score[k] < score[2]))
            k = 2;
    }
    // Ten times the fee must be in hand; an offer of 500 needs 5000.
    if (am_Cash(p) < 10 * offers[k].price)
        return 0;
    *b1 = am_Block(AM_K_PERSON, child->id);
    b1->d = offers[k].price;
    *b2 = am_Block(AM_K_TALENT, offers[k].kind);
    b2->d = offers[k].course;
    return 59;
}

int am_ActStudium(Spieler* p, AmParamBlock* b1, AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AM_K_PERSON || b2->kind != AM_K_TALENT)
        return 0;
    const Spieler* child = am_Person(b1->a);
    if (!child)
        return 0;
    AmRequest(kUniversity, child->id, -1, 18)
        .word(0, p->id)
        .word(8, b1->d)
        .byte(12, uint8_t(b2->a))
        .byte(13, uint8_t(b2->d))
        .send();
    // Marking the child at once keeps studentChild from choosing it again.
    cm_RequestSetFlags(child->id, AM_PERSON_FLAGS, 4, AM_HAS_STUDIED, 0);
    return 59;
}
