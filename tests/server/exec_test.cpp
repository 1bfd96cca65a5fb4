// The server's execution pass: answers by result, groups per connection, stamps,
// placeholders per connection, the sync request held, sender rules.
#include <cstddef>
#include <cstring>
#include <vector>

#include "base/random.h"
#include "server/srv_clock.h"
#include "server/srv_exec.h"
#include "server/srv_execute.h"
#include "tests/server/srv_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_exec.h"
#include "world/cm_session.h"
#include "world/exec/ex_catalog.h"
#include "world/gm_records.h"
#include "world/init_city.h"
#include "world/gm_spieler.h"

namespace {

// Runs the server's execution pass over records put straight into the connections' incoming lists
// and checks what it queues for each of three players. A test puts records in with srvt_Arrive,
// calls srv_ExecCommands once, then reads each slot's queue with srvt_Queued, which also empties
// it. Results are checked on both sides: in the queued copies and in the shared model tables such
// as SpielerTab. That model, the identifier counter and the table of senders' persons are global,
// so set-up builds the town afresh and tear-down clears the persons. Later tests cover the
// stamping of single records and the announcement of a dropped player.
class SrvExecution : public SrvTest {
protected:
    // The order matters: the model has to be open before the town is built in it, and the players
    // take their slots last, after the execution state was reset.
    void SetUp() override
    {
        SrvTest::SetUp();
        ASSERT_TRUE(tt_OpenModel());
        lks_RegisterScriptExecutors();
        cm_OpenGoodsCommands();
        ASSERT_TRUE(tt_Build(&town, 99));
        std::memset(CityTab, 0, sizeof CityTab);
        CityTab[0].waehrung = PW_GELD;       // the town's money: payments in town 0 pass
        srv_ResetExecution();
        for (int i = 0; i < 3; ++i)
            slot[i] = GameSlot(peer[i]);
        // The tests name slots 0, 1 and 2 as plain numbers, so the peers must have been given
        // exactly these, in order.
        ASSERT_EQ(slot[0], 0);
        ASSERT_EQ(slot[2], 2);
    }
    void TearDown() override
    {
        cm_ClearSenderPersons();
        SrvTest::TearDown();
    }
    int32_t PersonId(uint16_t index) { return SpielerTab[index].id; }
    TinyTown town;
    SrvPeer peer[3];
    int slot[3] = {-1, -1, -1};
};

// Builds a payment record: receiver at 16, payer at 20, amount at 29. A person of -1 means that
// side is nobody, so money appears or vanishes there.
cm_Command pay(int type, int32_t to, int32_t from, int32_t amount)
{
    cm_Command r = cmt_Record(type);
    cm_SetI32(&r, 16, to);
    cm_SetI32(&r, 20, from);
    cm_SetU8(&r, 28, 0);
    cm_SetI32(&r, 29, amount);
    return r;
}

// One pass takes two records from slot 1, one good and one bad. The good one is relayed to all
// three players, while the bad one returns to slot 1 alone with its type changed to
// CM_GROUP_FAILED.
TEST_F(SrvExecution, AcceptedReachesEveryoneRefusedOnlyItsSender)
{
    int32_t me = PersonId(town.spieler);
    srvt_Arrive(1, pay(16, me, -1, 50), 11);                 // money out of nothing: accepted
    srvt_Arrive(1, pay(15, -1, me, 1 << 30), 12);            // more than he holds: refused
    ASSERT_EQ(srv_ExecCommands(), 0);
    std::vector<cm_Command> own = srvt_Queued(1);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].type, 16);
    // The sender's copy keeps the slot number 11 it arrived with, so he can match the answer to
    // his own record. The other players get -1 in its place.
    EXPECT_EQ(int(own[0].slot), 11);
    EXPECT_EQ(own[0].sender, 1);
    EXPECT_EQ(own[1].type, CM_GROUP_FAILED);
    EXPECT_EQ(int(own[1].slot), 12);
    for (int other : {0, 2}) {
        std::vector<cm_Command> got = srvt_Queued(other);
        ASSERT_EQ(got.size(), 1u) << "slot " << other;
        EXPECT_EQ(got[0].type, 16);
        EXPECT_EQ(int(got[0].slot), -1);
        EXPECT_EQ(got[0].sender, 1);
    }
    // The refused record has left the incoming list too, otherwise the next pass would execute it
    // again.
    EXPECT_EQ(srv_Conn(1)->inFirst, SRV_NONE);
}

