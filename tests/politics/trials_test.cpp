// A trial's crimes tied and released, the charges' wording, the punishments and the
// price of a crime.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "politics/core/gs_crimes.h"
#include "politics/core/gs_queries.h"
#include "politics/gs_wording.h"
#include "tests/politics/crime_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_law.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_leben.h"
#include "world/gm_spieler.h"

namespace {

using Trials = CrimeTest;

// Forty evidenced crimes against a list of 32 separate the two limits: the request ties all of
// them, while the query fills only the caller's 32 places.
TEST_F(Trials, ATrialTiesTheEvidencedOpenCrimesAndListsThe32First)
{
    const Spieler* accused = Person(4);
    const Spieler* accuser = Person(6);
    const Spieler* other = Person(4);
    int first = -1;
    for (int i = 0; i < 40; ++i) {
        const int c = Crime(21, accused->id);
        // Keeps the index of the first crime; the later rounds leave it alone.
        first = first < 0 ? c : first;
        Evidence(accuser->id, c);
    }
    // Two crimes that must stay free: one the accuser has no evidence for, and one he can prove
    // but which another person committed.
    const int unevidenced = Crime(21, accused->id);
    const int otherCrime = Crime(21, other->id);
    Evidence(accuser->id, otherCrime);
    // The last argument 1 ties the crimes to trial 4242; the same request with 0 releases them
    // further down.
    EXPECT_EQ(cmt_Wait(cm_RequestSetProzess(accuser->id, accused->id, 4242, 1)), 1);
    int idx[32];
    ASSERT_EQ(gs_GetStraftatenOfProzess(4242, idx), 32);
    EXPECT_EQ(idx[0], first);
    int tied = 0;
    // A tied crime carries the trial's number as its zustand, so the table itself shows all 40,
    // beyond what the list can hold.
    for (const Straftat& s : gs_Straftat)
        tied += s.zustand == 4242;
    EXPECT_EQ(tied, 40);
    // The value 1 is that of an open crime tied to no trial.
    EXPECT_EQ(+gs_Straftat[unevidenced].zustand, 1);
    EXPECT_EQ(+gs_Straftat[otherCrime].zustand, 1);
    EXPECT_EQ(cmt_Wait(cm_RequestSetProzess(other->id, accused->id, 4243, 1)), 2) << "no evidence: result 2";
    EXPECT_EQ(cmt_Wait(cm_RequestSetProzess(accuser->id, accused->id, 4242, 0)), 1);
    EXPECT_EQ(gs_GetStraftatenOfProzess(4242, idx), 0);
    // The 40 released crimes and the one without evidence are still there; releasing deletes
    // nothing.
    EXPECT_EQ(gs_CountStraftaten(accused->id), 41);
}

TEST_F(Trials, TheChargesWording)
{
    pol_Text(5225, "Schlaegereien");
    pol_Text(5226, "Schlaegerei");
    pol_Text(5191, "Unfug");
    const Spieler* p = Person(4);
    // A copy, so the changes of type, value and day below do not reach the table.
    const Straftat brawl = gs_Straftat[Crime(21, p->id)];
    char out[256];
    // The count picks the wording: 2 takes the plural text 5225, 1 the singular 5226.
    gs_FormatAnklage(out, sizeof out, &brawl, 2);
    EXPECT_STREQ(out, "Schlaegereien");
    gs_FormatAnklage(out, sizeof out, &brawl, 1);
    EXPECT_STREQ(out, "Schlaegerei");
    Straftat s = brawl;
    s.typ = 9;
    gs_FormatAnklage(out, sizeof out, &s, 1);
    EXPECT_STREQ(out, "Hm, das ist doch nicht verboten");
    s.typ = 29;
    // A known content shows that type 29 writes nothing at all, not even an empty string.
    std::strcpy(out, "unchanged");
    gs_FormatAnklage(out, sizeof out, &s, 1);
    EXPECT_STREQ(out, "unchanged");
    s.typ = 2;
    s.wert = 1;
    // The wording changes between day 116 and day 117, with type and value the same.
    s.zeit.tag = 116;
    EXPECT_EQ(gs_GlaubensWortlaut(&s), 5114);
    s.zeit.tag = 117;
    EXPECT_EQ(gs_GlaubensWortlaut(&s), 5116);
}

TEST_F(Trials, TheTitlePunishmentAndItsGuard)
{
    const struct {
        // The titles before and after: 6 falls to 2, 2 falls to 1, and 1 stays, so the punishment
        // does not go below 1.
        int before, after;
    } cases[] = {{1, 1}, {2, 1}, {6, 2}};
    for (const auto& c : cases) {
        Spieler* p = Person(4);
        p->stand = uint8_t(c.before);
        EXPECT_EQ(gs_CheckStrafe(p, 7), 0);
        gs_ExecStrafe(p, 7);
        Drain();
        EXPECT_EQ(+p->stand, +c.after) << "from title " << c.before;
    }
    Spieler* p = Person(4);
    p->stand = 0;
    // The check gives a reason as a negative number: -4 when the person has nothing to lose, -3
    // for punishment 10, -1 for no person. Carrying out a refused punishment must queue no
    // command.
    EXPECT_EQ(gs_CheckStrafe(p, 7), -4);
    gs_ExecStrafe(p, 7);
    EXPECT_EQ(cm_SendListLength(), 0) << "no promotion from title 0";
    EXPECT_EQ(gs_CheckStrafe(p, 5), -4) << "no office";
    EXPECT_EQ(gs_CheckStrafe(p, 10), -3);
    EXPECT_EQ(gs_CheckStrafe(nullptr, 0), -1);
    gs_ExecStrafe(p, 5);
    EXPECT_EQ(cm_SendListLength(), 0);
}

TEST_F(Trials, TheFineIsThreePerCentTakenFourTimes)
{
    pol_Text(5438, "%i mal %i");
    const Spieler* p = Person(4);
    Money(p, 100000);
    // The fine is worked out from the wealth, so this has to hold first: 3 per cent of 100000 is
    // 3000.
    ASSERT_EQ(gm_GetPersonWealth(p->index), 100000);
    EXPECT_EQ(gs_GetGeldstrafe(p), 3000);
    gs_ExecStrafe(p, 3);
    Drain();
    // The punishment queues one event that carries the rate and the number of payments, 3000 and
    // 4.
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];
    EXPECT_EQ(e[4], 91);
    EXPECT_EQ(by_GetI32(e.data() + 8), +p->id);
    EXPECT_EQ(by_GetI32(e.data() + 88), 3000);
    EXPECT_EQ(by_GetI32(e.data() + 92), 4);
    EXPECT_EQ(e[54], 1);
    EXPECT_EQ(by_GetU16(e.data() + 44), 10) << "due an hour from nine";
    char out[64];
    gs_FormatStrafe(p, 3, out, sizeof out);
    EXPECT_STREQ(out, "4 mal 3000");
}

