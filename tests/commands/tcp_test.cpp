// The command stream through TCP against the server stand-in: handshake,
// lockstep with loop-back, attached data, bad records from the peer, a lost
// connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "base/timebase.h"
#include "tests/commands/model_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "units/net/tcpstream.h"
#include "world/cm_delta.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_digest.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Both stay at -1 until the lobbyOpen hook runs, which is how the tests tell that a handshake came
// through.
int32_t g_lobbyId, g_lobbyRole;
int g_endSessions;
std::vector<uint8_t> g_tcpData;

// Copies the attached bytes into a global, since the test compares them only after the executor
// has returned.
int tcpProbe(cm_Command* r, cm_CmdStatus* status)
{
    (void)r;
    int n = 0;
    const uint8_t* d = cm_AttachedData(&n);
    g_tcpData.assign(d, d + n);
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

// Each test opens its own server and connection through connect(), because the tests need
// different handshakes and some want the model built first. TearDown undoes both, also after a
// failed assertion.
class CmdTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        g_lobbyId = g_lobbyRole = -1;
        g_endSessions = 0;
    }
    void TearDown() override
    {
        cm_SetExecutor(40, nullptr);
        cm_SetNoConnection();
        lks_ServerClose();
    }
    // The hooks are set first because the handshake inside lks_Connect already calls lobbyOpen.
    // endFlag follows the counter, so the session reads as ended once endSession has run.
    bool connect(int mode = LKS_HANDSHAKE_OK)
    {
        cm_Hook.lobbyOpen = [](int32_t id, int32_t role) {
            g_lobbyId = id;
            g_lobbyRole = role;
        };
        cm_Hook.endSession = [] { ++g_endSessions; };
        cm_Hook.endFlag = [] { return g_endSessions > 0 ? 1 : 0; };
        return lks_ServerOpen(mode) && lks_Connect();
    }
    // Steps client and server until the command is decided, at most 2000 times, so a lost answer
    // fails the test instead of hanging it. A refused put (-1) skips the loop and yields a state
    // that is not CM_SUCCESS.
    int wait(int slot)
    {
        for (int i = 0; i < 2000 && slot >= 0 && cm_GetCmdState(slot) == CM_PENDING; ++i)
            lks_Step();
        return cm_GetCmdState(slot);
    }
};

TEST_F(CmdTcp, HandshakeOpensTheLobby)
{
    ASSERT_TRUE(connect());
    EXPECT_EQ(g_lobbyId, 1);
    EXPECT_EQ(g_lobbyRole, 1);
    // The handshake's own record has to be used up by now, or it would be executed in front of the
    // test's commands.
    EXPECT_EQ(cm_ExecFirst(), nullptr);
    GameTime t{};
    t.tag = 1;
    EXPECT_EQ(wait(cm_RequestSetTime(&t)), CM_SUCCESS);
    EXPECT_EQ(+Jetzt.tag, 1);
}

TEST_F(CmdTcp, HandshakeFailuresCloseTheConnection)
{
    for (int mode : {LKS_HANDSHAKE_BAD_MARKER, LKS_HANDSHAKE_SILENT}) {
        // Each round starts from a reopened command layer, as the round before has left it with a
        // lost connection.
        cmt_Open();
        uint32_t start = tb_Tick;
        EXPECT_FALSE(connect(mode)) << mode;
        EXPECT_TRUE(cm_IsConnectionLost());
        EXPECT_EQ(g_lobbyId, -1);
        // Only the silent server has to run into the time limit; a bad marker can be recognised as
        // soon as it arrives.
        if (mode == LKS_HANDSHAKE_SILENT) {
            EXPECT_GE(tb_Tick - start, 357u);
        }
        cm_Command nop = cmt_Record(0);
        EXPECT_EQ(cm_PutCommand(&nop), -1);
        lks_ServerClose();
    }
}

