// Method choice, recursive planning and execution; the placeholder methods and the
// acceptance rules; the round end's trait draw.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/ai_planning.h"
#include "ai/ai_scheduler.h"
#include "ai/am_core_methods.h"
#include "ai/am_planner.h"
#include "base/random.h"
#include "tests/ai/ai_fixture.h"
#include "world/cm_delta.h"
#include "world/gm_records.h"

namespace {

// A plan that answers its own slot at top level, and one that answers whatever the
// test sets.
template <int Id>
int selfPlan(int g, Spieler*, int sub, AmParamBlock* b1, AmParamBlock*)
{
    // Answers only a top-level request (g 0) with sub 0. If another goal asks, the plan returns 0,
    // so these methods never serve as helpers in a recursive plan.
    if (g != 0 || sub != 0)
        return 0;
    b1->kind = 4;
    // The slot number goes into the block as well as the return value, so a test can see whose
    // plan filled block1.
    b1->a = Id;
    return Id;
}
int actOk(Spieler*, AmParamBlock*, AmParamBlock*) { return 1; }
int actFails(Spieler*, AmParamBlock*, AmParamBlock*) { return 0; }

class AmPlanner : public ::testing::Test {
protected:
    TinyTown town;
    Spieler* p = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        p = &aif_Person(3);
        // Desire 4 is the dominant one, and desires 4 and 5 both stand at 100. An effect divided
        // by its divisor and multiplied by 100 therefore gives the score directly, and the
        // expected numbers below rest on this.
        gm_SetU8(p, SP_HAUPTWUNSCH, 4);
        p->profil[4][2] = 100.0f;
        p->profil[5][2] = 100.0f;
    }
    AiPersonPlan& plan() { return ai_PlanOf(p); }
};

TEST_F(AmPlanner, AMaskOfZeroChoosesNothing)
{
    aif_Method(2, 0x1, amt_ScoreDesires, selfPlan<2>, actOk, {{4, 10.0f}});
    // A class mask of 0 shares no bit with the method's 0x1, so the choice ends with 0 and goal
    // stays 0. The same slot wins as soon as the mask is 1.
    gm_SetU8(p, AI_SP_KLASSEN, 0);
    EXPECT_EQ(am_ChooseMethod(p->index), 0);
    EXPECT_EQ(plan().goal, 0);
    gm_SetU8(p, AI_SP_KLASSEN, 1);
    EXPECT_EQ(am_ChooseMethod(p->index), 2);
    // The unary plus passes the number itself, because EXPECT_EQ takes its arguments by reference.
    EXPECT_EQ(+plan().block1.a, 2);
}

TEST_F(AmPlanner, EqualScoresGoToTheLaterSlotAndTheCurrentIsSkipped)
{
    aif_Method(2, 0x1, amt_ScoreDesires, selfPlan<2>, actOk, {{4, 10.0f}});
    aif_Method(3, 0x1, amt_ScoreDesires, selfPlan<3>, actOk, {{4, 10.0f}});
    // Slot 5 comes last but has half the effect, so a later slot wins only on a tie: 3 beats 2 at
    // 10 against 10, and 5 never comes up.
    aif_Method(5, 0x1, amt_ScoreDesires, selfPlan<5>, actOk, {{4, 5.0f}});
    EXPECT_EQ(am_ChooseMethod(p->index), 3);
    EXPECT_EQ(plan().goal, 3);
    // The current method is left out of the next choice.
    EXPECT_EQ(am_ChooseMethod(p->index), 2);
}

TEST_F(AmPlanner, AllZeroTakesTheLongWinner)
{
    // The long effect of 1 on the dominant desire 4 scores 1 / 40 x 100 = 2.5, since the classes
    // meet. That is the 2.5 slot 3 has to reach with a long score of 0.
    aif_Method(2, 0x1, amt_ScoreDesires, selfPlan<2>, actOk, {{7, 10.0f}}, {{4, 1.0f}});
    aif_Method(3, 0x1, amt_ScoreDesires, selfPlan<3>, actOk, {{7, 10.0f}});
    aif_Method(6, 0x1, amt_ScoreDesires, nullptr, actOk, {{7, 10.0f}}, {{4, 50.0f}});   // no plan
    // Desire 7 is 0: every short score 0; the long winner is slot 2 (0 >= 2.5 fails for 3).
    EXPECT_EQ(am_ChooseMethod(p->index), 2);
    am_Methods[2].longTerm[0] = AmEffect{AM_NO_DESIRE, 0.0f};
    // The first choice made slot 2 current, and the current method is skipped. Without this reset
    // slot 3 would win for lack of a rival and the tie would go untested.
    plan().current = 0;
    EXPECT_EQ(am_ChooseMethod(p->index), 3);    // all 0: the last one whose plan succeeded
}

