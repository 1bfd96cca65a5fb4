// The planner: chooses the method that best serves a person's desires, plans its
// prerequisites through a recursive search and carries it out, feeding its desire
// effects back by command.
#include "ai/am_planner.h"

#include <cstring>

#include "ai/ai_data_file.h"
#include "ai/ai_hooks.h"
#include "ai/ai_planning.h"
#include "ai/ai_scheduler.h"
#include "ai/ai_session.h"
#include "base/random.h"
#include "world/cm_delta.h"
#include "world/eval_price.h"
#include "world/gm_records.h"

// Scores the method table against a person's desires, picks what to do next and carries it out.
// Choosing runs a candidate's estimate, then its plan, which answers with the method to execute
// first: itself or a prerequisite. That answer, the goal and both parameter blocks go into the
// person's plan record, where am_DoMethod picks them up. Nested searches share the visited stack
// and s_maskOne, so both must be unwound on every path. Desire changes and rivalry stages leave as
// command requests; nothing here writes them into the record directly.
const char* const am_DesireNames[AM_DESIRES] = {
    "APS",      "UNVERSEHRTHEIT",    "WOHNUNG",    "GELD",       "BERUF",         "VERGNUEGEN", "ANSEHEN",
    "AMT",      "BILDUNG",           "RECHTSCHAFFENHEIT", "GEMEINHEIT", "SICHERHEIT", "FORTPFLANZUNG",
    "TRAEGHEIT",
};

namespace {

// Start value for both bests, so the first candidate whose plan succeeds normally takes the short
// and the long place at once.
constexpr float kNone = -1.0e30f;

// Stack of the method ids now being tried by nested am_PlanMethod calls; it keeps a prerequisite
// chain from looping back into itself.
int s_visited[AM_METHOD_SLOTS];
int s_visitedCount = 0;
const Spieler* s_maskOne = nullptr;     // searched with mask 1, written nothing

// Weight of a desire for this person; an index outside the table weighs nothing.
float value(const Spieler* p, int d)
{
    return d < AM_DESIRES ? p->profil[d][2] : 0.0f;
}

int dominant(const Spieler* p)
{
    return gm_GetU8(p, SP_HAUPTWUNSCH);
}

// Only the low eight flag bits are class bits; a person with mask 0 matches no method unless a
// planning search lends the mask 1.
bool classesMatch(const AmMethod& m, const Spieler* p)
{
    return (m.flags & am_ClassMask(p) & 0xFFu) != 0;
}

// Not matched: qualifies after all when an effect names the dominant desire with a
// gain (the short-term ones first).
bool servesDominant(const AmMethod& m, int D)
{
    for (const AmEffect& e : m.shortTerm)
        if (e.desire == D && e.change > 0.0f)
            return true;
    for (const AmEffect& e : m.longTerm)
        if (e.desire == D && e.change > 0.0f)
            return true;
    return false;
}

// One candidate's result: goal is its own id, plan the method its plan returned, with copies of
// the blocks as that plan left them.
struct Winner {
    int goal = 0, plan = 0;
    AmParamBlock b1{}, b2{};
};

// Resets these three fields only; c, d and share keep what the previous candidate wrote.
void clearKindAB(AmParamBlock& b)
{
    b.kind = 0;
    b.a = 0;
    b.b = 0;
}

void add(int desire, float change)
{
    cm_ListAdd(desire, change);
}

// Does nothing unless the person's rival is the current rivalry partner. Stages sent: 1
// prerequisite done, 2 goal done, 3 failed.
void stageDelta(Spieler* p, uint8_t by)
{
    if (!ai_RivalryPartner || ai_RivalryPartner->id != gm_GetI32(p, AI_SP_RIVALE))
        return;
    cm_DeltaBegin(p, p->id);
    cm_DeltaAddRaw(1, 1, AI_SP_RIVALE_STUFE, &by);
    cm_RequestApplyDelta();
}

// The applied effects are a per-run copy of the short-term ones; resetting them keeps a change
// made during one run out of the next.
void restoreApplied(AmMethod& m)
{
    std::memcpy(m.applied, m.shortTerm, sizeof m.applied);
}

// Turns a table index into a person, or null when it is out of range or the slot is free.
Spieler* person(int index)
{
    if (index < 0 || index >= GM_MAX_SPIELER || SpielerTab[index].index == GM_NO_SPIELER)
        return nullptr;
    return &SpielerTab[index];
}

}  // namespace

