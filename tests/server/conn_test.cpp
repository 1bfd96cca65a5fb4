// Connections and framing: accept into slots and the overflow slot, records a byte at a
// time and in bursts, the deadline of a closed peer on a clock across its wrap, the
// refusal while the game is awaited, and malformed heads.
#include <cstring>

#include "server/srv_conn.h"
#include "tests/server/srv_fixture.h"
#include "tests/support/command_layer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tests the connection layer over real loopback sockets, with the server's clock held in g_srvNow.
// Accept brings a peer into a slot in the lobby state; Playing goes one step further and rewrites
// the flags, so that records reach the slot's incoming list. The tests send bytes, wait until they
// have arrived, let the server work through srvt_Pump or srv_ProcessRequests, and then look at
// slots, lists and the log.
class SrvConnections : public SrvTest {
protected:
    // A connection past the lobby, receiving game records.
    int Playing(SrvPeer& peer)
    {
        int s = Accept(peer);
        // Overwriting the flags drops the handshake and not-joined marks that Accept leaves; the
        // host flag goes to slot 0 alone.
        if (s >= 0)
            srv_Conn(s)->flags = SRV_USED | SRV_SEND_IDLE | (s == 0 ? SRV_HOST : 0u);
        return s;
    }
};

// The length comes from the type, and the fill covers what lies behind the 16 bytes of head, so a
// test can tell records apart by their payload.
cm_Command payloadRecord(int type, uint8_t fill)
{
    cm_Command r = srvt_Record(type);
    std::memset(r.payload, fill, r.length - 16);
    return r;
}

// Walks the list without taking records out, so it can be called between other checks.
int incomingCount(int slot)
{
    int n = 0;
    for (cm_Command* r = srv_FirstRCommand(slot); r; r = srv_NextRCommand(slot, r))
        ++n;
    return n;
}

TEST_F(SrvConnections, RecordByteAtATimeIsCompletedAndStampedWithItsSlot)
{
    SrvPeer a, b;
    // The first peer takes slot 0, so that the tested one sits in slot 1 and its stamp cannot be
    // mistaken for a zero left by default.
    Playing(a);
    int s = Playing(b);
    ASSERT_EQ(s, 1);
    cm_Command r = payloadRecord(28, 0x5A);     // 20 bytes on the wire
    // A sender chosen by the client; the server must replace it with the number of the slot.
    r.sender = 77;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    for (int i = 0; i < r.length; ++i) {
        ASSERT_TRUE(b.SendBytes(p + i, 1));
        // Loopback delivery is not instant. Without this wait the pump could run before the byte
        // is there, and the test would no longer check one byte at a time.
        ASSERT_TRUE(WaitReadable(s, 1));
        ASSERT_EQ(srvt_Pump(), 0);
        if (i + 1 < r.length) {
            ASSERT_EQ(srv_FirstRCommand(s), nullptr) << "complete after " << i + 1 << " bytes";
        }
    }
    cm_Command* got = srv_FirstRCommand(s);
    ASSERT_NE(got, nullptr);
    // The unary plus turns the field into an int, so the macro compares and prints a number and
    // binds no reference to the field itself.
    EXPECT_EQ(+got->sender, 1);
    EXPECT_EQ(+got->length, 20);
    EXPECT_EQ(std::memcmp(got->payload, r.payload, 4), 0);
    EXPECT_EQ(incomingCount(s), 1);
}

TEST_F(SrvConnections, TwoRecordsInOneBurstAreDispatchedInOneCallInOrder)
{
    SrvPeer a;
    int s = Playing(a);
    uint8_t burst[2 * 153];
    cm_Command first = payloadRecord(3, 1), second = payloadRecord(17, 2);
    std::memcpy(burst, &first, first.length);
    std::memcpy(burst + first.length, &second, second.length);
    ASSERT_TRUE(a.SendBytes(burst, first.length + second.length));
    // Both records must have arrived before the single call below, or it could find only the
    // first.
    ASSERT_TRUE(WaitReadable(s, first.length + second.length));
    ASSERT_EQ(srv_ProcessRequests(), 0);
    ASSERT_EQ(incomingCount(s), 2);
    cm_Command* r = srv_FirstRCommand(s);
    EXPECT_EQ(r->type, 3);
    EXPECT_EQ(srv_NextRCommand(s, r)->type, 17);
    EXPECT_EQ(srv_NextRCommand(s, r)->payload[0], 2);
}

