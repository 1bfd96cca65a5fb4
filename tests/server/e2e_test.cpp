// The server library end to end: a hosting program that loads libserver.so from its own
// folder beside its game.ini, and players that are processes of their own, each with the
// real command layer on a TCP connection. They join the lobby, get ready, receive the
// host's written start file, play thirty game minutes of scripted commands and compare
// their digests after every minute; then the game ends by the host's Exit or by a player
// that is killed. Every wait is bounded; everything stays on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "politics/core/amt_commands.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_tables.h"
#include "politics/core/pol_core_install.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "tests/support/command_layer.h"
#include "tests/support/client_data.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "tests/support/tiny_town.h"
#include "units/net/tcpstream.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_law.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_digest.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/lobby.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kMinutes = 30;

// ---- Lines between a process and the test -------------------------------------------

bool sendLine(int fd, const std::string& line)
{
    std::string s = line + "\n";
    const char* p = s.data();
    size_t n = s.size();
    while (n) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

struct LineReader {
    int fd = -1;
    std::string buf;
    std::string skipped;    // lines expect() passed over
    bool closed = false;
    // The next whole line, waiting at most ms; false when none came.
    bool next(std::string* out, int ms)
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t nl = buf.find('\n');
            if (nl != std::string::npos) {
                *out = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                return true;
            }
            if (closed)
                return false;
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0)
                return false;
            pollfd pf{fd, POLLIN, 0};
            if (::poll(&pf, 1, left < 50 ? left : 50) == 1) {
                char tmp[4096];
                ssize_t k = ::read(fd, tmp, sizeof tmp);
                if (k > 0)
                    buf.append(tmp, size_t(k));
                else if (k == 0 || (errno != EINTR && errno != EAGAIN))
                    closed = true;
            }
        }
    }
    // Waits for a line that starts with the word; the rest of it.
    bool expect(const char* word, std::string* rest, int ms)
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        std::string line;
        for (;;) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0 || !next(&line, left))
                return false;
            size_t n = std::strlen(word);
            if (line.compare(0, n, word) == 0 && (line.size() == n || line[n] == ' ')) {
                if (rest)
                    *rest = line.size() > n ? line.substr(n + 1) : "";
                return true;
            }
            skipped += line + "\n";
        }
    }
};

// ---- One player (a forked process) ----------------------------------------------------

struct PlayerSetup {
    int k;
    int players;
    int port;
    int ctrl;
    bool forge;         // this player sends a record for another player's person
    int32_t workshop;   // where goods are delivered
    bool offices;       // player 0 applies, is elected, swaps, changes a law, a holder dies
    int32_t victim;     // the holder who dies
};

int g_ticks;
uint64_t g_digest[kMinutes + 8];
bool g_roundEnd;

int timedSetTime(cm_Command* r, cm_CmdStatus* status)
{
    GameTime before = Jetzt;
    int rc = cm_ExSetTime(r, status);
    if (gm_CompareTime(&Jetzt, &before) != 0) {
        if (g_ticks < kMinutes + 8)
            g_digest[g_ticks] = gm_Digest();
        ++g_ticks;
    }
    return rc;
}

void playerWait()
{
    tb_TimerProc();
    ::usleep(2000);
}

void step()
{
    cm_Send();
    cm_Receive();
    cm_ExecCommand();
    tb_TimerProc();
    ::usleep(1500);
}

struct Expect {
    int slot;
    bool ok;
    int minute;
};

// The owner's office game: a seat opened and applied for, the election, a second
// holder and the swap of the two seats, a law change, a holder's death, and a seat
// that does not exist.
template <class Put>
void officeStep(int m, Spieler* me, int32_t stadt, int32_t victim, Put put)
{
    switch (m) {
    case 2: put(amt_OpenAmt(0), true); break;
    case 3: put(amt_Bewerben(me, 1), true); break;
    case 5: put(amt_RequestBesetzen(0, me->id, AMT_MODE_ALWAYS), true); break;
    case 6:
        put(amt_RequestBesetzen(1, stadt, AMT_MODE_ALWAYS), true);
        put(cm_RequestAddAP(me->id, 10), true);
        break;
    case 8: put(amt_RequestSesselTausch(me, me, gm_GetSpieler(stadt)), true); break;
    case 9: put(gs_RequestSetGesetz(me->id, 9, 12), true); break;
    case 10: put(amt_RequestBesetzen(12, victim, AMT_MODE_ALWAYS), true); break;
    case 12: put(cm_RequestKillSpieler(victim, 0), true); break;
    case 13: {
        uint8_t b[AMT_SET_BYTES] = {42};
        by_PutI32(b + 1, me->id);
        b[5] = AMT_HELD;
        b[6] = AMT_MODE_ALWAYS;
        by_PutI32(b + 7, -1);
        put(cm_RequestSetAmt(b), false);
        break;
    }
    default: break;
    }
}