// The first pass meets a group of slot 0 without its end and must hold it, while slot 2's record
// goes through. The second pass runs after the end has come.
TEST_F(SrvExecution, AnOpenGroupHoldsOnlyItsOwnConnection)
{
    int32_t me = PersonId(town.spieler);
    srvt_Arrive(0, lks_Group(CM_GROUP_BEGIN, "g"));
    srvt_Arrive(0, cmt_Delta(me, offsetof(Spieler, wirtschaft), 5));
    srvt_Arrive(0, cmt_Delta(me, offsetof(Spieler, statistik), 6));   // behind the group
    // Aimed four bytes behind slot 0's target, so the 7 cannot mix with the 6 that is checked in
    // statistik[0] later.
    srvt_Arrive(2, cmt_Delta(me, offsetof(Spieler, statistik) + 4, 7));
    ASSERT_EQ(srv_ExecCommands(), 0);
    EXPECT_TRUE(srvt_Queued(0).size() == 1u) << "only slot 2's record, relayed";
    EXPECT_EQ(srvt_Queued(2).size(), 1u);
    EXPECT_EQ(srvt_Queued(1).size(), 1u);
    // Holding means not executed at all: the 5 from the open group has not reached the model yet.
    EXPECT_EQ(int(SpielerTab[town.spieler].wirtschaft), 0);
    // The closing record releases the group and what waited behind it, in list order.
    srvt_Arrive(0, lks_Group(CM_GROUP_END, "g"));
    ASSERT_EQ(srv_ExecCommands(), 0);
    std::vector<cm_Command> got = srvt_Queued(0);
    // Begin, two deltas and end make four. The begin and end records come back as CM_GROUP_OK
    // around the members, which keep their type.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, CM_GROUP_OK);
    EXPECT_EQ(got[1].type, CM_APPLY_DELTA);
    EXPECT_EQ(got[2].type, CM_APPLY_DELTA);
    EXPECT_EQ(got[3].type, CM_GROUP_OK);
    EXPECT_EQ(int(SpielerTab[town.spieler].wirtschaft), 5);
    EXPECT_EQ(int(SpielerTab[town.spieler].statistik[0]), 6);
    EXPECT_EQ(srvt_Queued(1).size(), 4u);
}

// The first member alone would be valid, but the second fails, so the group counts as a whole: all
// four records return to the sender, nobody else hears of it and the 1000 does not stay in the
// model.
TEST_F(SrvExecution, AFailingMemberSendsTheWholeGroupBackAsType2)
{
    int32_t me = PersonId(town.spieler);
    srvt_Arrive(1, lks_Group(CM_GROUP_BEGIN, "f"));
    srvt_Arrive(1, cmt_Delta(me, offsetof(Spieler, wirtschaft), 1000));
    srvt_Arrive(1, cmt_Delta(me, offsetof(Spieler, id), 1));             // fails its check
    srvt_Arrive(1, lks_Group(CM_GROUP_END, "f"));
    ASSERT_EQ(srv_ExecCommands(), 0);
    std::vector<cm_Command> got = srvt_Queued(1);
    ASSERT_EQ(got.size(), 4u);
    for (const cm_Command& r : got)
        EXPECT_EQ(r.type, CM_GROUP_FAILED);
    EXPECT_TRUE(srvt_Queued(0).empty());
    EXPECT_TRUE(srvt_Queued(2).empty());
    EXPECT_EQ(int(SpielerTab[town.spieler].wirtschaft), 0);
}

// Slot 2's records arrive first, yet the pass goes by slot, so slot 0's person gets the lower
// identifier. The person -2 stands for the one the same sender has just created.
TEST_F(SrvExecution, CreationsGetConsecutiveIdsAndMinusTwoIsEachSendersOwn)
{
    NaechsteId = 5000;
    srvt_Arrive(2, lks_CreateChr(AI_NPC, -1, -1, 30, -1, 3, 2));
    srvt_Arrive(0, lks_CreateChr(AI_NPC, -1, -1, 31, -1, 3, 1));
    srvt_Arrive(0, cmt_Delta(-2, offsetof(Spieler, wirtschaft), 10));
    srvt_Arrive(2, cmt_Delta(-2, offsetof(Spieler, wirtschaft), 20));
    ASSERT_EQ(srv_ExecCommands(), 0);
    std::vector<cm_Command> seen = srvt_Queued(1);      // slot 1 sees everything in order
    ASSERT_EQ(seen.size(), 4u);
    // Slot order: slot 0's records first.
    int32_t first = cm_I32(&seen[0], 16), second = cm_I32(&seen[2], 16);
    EXPECT_EQ(seen[0].sender, 0);
    EXPECT_EQ(second, first + 1);
    // The relayed record carries the real identifier instead of -2, so a receiving machine need
    // not know who created what.
    EXPECT_EQ(cm_I32(&seen[1], 16), first) << "-2 of slot 0 is slot 0's person";
    EXPECT_EQ(cm_I32(&seen[3], 16), second) << "-2 of slot 2 is slot 2's person";
    EXPECT_EQ(int(gm_GetSpieler(first)->wirtschaft), 10);
    EXPECT_EQ(int(gm_GetSpieler(second)->wirtschaft), 20);
}