// Slot 4 asks the planner; slot 5's plan asks again for itself and is refused.
int s_innerAnswer = -1;
int askingPlan(int, Spieler* p, int, AmParamBlock* b1, AmParamBlock* b2)
{
    // Passes its own slot as the goal and returns whichever method answers, so the chosen method
    // can differ from the goal: goal 4, method 5.
    return am_PlanMethod(4, p->index, 0, b1, b2);
}
int askingAgain(int g, Spieler* p, int, AmParamBlock* b1, AmParamBlock* b2)
{
    s_innerAnswer = am_PlanMethod(5, p->index, 0, b1, b2);
    // Serves goal 4 only. At top level g is 0, so slot 5 cannot be chosen for itself and is
    // reached only through slot 4.
    return g == 4 ? 5 : 0;
}
// Starts at a value the test does not expect, so an estimate that was never called cannot pass for
// one that saw mask 1.
uint8_t s_maskSeen = 99;
int maskEstimate(float* sh, float* lo, int slot, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2)
{
    s_maskSeen = am_ClassMask(p);
    return amt_ScoreDesires(sh, lo, slot, p, sub, b1, b2);
}

TEST_F(AmPlanner, RecursionRefusesAMethodOnTheStack)
{
    aif_Method(4, 0x1, amt_ScoreDesires, askingPlan, actOk, {{4, 10.0f}});
    aif_Method(5, 0x1, amt_ScoreDesires, askingAgain, actOk, {{5, 10.0f}});
    EXPECT_EQ(am_ChooseMethod(p->index), 5);
    EXPECT_EQ(plan().goal, 4);
    EXPECT_EQ(s_innerAnswer, 0);
    // Every push made while planning must have its pop by the time the choice returns. An entry
    // left behind would make a later plan refuse that method.
    EXPECT_EQ(am_VisitedCount(), 0);
    AmParamBlock b1{}, b2{};
    am_PushVisited(7);
    EXPECT_EQ(am_PlanMethod(7, p->index, 0, &b1, &b2), 0);
    am_PopVisited();
}

TEST_F(AmPlanner, PlanningForAMaskOfZeroSearchesWithOneAndWritesNothing)
{
    aif_Method(5, 0x1, maskEstimate, askingAgain, actOk, {{5, 10.0f}});
    gm_SetU8(p, AI_SP_KLASSEN, 0);
    AmParamBlock b1{}, b2{};
    // Nothing is registered in slot 4 here. The 4 is only the goal number that askingAgain answers
    // to, so 5 comes back although the person's own mask is 0.
    EXPECT_EQ(am_PlanMethod(4, p->index, 0, &b1, &b2), 5);
    EXPECT_EQ(s_maskSeen, 1);
    EXPECT_EQ(gm_GetU8(p, AI_SP_KLASSEN), 0);
    EXPECT_EQ(am_ClassMask(p), 0);
}

TEST_F(AmPlanner, ExecutionFeedsTheDesiresAndTheInertia)
{
    aif_Method(2, 0x1, amt_ScoreDesires, selfPlan<2>, actOk, {{4, 40.0f}, {5, 20.0f}});
    aif_Method(3, 0x1, amt_ScoreDesires, selfPlan<3>, actOk, {{5, 10.0f}});
    // The expected values fit a half share each for goal and current. With 2 and 2, desire 4 falls
    // by 20 + 20 to 60; with 2 and 3 it falls by 20 to 80, while desire 5 loses 10 + 5 and ends at
    // 85.
    struct Case {
        int goal, current;
        float d4, d5, inertia;
    } cases[] = {
        {2, 2, 60.0f, 80.0f, 500.0f},   // goal and current: both lists count
        {2, 3, 80.0f, 85.0f, 250.0f},
    };
    for (const Case& c : cases) {
        // Each case changes the same person, so the desires and the inertia go back to their start
        // values before every run.
        p->profil[4][2] = p->profil[5][2] = 100.0f;
        p->profil[13][2] = 0.0f;
        plan().goal = uint8_t(c.goal);
        plan().current = uint8_t(c.current);
        EXPECT_EQ(am_DoMethod(p->index), 1);
        aif_Settle();
        EXPECT_EQ(+p->profil[4][2], c.d4) << c.current;
        EXPECT_EQ(+p->profil[5][2], c.d5) << c.current;
        EXPECT_EQ(+p->profil[13][2], c.inertia) << c.current;
    }
}