TEST_F(SrvConnections, BytesBehindAShortRecordAreCleared)
{
    SrvPeer a;
    int s = Playing(a);
    // The long record leaves 0xAB in the bytes that the short one, with a single payload byte at
    // 16, does not cover. Bytes 17 to 144 must be zero, or the old content would show through.
    ASSERT_TRUE(a.Send(payloadRecord(9, 0xAB)));       // 145 bytes
    ASSERT_TRUE(a.Send(payloadRecord(4, 0x11)));       // 17 bytes
    ASSERT_TRUE(WaitReadable(s, 145 + 17));
    ASSERT_EQ(srv_ProcessRequests(), 0);
    ASSERT_EQ(incomingCount(s), 2);
    cm_Command* shortOne = srv_NextRCommand(s, srv_FirstRCommand(s));
    EXPECT_EQ(shortOne->payload[0], 0x11);
    for (int i = 17; i < 145; ++i)
        ASSERT_EQ(reinterpret_cast<uint8_t*>(shortOne)[i], 0) << "byte " << i << " left from the last record";
}

TEST_F(SrvConnections, IdsCountFromOneAndTheHostFlagIsHandedOutOnce)
{
    SrvPeer a, b, c;
    ASSERT_EQ(Accept(a), 0);
    ASSERT_EQ(Accept(b), 1);
    EXPECT_EQ(srv_Conn(0)->playerId, 1);
    EXPECT_EQ(srv_Conn(1)->playerId, 2);
    // The exact flags of a fresh connection: both peers are in the handshake and not joined, and
    // they differ in the host flag alone.
    EXPECT_EQ(srv_Conn(0)->flags, SRV_USED | SRV_HANDSHAKE | SRV_SEND_IDLE | SRV_NOT_JOINED | SRV_HOST);
    EXPECT_EQ(srv_Conn(1)->flags, SRV_USED | SRV_HANDSHAKE | SRV_SEND_IDLE | SRV_NOT_JOINED);
    EXPECT_EQ(+srv_Conn(0)->entry.playerId, 1);
    srv_CloseConnection(0);
    EXPECT_EQ(srv_Conn(0)->flags, 0u);
    EXPECT_EQ(srv_Conn(0)->socket, -1);
    EXPECT_EQ(srv_Conn(0)->playerId, 0);
    // The newcomer takes the freed slot 0 but gets id 3, and neither it nor the peer in slot 1
    // inherits the host flag.
    ASSERT_EQ(Accept(c), 0);
    EXPECT_EQ(srv_Conn(0)->playerId, 3) << "ids are never reused";
    EXPECT_FALSE(srv_Conn(0)->flags & SRV_HOST) << "a peer in the gone host's slot is no host";
    EXPECT_FALSE(srv_Conn(1)->flags & SRV_HOST);
}