// An unknown type vanishes without an answer even to its sender. A sync request is not relayed
// either but kept in the connection's sync record, with its sub-type still at 16.
TEST_F(SrvExecution, UnknownTypesAreDroppedAndSyncRequestsHeld)
{
    cm_Command bad = cmt_Record(0);
    bad.type = 106;
    srvt_Arrive(1, bad);
    srvt_Arrive(1, lks_SysMessage(14, 0));
    ASSERT_EQ(srv_ExecCommands(), 0);
    for (int s = 0; s < 3; ++s)
        EXPECT_TRUE(srvt_Queued(s).empty()) << "slot " << s;
    EXPECT_TRUE(srv_Conn(1)->flags & SRV_SYNC_HELD);
    EXPECT_EQ(srv_Conn(1)->sync.type, CM_SYS_MESSAGE);
    EXPECT_EQ(cm_U8(&srv_Conn(1)->sync, 16), 14);
    // A type-3 handshake during the game is refused.
    srvt_Arrive(1, cmt_Record(CM_START_MARKER));
    ASSERT_EQ(srv_ExecCommands(), 0);
    std::vector<cm_Command> got = srvt_Queued(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, CM_GROUP_FAILED);
}

// A record type with the offset where its stamp is expected. The counter rows further down use the
// second number as the expected value instead.
struct Stamp {
    int type;
    int offset;
};

TEST_F(SrvExecution, SharedValuesAreStampedAtTheirOffsets)
{
    // Four different bytes, so a stamp written at a wrong offset or in a wrong byte order shows.
    NaechsteId = 0x01020304;
    const Stamp ids[] = {{10, 16}, {11, 16}, {12, 16}, {45, 16}, {73, 16}, {94, 16}, {58, 20}, {76, 20},
                         {98, 20}, {99, 20}, {15, 24}, {16, 24}, {17, 26}, {18, 26}, {61, 31}, {96, 39},
                         {21, 53}};
    for (const Stamp& s : ids) {
        cm_Command r = cmt_Record(s.type);
        srv_StampRecord(&r);
        EXPECT_EQ(cm_I32(&r, s.offset), 0x01020304) << "type " << s.type;
    }
    EXPECT_EQ(NaechsteId, 0x01020304) << "the stamp does not advance the identifier";
    // Seeds: values of the general generator, the same for the same state.
    const Stamp draws[] = {{11, 38}, {12, 69}, {61, 35}, {73, 34}, {96, 43}, {98, 16}, {99, 16}};
    for (const Stamp& s : draws) {
        cm_Command r = cmt_Record(s.type);
        // Seeded twice with the same number: once to learn the next draw, once so that the stamp
        // makes that very draw.
        rnd_Seed(77);
        int expect = rnd_Draw();
        rnd_Seed(77);
        srv_StampRecord(&r);
        EXPECT_EQ(cm_I32(&r, s.offset), expect) << "type " << s.type;
    }
    // Counters: stamped and advanced.
    srv_NextEventId = 40;
    srv_NextCrimeId = 50;
    srv_NextCutsceneId = 60;
    // Here the second number is the value expected at 16. Type 28 comes twice and gets 40, then
    // 41, which shows that stamping advanced the counter; type 39 likewise gets 60 and 61.
    const Stamp counters[] = {{28, 40}, {28, 41}, {34, 50}, {39, 60}, {39, 61}};
    for (const Stamp& s : counters) {
        cm_Command r = cmt_Record(s.type);
        srv_StampRecord(&r);
        EXPECT_EQ(cm_I32(&r, 16), s.offset) << "type " << s.type;
    }
}