TEST_F(CmdTcp, AttachedDataTravels)
{
    ASSERT_TRUE(connect());
    cm_SetExecutor(40, tcpProbe);
    // 126 bytes are the most that fit one continuation record, 127 need a second, and 1022 = 126 +
    // 7 * 128 is the largest attachment accepted, in eight records.
    for (int n : {126, 127, 1022}) {
        std::vector<uint8_t> bytes(n);
        // The pattern depends on the length too, so bytes left over from the previous round would
        // not compare equal.
        for (int i = 0; i < n; ++i)
            bytes[i] = uint8_t(i ^ n);
        ASSERT_EQ(cm_AttachData(n, bytes.data()), 1);
        cm_Command r = cmt_Record(40);
        EXPECT_EQ(wait(cm_PutCommand(&r)), CM_SUCCESS) << n;
        EXPECT_EQ(g_tcpData, bytes) << n;
    }
}

// Five commands per round over twenty rounds give 100 records. They mix integer deltas on a person
// and a building, flag changes, times and float additions, so both transports have to agree on
// several kinds of change.
std::vector<cm_Command> lockstepStream(const CmdFixture& f)
{
    std::vector<cm_Command> s;
    for (int i = 0; i < 20; ++i) {
        s.push_back(cmt_Delta(f.personA, offsetof(Spieler, wirtschaft), i * 3 + 1));
        s.push_back(cmt_Delta(f.building, offsetof(GebaeudeInst, wert57), -i));
        cm_Command fl = cmt_Record(CM_SET_FLAGS);
        cm_SetI32(&fl, 16, f.personB);
        cm_SetI32(&fl, 20, offsetof(Spieler, officeFlags));
        cm_SetI32(&fl, 24, 4);
        cm_SetI32(&fl, 28, 1 << (i % 32));
        cm_SetI32(&fl, 32, 1 << ((i + 7) % 32));
        s.push_back(fl);
        cm_Command t = cmt_Record(CM_SET_TIME);
        GameTime g{};
        g.stunde = static_cast<uint16_t>(i / 2);
        // The minutes wrap while the hour stands still: round 8 gives 4:56 and round 9 gives 4:03.
        // That earlier time must be ignored alike on both paths.
        g.minute = (i * 7) % 60;
        std::memcpy(cm_Bytes(&t, 16), &g, sizeof g);
        s.push_back(t);
        cm_Command fa = cmt_Record(CM_ADD_FLOAT);
        cm_SetI32(&fa, 16, f.personC);
        cm_SetI32(&fa, 20, offsetof(Spieler, wert124));
        // Multiples of one half are exact in a float, so the amounts themselves bring in no
        // rounding.
        cm_SetF32(&fa, 24, 0.5f * i);
        s.push_back(fa);
    }
    return s;
}

TEST(CmdLockstep, LoopBackAndTcpEndAlikeOneCommandLessDiffers)
{
    cmt_Open();
    CmdFixture f{};
    // Built once just to learn the identifiers for the stream. Both runs build the model again
    // through the callback, so the stream fits only because each build hands out the same
    // identifiers.
    ASSERT_TRUE(cmf_Build(&f));
    std::vector<cm_Command> stream = lockstepStream(f);
    uint64_t loop = lks_RunLoopBack(cmf_BuildForLockstep, stream);
    uint64_t tcp = lks_RunTcp(cmf_BuildForLockstep, stream);
    // Checked apart from the comparison, because two runs that both returned 0 would also count as
    // equal.
    EXPECT_NE(tcp, 0u);
    EXPECT_GE(lks_ServerRelayed(), int(stream.size()));
    EXPECT_EQ(loop, tcp);
    // Leaves out the last float addition, 0.5 * 19 = 9.5 on personC. The digest must react to this
    // single change, otherwise the equality above would prove little.
    std::vector<cm_Command> shorter(stream.begin(), stream.end() - 1);
    uint64_t less = lks_RunTcp(cmf_BuildForLockstep, shorter);
    EXPECT_NE(less, 0u);
    EXPECT_EQ(lks_ServerRelayed(), int(shorter.size()));
    EXPECT_NE(less, loop);
    cm_SetNoConnection();
}