TEST_F(Trials, AnExecutionCallsTheTownForTomorrowAtTen)
{
    for (int kind : {4, 6}) {
        // Emptied for each kind, so that exactly one scene is expected in each round.
        cutscenes.clear();
        Spieler* p = Person(kind);
        gs_ExecStrafe(p, 9);
        Drain();
        ASSERT_EQ(cutscenes.size(), 1u) << kind;
        const auto& c = cutscenes[0];
        EXPECT_EQ(c[8], 5);
        // The two values differ only in bit 0x80: 34 + 128 = 162 for a person of kind 6.
        EXPECT_EQ(c[38], kind == 6 ? 162 : 34);
        EXPECT_EQ(by_GetI32(c.data() + 24), Jetzt.tag + 1);
        EXPECT_EQ(by_GetU16(c.data() + 28), 10);
        EXPECT_EQ(by_GetI32(c.data() + 52), +p->id) << "the convicted first";
        // The convicted is marked absent at once, although the scene is due only tomorrow.
        EXPECT_EQ(+p->abwesend, 255);
    }
}

TEST_F(Trials, ThePriceOfACrime)
{
    const Spieler* p = Person(4);
    const Spieler* buyer = Person(6);
    const int c = Crime(21, p->id);
    // A price no calculation here gives, so an untouched output can be recognised.
    int32_t price = -7;
    uint16_t who = 0;
    int law = -1;
    ASSERT_TRUE(gs_GetStraftatInfo(gs_Straftat[c].stId, buyer, &price, &who, &law));
    const float f = gm_GetFavour(p->index, buyer->index, 1);
    const float a = float(gm_GetAmtStufe(p->index, 1));
    // Favour scales the price and the office step adds to the law's weight. With favour 0 and step
    // 0 it would be 0.5 * 5 * 1600 = 4000.
    EXPECT_EQ(price, int32_t((f * 0.005f + 0.5f) * (5.0f + a) * 1600.0f)) << "law 21 weighs 5";
    EXPECT_EQ(who, +p->index);
    EXPECT_EQ(law, 21);
    price = -7;
    const int harmless = Crime(0, p->id);
    const int orphan = Crime(21, 987654);
    // Four ways to get no price: two ids of no crime, a crime of law 0, and a crime whose culprit
    // id belongs to nobody.
    for (int32_t id : {-1, 99999, gs_Straftat[harmless].stId, gs_Straftat[orphan].stId})
        EXPECT_FALSE(gs_GetStraftatInfo(id, buyer, &price, &who, &law)) << id;
    EXPECT_EQ(price, -7) << "outputs untouched";
}

TEST_F(Trials, ClosingCrimesDeletesThemWithTheirEvidence)
{
    const Spieler* p = Person(4);
    const Spieler* h = Person(6);
    int32_t ids[3];
    for (int i = 0; i < 3; ++i) {
        const int c = Crime(21, p->id, 1, 10);
        Evidence(h->id, c);
        ids[i] = gs_Straftat[c].stId;
    }
    // The second id belongs to no crime; the result counts only what was found, so it is 1 and not
    // 2.
    const int32_t listed[2] = {ids[0], 55555};
    EXPECT_EQ(gs_ClearStraftaten(p->id, 2, listed), 1);
    Drain();
    EXPECT_EQ(gs_FindStraftat(ids[0]), -1);
    // Two crimes are left and the limit is 1, so the earlier one goes and ids[2] stays.
    EXPECT_EQ(gs_CloseOffeneStraftaten(p->id, 1), 1);
    Drain();
    EXPECT_EQ(gs_FindStraftat(ids[1]), -1);
    EXPECT_GE(gs_FindStraftat(ids[2]), 0);
    // One of three pieces of evidence remains, so the other two went with their crimes.
    EXPECT_EQ(gs_CountBeweiseGegen(p->id, h->index), 1);
}

}  // namespace