// A player's person is the one his type-12 command made; records that act for another
// person are refused at the server, so no machine ever sees them.
int fakeCreateNamed(cm_Command* r, cm_CmdStatus* status)
{
    (void)status;
    // The identifier was stamped at offset 16 of a type-12 record and has to be taken before the
    // person is made.
    cm_TakeIdentifier(r, 16);
    uint16_t i = gm_NewSpieler(REMOTE_PLAYER, -1, -1, 30, nullptr, 0, 0, 0);
    if (i == 0xFFFF)
        return 1;
    // Reports the new person as the result of the command; the test then finds each player's
    // person in his connection's lastPerson.
    cm_NoteCreated(CM_RESULT_PERSON, SpielerTab[i].id);
    return 0;
}

TEST_F(SrvExecution, ForgedRecordsForAnotherPlayersPersonAreRefused)
{
    ASSERT_EQ(cm_SetExecutor(12, fakeCreateNamed), 1);
    srvt_Arrive(0, cmt_Record(12));
    srvt_Arrive(1, cmt_Record(12));
    ASSERT_EQ(srv_ExecCommands(), 0);
    int32_t p0 = srv_Conn(0)->lastPerson, p1 = srv_Conn(1)->lastPerson;
    ASSERT_NE(p0, p1);
    // Throws away the answers to the two creations, so that the counts below cover only the second
    // pass.
    for (int s = 0; s < 3; ++s)
        srvt_Queued(s);
    cmt_TakeLog();
    srvt_Arrive(1, lks_SysMessage(16, p0, 1234));      // check value for slot 0's person
    srvt_Arrive(1, lks_SysMessage(16, p1, 1234));      // his own
    srvt_Arrive(1, lks_SysMessage(7, 3));              // only the server numbers players
    ASSERT_EQ(srv_ExecCommands(), 0);
    std::vector<cm_Command> own = srvt_Queued(1);
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[0].type, CM_GROUP_FAILED);
    EXPECT_EQ(own[1].type, CM_SYS_MESSAGE);
    EXPECT_EQ(own[2].type, CM_GROUP_FAILED);
    std::vector<cm_Command> other = srvt_Queued(0);
    // Of slot 1's three records only the one for his own person p1 reaches slot 0.
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(cm_I32(&other[0], 17), p1);
    EXPECT_TRUE(srvt_LogHas("sub-type 16 from slot 1 refused"));
    cm_SetExecutor(12, nullptr);
}

}  // namespace

// A player dropped in the game: every other player is told by the server's system
// message 19 with the person it played; a client takes the server's word, and a
// player's word only for its own person.
TEST_F(SrvExecution, ADroppedPlayerIsAnnouncedToTheOthers)
{
    const int32_t gone = PersonId(town.spieler);
    cm_SetSenderPerson(1, gone);
    srv_DropConn(1, "the suite drops it");
    EXPECT_TRUE(srvt_LogHas("slot 1 (player"));
    ASSERT_EQ(srv_AnnounceLeaves(), 0);
    EXPECT_TRUE(srvt_LogHas("srv_AnnounceLeaves(): slot 1 (person"));
    std::vector<cm_Command> told;
    for (int other : {0, 2}) {
        std::vector<cm_Command> got = srvt_Queued(other);
        ASSERT_EQ(got.size(), 1u) << "slot " << other;
        EXPECT_EQ(got[0].type, CM_SYS_MESSAGE);
        EXPECT_EQ(got[0].sender, CM_SENDER_SERVER);
        EXPECT_EQ(cm_U8(&got[0], 16), 19);
        EXPECT_EQ(cm_I32(&got[0], 17), gone);
        told.push_back(got[0]);
    }
    // A second call finds nothing left to announce, so calling it repeatedly does not repeat the
    // message.
    ASSERT_EQ(srv_AnnounceLeaves(), 0);
    EXPECT_TRUE(srvt_Queued(0).empty()) << "told once";

    // On a client.
    cm_SetSenderPerson(2, gone + 1000);
    // The forged record differs from the server's only in its sender, so nothing else can be the
    // reason for its being ignored.
    cm_Command forged = told[0];
    forged.sender = 2;
    cm_LeftPlayerId = -1;
    cm_ExSysMessage(&forged, nullptr);
    EXPECT_EQ(cm_LeftPlayerId, -1) << "another player's word for a person not its own";
    cm_ExSysMessage(&told[0], nullptr);
    EXPECT_EQ(cm_LeftPlayerId, gone);
    cm_LeftPlayerId = -1;
}