// Records from the peer that are malformed, oversized or truncated are
// refused and logged; the model stays as it was.
TEST_F(CmdTcp, BadRecordsFromThePeer)
{
    CmdFixture f{};
    ASSERT_TRUE(cmf_Build(&f));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* log;
    };
    // Cuts the record to the given size and writes that size into its length field, low byte
    // first. The receiver therefore sees a stream that agrees with itself but not with the
    // record's content.
    auto raw = [](const cm_Command& r, int length) {
        std::vector<uint8_t> b(reinterpret_cast<const uint8_t*>(&r),
                               reinterpret_cast<const uint8_t*>(&r) + length);
        b[1] = uint8_t(length);
        b[2] = uint8_t(length >> 8);
        return b;
    };
    cm_Command delta = cmt_Record(CM_APPLY_DELTA);
    delta.slot = -1;
    delta.sender = 1;
    cm_SetI32(&delta, 16, f.personA);
    // One entry of two 4-byte values: 21 + 4 + 2 * 4 = 33 bytes. A length of 29 thus loses the
    // second value, and 40 leaves seven bytes that no entry describes.
    cm_SetU8(&delta, 20, 1);
    cm_SetU8(&delta, 21, 4);
    cm_SetU8(&delta, 22, 2);
    cm_SetU16(&delta, 23, offsetof(Spieler, wirtschaft));
    cm_SetI32(&delta, 25, 1);
    cm_SetI32(&delta, 29, 1);
    cm_Command time = cmt_Record(CM_SET_TIME);
    time.slot = -1;
    // The log text tells where a record is stopped: the first three have a plausible length and
    // type and are refused as commands, the other three already fail in nt_Recv.
    Case cases[] = {
        {"delta cut short", raw(delta, 29), "refused"},
        {"delta longer than its entries", raw(delta, 40), "refused"},
        {"time record truncated", raw(time, 20), "refused"},
        {"length above the maximum", raw(time, 146), "nt_Recv"},
        {"length below the header", raw(time, 3), "nt_Recv"},
        {"type out of range", raw(cmt_Record(120), 145), "nt_Recv"},
    };
    for (Case& c : cases) {
        // Each case gets a new command layer, model and connection, so what one bad record does to
        // the stream cannot decide the next case.
        cmt_Open();
        ASSERT_TRUE(cmf_Build(nullptr));
        ASSERT_TRUE(connect()) << c.name;
        cmt_TakeLog();
        // Taken after the handshake and before the bad record, so only that record could make the
        // digests differ.
        uint64_t before = lks_Digest();
        lks_ServerSendRaw(0, c.bytes.data(), int(c.bytes.size()));
        for (int i = 0; i < 20; ++i)
            lks_Step();
        EXPECT_EQ(lks_Digest(), before) << c.name;
        EXPECT_TRUE(cmt_LogHas(c.log)) << c.name;
        cm_SetNoConnection();
        lks_ServerClose();
    }
}

TEST_F(CmdTcp, ForgedSenderFromThePeer)
{
    ASSERT_TRUE(connect());
    cm_Command save = cmt_Record(CM_SYS_MESSAGE);
    cm_SetU8(&save, 16, 15);
    save.slot = -1;
    save.sender = 3;
    save.length = static_cast<uint16_t>(cm_WireLength(&save));
    lks_ServerSendRecord(0, save);
    for (int i = 0; i < 10; ++i)
        lks_Step();
    EXPECT_EQ(cm_TakeSaveRequest(nullptr, nullptr), 0);
    // The same bytes with the server as sender are now accepted, which shows that it was the
    // sender and not the record's form that led to the refusal.
    save.sender = CM_SENDER_SERVER;
    lks_ServerSendRecord(0, save);
    for (int i = 0; i < 10; ++i)
        lks_Step();
    EXPECT_EQ(cm_TakeSaveRequest(nullptr, nullptr), 1);
}