[[noreturn]] void playerMain(const PlayerSetup& p, pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(9);
    auto fail = [&](const std::string& why) {
        sendLine(p.ctrl, "error " + why);
        ::_exit(2);
    };
    LineReader ctrl;
    ctrl.fd = p.ctrl;
    std::string line;
    if (!ctrl.expect("go", nullptr, 30000))
        fail("not started");
    cm_SetExecutor(CM_SET_TIME, timedSetTime);
    cm_Hook.waitStep = playerWait;
    cm_Hook.roundEnd = [] { g_roundEnd = true; };
    lobby_Register();

    // Connect and run the start handshake (the server may still be starting).
    auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (nt_Connect("127.0.0.1", p.port) != -1) {
            cm_Reset();
            if (cm_IsNetworkGame() && !cm_IsConnectionLost())
                break;
        }
        if (Clock::now() > deadline)
            fail("no connection to the server");
        ::usleep(20000);
    }
    uint8_t entry[LOBBY_ENTRY] = {};
    by_PutI32(entry, lobby_OwnId());
    by_PutI32(entry + 12, p.k);
    if (cm_RequestLobbyJoin(entry) < 0 || cm_RequestLobbySetValue(1) < 0)
        fail("lobby records not put");
    sendLine(p.ctrl, "connected " + std::to_string(lobby_Role()));

    // The game start: the role, the game file, the first command, the status 4.
    deadline = Clock::now() + std::chrono::seconds(40);
    while (!(cm_NetFlags & (CM_NET_SENDS_GAME | CM_NET_RECEIVES_GAME))) {
        step();
        if (cm_IsConnectionLost() || Clock::now() > deadline)
            fail("no role at the game start");
    }
    if ((cm_NetFlags & CM_NET_SENDS_GAME) && ls_SendGame("start.sav") != 1)
        fail("the start file was not sent");
    if (ls_ReceiveGame() != 1)
        fail("the start file was not received");
    int32_t stadt = ls_StadtPerson ? ls_StadtPerson->id : -1;
    int own = cm_RequestCreateChrNamed(-1, -1, 25, 0, GM_WAPPEN_ERSTES + p.k, 0, 0, "Spieler", "Haus");
    if (own < 0)
        fail("the own person was not requested");
    while (!(cm_NetFlags & 4) || cm_GetCmdState(own) == CM_PENDING) {
        step();
        if (cm_IsConnectionLost() || Clock::now() > deadline)
            fail("no game start");
    }
    Spieler* me = cm_GetCmdState(own) == CM_SUCCESS ? static_cast<Spieler*>(cm_GetCmdResult(own)) : nullptr;
    if (!me)
        fail("the own person was not created");
    const int32_t mine = me->id;
    if (p.k == 0 && cm_RequestSetSpeed(4) < 0)
        fail("speed not put");
    uint8_t none[124] = {};
    cm_RequestSysMessage(1, none);
    sendLine(p.ctrl, "started");

    // The game: one step of the script per game minute.
    std::vector<Expect> expect;
    int done = 0;
    auto put = [&](int slot, bool ok) {
        if (slot < 0)
            fail("a command was not put");
        expect.push_back({slot, ok, done});
    };
    bool reported = false;
    deadline = Clock::now() + std::chrono::seconds(90);
    for (;;) {
        step();
        if (cm_IsConnectionLost()) {
            sendLine(p.ctrl, "lost");
            ctrl.expect("quit", nullptr, 30000);
            ::_exit(0);
        }
        if (ctrl.next(&line, 0) && line == "quit")
            ::_exit(0);
        if (Clock::now() > deadline)
            fail("the game timed out");
        if (g_roundEnd) {
            g_roundEnd = false;
            cm_RequestSysMessage(1, none);
        }
        while (done < g_ticks && done < kMinutes - 2) {
            int m = ++done;
            switch (m % 5) {
            case 1:     // money for oneself
                put(cm_RequestPay(mine, -1, 0, 100 + p.k), true);
                break;
            case 2:     // goods into the workshop
                put(cm_RequestSellObjekt(p.workshop, -1, PW_HOLZ, 2 + p.k, 0, 0), true);
                break;
            case 3: {   // a person, then a change to it by placeholder
                put(cm_RequestCreateChr(AI_NPC, -1, -1, 20 + p.k, -1, 4, 0, 2), true);
                cm_Command d = cmt_Delta(-2, offsetof(Spieler, wert492), 7 * m + p.k);
                put(cm_PutCommand(&d), true);
                break;
            }
            case 4:     // a sale of goods nobody holds
                put(cm_RequestSellObjekt(-1, mine, PW_STEIN, 50, 0, 0), false);
                break;
            default:    // a group whose payment cannot be made
                put(cm_RequestGroupBegin("e2e"), false);
                put(cm_RequestPayChecked(stadt, mine, 0, 2000000000), false);
                put(cm_RequestGroupEnd("e2e"), false);
                break;
            }
            if (p.offices && p.k == 0)
                officeStep(m, me, stadt, p.victim, put);
            if (p.forge && m == 7) {
                // A mission lock for another player's person.
                int32_t other = -1;
                for (const Spieler& s : SpielerTab)
                    if (s.index != GM_NO_SPIELER && s.art == RELATIVE_PLAYER && other == -1)
                        other = s.id;
                uint8_t data[124] = {};
                by_PutI32(data, other);
                put(cm_RequestSysMessage(8, data), false);
            }
        }
        if (!reported && g_ticks >= kMinutes) {
            bool pending = false;
            int wrong = 0;
            std::string which;
            for (const Expect& e : expect) {
                int st = cm_GetCmdState(e.slot);
                pending = pending || st == CM_PENDING;
                if ((st == CM_SUCCESS) != e.ok) {
                    ++wrong;
                    which += " minute " + std::to_string(e.minute) + (e.ok ? " refused" : " accepted");
                }
            }
            if (!pending) {
                if (wrong)
                    sendLine(p.ctrl, "wrong" + which);
                std::ostringstream o;
                o << "result " << wrong << " " << cm_MissionLock;
                for (int i = 0; i < kMinutes; ++i)
                    o << " " << std::hex << g_digest[i] << std::dec;
                sendLine(p.ctrl, o.str());
                reported = true;
            }
        }
    }
}

