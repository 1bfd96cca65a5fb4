// Peers that break the rules against the real libserver.so: in the game (HostilePeers:
// machine 2 of three breaks the framing, stalls, floods, opens a group it never closes,
// stops reading or forges the session types) and in the lobby (LobbyPeers: raw peers
// that reset, close, idle, hand-shake only or flood chat without reading, once the host
// is in and before the guests come). The honest players' game starts and goes on with equal digests, and
// the server's log names the offender's slot and why.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/vfs.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/loopback_connect.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "units/net/tcpstream.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_time.h"
#include "world/save/ls_file.h"

namespace {


std::string g_dir;

std::vector<int32_t> townAndFolder()
{
    return lks_TownServerSetup(g_dir);
}

// ---- Raw bytes on a socket ---------------------------------------------------------

bool sendAll(int fd, const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (n) {
        ssize_t k = ::send(fd, b, n, MSG_NOSIGNAL);
        if (k > 0) {
            b += k;
            n -= size_t(k);
            continue;
        }
        if (k < 0 && (errno == EAGAIN || errno == EINTR) && std::chrono::steady_clock::now() < until) {
            pollfd pf{fd, POLLOUT, 0};
            ::poll(&pf, 1, 50);
            continue;
        }
        return false;
    }
    return true;
}

std::vector<uint8_t> wire(cm_Command r)
{
    const int n = cm_WireLength(&r);
    r.length = uint16_t(n);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(b, b + n);
}

cm_Command sys(int sub)
{
    cm_Command r = lks_SysMessage(sub, 0);
    r.slot = 0;
    r.length = uint16_t(cm_WireLength(&r));
    return r;
}

// ---- The acts of machine 2 ---------------------------------------------------------

enum Act { BAD_HEAD, LYING_LENGTH, PARTIAL, OPEN_GROUP, FLOOD, STOPPED, FORGED };

Act g_act;
bool g_acted;
int g_steps;
GameTime g_seen;

bool stopped(int k)
{
    return k == 2 && g_act == STOPPED && g_acted;
}

void act(int k)
{
    if (k != 2 || g_acted)
        return;
    if (gm_CompareTime(&g_seen, &Jetzt) != 0) {
        g_seen = Jetzt;
        ++g_steps;
    }
    if (g_steps < 4 || nt_SendPacket)
        return;     // the game runs and nothing of the command layer is half sent
    g_acted = true;
    std::vector<uint8_t> bytes;
    auto add = [&](const cm_Command& r) {
        std::vector<uint8_t> w = wire(r);
        bytes.insert(bytes.end(), w.begin(), w.end());
    };
    switch (g_act) {
    case BAD_HEAD:
        bytes = {CM_SYS_MESSAGE, 2, 0};
        break;
    case LYING_LENGTH: {
        std::vector<uint8_t> w = wire(sys(11));
        w[0] = CM_SET_TIME;     // 141 bytes said to be a time command
        bytes = w;
        break;
    }
    case PARTIAL:
        bytes = {CM_SYS_MESSAGE, 141};
        break;
    case OPEN_GROUP: {
        cm_Command open = lks_Group(CM_GROUP_BEGIN, "never closed");
        open.slot = 0;
        add(open);
        for (int i = 0; i < 9000; ++i)
            add(sys(11));
        break;
    }
    case FLOOD:
        for (int i = 0; i < 21852; ++i)
            add(sys(11));
        break;
    case STOPPED:
        return;
    case FORGED: {
        GameTime later = Jetzt;
        gm_AddTime(&later, 24 * 1000, 0, 0);
        cm_Command t = cmt_Record(CM_SET_TIME);
        std::memcpy(cm_Bytes(&t, 16), &later, sizeof later);
        cm_Command length = cmt_Record(CM_LOAD_BUF);
        cm_SetI32(&length, 16, 64 << 20);
        cm_Command piece = cmt_Record(CM_LOAD_BUF_DATA);
        cm_Command back = cmt_Record(CM_RETURN_TO_SESSION);
        cm_Command seed = lks_SysMessage(5, 1234);
        cm_Command wait = lks_SysMessage(17, 3);
        for (cm_Command* r : {&t, &length, &piece, &back, &seed, &wait})
            cm_PutCommand(r);
        return;
    }
    }
    sendAll(nt_Socket, bytes.data(), bytes.size());
}

// ---- The games ---------------------------------------------------------------------

struct Fixture : public ::testing::Test {
    void TearDown() override { lks_EndServerFolder(g_dir, HasFailure()); }
    LksGameOptions options(int machines)
    {
        g_dir = pw_TempFolder("hostile");
        LksGameOptions o;
        o.machines = machines;
        o.setup = townAndFolder;
        o.serverHost = SRV_HOST;
        o.serverLibrary = SRV_LIB;
        o.serverFolder = g_dir;
        o.gameMinutes = 16;
        o.timeoutSeconds = 90;
        return o;
    }
};

struct HostileCase {
    const char* name;
    Act act;
    const char* log;        // in the server's log; null: nothing asked
    int dropped;            // 1 dropped, 0 kept, -1 either (a flood is throttled, or
                            // dropped when it leaves a record unfinished)
};

class HostilePeers : public Fixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePeers, TheHonestGameGoesOnAndTheOffenderIsNamed)
{
    const HostileCase& c = GetParam();
    g_act = c.act;
    g_acted = false;
    g_steps = 0;
    g_seen = GameTime{};
    LksGameOptions o = options(3);
    o.hostile = 2;
    o.hooks.local = act;
    o.hooks.mute = stopped;
    o.gameMinutes = 30;
    const LksGameResult r = lks_PlayGame(o);
    const std::string log = lks_ServerLog(o);
    EXPECT_TRUE(lks_EndedEqual(r)) << log;
    EXPECT_EQ(r.server.size(), size_t(o.gameMinutes)) << "the honest game went on";
    if (c.dropped >= 0) {
        EXPECT_EQ(r.hostileLost, c.dropped == 1) << log;
    }
    if (c.dropped == 1) {
        EXPECT_NE(log.find("srv_AnnounceLeaves(): slot "), std::string::npos) << "the others were not told" << log;
    }
    if (c.log) {
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("the server ends"), std::string::npos) << log;
}

