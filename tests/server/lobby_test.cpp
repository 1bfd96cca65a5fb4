// The set-up record, the start handshake, the lobby sub-commands from honest and hostile
// peers, and the announcement on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/bytes.h"
#include "base/error.h"
#include "platform/paths.h"
#include "server/srv_lobby.h"
#include "server/srv_log.h"
#include "tests/server/srv_fixture.h"
#include "tests/support/command_layer.h"

namespace {

// A UDP socket on 127.0.0.1 and a free port.
int listenUdp(int* port)
{
    // Non-blocking, so that recv returns at once when nothing has come and receiveDatagram can
    // limit its own wait.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    // The port stays 0, which lets the system choose a free one; getsockname then writes the
    // chosen port back into the same address.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    // The caller owns the socket and closes it.
    return fd;
}

// One datagram, waited for with a bound; -1 when none came.
ssize_t receiveDatagram(int fd, uint8_t* to, size_t size)
{
    ssize_t n = -1;
    auto start = std::chrono::steady_clock::now();
    // Asks again every millisecond for up to ten seconds. A steady clock is used because a change
    // of the system time must not shorten or stretch the wait.
    while (n < 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        n = recv(fd, to, size, 0);
        if (n < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return n;
}

// Drives the lobby through real peers: Join and Ask send a record and take the first answer, Drain
// takes copies meant for the other members. A joined peer gets a copy of what others pass to the
// lobby, so a test has to drain it before it expects silence or another answer from it. Connection
// ids start at 1 here, player numbers at 0: the first peer has slot 0, id 1.
class SrvLobby : public SrvTest {
protected:
    // Handshake and join with the wished player number; the join as the lobby passed it.
    cm_Command Join(SrvPeer& peer, int32_t number, int* slot = nullptr, bool handshake = true)
    {
        // Left out for a peer that has made its handshake before, as a host does that waits in the
        // lobby without joining.
        if (handshake)
            Handshake(peer, slot);
        cm_Command r = srvt_Lobby(LB_JOIN);
        cm_SetI32(&r, 20, 4711);        // a forged id: the entry takes the connection's own
        // Claims to be ready at once; the lobby must clear this value in the join it passes on.
        cm_SetI32(&r, 24, 1);
        cm_SetI32(&r, 32, number);
        std::memcpy(cm_Bytes(&r, 36), "Jakob Fugger", 12);
        EXPECT_TRUE(peer.Send(r));
        cm_Command back;
        EXPECT_TRUE(peer.Receive(&back));
        // Returned unjudged: a join that passed has type CM_LOBBY, a refused one has type 2.
        return back;
    }
    // Sends a lobby record and returns the first answer; false when none came.
    bool Ask(SrvPeer& peer, const cm_Command& r, cm_Command* back)
    {
        EXPECT_TRUE(peer.Send(r));
        return peer.Receive(back);
    }
    // Every member's copy of a record passed to the lobby.
    void Drain(SrvPeer& peer, int n)
    {
        for (int i = 0; i < n; ++i) {
            cm_Command r;
            EXPECT_TRUE(peer.Receive(&r));
        }
    }
};

// The first connection becomes the host with id 1 and role 1, the next a guest with id 2 and role
// 2.
TEST_F(SrvLobby, HandshakeGivesIdAndRolePassingTheMarkerBack)
{
    SrvPeer host, guest;
    int slot;
    cm_Command h = Handshake(host, &slot);
    EXPECT_EQ(h.type, 3);
    // The role at 24 is the last value, so the record ends at 24 + 4 = 28. The plus hands the
    // macro a plain value instead of a reference to the member.
    EXPECT_EQ(+h.length, 28);
    EXPECT_EQ(cm_I32(&h, 16), 0x4b4d5453);
    EXPECT_EQ(cm_I32(&h, 20), 1);
    EXPECT_EQ(cm_I32(&h, 24), 1);
    // The handshake flag has gone and the lobby flag has come: the two stages exclude each other.
    EXPECT_EQ(srv_Conn(slot)->flags & (SRV_HANDSHAKE | SRV_LOBBY), SRV_LOBBY);
    cm_Command g = Handshake(guest);
    EXPECT_EQ(cm_I32(&g, 20), 2);
    EXPECT_EQ(cm_I32(&g, 24), 2);
}

// The list request is used up by the change of stage and not answered, though a list request of a
// joined player would be.
TEST_F(SrvLobby, FirstRecordOfAnotherTypeEntersTheLobbyWithoutAnswer)
{
    SrvPeer a;
    int s = Accept(a);
    ASSERT_TRUE(a.Send(srvt_Lobby(LB_LIST)));
    EXPECT_TRUE(a.Silent());
    EXPECT_EQ(srv_Conn(s)->flags & (SRV_HANDSHAKE | SRV_LOBBY), SRV_LOBBY);
}

TEST_F(SrvLobby, JoinTakesTheConnectionsIdAndBeyondTheExpectedCountIsRefusedAndClosed)
{
    srv_ExpectedPlayers = 2;
    SrvPeer a, b, c;
    cm_Command ja = Join(a, 0);
    EXPECT_EQ(ja.type, CM_LOBBY);
    EXPECT_EQ(cm_I32(&ja, 20), 1) << "forged id replaced";
    EXPECT_EQ(cm_I32(&ja, 24), 0) << "ready value cleared";
    EXPECT_EQ(std::memcmp(cm_Bytes(&ja, 36), "Jakob Fugger", 12), 0);
    EXPECT_EQ(+srv_Conn(0)->entry.playerId, 1);
    cm_Command jb = Join(b, 1);
    EXPECT_EQ(cm_I32(&jb, 20), 2);
    // Takes b's join from a's stream, so that the silence checked at the end speaks only of c.
    Drain(a, 1);
    uint32_t before[2] = {srv_Conn(0)->flags, srv_Conn(1)->flags};
    int slotC;
    cm_Command jc = Join(c, 2, &slotC);
    EXPECT_EQ(jc.type, 2) << "refused";
    EXPECT_TRUE(c.ClosedByServer());
    // The refused connection's slot is free again, while the flags of the two joined players have
    // not moved.
    EXPECT_EQ(srv_Conn(slotC)->flags, 0u);
    EXPECT_EQ(srv_Conn(0)->flags, before[0]);
    EXPECT_EQ(srv_Conn(1)->flags, before[1]);
    EXPECT_TRUE(a.Silent());
    EXPECT_TRUE(srvt_LogHas("lb_ExPlayerHasJoined()"));
}

// Guests that join before the host has joined leave it its place.
TEST_F(SrvLobby, GuestsBeforeTheHostsJoinLeaveItsPlace)
{
    // Two places, one of them held for the host although he has only made his handshake: b gets
    // the other and c is one too many.
    srv_ExpectedPlayers = 2;
    SrvPeer host, b, c;
    Handshake(host);                    // in the lobby, not joined yet
    ASSERT_TRUE(srv_Conn(0)->flags & SRV_HOST);
    cm_Command jb = Join(b, 1);
    EXPECT_EQ(jb.type, CM_LOBBY);
    cm_Command jc = Join(c, 2);
    EXPECT_EQ(jc.type, 2) << "the host's place was given to a guest";
    EXPECT_TRUE(c.ClosedByServer());
    Drain(host, 1);                     // the guest's join
    // The handshake is skipped because the host has made it already; his join now finds the place
    // kept for him.
    cm_Command jh = Join(host, 0, nullptr, false);
    EXPECT_EQ(jh.type, CM_LOBBY) << "the host found no place";
    EXPECT_EQ(cm_I32(&jh, 20), 1);
}

// Number 3 is taken by a and 0 is held by the idle connection, so b's wish for 3 yields 1. The
// wish for 99 is out of range and yields 2, the next free one.
TEST_F(SrvLobby, PlayerNumbersTakenOrOutOfRangeGetTheLowestFree)
{
    SrvPeer a, b, idle, d;
    cm_Command j = Join(a, 3);
    EXPECT_EQ(cm_I32(&j, 32), 3);
    Handshake(idle);                    // in the lobby, not joined: holds number 0
    j = Join(b, 3);
    EXPECT_EQ(cm_I32(&j, 32), 1);
    j = Join(d, 99);
    EXPECT_EQ(cm_I32(&j, 32), 2);
    EXPECT_EQ(+srv_Conn(1)->entry.number, 0);
    EXPECT_EQ(+srv_Conn(2)->entry.number, 1);
    EXPECT_EQ(+srv_Conn(3)->entry.number, 2);
}

// Each value is judged by itself: the taken number 0 and the ready value are put back to what the
// server holds, while name, extra and flag are accepted in the same record.
TEST_F(SrvLobby, ChangeKeepsATakenNumberAndTheReadyValueButPassesTheRest)
{
    SrvPeer a, b;
    Join(a, 0);
    Join(b, 1);
    Drain(a, 1);
    cm_Command r = srvt_Lobby(LB_CHANGE);
    cm_SetI32(&r, 20, 2);
    cm_SetI32(&r, 24, 1);               // ready: not changed by this sub-command
    cm_SetI32(&r, 32, 0);               // taken by a
    std::memcpy(cm_Bytes(&r, 36), "Neuer Name", 10);
    // The player entry starts at byte 20 of the record, so its extra value at 84 lies at 104 and
    // its flag at 86 lies at 106.
    cm_SetU16(&r, 104, 0xBEEF);
    cm_SetU8(&r, 106, 7);
    cm_Command back;
    ASSERT_TRUE(Ask(b, r, &back));
    EXPECT_EQ(cm_I32(&back, 32), 1);
    EXPECT_EQ(cm_I32(&back, 24), 0);
    EXPECT_EQ(std::memcmp(cm_Bytes(&back, 36), "Neuer Name", 10), 0);
    EXPECT_EQ(+srv_Conn(1)->entry.extra, 0xBEEF);
    EXPECT_EQ(+srv_Conn(1)->entry.flag, 7);
    EXPECT_FALSE(srv_Conn(1)->flags & SRV_READY);
    cm_Command atA;
    // The other member gets the corrected record, not the one b sent, so both see number 1.
    ASSERT_TRUE(a.Receive(&atA));
    EXPECT_EQ(cm_I32(&atA, 32), 1);
    // Another player's entry is refused.
    cm_SetI32(&r, 20, 1);
    ASSERT_TRUE(Ask(b, r, &back));
    EXPECT_EQ(back.type, 2);
    EXPECT_EQ(std::memcmp(srv_Conn(0)->entry.description, "Jakob Fugger", 12), 0);
}

// The sender is b with id 2. Values 2 and -1 fail for their range, the row with id 1 for its
// owner, and the last two switch ready on and then off again.
TEST_F(SrvLobby, ReadyOnlyForOneselfAndOnlyZeroOrOne)
{
    SrvPeer a, b;
    Join(a, 0);
    Join(b, 1);
    Drain(a, 1);
    struct Row { int32_t id, value; bool passes; };
    const Row rows[] = {{2, 2, false}, {2, -1, false}, {1, 1, false}, {2, 1, true}, {2, 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "id " << row.id << " value " << row.value);
        cm_Command r = srvt_Lobby(LB_READY);
        cm_SetI32(&r, 20, row.id);
        cm_SetI32(&r, 24, row.value);
        bool wasReady = srv_Conn(1)->flags & SRV_READY;
        cm_Command back;
        ASSERT_TRUE(Ask(b, r, &back));
        EXPECT_EQ(back.type, row.passes ? CM_LOBBY : 2);
        if (row.passes) {
            // A record that passed also went to a, whose copy must be taken before the next row
            // can check his silence.
            Drain(a, 1);
            EXPECT_EQ(bool(srv_Conn(1)->flags & SRV_READY), row.value == 1);
            EXPECT_EQ(+srv_Conn(1)->entry.ready, row.value);
        } else {
            // A refused record leaves the ready flag as it was before the row.
            EXPECT_EQ(bool(srv_Conn(1)->flags & SRV_READY), wasReady);
            EXPECT_TRUE(a.Silent());
        }
        EXPECT_FALSE(srv_Conn(0)->flags & SRV_READY);
    }
}

TEST_F(SrvLobby, MessagesCarryTheSendersIdAndAnEndedText)
{
    SrvPeer a, b;
    Join(a, 0);
    Join(b, 1);
    Drain(a, 1);
    cm_Command r = srvt_Lobby(LB_MESSAGE);
    cm_SetI32(&r, 20, 1);               // forged: b claims to be a
    cm_SetI32(&r, 24, 2);               // to himself
    // The text is 64 bytes from 28 to 91, filled without an end. The server sets byte 91 to 0 and
    // leaves byte 90 alone, so a receiver always finds an end.
    std::memset(cm_Bytes(&r, 28), 'x', 64);
    cm_Command back;
    ASSERT_TRUE(Ask(b, r, &back));
    EXPECT_EQ(cm_I32(&back, 20), 2);
    EXPECT_EQ(cm_U8(&back, 91), 0);
    EXPECT_EQ(cm_U8(&back, 90), 'x');
    EXPECT_TRUE(b.Silent()) << "a message to oneself comes once";
    EXPECT_TRUE(a.Silent());
    // To a: a has it, b his copy.
    cm_SetI32(&r, 24, 1);
    ASSERT_TRUE(Ask(b, r, &back));
    ASSERT_TRUE(a.Receive(&back));
    EXPECT_EQ(cm_I32(&back, 20), 2);
    // To everybody, and to a player nobody is.
    cm_SetI32(&r, 24, 0);
    ASSERT_TRUE(Ask(b, r, &back));
    ASSERT_TRUE(a.Receive(&back));
    cm_SetI32(&r, 24, 7);
    ASSERT_TRUE(Ask(b, r, &back));
    EXPECT_EQ(back.type, 2);
    EXPECT_TRUE(a.Silent());
}

TEST_F(SrvLobby, ListGetAndLeave)
{
    SrvPeer a, b;
    Join(a, 0);
    cm_Command list;
    Handshake(b);
    ASSERT_TRUE(Ask(b, srvt_Lobby(LB_LIST), &list));
    EXPECT_EQ(list.type, 2) << "a list before joining is refused";
    Join(b, 1, nullptr, false);
    Drain(a, 1);
    cm_Command r = srvt_Lobby(LB_LIST);
    // Fills 36 bytes from 20 on with junk, so the count, the ids and the 0 behind them must have
    // been written by the server.
    std::memset(cm_Bytes(&r, 20), 0x77, 36);
    ASSERT_TRUE(Ask(a, r, &list));
    // The answer holds the count at 20 and then the ids: two players, 1 and 2, then 0 in the
    // unused place.
    EXPECT_EQ(cm_I32(&list, 20), 2);
    EXPECT_EQ(cm_I32(&list, 24), 1);
    EXPECT_EQ(cm_I32(&list, 28), 2);
    EXPECT_EQ(cm_I32(&list, 32), 0);
    // A list goes only to the one who asked for it.
    EXPECT_TRUE(b.Silent());

    for (int32_t id : {0, 7, -1}) {
        cm_Command get = srvt_Lobby(LB_GET);
        cm_SetI32(&get, 20, id);
        ASSERT_TRUE(Ask(a, get, &r));
        EXPECT_EQ(r.type, 2) << "entry of id " << id;
    }
    cm_Command get = srvt_Lobby(LB_GET);
    cm_SetI32(&get, 20, 2);
    ASSERT_TRUE(Ask(a, get, &r));
    EXPECT_EQ(r.type, CM_LOBBY);
    EXPECT_EQ(cm_I32(&r, 20), 2);
    EXPECT_EQ(cm_I32(&r, 32), 1);

    cm_Command leave = srvt_Lobby(LB_LEAVE);
    // The leave is passed on under b's real id 2, so a player cannot take another one out of the
    // lobby.
    cm_SetI32(&leave, 20, 1);           // forged
    ASSERT_TRUE(Ask(b, leave, &r));
    EXPECT_EQ(cm_I32(&r, 20), 2);
    // The value at 24 tells the members whether the host is going: 0 for this guest, 1 for the
    // host below.
    EXPECT_EQ(cm_I32(&r, 24), 0);
    ASSERT_TRUE(a.Receive(&r));
    EXPECT_EQ(srv_Conn(1)->flags & (SRV_LEAVING | SRV_NOT_JOINED), SRV_LEAVING | SRV_NOT_JOINED);
    ASSERT_TRUE(Ask(a, srvt_Lobby(LB_LEAVE), &r));
    EXPECT_EQ(cm_I32(&r, 24), 1) << "the host's leaving";
}

// An unknown sub-command leaves only a log line: the sender gets no refusal and keeps his
// connection.
TEST_F(SrvLobby, UnknownSubCommandsGetNoAnswer)
{
    SrvPeer a;
    Join(a, 0);
    for (int32_t sub : {7, 8, 1000, -1}) {
        SCOPED_TRACE(sub);
        cmt_TakeLog();
        ASSERT_TRUE(a.Send(srvt_Lobby(sub)));
        EXPECT_TRUE(a.Silent());
        EXPECT_TRUE(srvt_LogHas("lb_ExLobbyServerCommand(): unknown sub-command"));
        EXPECT_TRUE(srv_Conn(0)->flags & SRV_USED);
    }
    // Records of other types are dropped in the lobby.
    ASSERT_TRUE(a.Send(srvt_Record(17)));
    EXPECT_TRUE(a.Silent());
    // The dropped record must not wait in the list of game commands either, where the execution
    // pass would find it later.
    EXPECT_EQ(srv_FirstRCommand(0), nullptr);
}

// Every row is sent by b and must come back as type 2, with a's entry and flags the same as before
// and b still connected.
TEST_F(SrvLobby, HostileRecordsAreRefusedWithALogLineOtherSlotsUnchanged)
{
    SrvPeer a, b;
    Join(a, 0);
    Join(b, 1);
    Drain(a, 1);
    struct Row { const char* name; int sub; int32_t at20, at24; };
    const Row rows[] = {
        {"ready for another player", LB_READY, 1, 1},
        {"change of another player's entry", LB_CHANGE, 1, 0},
        {"entry of nobody", LB_GET, 99, 0},
        {"entry of a free slot's id 0", LB_GET, 0, 0},
        {"message to nobody", LB_MESSAGE, 2, 12345},
        {"second join", LB_JOIN, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lb_PlayerEntry before = srv_Conn(0)->entry;
        uint32_t flags = srv_Conn(0)->flags;
        cm_Command r = srvt_Lobby(row.sub);
        // The 100 bytes behind the two numbers hold no end of text; the junk starts at 28 and so
        // leaves the values at 20 and 24 free.
        std::memset(cm_Bytes(&r, 28), 'z', 100);
        cm_SetI32(&r, 20, row.at20);
        cm_SetI32(&r, 24, row.at24);
        cmt_TakeLog();
        cm_Command back;
        ASSERT_TRUE(Ask(b, r, &back));
        EXPECT_EQ(back.type, 2);
        EXPECT_TRUE(srvt_LogHas("refused"));
        EXPECT_TRUE(a.Silent());
        // Compares all bytes of a's entry, so a change in a field the test does not name would
        // show as well.
        EXPECT_EQ(std::memcmp(&srv_Conn(0)->entry, &before, sizeof before), 0);
        EXPECT_EQ(srv_Conn(0)->flags, flags);
        EXPECT_TRUE(srv_Conn(1)->flags & SRV_USED);
    }
}

// A connection counts as soon as its slot is used: b has made no handshake, yet the announced
// count is 2.
TEST_F(SrvLobby, AnnouncementCountsTheUsedSlotsAndPassesTheRestOn)
{
    SrvPeer a, b;
    Handshake(a);
    Accept(b);
    uint8_t setup[SRV_SETUP_SIZE];
    // Gives neighbouring bytes different values, so a shifted or overwritten byte is noticed.
    for (int i = 0; i < SRV_SETUP_SIZE; ++i)
        setup[i] = uint8_t(i + 3);
    by_PutU16(setup, 1);
    by_PutU16(setup + 2, 4);
    by_PutU16(setup + 4, 106);
    srv_SetSetup(setup);
    int port = 0;
    int fd = listenUdp(&port);
    ASSERT_GE(fd, 0);
    // Sends to the loopback address the test socket is bound to, instead of to the broadcast
    // address.
    srv_SetBroadcastAddress("127.0.0.1");
    ASSERT_EQ(srv_AnnounceSetup(port), 0);
    uint8_t got[256];
    ssize_t n = receiveDatagram(fd, got, sizeof got);
    close(fd);
    srv_SetBroadcastAddress(nullptr);
    ASSERT_EQ(n, SRV_SETUP_SIZE);
    // Byte 39 is the only one the server fills in itself, with the number of used slots; the other
    // bytes must arrive as they were set.
    setup[39] = 2;
    for (int i = 0; i < SRV_SETUP_SIZE; ++i)
        ASSERT_EQ(got[i], setup[i]) << "byte " << i;
    // The expected number of players is taken from byte 38 of the set-up, which the loop filled
    // with 38 + 3 = 41.
    EXPECT_EQ(srv_ExpectedPlayers, 3 + 38);
}

TEST_F(SrvLobby, StartedConnectionsAreRefusedEverySubCommand)
{
    SrvPeer a;
    Join(a, 0);
    // Sets the flag directly, so the refusal can be tested without a game being started.
    srv_Conn(0)->flags |= SRV_STARTED;
    // Relies on the sub-command numbers running without a gap from LB_LIST to LB_MESSAGE.
    for (int sub = LB_LIST; sub <= LB_MESSAGE; ++sub) {
        cm_Command back;
        ASSERT_TRUE(Ask(a, srvt_Lobby(sub), &back));
        EXPECT_EQ(back.type, 2) << "sub-command " << sub;
    }
}

// Builds the wanted bytes by hand, so packing is checked against fixed offsets and not just
// against its own unpacking.
TEST(SrvSetup, RecordBytesFieldByField)
{
    srv_SetupRecord r{};
    r.one = 1;
    r.mode = SRV_SETUP_SAVED;
    r.length = SRV_SETUP_SIZE;
    std::memcpy(r.town, "Lübeck", 6);
    r.expected = 3;
    r.connected = 2;
    r.port = 7531;
    std::memcpy(r.savegame, "Hanse", 5);
    for (int i = 0; i < SRV_CHECKS; ++i)
        r.checks[i] = int32_t(0x01020304u * uint32_t(i + 1));
    uint8_t b[SRV_SETUP_SIZE];
    srv_PackSetup(&r, b);
    // Numbers are stored low byte first: one is 1, the saved mode is 4 and the length is 106.
    uint8_t want[SRV_SETUP_SIZE] = {1, 0, 4, 0, 106, 0};
    std::memcpy(want + 6, "Lübeck", 6);
    want[38] = 3;
    want[39] = 2;
    // The port 7531 is 0x1D6B, so byte 40 holds 0x6B and byte 41 holds 0x1D.
    want[40] = 7531 & 0xFF;
    want[41] = 7531 >> 8;
    std::memcpy(want + 42, "Hanse", 5);
    // The check values follow from byte 74, four bytes each: the first, 0x01020304, lies there as
    // 04 03 02 01.
    for (int i = 0; i < SRV_CHECKS; ++i)
        for (int k = 0; k < 4; ++k)
            want[74 + 4 * i + k] = uint8_t((0x01020304u * uint32_t(i + 1)) >> (8 * k));
    for (int i = 0; i < SRV_SETUP_SIZE; ++i)
        ASSERT_EQ(b[i], want[i]) << "byte " << i;
    srv_SetupRecord back;
    srv_UnpackSetup(b, &back);
    // The target was not initialised, so this holds only if unpacking fills the whole record.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    srv_SetSetup(b);
    EXPECT_EQ(srv_ExpectedPlayers, 3);
}

TEST(SrvSetup, EntryBytesFieldByField)
{
    uint8_t b[LB_ENTRY_SIZE];
    for (int i = 0; i < LB_ENTRY_SIZE; ++i)
        b[i] = uint8_t(i * 7 + 1);
    lb_PlayerEntry e;
    lb_UnpackEntry(b, &e);
    // The first four bytes are 1, 8, 15 and 22, or 01 08 0F 16 in hex; read low byte first they
    // make 0x160F0801.
    EXPECT_EQ(uint32_t(e.playerId), 0x160F0801u);
    EXPECT_EQ(uint32_t(e.number), uint32_t(b[12] | b[13] << 8 | b[14] << 16 | b[15] << 24));
    EXPECT_EQ(+e.description[0], b[16]);
    EXPECT_EQ(+e.extra, uint16_t(b[84] | b[85] << 8));
    EXPECT_EQ(+e.flag, b[86]);
    uint8_t again[LB_ENTRY_SIZE];
    lb_PackEntry(&e, again);
    // Packing again must give back every byte, including those of fields not checked above.
    EXPECT_EQ(std::memcmp(again, b, LB_ENTRY_SIZE), 0);
}

TEST(SrvSetup, AnnouncementGoesToTheConfiguredAddress)
{
    EXPECT_STREQ(srv_GetBroadcastAddress(), "127.255.255.255");
    // The process id in the name keeps test runs side by side from writing the same file.
    std::string ini = testing::TempDir() + "srv_game_" + std::to_string(getpid()) + ".ini";
    struct Row { const char* text; const char* address; };
    // The order counts: the first row sets an address, so the second shows that a file without the
    // setting brings the default back. A text that is no address does the same.
    const Row rows[] = {
        {"[Network]\nBroadcast=127.0.0.1\n", "127.0.0.1"},
        {"[General]\nGamePath=x\n", "127.255.255.255"},
        {"[Network]\nBroadcast=not an address\n", "127.255.255.255"},
    };
    for (const Row& row : rows) {
        // The stream is a temporary that ends with this statement, so the text is in the file
        // before the server reads it.
        std::ofstream(ini) << row.text;
        srv_ReadBroadcastSetting(ini.c_str());
        EXPECT_STREQ(srv_GetBroadcastAddress(), row.address) << row.text;
    }
    std::remove(ini.c_str());

    int port = 0;
    int fd = listenUdp(&port);
    ASSERT_GE(fd, 0);
    srv_SetBroadcastAddress("127.0.0.1");
    srv_SetupRecord r{};
    r.one = 1;
    r.mode = 1;
    r.length = 106;
    std::memcpy(r.town, "Brügge", 6);
    r.expected = 4;
    ASSERT_EQ(srv_BroadcastSetup(port, &r), 0);
    uint8_t got[256];
    ssize_t n = receiveDatagram(fd, got, sizeof got);
    close(fd);
    srv_SetBroadcastAddress(nullptr);
    ASSERT_EQ(n, SRV_SETUP_SIZE);
    uint8_t want[SRV_SETUP_SIZE];
    srv_PackSetup(&r, want);
    // The record goes out as it was given, its connected count of 0 included.
    EXPECT_EQ(std::memcmp(got, want, SRV_SETUP_SIZE), 0);
}

void onExit() {}

// Does nothing; the test only compares its address to see whose handler is installed.
void hostSignal(int) {}

TEST(SrvErrors, TheServersHandlerWritesItsFilesAndShowsNoBoxes)
{
    cmt_Open();
    // The fatal signals stay the host's: the library's handlers would outlive dlclose.
    struct sigaction mine {}, before {}, after {};
    mine.sa_handler = hostSignal;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &mine, &before), 0);
    srv_OpenErrorHandler(onExit);
    // One call does two things: it puts back the action saved before the test and hands out the
    // one in force, which must still be the test's own.
    sigaction(SIGSEGV, &before, &after);
    EXPECT_EQ(after.sa_handler, hostSignal);
    // Of the two output flags only the one for files may be set, since a server has nobody to
    // answer a box.
    EXPECT_EQ(err_Flags() & (ERR_FILES | ERR_BOXES), unsigned(ERR_FILES));
    EXPECT_NE(err_Flags() & ERR_NO_CRASH, 0u);
    err_Message("cm_ExSetGebUpgrade(): already highest level");
    // The handler is closed before its log file is read back.
    srv_CloseErrorHandler();
    std::ifstream f(path_ProgramDir() + std::string("/__server.log"));
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("already highest level"), std::string::npos);
    err_Open(onExit, nullptr, nullptr, ERR_FILES);      // the suites' handler again
}

}  // namespace