// A peer of another process that comes first is a guest; the host is the peer of the
// server's own process (the hosting client), and slot 0 waits for it.
TEST_F(SrvConnections, ASquatterBeforeTheHostIsNoHost)
{
    // The child reports through this pipe whether its connect succeeded. The parent's read blocks
    // until then, so the guest is sure to come before the host.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    // The child keeps its socket open by sleeping while the parent checks the slots. It leaves
    // through _exit, so the exit handlers and buffered output copied from the parent do not run a
    // second time.
    if (child == 0) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        const char ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 1 : 0;
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        ::sleep(10);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    // Pumps for up to about a second, 200 turns of 5 ms, until the guest shows up in slot 1.
    for (int i = 0; i < 200 && srv_Conn(1)->flags == 0; ++i) {
        srvt_Pump();
        ::usleep(5000);
    }
    EXPECT_NE(srv_Conn(1)->flags, 0u) << "the guest gets a slot beside the host's";
    EXPECT_FALSE(srv_Conn(1)->flags & SRV_HOST) << "the peer of another process took the host role";
    SrvPeer host;
    ASSERT_EQ(Accept(host), 0) << "slot 0 was kept for the host";
    EXPECT_TRUE(srv_Conn(0)->flags & SRV_HOST);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(SrvConnections, NinthGoesToTheOverflowSlotAndIsClosedSilentlyTheTenthWaits)
{
    SrvPeer peers[10];
    // Slots 0 to 7 are ordinary, and the ninth peer, index 8, lands in the overflow slot.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(Accept(peers[i]), i);
    EXPECT_EQ(srv_Conn(SRV_OVERFLOW)->playerId, 9);
    // The connect succeeds because the kernel completes it for the listening socket; the server
    // has not accepted it yet and has no slot to give.
    ASSERT_TRUE(peers[9].Connect(port));
    for (int i = 0; i < 20; ++i)
        srvt_Pump();
    int used = 0;
    for (int s = 0; s <= SRV_OVERFLOW; ++s)
        used += srv_Conn(s)->flags != 0;
    EXPECT_EQ(used, 9) << "the tenth waits in the backlog";
    cm_Command r = srvt_Record(CM_START_MARKER);
    // The start marker is what makes the server close the overflow peer, which frees the slot for
    // the tenth.
    ASSERT_TRUE(peers[8].Send(r));
    EXPECT_TRUE(peers[8].ClosedByServer()) << "no reply, then closed";
    EXPECT_EQ(srv_Conn(SRV_OVERFLOW)->flags, 0u);
    // The tenth now takes the overflow slot.
    auto deadline = 2000;
    // Counts turns, not time: up to 2000 pumps half a millisecond apart.
    while (srv_Conn(SRV_OVERFLOW)->flags == 0 && deadline-- > 0) {
        srvt_Pump();
        usleep(500);
    }
    EXPECT_EQ(srv_Conn(SRV_OVERFLOW)->playerId, 10);
    for (int s = 0; s < SRV_SLOTS; ++s)
        EXPECT_TRUE(srv_Conn(s)->flags & SRV_HANDSHAKE) << "slot " << s;
}

// A closed peer loses its slot at once; a record begun and left unfinished loses it
// after the stall time, across the wrap of the clock. The server goes on.
TEST_F(SrvConnections, ClosedAndStalledPeersLoseTheirSlotAloneAcrossTheClockWrap)
{
    // The first start is far from the wrap. The last one lies 101 ms before it, so a deadline
    // further ahead than that lands on a small number.
    for (uint32_t start : {1000u, 0xFFFF0000u, 0xFFFFFFFFu - 100u}) {
        SCOPED_TRACE(start);
        // The reset also starts the player ids again, which is why the log lines below can name
        // players 1 and 2 in each turn. The new listener has a new port, which Accept needs.
        srv_ResetConnections();
        ASSERT_GE(srv_OpenListenSocket(0), 0);
        port = srv_ListenPort();
        // The clock is set before the peers connect, so that no time from the previous start is
        // kept for them.
        g_srvNow = start;
        SrvPeer a, b;
        ASSERT_EQ(Playing(a), 0);
        ASSERT_EQ(Playing(b), 1);
        a.Close();
        cmt_TakeLog();
        for (int i = 0; i < 10 && srv_Conn(0)->flags; ++i) {
            ASSERT_EQ(srvt_Pump(), 0);
            usleep(1000);
        }
        EXPECT_EQ(srv_Conn(0)->flags, 0u);
        EXPECT_TRUE(srvt_LogHas("slot 0 (player 1) dropped: it closed its connection"));
        // The type and the low byte of the length: even the head is incomplete, so the server can
        // only wait for more.
        const uint8_t head[2] = {CM_SYS_MESSAGE, 141};
        ASSERT_TRUE(b.SendBytes(head, 2));
        // The clock stands still during these pumps, so the unfinished record counts from start.
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(srvt_Pump(), 0);
            usleep(1000);
        }
        // At exactly the stall time the peer is kept, and one millisecond later it is dropped;
        // together the two checks pin the boundary.
        g_srvNow = start + SRV_STALL_MS;
        ASSERT_EQ(srvt_Pump(), 0);
        EXPECT_TRUE(srv_Conn(1)->flags & SRV_USED) << "kept until the stall time";
        g_srvNow = start + SRV_STALL_MS + 1;
        ASSERT_EQ(srvt_Pump(), 0);
        EXPECT_EQ(srv_Conn(1)->flags, 0u);
        EXPECT_TRUE(srvt_LogHas("slot 1 (player 2) dropped: a record of 2 bytes begun and not finished"));
    }
}