TEST_F(AmPlanner, TheRivalryStageMovesWithTheOutcome)
{
    Spieler& rival = aif_Person(6);
    gm_SetI32(p, AI_SP_RIVALE, rival.id);
    aif_Method(2, 0x1, amt_ScoreDesires, selfPlan<2>, actOk, {{4, 10.0f}});
    aif_Method(3, 0x1, amt_ScoreDesires, selfPlan<3>, actOk, {{4, 10.0f}});
    aif_Method(6, 0x1, amt_ScoreDesires, selfPlan<6>, actFails, {{4, 10.0f}});
    // Success with the goal's own method gives stage 2, success with another method gives stage 1.
    // Failure gives stage 3, whether the method's act fails (6) or there is no current method (0).
    struct Case {
        int goal, current, ok, stage;
    } cases[] = {{2, 2, 1, 2}, {2, 3, 1, 1}, {2, 6, 0, 3}, {2, 0, 0, 3}};
    for (const Case& c : cases) {
        gm_SetU8(p, AI_SP_RIVALE_STUFE, 0);
        plan().goal = uint8_t(c.goal);
        plan().current = uint8_t(c.current);
        // The partner is a global that am_DoMethod looks at, so it is set just before the call and
        // cleared right after, and no later run sees it.
        ai_RivalryPartner = &rival;
        EXPECT_EQ(am_DoMethod(p->index), c.ok);
        ai_RivalryPartner = nullptr;
        aif_Settle();
        EXPECT_EQ(gm_GetU8(p, AI_SP_RIVALE_STUFE), c.stage) << c.current;
    }
    // Another partner than the target: no stage.
    Spieler& other = aif_Person(6);
    gm_SetU8(p, AI_SP_RIVALE_STUFE, 0);
    // The goal is still 2 from the last case, so this is the run that gave stage 2 above. Only the
    // partner differs.
    plan().current = 2;
    ai_RivalryPartner = &other;
    am_DoMethod(p->index);
    ai_RivalryPartner = nullptr;
    aif_Settle();
    EXPECT_EQ(gm_GetU8(p, AI_SP_RIVALE_STUFE), 0);
}

TEST_F(AmPlanner, EstimatesAndValueShares)
{
    AmMethod& m = aif_Method(2, 0x2, amt_ScoreDesires, nullptr, nullptr, {{4, 10.0f}, {5, 10.0f}}, {{5, -20.0f}});
    float sh = 0, lo = 0;
    // Classes differ (mask 1): divisors 50 / 100; qualifies by the gain on the dominant 4.
    EXPECT_EQ(amt_ScoreDesires(&sh, &lo, 2, p, 0, nullptr, nullptr), 1);
    // The dominant desire 4 gives 10 / 50 x 100 = 20 and desire 5 gives 10 / 100 x 100 = 10, so
    // the short score is 30.
    EXPECT_FLOAT_EQ(sh, 10.0f / 50.0f * 100.0f + 10.0f / 100.0f * 100.0f);
    EXPECT_FLOAT_EQ(lo, -20.0f / 100.0f * 100.0f);
    EXPECT_EQ(amt_ScoreDesiresShort(&sh, &lo, 2, p, 0, nullptr, nullptr), 1);
    EXPECT_FLOAT_EQ(sh, 10.0f / 50.0f * 100.0f);
    // Moves the first gain from the dominant desire 4 to 6. With no common class either, nothing
    // qualifies the method any more and the estimate answers 0.
    m.shortTerm[0].desire = 6;
    EXPECT_EQ(amt_ScoreDesires(&sh, &lo, 2, p, 0, nullptr, nullptr), 0);
    gm_SetU8(p, AI_SP_KLASSEN, 3);      // classes meet: 40 / 50
    EXPECT_EQ(amt_ScoreDesires(&sh, &lo, 2, p, 0, nullptr, nullptr), 1);
    // The 50 is now the divisor for a desire that is not dominant, where above it was the one for
    // the dominant desire. The 20 comes from desire 5 alone.
    EXPECT_FLOAT_EQ(sh, 10.0f / 50.0f * 100.0f);

    ASSERT_TRUE(town.werkstatt);
    const int32_t v = amt_BuildingValueShare(town.werkstatt, 10);
    EXPECT_EQ(amt_BuildingValueShare(town.werkstatt, 30), 2 * v);
    EXPECT_EQ(amt_BuildingValueShare(town.werkstatt, 50), 4 * v);
    EXPECT_EQ(amt_BuildingValueShare(town.werkstatt, 20), 0);
    EXPECT_EQ(amt_BuildingValueShare(nullptr, 10), 0);
}

TEST_F(AmPlanner, TraitsOfKindThreeBySlotOrderLeaveTheSharedGenerator)
{
    Spieler& q = aif_Person(4);
    gm_SetU32(&q, AI_SP_VERHALTEN, 0);
    rnd_Seed(1234);
    am_RandomizeGroup3();
    // The state must still equal the seed, because a single draw from the shared generator would
    // shift every result drawn after it.
    EXPECT_EQ(rnd_GetState(), 1234u);
    aif_Settle();
    const uint32_t t = gm_GetU32(p, AI_SP_VERHALTEN);
    EXPECT_EQ(t & 1u, 1u);
    // Only the five lowest bits may be set by the draw, and bit 0 is set in any case for this
    // person.
    EXPECT_EQ(t & ~0x1Fu, 0u);
    EXPECT_EQ(gm_GetU32(&q, AI_SP_VERHALTEN), 0u);
}