// ---- The test's side ------------------------------------------------------------------

int freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

struct Proc {
    pid_t pid = -1;
    int in = -1;            // host: its standard input; player: the control line
    LineReader out;
};

void endProc(Proc& p, int graceMs)
{
    if (p.in != -1)
        ::close(p.in);
    p.in = -1;
    auto until = Clock::now() + std::chrono::milliseconds(graceMs);
    while (p.pid > 0) {
        int status;
        pid_t r = ::waitpid(p.pid, &status, WNOHANG);
        if (r == p.pid || (r < 0 && errno != EINTR)) {
            p.pid = -1;
            break;
        }
        if (Clock::now() > until) {
            ::kill(p.pid, SIGKILL);
            ::waitpid(p.pid, &status, 0);
            p.pid = -1;
        }
        ::usleep(2000);
    }
    if (p.out.fd != -1)
        ::close(p.out.fd);
    p.out.fd = -1;
}

struct GameOptions {
    int players = 2;
    bool rawPeer = false;       // a peer that sends a bad head in the lobby
    bool forge = false;         // player 1 forges a record
    bool killOne = false;       // the last player is killed while the clock runs
    int startHour = 8;
    int startMinute = 0;
    bool offices = false;       // player 0 plays the office game
};

class SrvEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 2024));
        ls_Open();
        svt_Install();
        // The offices and laws as the client and the server hold them.
        pol_InstallCore();
        ls_StadtPerson = nullptr;
        std::memset(CityTab, 0, sizeof CityTab);
        std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "Teststadt");
        CityTab[0].waehrung = PW_GELD;
        init_StadtIndex = 0;
        AktSpieler = town.spieler;
        folder = pw_TempFolder("srv_e2e");
        ASSERT_EQ(vfs_init(folder.c_str(), VFS_MODE_KEEPCASE), 1);
    }
    void TearDown() override
    {
        for (Proc& p : players)
            endProc(p, 100);
        endProc(host, 100);
        svt_Remove();
        vfs_exit(0);
        gm_Exit();
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(folder, ec);
    }
    std::string ServerLog()
    {
        std::ifstream f(folder + "__server.log");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void Play(const GameOptions& o);

    TinyTown town;
    std::string folder;
    Proc host;
    std::vector<Proc> players;
};