const HostileCase kHostile[] = {
    {"BadHead", BAD_HEAD, "dropped: srv_RecvConn(): wire length out of range", 1},
    {"LyingLength", LYING_LENGTH, "dropped: srv_RecvConn(): wire length unlike its type's",
     1},
    {"PartialRecordThenSilence", PARTIAL, "dropped: a record of 2 bytes begun and not finished",
     1},
    {"OpenGroupAnd9000", OPEN_GROUP, "dropped: an open group fills its incoming list", 1},
    {"Flood", FLOOD, nullptr, -1},
    {"StoppedReader", STOPPED, nullptr, 0},
    {"ForgedSessionTypes", FORGED, "srv_ExSenderRule(): type 30 from slot", 0},
};

INSTANTIATE_TEST_SUITE_P(Net, HostilePeers, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// Every honest machine bursts 2000 commands at once: they queue, the game goes on.
TEST_F(Fixture, HonestBurstsOfEightMachinesQueue)
{
    LksGameOptions o = options(8);
    o.script = [](int k, const std::vector<int32_t>& players) { return lks_ServerScript(k, players, 2000); };
    o.pauseMicros = 0;
    o.timeoutSeconds = 120;
    const LksGameResult r = lks_PlayGame(o);
    const std::string log = lks_ServerLog(o);
    EXPECT_TRUE(lks_EndedEqual(r)) << log;
    EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
}

// ---- The lobby ---------------------------------------------------------------------

int g_ninth = -1;

// A silent peer among eight players: it comes right after the host and holds a
// player's slot, so the last player finds only the overflow slot, which is closed at
// its first record, and tries again; the silent peer is closed after a while, and the
// game of the eight starts and goes on. (Past the lobby nobody is accepted.)
TEST_F(Fixture, ASilentNinthHoldsNoPlace)
{
    LksGameOptions o = options(8);
    o.timeoutSeconds = 120;
    o.afterHost = [](int port) { g_ninth = tp_ConnectLoopback(port); };
    const LksGameResult r = lks_PlayGame(o);
    if (g_ninth >= 0)
        ::close(g_ninth);
    g_ninth = -1;
    const std::string log = lks_ServerLog(o);
    EXPECT_TRUE(lks_EndedEqual(r)) << log;
    EXPECT_NE(log.find("slot 1 (player 2) dropped: no handshake within"), std::string::npos) << log;
    EXPECT_EQ(log.find("the server ends"), std::string::npos) << log;
}

// ---- Raw lobby peers ---------------------------------------------------------------

enum LobbyAct { RESET, CLOSE, TWO_BYTES, HANDSHAKE_ONLY, JOIN_THEN_CLOSE, CHAT_NOT_READING, SILENT };

cm_Command lobbyRecord(int sub)
{
    cm_Command r = cmt_Record(CM_LOBBY);
    cm_SetI32(&r, 16, sub);
    r.slot = 0;
    r.length = uint16_t(cm_WireLength(&r));
    return r;
}

LobbyAct g_lobby;
std::vector<int> g_fds;
int32_t g_peerId, g_peerRole;       // from the handshake's answer, when read

// Reads the handshake's answer (the player id and the role), bounded.
void readHandshake(int fd, int n)
{
    std::vector<uint8_t> got;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (int(got.size()) < n && std::chrono::steady_clock::now() < until) {
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, 50) != 1)
            continue;
        uint8_t b[256];
        ssize_t k = ::recv(fd, b, size_t(n) - got.size(), 0);
        if (k <= 0)
            return;
        got.insert(got.end(), b, b + k);
    }
    if (int(got.size()) == n) {
        std::memcpy(&g_peerId, got.data() + 20, 4);
        std::memcpy(&g_peerRole, got.data() + 24, 4);
    }
}