uint8_t am_ClassMask(const Spieler* p)
{
    if (!p)
        return 0;
    const uint8_t m = gm_GetU8(p, AI_SP_KLASSEN);
    return m == 0 && p == s_maskOne ? 1 : m;
}

// Sums change / divisor * desire value over the effects. Both scores are filled in even when the
// result is 0, and am_PlanMethod relies on that.
int amt_ScoreDesires(float* sh, float* lo, int slot, Spieler* p, int, AmParamBlock*, AmParamBlock*)
{
    *sh = 0.0f;
    *lo = 0.0f;
    if (!p || slot < 0 || slot >= AM_METHOD_SLOTS)
        return 0;
    const AmMethod& m = am_Methods[slot];
    const int D = dominant(p);
    bool q = classesMatch(m, p);
    // The divisors follow the class match alone, before servesDominant may still qualify the
    // method. A change of 20 on a dominant desire valued 30 scores 20/40*30 = 15 with a match and
    // 20/50*30 = 12 without.
    const float a = q ? 40.0f : 50.0f, b = q ? 50.0f : 100.0f;
    if (!q)
        q = servesDominant(m, D);
    for (const AmEffect& e : m.shortTerm)
        if (e.desire < AM_DESIRES)
            *sh += e.change / (e.desire == D ? a : b) * value(p, e.desire);
    for (const AmEffect& e : m.longTerm)
        if (e.desire < AM_DESIRES)
            *lo += e.change / (e.desire == D ? a : b) * value(p, e.desire);
    return q ? 1 : 0;
}

// Same divisors for the dominant desire as the standard estimate, but effects on other desires
// count for nothing, losses included.
int amt_ScoreDesiresShort(float* sh, float* lo, int slot, Spieler* p, int, AmParamBlock*, AmParamBlock*)
{
    *sh = 0.0f;
    *lo = 0.0f;
    if (!p || slot < 0 || slot >= AM_METHOD_SLOTS)
        return 0;
    const AmMethod& m = am_Methods[slot];
    const int D = dominant(p);
    bool q = classesMatch(m, p);
    const float x = q ? 40.0f : 50.0f;
    if (!q)
        q = servesDominant(m, D);
    for (const AmEffect& e : m.shortTerm)
        if (e.desire == D)
            *sh += e.change / x * value(p, D);
    for (const AmEffect& e : m.longTerm)
        if (e.desire == D)
            *lo += e.change / x * value(p, D);
    return q ? 1 : 0;
}

int amt_ScoreDesiresLong(float* sh, float* lo, int slot, Spieler* p, float rowWeight)
{
    *sh = 0.0f;
    *lo = 0.0f;
    if (!p || slot < 0 || slot >= AM_METHOD_SLOTS)
        return 0;
    const AmMethod& m = am_Methods[slot];
    const int D = dominant(p);
    const float w = rowWeight < 0.0f ? 1.0f : rowWeight;
    const float k = ai_PolHooks.sumPenalties ? ai_PolHooks.sumPenalties(p->id) : 0.0f;
    // Risk term that enlarges the divisor of gains only; losses count in full. With k = 1, w = 1
    // and a profile value of 7 it is 2*5 = 10, so a matched dominant gain is divided by 50 instead
    // of 40. At a profile value of 2 it vanishes.
    const float L = (k + w) * (p->profil[11][0] - 2.0f);
    bool q = classesMatch(m, p);
    const float a = q ? 40.0f : 50.0f, b = q ? 50.0f : 100.0f;
    if (!q)
        q = servesDominant(m, D);
    auto term = [&](const AmEffect& e) {
        const float div = e.desire == D ? a : b;
        return e.change > 0.0f ? value(p, e.desire) * e.change / (L + div) : e.change / div * value(p, e.desire);
    };
    for (const AmEffect& e : m.shortTerm)
        if (e.desire < AM_DESIRES)
            *sh += term(e);
    for (const AmEffect& e : m.longTerm)
        if (e.desire < AM_DESIRES)
            *lo += term(e);
    return q ? 1 : 0;
}