TEST_F(SrvConnections, DeadlineComparisonIsWrapSafe)
{
    struct Row { uint32_t deadline, now; bool passed; };
    // A deadline equal to now has not passed. Across the wrap the distance decides, not the size:
    // 0x10 - 0xFFFFFFF0 is 32 in 32 bits, so that deadline passed 32 ms ago, and with the two
    // swapped it is still 32 ms ahead. The last row is the greatest distance that still counts as
    // passed.
    const Row rows[] = {
        {1000, 999, false}, {1000, 1000, false}, {1000, 1001, true},
        {0x10, 0xFFFFFFF0u, false}, {0xFFFFFFF0u, 0x10, true}, {0, 0x7FFFFFFF, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(srv_DeadlinePassed(r.deadline, r.now), r.passed) << r.deadline << " at " << r.now;
}

TEST_F(SrvConnections, RecordWhileTheGameIsAwaitedComesBackAsType2)
{
    SrvPeer a;
    int s = Playing(a);
    srv_Conn(s)->flags |= SRV_NEEDS_GAME;
    cm_Command r = payloadRecord(17, 0x33);
    r.slot = 12;
    ASSERT_TRUE(a.Send(r));
    cm_Command back;
    ASSERT_TRUE(a.Receive(&back));
    EXPECT_EQ(back.type, 2);
    EXPECT_EQ(+back.length, 145);
    EXPECT_EQ(+back.slot, 12);
    EXPECT_EQ(back.payload[0], 0x33);
    // The record sent has 39 bytes and the one returned has 145, so index 39 - 16 is the first
    // payload byte behind the original.
    EXPECT_EQ(back.payload[39 - 16], 0) << "bytes behind the original record are zero";
    EXPECT_EQ(srv_FirstRCommand(s), nullptr);
}

// Heads that do not fit: length below 3, above the longest record, or unlike its type's.
struct BadHead {
    const char* name;
    uint8_t type;
    uint16_t length;
};
// The last row has a length that fits its type; its fault is in the body, which the test fills in.
const BadHead kBadHeads[] = {
    {"length 0", 3, 0},      {"length 2", 3, 2},         {"length 146", 9, 146},
    {"length 200", 9, 200},  {"type 3 sent as 30", 3, 30}, {"type 95 sent as 145", 95, 145},
    {"delta list longer than its record", 22, 145},
};

TEST_F(SrvConnections, MalformedHeadClosesWithALogLineOtherSlotsUnchanged)
{
    for (const BadHead& h : kBadHeads) {
        for (bool inLobby : {true, false}) {
            SCOPED_TRACE(std::string(h.name) + (inLobby ? " in the lobby" : " in the game"));
            // Each of the fourteen runs, seven heads in two states, gets new connections, because
            // a bad head costs the guest his slot.
            srv_ResetConnections();
            ASSERT_GE(srv_OpenListenSocket(0), 0);
            port = srv_ListenPort();
            SrvPeer host, guest;
            ASSERT_EQ(Accept(host), 0);
            ASSERT_EQ(Accept(guest), 1);
            if (!inLobby) {
                srv_Conn(0)->flags = SRV_USED | SRV_SEND_IDLE | SRV_HOST;
                srv_Conn(1)->flags = SRV_USED | SRV_SEND_IDLE;
            }
            uint32_t hostFlags = srv_Conn(0)->flags;
            uint8_t bytes[400];
            std::memset(bytes, 0xEE, sizeof bytes);
            bytes[0] = h.type;
            // The length stands in bytes 1 and 2 of the head, low byte first.
            bytes[1] = uint8_t(h.length);
            bytes[2] = uint8_t(h.length >> 8);
            // Byte 20 is the number of entries. Nine of 238 * 238 = 56644 bytes each come to
            // 509796, far more than the record's 145.
            if (h.type == 22)
                bytes[20] = 9;      // nine entries of 0xEE x 0xEE bytes
            // The server needs three bytes to read the length at all, so the heads that claim 0 or
            // 2 are still sent with three.
            int n = h.length < 3 ? 3 : h.length;
            cmt_TakeLog();
            ASSERT_TRUE(guest.SendBytes(bytes, n));
            // Three bytes are enough to wait for, as the head holds the whole length.
            ASSERT_TRUE(WaitReadable(1, 3));
            int rc = srv_ProcessRequests();
            // A bad record is the guest's fault and not an error of the server, so the call still
            // returns 0 and the host's flags stay as they were.
            EXPECT_EQ(rc, 0) << "the guest only loses his slot";
            EXPECT_EQ(srv_Conn(1)->flags, 0u);
            EXPECT_TRUE(srvt_LogHas("srv_RecvConn(): wire length"));
            EXPECT_EQ(srv_Conn(0)->flags, hostFlags);
            EXPECT_TRUE(guest.ClosedByServer());
        }
    }
}

TEST_F(SrvConnections, QueuesKeepOrderAndReturnRecordsToTheFreeList)
{
    SrvPeer a;
    int s = Playing(a);
    for (int i = 0; i < 3; ++i) {
        cm_Command r = payloadRecord(28, uint8_t(i));
        // A wrong length on purpose: the record must arrive with the 20 bytes of its type, not 99.
        r.length = 99;     // recomputed from the type
        ASSERT_EQ(srv_PutConnSCommand(s, &r), 0);
    }
    EXPECT_EQ(srv_CountSCommands(s), 3);
    ASSERT_EQ(srv_SendAll(), 0);
    EXPECT_EQ(srv_CountSCommands(s), 0);
    for (int i = 0; i < 3; ++i) {
        cm_Command back;
        ASSERT_TRUE(a.Receive(&back));
        EXPECT_EQ(+back.length, 20);
        EXPECT_EQ(back.payload[0], i);
    }
    // The pool holds 8192, counted; one more drops the peer that takes nothing, alone.
    cm_Command r = srvt_Record(28);
    // Nothing is sent during this loop, so each record stays in the pool until it is full.
    for (int i = 0; i < SRV_POOL; ++i)
        ASSERT_EQ(srv_PutConnSCommand(s, &r), 0) << i;
    EXPECT_EQ(srv_Conn(s)->outCount, SRV_POOL);
    EXPECT_FALSE(srv_RoomToSend()) << "execution waits";
    // Freeing one record makes room for exactly one more. The put that follows fills the pool to
    // the brim again, and the one after that finds no free record.
    srv_FreeConnCommand(s, &srv_Conn(s)->outPool[srv_Conn(s)->outFirst]);
    EXPECT_EQ(srv_Conn(s)->outCount, SRV_POOL - 1);
    ASSERT_EQ(srv_PutConnSCommand(s, &r), 0);
    cmt_TakeLog();
    // The put returns 0 although it drops the peer; the cleared flags and the log line are what
    // show the drop.
    EXPECT_EQ(srv_PutConnSCommand(s, &r), 0);
    EXPECT_EQ(srv_Conn(s)->flags, 0u);
    EXPECT_TRUE(srvt_LogHas("dropped: its outgoing list is full"));
    // The dropped peer's full list is gone with it and no longer holds up execution for the
    // others.
    EXPECT_TRUE(srv_RoomToSend());
}

// A slow reader is no stopped one: while it takes records its full outgoing list keeps
// its slot however long the burst lasts; once it takes none for the full time it is
// dropped, alone.
TEST_F(SrvConnections, AFullListIsDroppedOnlyWhenItsPeerTakesNothing)
{
    SrvPeer a, b;
    // Has to be set before Playing connects the socket.
    a.receiveBuffer = 4096;     // what the kernel holds for it stays small
    int s = Playing(a);
    ASSERT_EQ(Playing(b), s + 1);
    g_srvNow = 100001;      // odd: the mark's time keeps its low bit
    const cm_Command r = srvt_Record(CM_SYS_MESSAGE);
    // One record short of the pool, so the list is past the high-water mark while the overflow
    // drop of the previous test stays out of play.
    for (int i = 0; i < SRV_POOL - 1; ++i)
        ASSERT_EQ(srv_PutConnSCommand(s, &r), 0) << i;
    // Reads without blocking and stops at the wanted amount or when the socket has nothing to
    // give, so it cannot hang the test.
    auto drain = [&](int bytes) {
        uint8_t buf[1024];
        for (int got = 0; got < bytes;) {
            ssize_t k = recv(a.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (k <= 0)
                break;
            got += int(k);
        }
    };
    cmt_TakeLog();
    // Six steps of 4000 ms make 24 seconds on the clock. They take about 6 * 5 * 4096 = 122880
    // bytes from a list of 8191 * 141 = 1154931, so it stays above the high-water mark throughout.
    for (int step = 0; step < 6; ++step) {
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(srvt_Pump(), 0);
            drain(4096);
            usleep(1000);
        }
        // Pumping after the last read and before the clock moves lets the server note the progress
        // at the current time.
        ASSERT_EQ(srvt_Pump(), 0);
        ASSERT_TRUE(srv_Conn(s)->flags & SRV_USED) << "a reader dropped after " << step * 4000 << " ms";
        EXPECT_GT(srv_Conn(s)->outCount, SRV_HIGH_WATER);
        g_srvNow += 4000;
    }
    EXPECT_FALSE(srvt_LogHas("dropped"));
    // It reads a last time and stops: what its socket still takes goes out, then nothing.
    drain(4096);
    // The clock stands still while the kernel's buffers fill up, so the last progress is dated to
    // the time kept in stopped.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(srvt_Pump(), 0);
        usleep(1000);
    }
    // The time limit for a full list applies above this mark, so the checks below would mean
    // nothing if the list had run lower.
    ASSERT_GT(srv_Conn(s)->outCount, SRV_HIGH_WATER);
    const uint32_t stopped = g_srvNow;
    // The same boundary as for a stalled record: kept at exactly the full time, dropped one
    // millisecond later.
    g_srvNow = stopped + SRV_FULL_MS;
    ASSERT_EQ(srvt_Pump(), 0);
    EXPECT_TRUE(srv_Conn(s)->flags & SRV_USED) << "kept until the full time";
    g_srvNow = stopped + SRV_FULL_MS + 1;
    ASSERT_EQ(srvt_Pump(), 0);
    EXPECT_EQ(srv_Conn(s)->flags, 0u);
    EXPECT_TRUE(srvt_LogHas("slot 0 (player 1) dropped: it stopped reading"));
    // The other peer was idle for the same time but has no full list, so it keeps its slot.
    EXPECT_TRUE(srv_Conn(s + 1)->flags & SRV_USED);
}

}  // namespace
