// The privilege choice of computer persons, their votes between candidates and the
// camp's methods with the commands they send, on the tiny town.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/ai_data_file.h"
#include "ai/ai_hooks.h"
#include "ai/ai_planning.h"
#include "ai/aip_hooks.h"
#include "ai/aip_private.h"
#include "ai/amt_contacts.h"
#include "base/random.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/draw_record.h"
#include "world/cm_building.h"
#include "world/cm_events.h"
#include "world/cm_money.h"
#include "world/cm_record.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_persons_hooks.h"

namespace aip_private {

// The hook lambdas capture nothing, so what they answer from has to live outside the fixture.
// SetUp empties both lists because they outlast a single test.
std::vector<int> s_privileges;      // what the query finds available
std::vector<int32_t> s_candidates;  // who may apply

class Private : public ::testing::Test {
protected:
    TinyTown town;
    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        s_privileges.clear();
        s_candidates.clear();
        pol_PersonsHooks.privileg = [](int privilege, int32_t) {
            // In these tests 2 stands for available and 4 for not available.
            return std::find(s_privileges.begin(), s_privileges.end(), privilege) != s_privileges.end() ? 2 : 4;
        };
        aip_Hooks.officesOfLevel = [](int, int, AipOffice*) { return 0; };
        // Only office number 1 exists, which the vote for office 2 relies on.
        aip_Hooks.officeTypeOf = [](int number) { return number == 1 ? 12 : -1; };
        aip_Hooks.mayApply = [](int32_t id, int, float* pref) {
            *pref = 0.0f;
            return std::find(s_candidates.begin(), s_candidates.end(), id) != s_candidates.end() ? 1 : 0;
        };
        Jetzt = aif_Time(5, 10, 0);
    }
    Spieler& person(int art)
    {
        Spieler& s = aif_Person(art);
        // With all attributes at 0 a vote depends on the favour alone, which keeps the expected
        // scores easy to work out.
        std::memset(s.attribut, 0, sizeof s.attribut);
        s.partner = -1;
        s.stateFlags = 0;
        return s;
    }
    // The row is the person who holds the feeling and the column the one it is aimed at. Values
    // are stored as int8_t, so they must stay within -128 and 127.
    static void relation(const Spieler& a, const Spieler& b, int r) { SpielerBeziehung[a.index][b.index] = int8_t(r); }
};

using AipChoose = Private;

TEST_F(AipChoose, LevelPrivilegeWithFewActionPointsAnswersNoTarget)
{
    Spieler& p = person(4);
    gm_SetI32(&p, SP_AKTIONSPUNKTE, 3);
    s_privileges = {53};
    AmParamBlock plan{}, result{};
    // A leftover kind shows that the chooser resets the result block even when it answers that
    // there is no target.
    result.kind = 9;
    EXPECT_EQ(aip_ChoosePrivateAction(0, &p, 0, &plan, &result), AIP_NO_TARGET);
    EXPECT_EQ(+plan.kind, AIP_CHOSEN);
    EXPECT_EQ(+plan.a, 53);
    EXPECT_EQ(+plan.b, AIP_OWN);
    EXPECT_EQ(+result.kind, 0);
}

TEST_F(AipChoose, NothingAvailableLeavesThePlanUnchosen)
{
    Spieler& p = person(4);
    AmParamBlock plan{}, result{};
    DrawRecord rec;
    EXPECT_EQ(aip_ChoosePrivateAction(0, &p, 0, &plan, &result), 0);
    EXPECT_EQ(+plan.kind, 0);
    // With nothing available the chooser must return before it draws, so the random sequence stays
    // as it was.
    EXPECT_EQ(rec.draws(), 0);
    // A plan of another kind answers 0; a chosen privilege no longer available too.
    plan.kind = 7;
    s_privileges = {33};
    EXPECT_EQ(aip_ChoosePrivateAction(0, &p, 0, &plan, &result), 0);
    plan = AmParamBlock{};
    plan.kind = AIP_CHOSEN;
    // Privilege 29 is not in the list, so a choice made earlier is checked again and dropped; 33
    // is still available and goes through.
    plan.a = 29;
    EXPECT_EQ(aip_ChoosePrivateAction(0, &p, 0, &plan, &result), 0);
    plan.a = 33;
    EXPECT_EQ(aip_ChoosePrivateAction(0, &p, 0, &plan, &result), 1);
    // Privileges out of range choose nothing.
    EXPECT_EQ(aip_RunChooser(-1, false, &p, &plan, &result), 0);
    EXPECT_EQ(aip_RunChooser(AIP_PRIVILEGES, false, &p, &plan, &result), 0);
    EXPECT_EQ(aip_RunChooser(AIP_PRIVILEGES, true, &p, &plan, &result), 0);
}