int32_t amt_BuildingValueShare(const GebaeudeInst* g, int level)
{
    if (!g)
        return 0;
    // Truncated before it is multiplied: a value of 20100 gives 100, hence 100, 200 or 400. A
    // value below 200 gives 0, which the repair planning takes as no repair.
    const int32_t v = int32_t(float(eval_GebaeudeWert(const_cast<GebaeudeInst*>(g), 100)) * 0.005f);
    switch (level) {
    case 10: return v;
    case 30: return 2 * v;
    case 50: return 4 * v;
    default: return 0;
    }
}

// Top-level choice: overwrites the person's plan record even when nothing was found, leaving goal
// and current 0 so that am_DoMethod reports failure.
int am_ChooseMethod(int index)
{
    Spieler* p = person(index);
    if (!p)
        return 0;
    AiPersonPlan& plan = ai_PlanOf(p);
    float bestShort = kNone, bestLong = kNone;
    Winner ws, wl;
    AmParamBlock c1{}, c2{};
    for (int s = 0; s < AM_METHOD_SLOTS; ++s) {
        const AmMethod& m = am_Methods[s];
        // The method carried out last is skipped, so a person does not pick the same one twice
        // running.
        if (!m.id || m.id == plan.current || !classesMatch(m, p) || !m.estimate)
            continue;
        clearKindAB(c1);
        clearKindAB(c2);
        float sh = 0.0f, lo = 0.0f;
        if (!m.estimate(&sh, &lo, s, p, 0, &c1, &c2))
            continue;
        // Planning may start a nested search, so it runs only for a candidate that ties or beats
        // one of the two bests. On a tie the later slot wins.
        if (!(sh >= bestShort || lo >= bestLong) || !m.plan)
            continue;
        const int got = m.plan(0, p, 0, &c1, &c2);
        if (got == 0)
            continue;
        if (sh >= bestShort) {
            bestShort = sh;
            ws = Winner{m.id, got, c1, c2};
        }
        if (lo >= bestLong) {
            bestLong = lo;
            wl = Winner{m.id, got, c1, c2};
        }
    }
    // A best short score of exactly 0 gives way to the long-term winner, even a negative one.
    // Otherwise the higher of the two decides, short-term on a tie.
    const Winner& w = bestShort != 0.0f && bestShort >= bestLong ? ws : wl;
    plan.goal = uint8_t(w.goal);
    plan.current = uint8_t(w.plan);
    plan.block1 = w.b1;
    plan.block2 = w.b2;
    return plan.current;
}

// Finds a method that meets a requester's need as described by sub and the blocks. The caller's
// blocks are replaced only on success; candidates work on copies. A requester already on the
// visited stack gets 0.
int am_PlanMethod(int g, int index, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    Spieler* p = person(index);
    if (!p || !b1 || !b2 || am_IsVisited(g))
        return 0;
    // Remembered because searches nest: an inner one must hand back the outer one's person, not
    // null.
    const Spieler* outerMask = s_maskOne;
    if (gm_GetU8(p, AI_SP_KLASSEN) == 0)
        s_maskOne = p;
    const uint8_t current = ai_PlanOf(p).current;
    float bestShort = kNone, bestLong = kNone;
    float sh = 0.0f, lo = 0.0f;
    Winner ws, wl;
    for (int s = 0; s < AM_METHOD_SLOTS; ++s) {
        const AmMethod& m = am_Methods[s];
        if (!m.id || m.id == current || am_IsVisited(m.id))
            continue;
        // Pushed before planning, so searches started by this candidate's plan cannot choose it
        // again; the pop below has to be reached on every path.
        am_PushVisited(m.id);
        AmParamBlock c1 = *b1, c2 = *b2;
        // The return value is ignored: a prerequisite only has to fit the request, not serve the
        // person's desires.
        if (m.estimate)
            m.estimate(&sh, &lo, s, p, sub, &c1, &c2);
        if ((sh >= bestShort || lo >= bestLong) && m.plan) {
            const int got = m.plan(g, p, sub, &c1, &c2);
            if (got != 0) {
                if (sh >= bestShort) {
                    bestShort = sh;
                    ws = Winner{m.id, got, c1, c2};
                }
                if (lo >= bestLong) {
                    bestLong = lo;
                    wl = Winner{m.id, got, c1, c2};
                }
            }
        }
        am_PopVisited();
    }
    s_maskOne = outerMask;
    const Winner& w = bestShort != 0.0f && bestShort >= bestLong ? ws : wl;
    if (w.plan == 0)
        return 0;
    *b1 = w.b1;
    *b2 = w.b2;
    return w.plan;
}

