// The council decisions between two rounds: the planning with and without a session,
// the computer members' votes on elections and motions, and the reset afterwards.
#include <gtest/gtest.h>

#include "ai/ai_cut_hooks.h"
#include "politics/core/amt_table.h"
#include "politics/offices/amt_elections.h"
#include "tests/politics/pol_fixture.h"
#include "tests/support/command_layer.h"
#include "world/gm_leben.h"
#include "world/gm_spieler.h"

namespace {

// The votes the test gives: each call counted, the choice fixed.
struct Votes {
    // calls counts the comparisons made for motions, calls2 the choices made among applicants.
    int calls = 0, calls2 = 0;
    int favour = 2;             // 0 challenger, 1 holder, 2 undecided
    int pick = -1;              // index of the applicant chosen, -1 none
};
// At file level because the hook lambdas capture nothing; SetUp puts it back to its defaults, so
// no test sees the counts or choices of another.
Votes s_votes;

class Elections : public PolTest {
protected:
    void SetUp() override
    {
        PolTest::SetUp();
        s_votes = Votes{};
        // The hooks are copied as a whole before two of them are replaced, and TearDown writes the
        // copy back so that later tests get the real votes again.
        saved = ai_CutHooks;
        ai_CutHooks.compareFavour = [](const Spieler*, const Spieler*, const Spieler*) {
            ++s_votes.calls;
            return s_votes.favour;
        };
        ai_CutHooks.compareFavour2 = [](int, const Spieler*, const int32_t ids[4]) {
            // pick is a place in the list of applicants, but the hook must answer with a person's
            // id, hence the lookup. -1 means that the voter chooses nobody.
            ++s_votes.calls2;
            return s_votes.pick < 0 ? -1 : ids[s_votes.pick];
        };
    }
    void TearDown() override
    {
        ai_CutHooks = saved;
        PolTest::TearDown();
    }
    // The first seat of a type.
    static int seat(int type)
    {
        // Callers use the result directly as an index into amt_Aemter, so they must ask only for
        // types that the table contains.
        for (int r = 0; r < AMT_SEATS; ++r)
            if (amt_Aemter[r].type == type)
                return r;
        return -1;
    }
    // A computer person holding the seat of the type.
    Spieler* member(int type)
    {
        // The table's side of the office is written here too: without the holder and the held
        // state on the seat the planning would not see this person as a member.
        Spieler* s = Person(3, type);
        amt_Aemter[seat(type)].holder = s->id;
        amt_Aemter[seat(type)].state = AMT_HELD;
        return s;
    }
    Spieler* applicant(int kind, int type)
    {
        // An application is kept in two places, the person's appliedOffice and the seat's count of
        // applicants, and both have to agree. The seat is opened by the caller beforehand.
        Spieler* s = Person(kind);
        s->appliedOffice = uint8_t(type);
        ++amt_Aemter[seat(type)].applicants;
        return s;
    }
    AiCutHooks saved{};
};

TEST_F(Elections, OneComputerApplicantIsSeatedWithoutASession)
{
    pol_Open(seat(1));
    Spieler* a = applicant(3, 1);
    // 0 means that no session is needed: the planning has already settled everything, here by
    // giving the seat to the only applicant.
    EXPECT_EQ(amt_PlanSitzungen(), 0);
    EXPECT_EQ(amt_Aemter[seat(1)].holder, a->id);
    EXPECT_EQ(amt_Aemter[seat(1)].state, AMT_HELD);
    EXPECT_EQ(s_votes.calls2, 0) << "one applicant needs no vote";
}

TEST_F(Elections, TwoApplicantsGoByTheVotesOrByADraw)
{
    pol_Open(seat(1));
    Spieler* voter = member(2);   // rank 2 votes on rank 1
    Spieler* a = applicant(3, 1);
    Spieler* b = applicant(3, 1);
    ASSERT_TRUE(amt_HasStimmrecht(voter, 1));
    // Place 1 in the list is the second applicant, so b winning shows that the vote was followed
    // and not simply the order of application.
    s_votes.pick = 1;
    EXPECT_EQ(amt_PlanSitzungen(), 0);
    EXPECT_EQ(amt_Aemter[seat(1)].holder, b->id) << "the one vote decides";
    EXPECT_EQ(s_votes.calls2, 1);

    // Nobody able to vote: both have 0 votes, one of them is drawn.
    amt_ResetAemterStatus();
    pol_Open(seat(4));
    Spieler* c = applicant(3, 4);
    Spieler* d = applicant(3, 4);
    s_votes.pick = -1;
    EXPECT_EQ(amt_PlanSitzungen(), 0);
    // With no votes the draw may fall on either applicant, so the test accepts both and nobody
    // else.
    const int32_t won = amt_Aemter[seat(4)].holder;
    EXPECT_TRUE(won == c->id || won == d->id);
    (void)a;
}

TEST_F(Elections, AMotionOfADeadChallengerIsDroppedAndNotVotedAgain)
{
    Spieler* h = member(2);
    Spieler* c = member(1);
    // A reference into the table, so the checks after the planning read the seat as the planning
    // left it.
    Amt& s = amt_Aemter[seat(2)];
    s.state = AMT_CHALLENGED;
    s.challenger = c->id;
    c->lebt = 0;
    // Another member is seated so that somebody could vote. Only then does a count of 0 calls show
    // that the motion was dropped before the voting.
    member(3);
    EXPECT_EQ(amt_PlanSitzungen(), 0);
    EXPECT_EQ(s.holder, h->id);
    EXPECT_EQ(s.state, AMT_HELD);
    EXPECT_EQ(s.challenger, -1);
    EXPECT_EQ(s_votes.calls, 0) << "the settled motion is not voted again";
}

TEST_F(Elections, AMotionAgainstADeadHolderClosesTheSeatUntilTheReset)
{
    Spieler* h = member(2);
    Spieler* c = member(1);
    Amt& s = amt_Aemter[seat(2)];
    s.state = AMT_CHALLENGED;
    s.challenger = c->id;
    h->lebt = 0;
    // The planning empties the seat but leaves it closed, so it can't be filled in the same round.
    // Only the reset opens it, and by then the dead holder's own officeType is cleared as well.
    EXPECT_EQ(amt_PlanSitzungen(), 0);
    EXPECT_EQ(s.state, AMT_CLOSED);
    EXPECT_EQ(s.holder, -1);
    amt_ResetAemterStatus();
    EXPECT_EQ(s.state, AMT_OPEN);
    EXPECT_EQ(h->officeType, 0);
}

TEST_F(Elections, TheMembersVotesDeposeOrConfirmAndMoveTheirRelations)
{
    // Choice 0 speaks for the challenger and deposes the holder. Choice 1 confirms him, and so
    // does 2, since undecided votes give the challenger no majority.
    struct Case {
        int favour;
        uint8_t state;
        bool deposed;
    } cases[] = {{0, AMT_OPEN, true}, {1, AMT_HELD, false}, {2, AMT_HELD, false}};
    for (const Case& k : cases) {
        // Offices and persons are cleared for every case, otherwise the members and the relations
        // changed by the last vote would carry over into the next.
        amt_Init();
        gm_ClearSpieler();
        Spieler* h = member(2);
        Spieler* c = member(1);
        Spieler* m = member(3);
        Amt& s = amt_Aemter[seat(2)];
        s.state = AMT_CHALLENGED;
        s.challenger = c->id;
        s_votes.favour = k.favour;
        // The relation is read before the vote because only its direction is checked: it falls
        // after a vote against the holder and rises otherwise, even when the member was undecided.
        const int32_t before = gm_GetRelation(m->index, h->index);
        EXPECT_EQ(amt_PlanSitzungen(), 0);
        EXPECT_EQ(s.state, k.state) << k.favour;
        EXPECT_EQ(s.holder, k.deposed ? -1 : h->id) << k.favour;
        // The stub's vote is every member's, the holder's and challenger's too.
        if (k.favour == 0)
            EXPECT_LT(gm_GetRelation(m->index, h->index), before);
        else
            EXPECT_GT(gm_GetRelation(m->index, h->index), before) << k.favour;
    }
}

TEST_F(Elections, AHumanInCouncilSixLeavesTheLowerCouncilsToTheSession)
{
    // Type 22 belongs to council 6 and type 1 to council 1. The human applies only in council 6,
    // so that council alone needs a session.
    const int six = seat(22), one = seat(1);
    pol_Open(six);
    pol_Open(one);
    Spieler* human = applicant(6, 22);
    applicant(3, 1);
    EXPECT_EQ(amt_NeedsSitzung(6), 1);
    EXPECT_EQ(amt_NeedsSitzung(1), 0);
    // 1 announces a session. The lone computer applicant for council 1, who would otherwise be
    // seated at once, now has to wait because a higher council is still to be decided.
    EXPECT_EQ(amt_PlanSitzungen(), 1);
    EXPECT_EQ(amt_Aemter[one].state, AMT_OPEN) << "council 1 waits for the session";
    EXPECT_EQ(amt_Aemter[one].holder, -1);
    human->abwesend = 2;
    EXPECT_EQ(amt_NeedsSitzung(6), 0) << "an absent human needs no session";
}

TEST_F(Elections, TheResetClearsEveryApplicationAndOpensVacantSeats)
{
    pol_Open(seat(1));
    Spieler* a = applicant(3, 1);
    Spieler* b = applicant(3, 1);
    Spieler* held = member(4);
    // This seat has no holder, so the reset turns closed into open. The held seat of type 4 keeps
    // both its holder and its state.
    amt_Aemter[seat(5)].state = AMT_CLOSED;
    amt_ResetAemterStatus();
    EXPECT_EQ(a->appliedOffice, 0);
    EXPECT_EQ(b->appliedOffice, 0);
    EXPECT_EQ(amt_Aemter[seat(5)].state, AMT_OPEN);
    EXPECT_EQ(amt_Aemter[seat(4)].holder, held->id);
    EXPECT_EQ(amt_Aemter[seat(4)].state, AMT_HELD);
    for (int r = AMT_COUNCIL_SEATS; r < AMT_SEATS; ++r)
        EXPECT_NE(amt_Aemter[r].state, AMT_OPEN) << "guild and high seats are not touched: " << r;
}

TEST_F(Elections, TheMotionTestNeedsAPresentChallengerFromTheCouncil)
{
    Spieler* h = member(2);
    Spieler* c = member(1);
    Amt& s = amt_Aemter[seat(2)];
    s.state = AMT_CHALLENGED;
    s.challenger = c->id;
    // The first argument is the council to test. The same motion counts for council 1, where the
    // challenger sits, and not for council 2.
    EXPECT_EQ(amt_IsAbsetzungGueltig(1, &s), 1);
    EXPECT_EQ(amt_IsAbsetzungGueltig(2, &s), 0) << "the challenger sits in council 1";
    c->abwesend = 1;
    EXPECT_EQ(amt_IsAbsetzungGueltig(1, &s), 0);
    // The challenger is made present again before the holder dies, so that each refusal has a
    // single cause.
    c->abwesend = 0;
    h->lebt = 0;
    EXPECT_EQ(amt_IsAbsetzungGueltig(1, &s), 0);
}

}  // namespace
