// Talent training and careers of computer persons: the cost table and its privilege,
// the room rule, citizenship with its payment and notices, the children's
// apprenticeship and university, and the founding of a new workshop.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/am_methods.h"
#include "ai/am_planner.h"
#include "ai/am_support.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "tests/ai/am_world.h"
#include "tests/support/draw_record.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_persons_hooks.h"

namespace am_career {

int s_available = -1;   // the one privilege the query finds available (2), else 4

class Career : public AmWorld {
protected:
    // The world is built first and the hook set after it, so this query is the one in force;
    // resetting s_available keeps one test's privilege out of the next.
    void SetUp() override
    {
        AmWorld::SetUp();
        s_available = -1;
        pol_PersonsHooks.privileg = [](int privilege, int32_t) { return privilege == s_available ? 2 : 4; };
    }
    // A kind-4 person with ap action points and his own residence, where the room rule looks for
    // the training room.
    Spieler& learner(int ap)
    {
        Spieler& s = amw_Person(4, 1000);
        gm_SetI32(&s, SP_AKTIONSPUNKTE, ap);
        GebaeudeInst* home = amw_Building(AMW_RESIDENCE, s.index);
        s.hWohnung = gm_HandleOfGebaeude(home);
        return s;
    }
    // The type-28 request data sent last.
    static HeRequest lastRequest()
    {
        HeRequest r{};
        const std::vector<uint8_t> a = aif_Attached(28);
        // An attachment that is missing or too short leaves the request zeroed, so type reads 0
        // and the caller's check fails instead of reading past the data.
        if (a.size() >= HE_REQUEST_BYTES)
            he_UnpackRequest(a.data(), &r);
        return r;
    }
};

using AmTalent = Career;
using AmCareer = Career;

// The cost rises every 42 points of value: 0 to 41 costs 1, then 2, 4, 6, 9, and 210 to 251 costs
// 12; at 252 there is nothing left to learn. Privilege 26 takes one point off, which can make the
// difference: with 11 points a value of 210 has no plan, with the privilege it costs 11.
TEST_F(AmTalent, CostTableWithItsPrivilegeAndTheMaximum)
{
    struct Case {
        int value, ap, privilege, cost;   // cost -1: no plan
    };
    const Case cases[] = {
        {0, 50, 0, 1},    {41, 50, 0, 1},  {42, 50, 0, 2},    {83, 50, 0, 2},   {84, 50, 0, 4},
        {125, 50, 0, 4},  {126, 50, 0, 6}, {167, 50, 0, 6},   {168, 50, 0, 9},  {209, 50, 0, 9},
        {210, 50, 0, 12}, {251, 50, 0, 12}, {252, 50, 0, -1}, {252, 50, 26, -1},
        {41, 0, 26, 0},   {42, 1, 26, 1},  {210, 11, 0, -1},  {210, 11, 26, 11},
    };
    Spieler& s = learner(0);
    for (const Case& c : cases) {
        s.attribut[1] = uint8_t(c.value);
        gm_SetI32(&s, SP_AKTIONSPUNKTE, c.ap);
        s_available = c.privilege;
        AmParamBlock b1 = amw_Block(AM_K_TALENT, 1), b2{};
        const int got = am_PlanBildung(0, &s, 0, &b1, &b2);
        SCOPED_TRACE(testing::Message() << "value " << c.value << " ap " << c.ap << " privilege " << c.privilege);
        if (c.cost < 0) {
            EXPECT_EQ(got, 0);
        } else {
            // A plan answers with the id of its method, 4 here, or 0 for none.
            EXPECT_EQ(got, 4);
            EXPECT_EQ(+b1.d, c.cost);
        }
    }
}

TEST_F(AmTalent, NoCandidateNoPlanAndNothingSent)
{
    Spieler& s = learner(5);
    s.attribut[0] = s.attribut[1] = 252;
    s.attribut[2] = s.attribut[3] = s.attribut[4] = 210;   // 12 points each
    aif_Record(true);
    // Counts random draws from here on. A draw without a candidate would shift the later random
    // values, so the number is checked and not just the result.
    DrawRecord rec;
    AmParamBlock b1{}, b2{};
    EXPECT_EQ(am_PlanBildung(0, &s, 0, &b1, &b2), 0);
    EXPECT_EQ(rec.draws(), 0) << "no talent to draw";
    aif_Settle();
    EXPECT_TRUE(aif_Executed().empty());
}

TEST_F(AmTalent, AGivenTalentTrainsWithoutItsRoom)
{
    Spieler& s = learner(20);
    s.attribut[0] = s.attribut[1] = s.attribut[3] = s.attribut[4] = 252;
    AmParamBlock b1{}, b2{};
    EXPECT_EQ(am_PlanBildung(0, &s, 0, &b1, &b2), 0) << "talent 2 needs room 20; nothing sells it";
    // A talent named in the block is taken as asked; only the plan's own search needs the room.
    b1 = amw_Block(AM_K_TALENT, 2);
    EXPECT_EQ(am_PlanBildung(0, &s, 0, &b1, &b2), 4);
    // With the room the search trains talent 2 itself.
    gm_NewObjekt(gm_Wohnung(&s)->id, 20, 1);
    // Cleared, or the talent named above would bypass the search again.
    b1 = AmParamBlock{};
    ASSERT_EQ(am_PlanBildung(0, &s, 0, &b1, &b2), 4);
    EXPECT_EQ(+b1.kind, AM_K_TALENT);
    EXPECT_EQ(+b1.a, 2);
    EXPECT_EQ(+b1.d, 1);
    // Kind 3 needs the permission bit instead.
    Spieler& k = amw_Person(3);
    gm_SetI32(&k, SP_AKTIONSPUNKTE, 20);
    std::memcpy(k.attribut, s.attribut, 5);
    b1 = AmParamBlock{};
    EXPECT_EQ(am_PlanBildung(0, &k, 0, &b1, &b2), 0);
    gm_SetU32(&k, AI_SP_VERHALTEN, 0x2);
    EXPECT_EQ(am_PlanBildung(0, &k, 0, &b1, &b2), 4);
}

TEST_F(AmTalent, NoProfessionTrainsTalentZeroThroughBildung)
{
    // am_PlanBildungBeruf passes a person without profession on to method 4, which is therefore
    // registered here; the answer is then 4 and not 5.
    aif_Method(4, 0x1, amt_ScoreDesires, am_PlanBildung, am_ActBildung, {{0, 1.0f}});
    Spieler& s = learner(10);
    s.beruf = 0;
    AmParamBlock b1{}, b2{};
    ASSERT_EQ(am_PlanBildungBeruf(0, &s, 0, &b1, &b2), 4);
    EXPECT_EQ(+b1.kind, AM_K_TALENT);
    EXPECT_EQ(+b1.a, 0);
    EXPECT_EQ(+b1.d, 1);
    // The act spends the points and starts training 96 for the talent.
    aif_Record(true);
    EXPECT_EQ(am_ActBildung(&s, &b1, &b2), 4);
    aif_Settle();
    EXPECT_EQ(gm_GetI32(&s, SP_AKTIONSPUNKTE), 9);
    HeRequest r = lastRequest();
    EXPECT_EQ(+r.type, 96);
    EXPECT_EQ(+r.personId, +s.id);
    // am_ActBildung sends -1 as the value, am_ActBildungBeruf the person's id; running the same
    // blocks through both shows the difference.
    EXPECT_EQ(+r.value, -1);
    EXPECT_EQ(+r.flags, 1);
    EXPECT_EQ(+r.data[2], 0);
    EXPECT_EQ(am_ActBildungBeruf(&s, &b1, &b2), 5);
    aif_Settle();
    EXPECT_EQ(+lastRequest().value, +s.id) << "the profession's training names the person";
}

// The plan asks for more than the price: it refuses 36363 and accepts 36364, though the act takes
// 16000 and leaves 20364.
TEST_F(AmCareer, CitizenshipFromCash36364IntoTheTreasury)
{
    Spieler& s = amw_Person(4, 36363);
    s.stand = 1;
    s.stateFlags = AM_MAY_BUY_CITIZENSHIP;
    AmParamBlock b1{}, b2{};
    EXPECT_EQ(am_PlanBuergerrecht(0, &s, 0, &b1, &b2), 0);
    aif_SetCash(s, 36364);
    ASSERT_EQ(am_PlanBuergerrecht(0, &s, 0, &b1, &b2), 25);
    EXPECT_EQ(+b1.kind, AM_K_TITEL);
    EXPECT_EQ(+b1.a, 2);
    s.stateFlags = 0;
    EXPECT_EQ(am_PlanBuergerrecht(0, &s, 0, &b1, &b2), 0) << "not offered";
    s.stateFlags = AM_MAY_BUY_CITIZENSHIP;
    b1 = amw_Block(AM_K_TITEL, 2);
    EXPECT_EQ(am_PlanBuergerrecht(10, &s, 1, &b1, &b2), 25) << "asked for the title";

    const int32_t before = amw_TreasuryCash(amw_Treasury());
    aif_Record(true);
    EXPECT_EQ(am_ActBuergerrecht(&s, &b1, &b2), 25);
    aif_Settle();
    EXPECT_EQ(amw_TreasuryCash(amw_Treasury()), before + 16000);
    EXPECT_EQ(amw_CashOf(s), 36364 - 16000);
    EXPECT_EQ(+s.stand, 2);
    EXPECT_EQ(s.stateFlags & AM_MAY_BUY_CITIZENSHIP, 0u);
    EXPECT_TRUE(aif_AllAttached(28).empty()) << "a kind-4 citizen is no news";
    EXPECT_EQ(am_PlanBuergerrecht(0, &s, 0, &b1, &b2), 0) << "a citizen already";
}

TEST_F(AmCareer, KindFiveCitizenIsToldAndARefusedPaymentMakesNoCitizen)
{
    Spieler& rival = SpielerTab[town.rivale];
    rival.stand = 1;
    rival.stateFlags = AM_MAY_BUY_CITIZENSHIP;
    // Below what the plan demands but enough for the price of 16000; the act is called directly
    // with a ready block.
    aif_SetCash(rival, 20000);
    AmParamBlock b1 = amw_Block(AM_K_TITEL, 2, 1), b2{};
    aif_Record(true);
    ASSERT_EQ(am_ActBuergerrecht(&rival, &b1, &b2), 25);
    aif_Settle();
    ASSERT_EQ(aif_AllAttached(28).size(), 1u);
    HeRequest r = lastRequest();
    EXPECT_EQ(+r.type, 105);
    EXPECT_EQ(+r.personId, +SpielerTab[town.spieler].id);
    EXPECT_EQ(+r.flags, 9);
    EXPECT_EQ(+r.data[0], 2);
    EXPECT_EQ(gm_GetI32(r.data, 4), +rival.id);
    EXPECT_GT(+r.dueTime.stunde * 60 + +r.dueTime.minute, +Jetzt.stunde * 60 + +Jetzt.minute);
    EXPECT_EQ(+rival.stand, 2);

    // Not enough money: the group is refused whole.
    Spieler& poor = amw_Person(4, 100);
    poor.stand = 1;
    poor.stateFlags = AM_MAY_BUY_CITIZENSHIP;
    const int32_t before = amw_TreasuryCash(amw_Treasury());
    // 25 says that the commands were sent, not that they succeeded. The payment is refused on
    // execution and takes the rest of the group with it, so title, permission, treasury and purse
    // stay as they were.
    EXPECT_EQ(am_ActBuergerrecht(&poor, &b1, &b2), 25);
    aif_Settle();
    EXPECT_EQ(+poor.stand, 1);
    EXPECT_EQ(poor.stateFlags & AM_MAY_BUY_CITIZENSHIP, AM_MAY_BUY_CITIZENSHIP);
    EXPECT_EQ(amw_TreasuryCash(amw_Treasury()), before);
    EXPECT_EQ(amw_CashOf(poor), 100);
}

class Family : public Career {
protected:
    Spieler* parent = nullptr;
    Spieler* child = nullptr;
    // Prepares a parent with no partner and one child of 10. Kind 5 is the town's rival, whose
    // SpielerExtra the apprenticeship test fills; he is reused and not made anew, so his old links
    // are cleared. The child has no profession for the apprenticeship and has one for the
    // university.
    void make(int parentArt, bool withProfession)
    {
        parent = parentArt == 5 ? &SpielerTab[town.rivale] : &amw_Person(parentArt);
        parent->partner = -1;
        for (int32_t& k : parent->kinder)
            k = -1;
        aif_SetCash(*parent, 100000);
        child = &amw_Person(4);
        child->alter = 10;
        child->wachstum = 12.0f;
        child->beruf = withProfession ? uint8_t(gm_GetBerufCode(4, 1)) : 0;
        parent->kinder[0] = child->id;
    }
};

TEST_F(Family, ApprenticeshipFallsBackToTheFirstDraw)
{
    make(5, false);
    SpielerExtra* x = gm_GetSpielerExtra(parent);
    ASSERT_NE(x, nullptr);
    for (int line = 1; line <= 15; ++line)
        x->besterBeruf[line] = uint8_t(gm_GetBerufCode(line, 1));
    // Draws the number the plan will draw first, 1 to 15 after adding 1, then seeds again so that
    // the plan starts from the same place. With a grade in each line none is preferred, and this
    // draw decides.
    rnd_Seed(777);
    const int first = rnd_Int(15) + 1;
    rnd_Seed(777);
    AmParamBlock b1{}, b2{};
    ASSERT_EQ(am_PlanBerufsausbildung(0, parent, 0, &b1, &b2), 58);
    EXPECT_EQ(+b1.kind, AM_K_PERSON);
    EXPECT_EQ(+b1.a, +child->id);
    EXPECT_EQ(+b2.kind, AM_K_BERUF);
    EXPECT_EQ(+b2.a, gm_GetBerufCode(first, 1));
    // One line without a grade: that line.
    x->besterBeruf[9] = 0;
    // A line still without a grade wins whatever is drawn, so no seed is set for this call.
    ASSERT_EQ(am_PlanBerufsausbildung(0, parent, 0, &b1, &b2), 58);
    EXPECT_EQ(+b2.a, gm_GetBerufCode(9, 1));
    // The act: event 94 for the child, paid by the parent.
    aif_Record(true);
    EXPECT_EQ(am_ActBerufsausbildung(parent, &b1, &b2), 58);
    aif_Settle();
    HeRequest r = lastRequest();
    EXPECT_EQ(+r.type, 94);
    EXPECT_EQ(+r.personId, +child->id);
    EXPECT_EQ(+r.flags, 18);
    EXPECT_EQ(gm_GetI32(r.data, 0), +parent->id);
    EXPECT_EQ(+r.data[4], gm_GetBerufCode(9, 1));
    EXPECT_EQ(gm_GetI32(r.data, 8), +b2.d);
    // Too young for an apprenticeship: no child.
    child->alter = 7;
    EXPECT_EQ(am_PlanBerufsausbildung(0, parent, 0, &b1, &b2), 0);
}

TEST_F(Family, StudiumNeverTwice)
{
    make(4, true);
    AmParamBlock b1{}, b2{};
    ASSERT_EQ(am_PlanStudium(0, parent, 0, &b1, &b2), 59);
    EXPECT_EQ(+b1.a, +child->id);
    EXPECT_EQ(+b2.kind, AM_K_TALENT);
    EXPECT_NE(+b2.a, +b2.d) << "two different talents";
    aif_Record(true);
    EXPECT_EQ(am_ActStudium(parent, &b1, &b2), 59);
    aif_Settle();
    EXPECT_EQ(+lastRequest().type, 95);
    EXPECT_EQ(+lastRequest().data[12], +b2.a);
    EXPECT_EQ(+lastRequest().data[13], +b2.d);
    // The act marks the child, and the next plan must pass him over.
    EXPECT_NE(child->stateFlags & AM_HAS_STUDIED, 0u);
    EXPECT_EQ(am_PlanStudium(0, parent, 0, &b1, &b2), 0);
    EXPECT_EQ(am_PlanStudium(4, parent, 0, &b1, &b2), 0) << "top level only";
}

// The veto depends on both kinds. A parent of kind 4 is barred by spouses of kind 5, 6 and 7 and
// by one of kind 3 with sex 0; a parent of kind 5 is not barred by a spouse of kind 5. The
// estimate is laxer: it lets kinds 6 and 7 pass, and the plan then refuses.
TEST_F(Family, SpouseVeto)
{
    struct Case {
        int parentArt, spouseArt, sex;
        bool planVeto, estimateVeto;
    };
    const Case cases[] = {
        {4, 5, 1, true, true},  {4, 6, 0, true, false}, {4, 7, 1, true, false}, {4, 3, 0, true, true},
        {4, 3, 1, false, false}, {4, 4, 1, false, false}, {5, 5, 0, false, false},
    };
    aif_Method(58, 0x1, am_ScoreBerufsausbildung, am_PlanBerufsausbildung, am_ActBerufsausbildung, {{4, 1.0f}});
    for (const Case& c : cases) {
        make(c.parentArt, false);
        Spieler& spouse = amw_Person(c.spouseArt);
        spouse.geschlecht = uint8_t(c.sex);
        parent->partner = spouse.id;
        SCOPED_TRACE(testing::Message() << "parent " << c.parentArt << " spouse " << c.spouseArt << " sex " << c.sex);
        AmParamBlock b1{}, b2{};
        EXPECT_EQ(am_PlanBerufsausbildung(0, parent, 0, &b1, &b2) == 0, c.planVeto);
        float sh = 0, lo = 0;
        EXPECT_EQ(am_ScoreBerufsausbildung(&sh, &lo, 58, parent, 0, &b1, &b2) == 0, c.estimateVeto);
        // Only now, since the two checks above need a child without profession and the university
        // needs one with it.
        child->beruf = uint8_t(gm_GetBerufCode(4, 1));
        EXPECT_EQ(am_PlanStudium(0, parent, 0, &b1, &b2) == 0, c.planVeto);
    }
}

TEST_F(AmCareer, ChangeProfessionRefusedDuringTheMasterExamination)
{
    Spieler& rival = SpielerTab[town.rivale];
    rival.guildOffice = 0;
    gm_SetI32(&rival, SP_AKTIONSPUNKTE, 10);
    aif_SetCash(rival, 200000);
    ASSERT_NE(gm_GetSpielerExtra(&rival), nullptr);
    AmParamBlock b1{}, b2{};
    DrawRecord free;
    // The result is left open because it hangs on the line drawn; that draws happen here shows
    // that the refusals below come before them.
    am_PlanChangeProfession(0, &rival, 0, &b1, &b2);
    EXPECT_GE(free.draws(), 2) << "a line is drawn";
    amw_Event(36, &rival, 0, rival.id);
    DrawRecord barred;
    EXPECT_EQ(am_PlanChangeProfession(0, &rival, 0, &b1, &b2), 0);
    EXPECT_EQ(barred.draws(), 0);
    // Too poor, too tired or not of kind 5: refused before any draw as well.
    he_FreeAll();
    // 159999, one below the limit of 160000. The events were freed first, so that the examination
    // is not what refuses him here.
    aif_SetCash(rival, 32 * 5000 - 1);
    EXPECT_EQ(am_PlanChangeProfession(0, &rival, 0, &b1, &b2), 0);
    // barred has counted since before both calls, so 0 covers the two refusals.
    EXPECT_EQ(barred.draws(), 0);
}

}  // namespace am_career