void SrvEndToEnd::Play(const GameOptions& o)
{
    // The host's folder: the program, the library, game.ini (in another letter case,
    // found by the path helper), the game data and the start file.
    int port = freePort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(cdata_PlaceProgram(SRV_E2E_HOST, folder));
    ASSERT_TRUE(cdata_PlaceProgram(SRV_E2E_LIB, folder));
    {
        std::ofstream ini(folder + "GAME.ini");
        ini << "[Config]\nPort=" << port << "\n[General]\nGamePath=" << folder << "game/\n"
            << "[Network]\nBroadcast=127.255.255.255\n";
    }
    fs::create_directories(folder + "game/data");
    ASSERT_TRUE(ProtoFiles::standard().write(folder + "game/data/"));
    gm_SetTime(&Jetzt, o.startHour, o.startMinute, 0);
    Jetzt.tag = 3;
    ASSERT_EQ(ls_SaveGame("start.sav", "Start", LS_FLAG_SHORT), 1);

    // The host, run from its folder.
    int toHost[2], fromHost[2];
    ASSERT_EQ(::pipe(toHost), 0);
    ASSERT_EQ(::pipe(fromHost), 0);
    std::fflush(nullptr);
    pid_t h = ::fork();
    if (h == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(toHost[0], 0);
        ::dup2(fromHost[1], 1);
        ::close(toHost[1]);
        ::close(fromHost[0]);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(3);
        std::string program = folder + fs::path(SRV_E2E_HOST).filename().string();
        std::string n = std::to_string(o.players);
        ::execl(program.c_str(), program.c_str(), n.c_str(), static_cast<char*>(nullptr));
        ::_exit(4);
    }
    ASSERT_GT(h, 0);
    ::close(toHost[0]);
    ::close(fromHost[1]);
    host.pid = h;
    host.in = toHost[1];
    host.out.fd = fromHost[0];
    std::string rest;
    ASSERT_TRUE(host.out.expect("init", &rest, 10000));
    ASSERT_EQ(rest, "1");
    // The first player hosts: it comes through the hosting program, in whose process the
    // server sees its host.
    ASSERT_TRUE(sendLine(host.in, "proxy " + std::to_string(port)));
    ASSERT_TRUE(host.out.expect("proxy", &rest, 5000));
    const int hostPort = std::atoi(rest.c_str());
    ASSERT_GT(hostPort, 0);

    // The players, each its own process; they connect one after the other.
    players.resize(size_t(o.players));
    pid_t parent = ::getpid();
    for (int k = 0; k < o.players; ++k) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(sv[0]);
            ::close(toHost[1]);
            ::close(fromHost[0]);
            for (int j = 0; j < k; ++j) {
                ::close(players[size_t(j)].in);
            }
            playerMain(PlayerSetup{k, o.players, k == 0 ? hostPort : port, sv[1], o.forge && k == 1, town.werkstatt->id, o.offices,
                                   SpielerTab[town.meister].id},
                       parent);
        }
        ::close(sv[1]);
        ASSERT_GT(pid, 0);
        players[size_t(k)].pid = pid;
        players[size_t(k)].in = sv[0];
        players[size_t(k)].out.fd = sv[0];
    }
    for (int k = 0; k < o.players; ++k) {
        Proc& p = players[size_t(k)];
        ASSERT_TRUE(sendLine(p.in, "go"));
        ASSERT_TRUE(p.out.expect("connected", &rest, 30000)) << "player " << k << ": " << p.out.buf;
        EXPECT_EQ(rest, k == 0 ? "1" : "2") << "player " << k << " role";
        if (k == 0 && o.rawPeer) {
            // A peer that sends a head shorter than any record: dropped in the lobby.
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(uint16_t(port));
            ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            const uint8_t bad[3] = {CM_LOBBY, 2, 0};
            ASSERT_EQ(::send(fd, bad, 3, MSG_NOSIGNAL), 3);
            pollfd pf{fd, POLLIN, 0};
            char c;
            ASSERT_EQ(::poll(&pf, 1, 10000), 1) << "the raw peer was not dropped";
            EXPECT_LE(::recv(fd, &c, 1, 0), 0) << "the raw peer got bytes";
            ::close(fd);
        }
    }

    // Thirty game minutes; every player's digests after every minute.
    std::vector<std::vector<std::string>> digests;
    for (int k = 0; k < o.players; ++k) {
        Proc& p = players[size_t(k)];
        ASSERT_TRUE(p.out.expect("result", &rest, 90000)) << "player " << k << ": " << p.out.skipped;
        std::istringstream in(rest);
        int wrong = -1;
        int32_t lock = 0;
        in >> wrong >> lock;
        EXPECT_EQ(wrong, 0) << "player " << k << ": commands that ended otherwise than scripted: "
                            << p.out.skipped;
        EXPECT_EQ(lock, -1) << "player " << k << ": a forged mission lock took effect";
        std::vector<std::string> d;
        std::string x;
        while (in >> x)
            d.push_back(x);
        ASSERT_EQ(d.size(), size_t(kMinutes)) << "player " << k;
        digests.push_back(d);
    }
    EXPECT_NE(digests[0].front(), digests[0].back()) << "the commands changed nothing";
    for (int k = 1; k < o.players; ++k)
        for (int m = 0; m < kMinutes; ++m)
            ASSERT_EQ(digests[size_t(k)][size_t(m)], digests[0][size_t(m)])
                << "player " << k << " differs from player 0 after game minute " << m + 1;

    // The end.
    int last = o.players - 1;
    if (o.killOne) {
        // The killed player loses his slot alone: the others play on until the Exit.
        ::kill(players[size_t(last)].pid, SIGKILL);
        endProc(players[size_t(last)], 5000);
        players.pop_back();
        for (int k = 0; k < last; ++k)
            EXPECT_FALSE(players[size_t(k)].out.expect("lost", nullptr, k == 0 ? 3000 : 0))
                << "player " << k << " lost the game with the killed one";
    }
    ASSERT_TRUE(sendLine(host.in, "exit"));
    EXPECT_TRUE(host.out.expect("exit", &rest, 10000)) << "Exit did not return";
    EXPECT_EQ(rest, "0");
    EXPECT_TRUE(host.out.expect("threads", &rest, 5000));
    EXPECT_EQ(rest, "1") << "threads left in the host after Exit";
    EXPECT_TRUE(host.out.expect("unloaded", nullptr, 5000));
    for (size_t k = 0; k < players.size(); ++k)
        EXPECT_TRUE(players[k].out.expect("lost", nullptr, 10000)) << "player " << k << " did not see the server end";
    for (Proc& p : players) {
        sendLine(p.in, "quit");
        endProc(p, 3000);
    }
    endProc(host, 5000);
}