TEST_F(CmdTcp, LostConnectionFailsEverythingOnce)
{
    ASSERT_TRUE(connect());
    cm_Command r = cmt_Record(40);
    // Put but not yet stepped, so the command is still pending when the connection goes.
    int slot = cm_PutCommand(&r);
    ASSERT_GE(slot, 0);
    lks_ServerClose();
    for (int i = 0; i < 10; ++i)
        lks_Step();
    EXPECT_TRUE(cm_IsConnectionLost());
    EXPECT_EQ(cm_GetCmdState(slot), CM_FAILURE);
    // This slot was never used and would read as executed after a reset; once the connection is
    // lost it reads as failed like the pending one.
    EXPECT_EQ(cm_GetCmdState(12345), CM_FAILURE);
    EXPECT_EQ(cm_PutCommand(&r), -1);
    // The steps go on after the loss is noticed, but the session may be ended only once.
    EXPECT_EQ(g_endSessions, 1);
}

// A guest's own record comes back with the guest's connection number: what the
// other machines refuse from him is refused on his own machine too.
TEST_F(CmdTcp, GuestsOwnRecordsFollowTheSenderRules)
{
    ASSERT_TRUE(lks_ServerOpen());
    // A bare socket plays the host. It never speaks; it only has to occupy connection 0 so that
    // the client under test becomes connection 1.
    int host = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(host, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(lks_ServerPort()));
    ASSERT_EQ(::connect(host, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The server has to accept the host before the client connects, otherwise the two could change
    // places and the client would have the host's rights.
    lks_ServerPump();       // the host takes connection 0
    ASSERT_TRUE(lks_Connect());
    GameTime day9{};
    day9.tag = 9;
    // The 124 bytes behind the sub-type, which with 16 + 1 bytes before them make up the 141 of a
    // full system message.
    uint8_t data[124] = {};
    std::memcpy(data, &day9, sizeof day9);
    EXPECT_EQ(wait(cm_RequestSysMessage(3, data)), CM_FAILURE);
    EXPECT_EQ(+Jetzt.tag, 0);
    EXPECT_TRUE(cmt_LogHas("sub-type 3 from sender 1 refused"));
    // Only the first byte is set, which reads as the integer 3 in little-endian order.
    uint8_t speed[124] = {3};
    EXPECT_EQ(wait(cm_RequestSysMessage(18, speed)), CM_SUCCESS);    // open to every sender
    EXPECT_EQ(cm_GetGameSpeed(), 3);
    ::close(host);
}

// A foreign command whose continuation records never come holds every later record
// back only until the next time command, then it is dropped alike everywhere.
TEST_F(CmdTcp, CommandWithoutItsAttachedDataIsDroppedAtTheNextTimeCommand)
{
    CmdFixture f{};
    ASSERT_TRUE(cmf_Build(&f));
    ASSERT_TRUE(connect());
    int32_t before = gm_GetSpieler(f.personA)->wirtschaft;
    cm_Command orphan = cmt_Delta(f.personA, offsetof(Spieler, wirtschaft), 100);
    orphan.slot = -1;
    orphan.sender = 1;
    orphan.count = 4;
    // Announces a continuation with count 5. The next record from this sender has count 6, so the
    // announced one never turns up.
    orphan.link = 5;
    orphan.length = static_cast<uint16_t>(cm_WireLength(&orphan));
    cm_Command later = cmt_Delta(f.personA, offsetof(Spieler, wirtschaft), 1);
    later.slot = -1;
    later.sender = 1;
    later.count = 6;
    later.length = static_cast<uint16_t>(cm_WireLength(&later));
    lks_ServerSendRecord(0, orphan);
    lks_ServerSendRecord(0, later);
    for (int i = 0; i < 20; ++i)
        lks_Step();
    EXPECT_EQ(+gm_GetSpieler(f.personA)->wirtschaft, before);        // every machine waits
    cm_Command t = cmt_Record(CM_SET_TIME);
    GameTime next = Jetzt;
    // One day ahead, because the clock ignores a time that does not move forward and the later
    // check on the day would fail.
    next.tag += 1;
    std::memcpy(cm_Bytes(&t, 16), &next, sizeof next);
    t.slot = -1;
    t.sender = CM_SENDER_SERVER;
    t.length = static_cast<uint16_t>(cm_WireLength(&t));
    lks_ServerSendRecord(0, t);
    cmt_TakeLog();
    for (int i = 0; i < 20; ++i)
        lks_Step();
    // Only the later delta of 1 has run; had the incomplete command been executed as well, the
    // difference would be 101.
    EXPECT_EQ(+gm_GetSpieler(f.personA)->wirtschaft, before + 1);
    EXPECT_EQ(+Jetzt.tag, +next.tag);
    EXPECT_TRUE(cmt_LogHas("type 22 from sender 1 dropped, its attached data is missing"));
    EXPECT_EQ(cm_ExecFirst(), nullptr);
}

// A foreign group whose closing record never comes holds every later record back only
// until the next time command: then it is dropped, and what it held back runs in order.
TEST_F(CmdTcp, OpenGroupDroppedAtTheNextTimeCommand)
{
    CmdFixture f{};
    ASSERT_TRUE(cmf_Build(&f));
    ASSERT_TRUE(connect());
    const int32_t before = gm_GetSpieler(f.personA)->wirtschaft;
    // Gives a record the fields that the sending machine and the server would have filled in. The
    // length comes last because it depends on the finished payload.
    auto relayed = [](cm_Command r, uint8_t sender, uint16_t count) {
        r.slot = -1;
        r.sender = sender;
        r.count = count;
        r.length = static_cast<uint16_t>(cm_WireLength(&r));
        lks_ServerSendRecord(0, r);
    };
    auto delta = [&](int32_t value) { return cmt_Delta(f.personA, offsetof(Spieler, wirtschaft), value); };
    relayed(lks_Group(CM_GROUP_BEGIN, "offen"), 1, 4);
    relayed(delta(100), 1, 5);
    relayed(delta(1), 2, 6);            // another sender's record behind the open group
    for (int i = 0; i < 20; ++i)
        lks_Step();
    EXPECT_EQ(+gm_GetSpieler(f.personA)->wirtschaft, before) << "every machine waits for the group's end";
    cm_Command t = cmt_Record(CM_SET_TIME);
    GameTime next = Jetzt;
    next.tag += 1;
    std::memcpy(cm_Bytes(&t, 16), &next, sizeof next);
    relayed(t, CM_SENDER_SERVER, 7);
    // The sender's next group is whole and runs.
    relayed(lks_Group(CM_GROUP_BEGIN, "ganz"), 1, 8);
    // The whole group follows the time command, so it also shows that dropping the open group does
    // not block later groups of the same sender.
    relayed(delta(10), 1, 9);
    relayed(lks_Group(CM_GROUP_END, "ganz"), 1, 10);
    cmt_TakeLog();
    for (int i = 0; i < 20; ++i)
        lks_Step();
    // Sender 2's held-back 1 and the complete group's 10 make 11; with the dropped group's 100 it
    // would be 111.
    EXPECT_EQ(+gm_GetSpieler(f.personA)->wirtschaft, before + 1 + 10) << "the open group's member never ran";
    EXPECT_EQ(+Jetzt.tag, +next.tag);
    EXPECT_TRUE(cmt_LogHas("an open group of sender 1 dropped, its end is missing"));
    EXPECT_EQ(cm_ExecFirst(), nullptr);
}

}  // namespace
