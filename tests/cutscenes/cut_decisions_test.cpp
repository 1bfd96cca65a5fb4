// Participants' decisions in a single-player game, command 38 and its senders, the
// beat and the cutscene random generator.
#include "tests/cutscenes/cut_fixture.h"

#include <string>
#include <vector>

#include "cutscenes/cut_frame.h"
#include "cutscenes/cut_random.h"
#include "cutscenes/cut_services.h"
#include "world/cm_exec.h"
#include "world/exec/ex_events.h"

namespace {

using CutDecisions = CutTest;

std::vector<int> s_order;

// Both callbacks note the slot and draw, so the round's restore shows.
void decide(CutDecision* d, const char* who)
{
    s_order.push_back(cut_DecisionIndex);
    d->daten[0] = uint8_t(cut_rnd(200));
    std::snprintf(d->text, sizeof d->text, "%s %i", who, int(d->person));
}
void localDecide(CutDecision* d, void*) { decide(d, "local"); }
void remoteDecide(CutDecision* d, void*) { decide(d, "remote"); }

TEST_F(CutDecisions, ASequentialRoundGoesInSlotOrderPastHolesAndRestoresTheGenerator)
{
    cut_SetType(1, nullptr, localDecide, remoteDecide, nullptr, 0);
    Cut c = request(1, {rival, meister, player, rival});
    c.teilnehmer[1] = -1;       // removed
    c.teilnehmer[3] = 999999;   // gone before his turn
    ASSERT_EQ(create(c), CM_SUCCESS);
    Cut* q = cut_FindCut(1);
    cut_Running = q;
    s_order.clear();
    cut_randseed(4711);
    const int32_t round = cut_DecisionRound;
    cut_GatherDecisions(q, nullptr);
    EXPECT_EQ(s_order, (std::vector<int>{0, 2}));
    EXPECT_EQ(std::string(cut_Decisions[0].text), "remote " + std::to_string(rival));
    EXPECT_EQ(std::string(cut_Decisions[2].text), "local " + std::to_string(player));
    EXPECT_EQ(cut_Decisions[1].person, -1);
    EXPECT_EQ(q->teilnehmer[3], -1);
    EXPECT_EQ(cut_getrandseed(), 4711u);
    EXPECT_EQ(cut_DecisionRound, round + 1);
    EXPECT_EQ(cut_PrevParticipant(q, 2), 0);
    EXPECT_EQ(cut_PrevParticipant(q, 3), 2);
    EXPECT_EQ(cut_PrevParticipant(q, 1), 0);
}

TEST_F(CutDecisions, ResetsFillPersonsAndClearCombatOrders)
{
    Cut c = request(3, {player, -1, rival});
    ASSERT_EQ(create(c), CM_SUCCESS);
    const Cut* q = cut_FindCut(1);
    cut_Decisions[0].daten[0] = 7;
    cut_ResetDecisions(q);
    for (int i = 0; i < CUT_DECISIONS; ++i) {
        EXPECT_EQ(cut_Decisions[i].inUse, 1);
        EXPECT_EQ(cut_Decisions[i].printed, 1);
        EXPECT_EQ(cut_Decisions[i].decided, 0);
    }
    EXPECT_EQ(cut_Decisions[2].person, rival);
    EXPECT_EQ(cut_Decisions[1].person, -1);
    int32_t first = 0, second = 1;
    std::memcpy(&first, cut_Decisions[0].daten + 44 * 15, 4);
    std::memcpy(&second, cut_Decisions[0].daten + 44 * 15 + 4, 4);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(cut_AllDecided(q));
    cut_Decisions[0].decided = cut_Decisions[2].decided = 1;
    EXPECT_TRUE(cut_AllDecided(q));     // the hole is not waited for
    // Without a request every record is free of persons; the round end does this.
    ASSERT_NE(cut_RoundEndHooks.resetDecisions, nullptr);
    cut_RoundEndHooks.resetDecisions();
    EXPECT_EQ(cut_FindParticipant(rival), nullptr);
}

// Command 38 as another machine sent it: sender byte, attachment, executor.
int receive(int sender, int32_t person, int32_t request, const CutDecision& d)
{
    cm_Command r = cmt_Record(CM_SEND_CUT_INFO);
    r.sender = uint8_t(sender);
    r.slot = -1;
    cm_SetI32(&r, 16, person);
    cm_SetI32(&r, 20, request);
    cm_SetAttachedData(&d, sizeof d);
    cm_CmdStatus st{};
    return cm_ExSendCutInfo(&r, &st);
}

TEST_F(CutDecisions, AReceivedDecisionKeepsItsRecordsOwnWordsAndComesOnlyFromItsSender)
{
    ASSERT_EQ(create(request(10, {player, rival})), CM_SUCCESS);
    Cut* q = cut_FindCut(1);
    q->master = meister;
    cut_Running = q;
    cut_ResetDecisions(q);
    SpielerTab[town.spieler].art = RELATIVE_PLAYER;      // a human of another machine
    cm_SetSenderPerson(1, player);
    cm_SetSenderPerson(2, meister);
    CutDecision sent;
    std::memset(&sent, 'x', sizeof sent);    // forged words and an endless text
    sent.decided = 0;
    struct Case {
        int sender;
        int32_t person;
        int accepted;
    } cases[] = {
        {2, player, 0},     // only the player speaks for himself
        {1, rival, 0},      // a computer person's decision comes from the master's machine
        {1, player, 1},
        {2, rival, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(receive(c.sender, c.person, 1, sent) == 0, c.accepted == 1) << c.sender << " " << c.person;
    // The server holds no decisions: it passes them on, a human's only from his machine.
    cm_SetServerRules(true);
    const CutDecision before = cut_Decisions[0];
    EXPECT_NE(receive(2, player, 1, sent), 0);
    EXPECT_EQ(receive(1, player, 1, sent), 0);
    EXPECT_EQ(receive(1, rival, 7, sent), 0);
    EXPECT_EQ(std::memcmp(&before, &cut_Decisions[0], sizeof before), 0);
    cm_SetServerRules(false);
    cm_ClearSenderPersons();
    for (int i : {0, 1}) {
        const CutDecision& d = cut_Decisions[i];
        EXPECT_EQ(d.inUse, 1);
        EXPECT_EQ(d.person, i == 0 ? player : rival);
        EXPECT_EQ(d.decided, 1);
        EXPECT_EQ(d.ready, 0);
        EXPECT_EQ(d.printed, 0);
        EXPECT_EQ(d.text[CUT_DECISION_TEXT - 1], 0);
        EXPECT_EQ(d.daten[711], 'x');
    }
    // An ended request's decision changes nothing; a person without a record is refused.
    cut_ResetDecisions(q);
    cut_Running = nullptr;
    EXPECT_EQ(receive(0, player, 1, sent), 0);
    EXPECT_EQ(cut_Decisions[0].decided, 0);
    EXPECT_NE(receive(0, meister, 1, sent), 0);
    EXPECT_NE(receive(0, -1, 1, sent), 0);
}

TEST_F(CutDecisions, TheBeatMarksAPassedDeadline)
{
    cut_Beat = 5;
    cut_Deadline = 6;
    cut_DeadlinePassed = 1;
    cut_BeatTick();     // 6 < 5: not yet
    EXPECT_EQ(cut_DeadlinePassed.load(), 0);
    cut_BeatTick();
    EXPECT_EQ(cut_DeadlinePassed.load(), 0);
    cut_BeatTick();     // 6 < 7
    EXPECT_EQ(cut_DeadlinePassed.load(), 1);
    EXPECT_EQ(cut_Beat.load(), 8);
}

TEST(CutRandom, DrawsAreTheSameFromTheSameSeed)
{
    cut_randseed(0);
    EXPECT_EQ(cut_rnd(0), 0u);
    EXPECT_EQ(cut_getrandseed(), 0u);
    EXPECT_EQ(cut_rnd(100), 0u);
    EXPECT_EQ(cut_getrandseed(), 12345u);
    std::vector<uint32_t> a, b;
    cut_randseed(99);
    for (int i = 0; i < 50; ++i)
        a.push_back(cut_rnd(32767));
    cut_randseed(99);
    for (int i = 0; i < 50; ++i)
        b.push_back(cut_rnd(32767));
    EXPECT_EQ(a, b);
    for (uint32_t v : a)
        EXPECT_LT(v, 32767u);
    cut_randseed(1);
    const float f = cut_rndfloat();
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 1.0f);
}

}  // namespace

namespace {

using CutServices = CutTest;

TEST_F(CutServices, ASilentMachinePresentsNothing)
{
    cut_Silent = true;
    cut_RainEffect = nullptr;
    cut_StartRain(400);
    EXPECT_EQ(cut_RainEffect, nullptr);
    cut_StopRain();
    EXPECT_EQ(cut_RainEffect, nullptr);
    cut_Silent = false;
}

}  // namespace