void lobbyPeer(int port)
{
    int fd = tp_ConnectLoopback(port);
    if (fd < 0)
        return;
    g_fds.push_back(fd);
    cm_Command marker = cmt_Record(CM_START_MARKER);
    marker.length = uint16_t(cm_WireLength(&marker));
    const std::vector<uint8_t> hello = wire(marker);
    switch (g_lobby) {
    case RESET: {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        sendAll(fd, hello.data(), hello.size());
        ::usleep(100000);
        ::close(fd);
        g_fds.pop_back();
        break;
    }
    case CLOSE:
        ::close(fd);
        g_fds.pop_back();
        break;
    case TWO_BYTES:
        sendAll(fd, hello.data(), 2);
        break;
    case HANDSHAKE_ONLY:
        sendAll(fd, hello.data(), hello.size());
        readHandshake(fd, int(hello.size()));
        break;
    case JOIN_THEN_CLOSE: {
        sendAll(fd, hello.data(), hello.size());
        const std::vector<uint8_t> join = wire(lobbyRecord(2));
        sendAll(fd, join.data(), join.size());
        ::usleep(200000);
        ::close(fd);
        g_fds.pop_back();
        break;
    }
    case CHAT_NOT_READING: {
        // Joins and chats to itself without reading; the guest comes once the server
        // has closed it (its sends fail), as a refused guest would try again.
        sendAll(fd, hello.data(), hello.size());
        readHandshake(fd, int(hello.size()));
        const std::vector<uint8_t> join = wire(lobbyRecord(2));
        sendAll(fd, join.data(), join.size());
        cm_Command chat = lobbyRecord(6);
        cm_SetI32(&chat, 24, g_peerId);     // to itself
        const std::vector<uint8_t> line = wire(chat);
        for (int i = 0; i < 12000 && sendAll(fd, line.data(), line.size()); ++i) {
        }
        break;
    }
    case SILENT:
        break;
    }
}

struct LobbyCase {
    const char* name;
    LobbyAct act;
    const char* log;
    bool beforeHost;        // the peer comes before the hosting client
};

class LobbyPeers : public Fixture, public ::testing::WithParamInterface<LobbyCase> {};

TEST_P(LobbyPeers, TheLobbyGoesOnAndTheGameStarts)
{
    const LobbyCase& c = GetParam();
    g_lobby = c.act;
    g_peerId = g_peerRole = 0;
    LksGameOptions o = options(2);
    (c.beforeHost ? o.beforeHost : o.afterHost) = lobbyPeer;
    const LksGameResult r = lks_PlayGame(o);
    for (int fd : g_fds)
        ::close(fd);
    g_fds.clear();
    const std::string log = lks_ServerLog(o);
    EXPECT_TRUE(lks_EndedEqual(r)) << log;
    if (c.log) {
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("the server ends"), std::string::npos) << log;
    if (c.act == HANDSHAKE_ONLY || c.act == CHAT_NOT_READING) {
        EXPECT_EQ(g_peerRole, 2) << "the raw peer was told it hosts";
    }
}

const LobbyCase kLobby[] = {
    {"Reset", RESET, "dropped: receive error", false},
    {"Close", CLOSE, "dropped: it closed its connection", false},
    {"TwoBytesOfAHead", TWO_BYTES, "dropped: no handshake within", false},
    {"HandshakeOnly", HANDSHAKE_ONLY, "dropped: it did not join within", false},
    {"JoinThenClose", JOIN_THEN_CLOSE, "(player 2) dropped: ", false},
    {"ChatWithoutReading", CHAT_NOT_READING, "dropped: it floods the lobby", false},
    // Before the host: the peer comes first, but gets neither the host's role nor its place.
    {"SquatterBeforeTheHost", HANDSHAKE_ONLY, "slot 1 (player 1) dropped: it did not join within", true},
    {"ResetBeforeTheHost", RESET, "slot 1 (player 1) dropped: receive error", true},
    {"JoinThenCloseBeforeTheHost", JOIN_THEN_CLOSE, "slot 1 (player 1) dropped: ", true},
    {"ChatWithoutReadingBeforeTheHost", CHAT_NOT_READING, "slot 1 (player 1) dropped: it floods the lobby", true},
};

INSTANTIATE_TEST_SUITE_P(Net, LobbyPeers, ::testing::ValuesIn(kLobby),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
