// The round end: a worker's favour by wage and hours, the bank owner's top-up, the
// master examination and the client without the round's global work.
#include <cstddef>

#include "app/spine.h"
#include "app/spine_round.h"
#include "base/error.h"
#include "events/core/he_pool.h"
#include "tests/roundend/re_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// The base class opens the tiny town before a test body runs, so worker() can rely on
// town.werkstatt being there.
class RoundEnd : public RoundEndTest {
protected:
    // A worker of the first worker slot in the player's joinery.
    uint16_t worker()
    {
        const uint16_t w = gm_NewSpieler(0, -1, -1, 30, nullptr, 0, 0, 0);
        // The new person is tied to the joinery by its handle and takes the kind of worker code 0,
        // so the base wage that applies to him is arbeiterLohn[0], the entry the wage tests set.
        SpielerTab[w].hArbeit = gm_HandleOfGebaeude(town.werkstatt);
        SpielerTab[w].dienerArt = gm_GebProt(town.werkstatt->prot)->arbeiterCode[0];
        return w;
    }
};

TEST_F(RoundEnd, AWorkersFavourFollowsWageAndHours)
{
    // The change does not grow in step with the distance from 100: wage 99 with 101 hours already
    // costs 2, while 70 with 130 costs 16. The mirrored pair 130 and 70 gains the same 16.
    struct Case {
        int lohn, stunden, change;
    } cases[] = {{70, 130, -16}, {100, 100, 0}, {130, 70, 16}, {99, 101, -2}};
    // The base wage must be above zero here, since the loop also expects an income from it.
    lpGebaeudePROT[town.werkstatt->prot].arbeiterLohn[0] = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wage " << c.lohn << " hours " << c.stunden);
        const uint16_t w = worker();
        // Starting from 0 lets the favour after the round be compared with the change directly.
        SpielerBeziehung[town.spieler][w] = 0;
        town.werkstatt->lohnStufe = c.lohn;
        town.werkstatt->wert69 = c.stunden;
        main_PersonRound(town.spieler);
        // Commands the round has queued must be carried out before favour and income are read.
        re_Drain();
        EXPECT_EQ(SpielerBeziehung[town.spieler][w], c.change);
        EXPECT_GT(gm_GetI32(&SpielerTab[w], SP_RUNDEN_EINKOMMEN), 0) << "the wage counts as his income";
        // Takes him out of the joinery before the next case hires a fresh worker there.
        SpielerTab[w].hArbeit = 0;
    }
}

TEST_F(RoundEnd, AWageOfNothingSendsNoPaymentButTheFavourStillFollows)
{
    lpGebaeudePROT[town.werkstatt->prot].arbeiterLohn[0] = 0;
    const uint16_t w = worker();
    SpielerBeziehung[town.spieler][w] = 0;
    town.werkstatt->lohnStufe = 130;
    town.werkstatt->wert69 = 70;
    const int32_t cash = eval_GetGeld(&SpielerTab[w]);
    // A payment of 0 that was sent and refused would raise this count, so comparing it tells "not
    // sent" from "sent without effect".
    const unsigned long errors = err_ErrorCount();
    main_PersonRound(town.spieler);
    re_Drain();
    EXPECT_EQ(err_ErrorCount(), errors) << "no payment of 0 was refused";
    EXPECT_EQ(eval_GetGeld(&SpielerTab[w]), cash);
    // The same 16 as for 130 and 70 with a base wage of 2: the favour does not depend on money
    // having flowed.
    EXPECT_EQ(SpielerBeziehung[town.spieler][w], 16);
}

TEST_F(RoundEnd, AComputerBankOwnerBelow160000IsToppedUpBySizeClass)
{
    // The limit is strict: 159999 gains 32000 and ends at 191999, while 160000 gains nothing. A
    // REMOTE_PLAYER gets nothing even with 1000.
    struct Case {
        int kind;
        int32_t cash, gain;
    } cases[] = {{PLAYER, 159999, 32000}, {PLAYER, 160000, 0}, {REMOTE_PLAYER, 1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " cash " << c.cash);
        const uint16_t owner = gm_NewSpieler(c.kind, -1, -1, 40, nullptr, 0, 0, 0);
        GebaeudeInst* bank = gm_NewGebaeude(RE_G_BANK, owner);
        ASSERT_NE(bank, nullptr);
        ASSERT_EQ(gm_GetGebaeudeGroesse(bank), 2);
        // The cash arrives by command and is waited for, so the owner holds it when the round
        // starts. The sum checked below counts on a new person owning nothing before.
        cmt_Wait(cm_RequestPay(SpielerTab[owner].id, -1, 0, c.cash));
        // A value other than 0 makes the clearing visible; it is expected for each case, topped up
        // or not.
        gm_SetI32(bank, GEB_RUNDE, 55);
        main_PersonRound(owner);
        re_Drain();
        EXPECT_EQ(eval_GetGeld(&SpielerTab[owner]), c.cash + c.gain);
        EXPECT_EQ(gm_GetI32(bank, GEB_RUNDE), 0) << "its running values are cleared";
    }
}