TEST_F(AipChoose, LawProposalKeepsOnlyValuesInTheRange)
{
    static AipLawRow s_row;
    aip_Hooks.lawRow = [](int row, AipLawRow* out) {
        *out = s_row;
        return row >= 0 && row < 29;
    };
    Spieler& p = person(4);
    p.profil[3][0] = 4.0f;      // row 5 proposes -5
    AmParamBlock plan{}, result{};
    plan.kind = AIP_CHOSEN;
    plan.a = 19;
    plan.d = 5;
    s_privileges = {19};
    s_row = AipLawRow{0, 4, 0};
    EXPECT_EQ(aip_ChoosePrivateAction(0, &p, 0, &plan, &result), 0) << "-5 lies outside 0..4";
    // Both proposals fit (3 - profil[3][0]) x 5 for this row: 4.0 gives -5 and 2.6 gives 2.
    p.profil[3][0] = 2.6f;      // int(0.4 x 5) = 2
    ASSERT_EQ(aip_ChoosePrivateAction(0, &p, 0, &plan, &result), 1);
    EXPECT_EQ(+result.kind, AIP_K_GESETZ);
    EXPECT_EQ(+result.a, 5);
    EXPECT_EQ(+result.b, 2);
    // The proposal is still 2, and a proposal equal to the current value is dropped.
    s_row.cur = 2;
    EXPECT_EQ(aip_ChoosePrivateAction(0, &p, 0, &plan, &result), 0) << "no change";
    // Rows run from 0 to 28, so 29 is the first one the hook refuses.
    plan.d = 29;
    EXPECT_EQ(aip_ChoosePrivateAction(0, &p, 0, &plan, &result), 0);
}

TEST_F(AipChoose, UseGoesThroughTheDispatcher)
{
    static AipPrivContext s_seen;
    static int s_answer;
    aip_Hooks.dispatch = [](int, int32_t, AipPrivContext* c) {
        // The context is copied because the test looks at it after the call has returned. The
        // plan's b arrives as message, the result's a as target and its b as value.
        s_seen = *c;
        return s_answer;
    };
    Spieler& p = person(4);
    AmParamBlock plan{}, result{};
    plan.kind = AIP_CHOSEN;
    plan.a = 28;
    plan.b = AIP_OWN;
    result.kind = AM_K_PERSON;
    result.a = 4711;
    result.b = 3;
    s_answer = 0;
    EXPECT_EQ(aip_UsePrivateAction(&p, &plan, &result), 1);
    EXPECT_EQ(s_seen.message, AIP_OWN);
    EXPECT_EQ(s_seen.target, 4711);
    EXPECT_EQ(s_seen.value, 3);
    // An answer of 0 from the dispatcher counts as used; this nonzero answer makes the call return
    // 0.
    s_answer = 0x40;
    EXPECT_EQ(aip_UsePrivateAction(&p, &plan, &result), 0);
    aip_Hooks.dispatch = nullptr;
    EXPECT_EQ(aip_UsePrivateAction(&p, &plan, &result), 0) << "no dispatcher: not used";
}

using AipVotes = Private;

TEST_F(AipVotes, FavourDecidesOrAbstains)
{
    Spieler& voter = person(4);
    Spieler& first = person(4);
    Spieler& second = person(4);
    // Votes are 1 for the first candidate, 0 for the second and 2 for an abstention. A gap of
    // about 4 points is too small to decide, one of about 6 is enough.
    struct Case {
        int a, c;       // relations of the candidates toward the voter
        int vote;
    };
    // Favour = (relation + 127) x 100 / 255; attributes 0: scores 0.66 x favour.
    const Case cases[] = {
        {105, 89, 2},       // about 60 and 56: abstains
        {127, 105, 1},      // 66 and 60: the first
        {105, 127, 0},
    };
    for (const Case& k : cases) {
        relation(first, voter, k.a);
        relation(second, voter, k.c);
        int reason = -1;
        EXPECT_EQ(aip_CompareFavour(&voter, &first, &second, &reason), k.vote) << k.a << " " << k.c;
        EXPECT_TRUE(reason == 1 || reason == 2);
    }
    int reason = -1;
    // A voter who is a candidate votes for himself whatever the relations are, and the reason is
    // then 0.
    EXPECT_EQ(aip_CompareFavour(&first, &first, &second, &reason), 1);
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(aip_CompareFavour(&second, &first, &second, &reason), 0);
}