// ---- Conventions ------------------------------------------------------------------

class AmConventions : public AmPlanner {};

TEST_F(AmConventions, TheAcceptanceTable)
{
    AmParamBlock k0{}, k2{}, k5{}, k13{}, k18{};
    k2.kind = 2;
    k5.kind = 5;
    k13.kind = 13;
    k13.a = 2;
    k18.kind = 18;
    // A row passes only if requester, sub and the block's kind all suit the method. Method 11
    // takes kind 2 with sub 1 but not with sub 2, and method 50 takes requester 37 but not 36.
    struct Case {
        int id, requester, sub;
        const AmParamBlock* b1;
        bool accepted;
    } cases[] = {
        {1, 0, 0, &k0, true},   {1, 9, 0, &k0, false},  {8, 0, 1, &k0, false}, {21, 0, 0, &k2, false},
        {19, 0, 1, &k5, true},  {19, 4, 0, &k0, false}, {4, 9, 0, &k0, true},  {4, 0, 1, &k0, false},
        {11, 9, 1, &k2, true},  {11, 9, 2, &k2, false}, {12, 9, 2, &k2, true}, {15, 9, 3, &k0, true},
        {16, 9, 1, &k5, true},  {16, 9, 1, &k0, false}, {16, 9, 3, &k0, true}, {25, 9, 1, &k13, true},
        {50, 37, 0, &k0, true}, {50, 36, 0, &k0, false}, {51, 17, 1, &k18, true}, {51, 18, 1, &k18, false},
        {52, 3, 7, &k2, true},  {13, 0, 0, &k0, false}, {20, 0, 0, &k0, false}, {72, 0, 0, &k0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(am_Accepts(c.id, c.requester, c.sub, c.b1, p), c.accepted)
            << "method " << c.id << " requester " << c.requester << " code " << c.sub;
    // 48 with a requester only for the dominant desires 6 or 9.
    gm_SetU8(p, SP_HAUPTWUNSCH, 9);
    EXPECT_TRUE(am_Accepts(48, 5, 0, &k0, p));
    EXPECT_FALSE(am_Accepts(49, 5, 0, &k0, p));
}

TEST_F(AmConventions, AKindFifteenRequestIsServedByNobody)
{
    ASSERT_EQ(am_RegisterMethods(), 1);
    AmParamBlock b1{}, b2{};
    b1.kind = AM_K_KEIN_TALENT;
    for (int id = 1; id < AM_METHOD_SLOTS; ++id)
        for (int sub = 0; sub <= 4; ++sub)
            EXPECT_FALSE(am_Accepts(id, 4, sub, &b1, p)) << id << " " << sub;
    // The block carries the request in as well as the answer out, so the kind set above is what
    // the search has to serve.
    EXPECT_EQ(am_PlanMethod(4, p->index, 1, &b1, &b2), 0);
}

TEST_F(AmConventions, APlaceholderChosenAtTopLevelSendsNothingButItsDesires)
{
    ASSERT_EQ(am_RegisterMethods(), 1);
    for (int id : {1, 2, 3, 6, 7, 8, 13, 20})
        ASSERT_TRUE(am_Methods[id].plan && am_Methods[id].act && am_Methods[id].estimate) << id;
    // The same effect goes into both lists: shortTerm lets slot 2 score, and after execution as
    // goal and current desire 4 stands at 100 - 20 = 80.
    am_Methods[2].shortTerm[0] = am_Methods[2].applied[0] = AmEffect{4, 20.0f};
    // The "(AP)" methods never plan or act, whatever they score.
    am_Methods[13].shortTerm[0] = am_Methods[13].applied[0] = AmEffect{4, 500.0f};
    AmParamBlock b1{}, b2{};
    EXPECT_EQ(am_Methods[13].plan(0, p, 0, &b1, &b2), 0);
    EXPECT_EQ(am_Methods[20].act(p, &b1, &b2), 0);
    EXPECT_EQ(am_Methods[2].plan(4, p, 0, &b1, &b2), 0);
    EXPECT_EQ(am_ChooseMethod(p->index), 2);
    // Recording starts after the choice, so the list holds only what the execution sends.
    aif_Record(true);
    EXPECT_EQ(am_DoMethod(p->index), 1);
    aif_Settle();
    EXPECT_EQ(aif_Executed(), std::vector<int>{24});    // only the desire list
    aif_Record(false);
    EXPECT_EQ(+p->profil[4][2], 80.0f);
}

}  // namespace