TEST_F(SrvEndToEnd, TwoPlayersThroughARoundEndWithARawPeerAndAForgedRecord)
{
    GameOptions o;
    o.players = 2;
    o.rawPeer = true;
    o.forge = true;
    o.startHour = 22;
    o.startMinute = 50;     // ten minutes to the round's end, twenty in the next round
    Play(o);
    std::string log = ServerLog();
    EXPECT_NE(log.find("wire length out of range"), std::string::npos) << log;
    EXPECT_NE(log.find("sub-type 8 from slot 1 refused"), std::string::npos) << log;
}

TEST_F(SrvEndToEnd, EightPlayersAndOneKilledWhileTheClockRuns)
{
    GameOptions o;
    o.players = 8;
    o.killOne = true;
    Play(o);
    std::string log = ServerLog();
    EXPECT_NE(log.find("slot 7 (player 8) dropped"), std::string::npos) << log;
    EXPECT_EQ(log.find("a connection failed"), std::string::npos) << log;
}

// Offices and laws alike on every machine and in the server library, which runs the
// office commands too: the seat that does not exist is refused there with its line.
TEST_F(SrvEndToEnd, OfficeLockstepApplicationElectionSwapLawAndDeath)
{
    GameOptions o;
    o.players = 2;
    o.offices = true;
    o.startHour = 10;
    o.startMinute = 40;
    Play(o);
    std::string log = ServerLog();
    EXPECT_NE(log.find("amt_ExecSetAmt(): no office 42"), std::string::npos) << log;
}

}  // namespace