TEST_F(AipVotes, PreferredCandidate)
{
    Spieler& voter = person(4);
    Spieler& a = person(4);
    Spieler& b = person(4);
    // Two candidates, an empty place and an id that is not among the candidates: the last two must
    // be passed over.
    const int32_t four[4] = {a.id, b.id, -1, 999999};
    float best = 0.0f;
    DrawRecord rec;
    EXPECT_EQ(aip_CompareFavour2(1, &voter, four, &best), -1) << "all ineligible";
    s_candidates = {a.id, b.id};
    // Favour is 254 x 100 / 255, about 99.6, for a and about 49.8 for b. A clear winner needs no
    // random draw.
    relation(a, voter, 127);
    relation(b, voter, 0);
    EXPECT_EQ(aip_CompareFavour2(1, &voter, four, &best), a.id);
    EXPECT_NEAR(best, 254.0f * 100.0f / 255.0f, 0.01f);
    EXPECT_EQ(rec.draws(), 0);
    relation(b, voter, 127);
    const int32_t tie = aip_CompareFavour2(1, &voter, four, &best);
    EXPECT_TRUE(tie == a.id || tie == b.id);
    // The count runs from the start of the test, so the tie costs exactly one draw and the earlier
    // calls none.
    EXPECT_EQ(rec.draws(), 1);
    EXPECT_EQ(aip_CompareFavour2(2, &voter, four, &best), -1) << "no such office";
}

// ---- The camp's methods --------------------------------------------------------------------

class AipMethods : public Private {
protected:
    GebaeudeInst* camp = nullptr;
    Spieler* gypsy = nullptr;
    Spieler* target = nullptr;
    void SetUp() override
    {
        // The base has to run first, since person() and town.werkstatt need the built town.
        Private::SetUp();
        ASSERT_EQ(aip_RegisterMethods(), 1);
        gypsy = &person(4);
        gypsy->beruf = uint8_t(gm_GetBerufCode(14, 1));
        target = &person(4);
        camp = town.werkstatt;
        camp->besitzer = gypsy->index;
        // This changes the prototype and not the single building, so every building with the same
        // prot gets these values.
        GebaeudeProt& gp = lpGebaeudePROT[camp->prot];
        gp.kategorie = 31;
        // Three part positions nobody fills.
        gp.teile[0] = 901;
        gp.teile[1] = 902;
        gp.teile[2] = 903;
        gp.teile[3] = 0;
        gm_NewObjekt(camp->id, 650, 1);
        gm_NewObjekt(camp->id, 630, 1);
        // The contacts: the target, who holds an office of council 1, is his only one.
        static int32_t s_target;
        s_target = target->id;
        target->officeType = 11;
        // The target's relation to the camp's owner is set to the lowest value used here, the
        // opposite end from a favourable 127.
        relation(*target, *gypsy, -127);
        ai_PolHooks.personPasses = [](int, int, const AiPersonFilter*) { return 1; };
        // The type splits into council and rank by tens, so the target's office 11 is council 1,
        // rank 1.
        ai_PolHooks.officeType = [](int type, int* council, int* rank) {
            *council = type / 10;
            *rank = type % 10;
            return true;
        };
        ai_PolHooks.heldOffices = [](int council, int max, AiHeldOffice* out) {
            if (council != 1 || max < 1)
                return 0;
            out[0] = AiHeldOffice{s_target, 11};
            return 1;
        };
        gm_SetI32(gypsy, SP_AKTIONSPUNKTE, 10);
    }
    void setMoney(int32_t amount) { ASSERT_TRUE(aif_SetCash(*gypsy, amount)); }
};