// Executes the planned method and sends its desire changes as one attribute list; returns 1 when
// the method acted, otherwise 0.
int am_DoMethod(int index)
{
    Spieler* p = person(index);
    if (!p)
        return 0;
    AiPersonPlan& plan = ai_PlanOf(p);
    const int G = plan.goal, C = plan.current;
    AmMethod* cm = C > 0 && C < AM_METHOD_SLOTS ? &am_Methods[C] : nullptr;
    if (!cm || !cm->act || cm->act(p, &plan.block1, &plan.block2) == 0) {
        if (cm)
            restoreApplied(*cm);
        stageDelta(p, 3);
        return 0;
    }
    cm_ListBegin(p);
    // Half of the goal's short-term effects is taken off the desires, also when only a
    // prerequisite ran. If goal and current are the same, the next loop adds the other half: an
    // effect of 20 enters as -10 twice.
    if (G > 0 && G < AM_METHOD_SLOTS)
        for (const AmEffect& e : am_Methods[G].shortTerm)
            if (e.desire < AM_DESIRES)
                add(e.desire, e.change * -0.5f);
    for (int k = 0; k < AM_EFFECTS; ++k)
        if (cm->shortTerm[k].desire < AM_DESIRES && cm->applied[k].desire < AM_DESIRES)
            add(cm->applied[k].desire, cm->applied[k].change * -0.5f);
    // Reaching the goal raises this desire by twice as much as finishing a prerequisite.
    add(AM_TRAEGHEIT, G == C ? 500.0f : 250.0f);
    stageDelta(p, G == C ? 2 : 1);
    cm_RequestAddAttributes();
    // Only after the loop above has read the applied effects.
    restoreApplied(*cm);
    return 1;
}

void am_PushVisited(int id)
{
    if (s_visitedCount < AM_METHOD_SLOTS)
        s_visited[s_visitedCount++] = id;
}

void am_PopVisited()
{
    if (s_visitedCount > 0)
        --s_visitedCount;
}

bool am_IsVisited(int id)
{
    for (int i = 0; i < s_visitedCount; ++i)
        if (s_visited[i] == id)
            return true;
    return false;
}

int am_VisitedCount()
{
    return s_visitedCount;
}

void am_RandomizeGroup3()
{
    // The number of draws depends on how many persons this machine computes, so the generator's
    // state is put back afterwards to keep it in step with the other machines.
    const uint32_t shared = rnd_GetState();
    for (Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || s.art != 3 || !ai_IsLocalCharacter(&s))
            continue;
        // Bit 0 is always set, the others on a non-zero draw: draws of 1, 0, 2, 0 give 1+2+8 = 11.
        uint32_t t = 1;
        t |= rnd_Int(2) != 0 ? 2u : 0u;
        t |= rnd_Int(3) != 0 ? 4u : 0u;
        t |= rnd_Int(3) != 0 ? 8u : 0u;
        t |= rnd_Int(2) != 0 ? 16u : 0u;
        cm_DeltaBegin(&s, s.id);
        cm_DeltaAdd(4, 1, AI_SP_VERHALTEN, &t);
        cm_RequestApplyDelta();
    }
    rnd_Seed(shared);
}