TEST_F(RoundEnd, ARoundsBitsAreClearedByCommandWithTheGlobalWork)
{
    // Bits 11 to 13 (0x3800) are the round's and must go; bit 0 is set along with them to show
    // that the rest of the word survives.
    town.werkstatt->flagWort |= 0x3801;
    gm_SetU32(&SpielerTab[town.rivale], SP_STATE_FLAGS, 0xffffffffu);
    re_StartNoting();
    main_RoundEndAs(1);
    re_Drain();
    EXPECT_FALSE(re_StopNoting().empty());
    EXPECT_EQ(town.werkstatt->flagWort & 0x3801, 0x0001u);
    // From a word with every bit set, the bits 0x1f78b8fc are cleared and these remain.
    EXPECT_EQ(gm_GetU32(&SpielerTab[town.rivale], SP_STATE_FLAGS), 0xe0874703u);
    EXPECT_EQ(AktSpieler, town.spieler) << "the last local human";
}

// The change of round clears the round's marks of the state and office words and
// keeps the lasting ones: the engagement, the blackmail, the offices held, the owner's note.
TEST_F(RoundEnd, PersonFlagWordsKeepLastingMarksAndClearTheRounds)
{
    Spieler& s = SpielerTab[town.rivale];
    s.ownerFlags = SP_OWNER_NOTE;
    // The first two bits are expected to last; the other four belong to the round and must be gone
    // afterwards.
    s.stateFlags = 0x40000u | 0x100u | 0x4000000u | 0x8000000u | 0x10000000u | 0x20u;
    s.officeFlags = SP_OFFICE_HELD15 | SP_OFFICE_HIGH35 | SP_OFFICE_NOMINATED37 | 0x20u | 0x80000000u;
    main_RoundEndAs(1);
    re_Drain();
    const uint32_t state = s.stateFlags, office = s.officeFlags, owner = s.ownerFlags;
    EXPECT_EQ(state, 0x40000u | 0x100u) << "engagement and blackmail stay, guild actions clear";
    EXPECT_EQ(office, uint32_t(SP_OFFICE_HELD15 | SP_OFFICE_HIGH35 | SP_OFFICE_NOMINATED37));
    EXPECT_EQ(owner, uint32_t(SP_OWNER_NOTE)) << "the owner's note word is not a round's mark";
}

TEST_F(RoundEnd, AClientWithoutTheGlobalWorkSendsNothing)
{
    // The same marks that the global work would clear are set, so a client that did the work by
    // mistake would show it.
    town.werkstatt->flagWort |= 0x3800;
    gm_SetU32(&SpielerTab[town.rivale], SP_STATE_FLAGS, 0xffffffffu);
    gm_SetI32(&SpielerTab[town.meister], SP_RUNDEN_EINKOMMEN, 5000);
    re_StartNoting();
    main_RoundEndAs(0);
    // Draining before the recording stops makes a command that was merely queued show up too.
    re_Drain();
    EXPECT_TRUE(re_StopNoting().empty());
    EXPECT_EQ(town.werkstatt->flagWort & 0x3800, 0x3800u);
    EXPECT_EQ(gm_GetU32(&SpielerTab[town.rivale], SP_STATE_FLAGS), 0xffffffffu);
}

TEST_F(RoundEnd, AMasterWhoseWorkIsDoneIsSentToHisExamination)
{
    // Without a handler that keeps it alive, the examination event could be gone before re_Events
    // counts it.
    re_KeepType(36);
    Spieler& m = SpielerTab[town.meister];
    // Keeps his own profession, or takes profession 1 if he has none, and gives him its code for
    // 3.
    m.beruf = uint8_t(gm_GetBerufCode(gm_GetBeruf(m.beruf) ? gm_GetBeruf(m.beruf) : 1, 3));
    m.arbeitsTag = 1000;
    gm_SetI32(&m, SP_AKTIONSPUNKTE, 10);
    const int32_t tage = m.arbeitsTag;
    main_PersonRoundEnd();
    re_Drain();
    EXPECT_EQ(int32_t(m.arbeitsTag), tage + 1);
    auto exams = re_Events(36);
    ASSERT_EQ(exams.size(), 1u);
    EXPECT_EQ(exams[0]->personIndex, town.meister);
    // Being sent to the examination costs 4 of the 10 action points.
    EXPECT_EQ(gm_GetI32(&m, SP_AKTIONSPUNKTE), 6);
    // One exists: no second.
    main_PersonRoundEnd();
    re_Drain();
    EXPECT_EQ(re_Events(36).size(), 1u);
}

}  // namespace