TEST_F(AipMethods, CurseStrengthFollowsTheMoney)
{
    struct Case {
        int32_t money;
        bool plans;
        int maxStrength;
    };
    // d = 3: n = 2 while int(money / 4) > 64000, 1 above 32000, else no curse.
    const Case cases[] = {{4 * 64001, true, 2}, {4 * 64000, true, 1}, {4 * 32001, true, 1}, {4 * 32000, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.money);
        setMoney(c.money);
        // The list is built before planning because the plan finds its target among the owner's
        // contacts.
        amt_BuildContactList(gypsy);
        AmParamBlock b1{}, b2{};
        const int r = am_PlanVerfluchen(0, gypsy, 0, &b1, &b2);
        if (!c.plans) {
            EXPECT_EQ(r, 0);
            continue;
        }
        ASSERT_EQ(r, 69);
        EXPECT_EQ(+b1.a, target->id);
        EXPECT_LE(+b1.b, c.maxStrength);
        // The cost is 32000 for each step of strength, with one step as the least: strength 2
        // costs 64000, and strength 0 still costs 32000.
        EXPECT_EQ(+b1.d, std::max(int(b1.b), 1) * 32000);
    }
}

TEST_F(AipMethods, CursePaysItsCostChecked)
{
    setMoney(100000);
    AmParamBlock b1{}, b2{};
    // The block is filled by hand the way the plan leaves it, with the target in a, the strength
    // in b and the cost in d.
    b1.kind = AM_K_PERSON;
    b1.a = target->id;
    b1.b = 1;
    b1.d = 32000;
    aif_Record(true);
    ASSERT_EQ(am_ActVerfluchen(gypsy, &b1, &b2), 69);
    aif_Settle();
    aif_Record(false);
    EXPECT_EQ(gm_GetStadtObjektMenge(gypsy, eval_CurrentMarket()), 100000 - 32000) << "the person pays, gains nothing";
    EXPECT_TRUE(+gypsy->officeFlags & 0x10);
    // Without the money the whole group is refused: no flag, no curse.
    gypsy->officeFlags = 0;
    setMoney(100);
    aif_Record(true);
    // The return value is not checked, since the refusal shows only once the commands have been
    // settled.
    am_ActVerfluchen(gypsy, &b1, &b2);
    aif_Settle();
    aif_Record(false);
    EXPECT_EQ(gm_GetStadtObjektMenge(gypsy, eval_CurrentMarket()), 100);
    EXPECT_FALSE(+gypsy->officeFlags & 0x10);
    EXPECT_EQ(std::count(aif_Executed().begin(), aif_Executed().end(), int(CM_CREATE_HE)), 0);
}

TEST_F(AipMethods, HomageAndRegisteredCallbacks)
{
    AmParamBlock b1{}, b2{};
    b1.kind = AM_K_PERSON;
    b1.a = target->id;
    b1.d = 3;
    aif_Record(true);
    ASSERT_EQ(am_ActEhrerbietung(gypsy, &b1, &b2), 71);
    aif_Settle();
    aif_Record(false);
    EXPECT_TRUE(+gypsy->officeFlags & 0x20);
    // The 3 in the block's d is the price in action points: 10 - 3 = 7.
    EXPECT_EQ(gm_GetI32(gypsy, SP_AKTIONSPUNKTE), 7);
    gypsy->officeFlags = 0x20;
    EXPECT_EQ(am_PlanEhrerbietung(0, gypsy, 0, &b1, &b2), 0) << "homage done";
    // With the flag gone, the profession is the only thing changed that can still stop the plan.
    gypsy->officeFlags = 0;
    gypsy->beruf = uint8_t(gm_GetBerufCode(4, 1));
    EXPECT_EQ(am_PlanEhrerbietung(0, gypsy, 0, &b1, &b2), 0) << "no grade in line 14";
    // Empties the table first, so the entries checked below can only come from the new
    // registration.
    am_ClearMethods();
    ASSERT_EQ(aip_RegisterMethods(), 1);
    EXPECT_EQ(am_Methods[68].plan, am_PlanBlutrache);
    EXPECT_EQ(am_Methods[69].act, am_ActVerfluchen);
    EXPECT_EQ(am_Methods[70].plan, am_PlanTheater);
    EXPECT_EQ(am_Methods[71].act, am_ActEhrerbietung);
    EXPECT_EQ(am_Methods[69].flags, 0x1c3u);
}

}  // namespace aip_private
