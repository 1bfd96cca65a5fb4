// Network start: two client processes on loopback against the server stand-in (role
// flags of type 4, identifiers and seeds stamped, system message 14 held until both sent
// it); the sender, whose role flags came before its start waited for them, sends the
// default start file and populates the town, the other only makes and pays its player;
// both end alike. Names that could leave their folder are
// refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "world/hooks/main_setup_hooks.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "world/hooks/pol_setup_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "tests/support/worldsetup_town.h"
#include "units/net/tcpstream.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/init_netstart.h"
#include "world/init_stadt.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the network start with real processes: the parent plays the server, and two forked clients
// connect to it, start the game and send a Result back through a pipe. The town file is saved
// before the forks, and client k has to own connection k, because the parent sends the role flags
// by connection number. Once both players exist in the parent's own model it lets the clients go
// on, and at the end it compares their digests with each other and with its own. The remaining
// tests stay in one process and check how a start fails: closed window, bad names, unusable saves.
struct Result {
    int rc = -1;
    uint64_t digest = 0;
    uint32_t flags = 0;
    int32_t requests = 0;
    int mission = 0;
    // Stays -1 if the client finds no player of its own.
    int ownArt = -1;
    int32_t ownMoney = 0;
    int buildings = 0;
    int rivals = 0;
    int missionsGiven = 0;
    int restarts = 0;
    int stadt = 0;
    int players = 0;
};

// Each client counts in its own copy of these after the fork, so the counts travel back in Result.
int s_missions, s_restarts;
// The fixture's folder, set in SetUp so that client(), which is no member, knows where to write
// its snapshot.
std::string s_root;

// Reads back the snapshot a client wrote, one tab-separated value per line. A file that cannot be
// opened gives an empty list.
std::vector<LksValue> readSnap(const std::string& path)
{
    std::vector<LksValue> out;
    std::ifstream f(path);
    LksValue v;
    while (std::getline(f, v.table, '\t') && std::getline(f, v.field, '\t') && f >> v.record >> v.n >> v.value) {
        // Swallows the line end; otherwise it would become the first character of the next table
        // name.
        f.ignore(1);
        out.push_back(v);
    }
    return out;
}

int countBuildings()
{
    int n = 0;
    // Without a building table the count is 0; a prototype of 0 marks an unused slot.
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++)
        n += lpGebaeudeINST[i].prot != 0;
    return n;
}

int countKind(int art)
{
    int n = 0;
    // Unused slots of the table carry GM_NO_SPIELER as index and are passed over, whatever their
    // kind says.
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER && s.art == art;
    return n;
}

// The whole life of a forked client. It leaves through _exit on each path, so the child never
// returns into the test runner it was copied from.
[[noreturn]] void client(int k, int out)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::alarm(120);
    // The port is asked for before the copy of the server that came with the fork is forgotten.
    int port = lks_ServerPort();
    lks_ServerForget();
    // Waiting drives the timer by hand, and the short sleep leaves processor time to the server
    // and the other client.
    cm_Hook.waitStep = [] {
        tb_TimerProc();
        ::usleep(300);
    };
    ls_Hooks.sleepMs = [](int) {};
    main_SetupHooks = MainSetupHooks{};
    main_SetupHooks.preloadNetworkScene = [](bool restart) { s_restarts += restart; };
    pol_SetupHooks = PolSetupHooks{};
    pol_SetupHooks.giveZufallsMission = [](int) { s_missions++; };
    init_Spiel = InitSpiel{};
    init_Spiel.menschen = 2;
    std::snprintf(init_Spiel.vorname, sizeof init_Spiel.vorname, "%s", k == 0 ? "Anna" : "Berta");
    std::snprintf(init_Spiel.name, sizeof init_Spiel.name, "Haus%d", k);
    Result r;
    // A client that ends here or below writes no Result, so the parent reports it as not finished.
    if (nt_Connect("127.0.0.1", port) == -1)
        ::_exit(3);
    cm_Reset();
    if (!cm_IsNetworkGame())
        ::_exit(4);
    // The sender takes its role flags before the start waits for them, as a slow
    // machine does in its lobby: the start keeps them.
    if (k == 0) {
        const auto until = Clock::now() + std::chrono::seconds(30);
        // Ends at the flag, after 30 seconds, or when a wait step reports failure; the start then
        // runs in any case.
        while (!(cm_NetFlags & CM_NET_SENDS_GAME) && Clock::now() < until && cm_WaitStep())
            ;
    }
    r.rc = init_StartNetworkCity("");
    // Flags and request count are taken before the closing message, so the traffic below cannot
    // change them.
    r.flags = cm_NetFlags;
    r.requests = cm_RequCount;
    // Both end at one point: the stand-in holds this until the other sent its own.
    uint8_t label[124] = "end";
    int slot = cm_RequestSysMessage(14, label);
    while (cm_GetCmdState(slot) == CM_PENDING && cm_WaitStep())
        ;
    // Taken only after the common end point, when the other client's commands have arrived too; an
    // earlier digest could differ by timing alone.
    r.digest = gm_Digest();
    {
        // The inner block closes the file before the Result goes out. The parent may read the
        // snapshot as soon as it has the Result, and _exit would not flush an open stream.
        std::ofstream f(s_root + "snap" + std::to_string(k) + ".txt");
        for (const LksValue& v : lks_Snapshot())
            f << v.table << '\t' << v.field << '\t' << v.record << '\t' << v.n << '\t' << v.value << '\n';
    }
    r.mission = cm_GetMissionKind();
    r.buildings = countBuildings();
    r.rivals = countKind(PLAYER);
    r.missionsGiven = s_missions;
    r.restarts = s_restarts;
    r.stadt = ls_StadtPerson != nullptr;
    r.players = cm_PlayerCount;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == REMOTE_PLAYER) {
            r.ownArt = s.art;
            r.ownMoney = gm_SumObjektMenge(gm_FirstObjekt(&s), init_StadtIndex);
        }
    // Result holds plain numbers only, so its bytes can go through the pipe as they are. It is
    // small enough to be written in one piece, so the parent reads all of it or nothing.
    ssize_t w = ::write(out, &r, sizeof r);
    (void)w;
    ::_exit(0);
}

// Builds the server's role flag record with the bits in byte 16. The length comes last, since it
// is worked out from the filled record.
cm_Command flags(uint8_t bits)
{
    cm_Command r = cmt_Record(CM_GAME_FLAGS);
    r.sender = CM_SENDER_SERVER;
    r.slot = -1;
    cm_SetU8(&r, 16, bits);
    r.length = uint16_t(cm_WireLength(&r));
    return r;
}

class NetStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ws_OpenModel());
        svt_Install();
        init_OpenStadt();
        root = pw_TempFolder("netstart");
        s_root = root;
        std::filesystem::create_directories(root + "gamedata/cities");
        vfs_init(root.c_str(), VFS_MODE_KEEPCASE);
        // Drops the log lines of the set-up, so a test finds only its own.
        cmt_TakeLog();
    }
    void TearDown() override
    {
        // Also runs after a failed assertion, when clients may still be alive. The check for > 0
        // matters: kill with -1 would signal every process it may reach. A finished client is
        // collected here as well.
        for (pid_t& p : pids)
            if (p > 0) {
                ::kill(p, SIGKILL);
                ::waitpid(p, nullptr, 0);
            }
        lks_ServerClose();
        cm_SetNoConnection();
        svt_Remove();
        vfs_exit(0);
        gm_Exit();
        // With an error code a failed removal does not throw out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
    pid_t pids[2] = {-1, -1};
};

TEST_F(NetStart, TwoClientsStartFromTheDefaultFileAndEndAlike)
{
    WsTownOptions o;
    // The file holds no human player, because the clients make theirs during the start.
    o.menschen = 0;
    ASSERT_TRUE(ws_BuildTown(o));
    ASSERT_EQ(ls_SaveGame("gamedata/cities/AUGSBURG.NET", "city", LS_FLAG_SHORT), 1) << cmt_TakeLog();
    // Loading the file straight back gives the parent the same starting model as the clients,
    // which the digest comparison at the end needs.
    ASSERT_EQ(ls_LoadGame("gamedata/cities/AUGSBURG.NET", 0), 1) << cmt_TakeLog();
    const int buildings = countBuildings();
    ASSERT_TRUE(lks_ServerOpen());
    lks_ServerGame(true, 2);
    lks_ServerHoldSync(true);
    int pipes[2][2];
    // Empties the output buffers before forking, so no child carries a copy of text it could print
    // again.
    std::fflush(nullptr);
    for (int k = 0; k < 2; k++) {
        ASSERT_EQ(::pipe(pipes[k]), 0);
        pids[k] = ::fork();
        ASSERT_GE(pids[k], 0);
        if (pids[k] == 0) {
            ::close(pipes[k][0]);
            client(k, pipes[k][1]);
        }
        ::close(pipes[k][1]);
        ::fcntl(pipes[k][0], F_SETFL, O_NONBLOCK);
        // Client k takes connection k: client 0 is the host and sends the game.
        auto until = Clock::now() + std::chrono::seconds(20);
        // The server only moves when pumped, so the parent has to pump while it waits. The next
        // client is forked after this one is connected.
        while (lks_ServerConnections() < k + 1 && Clock::now() < until) {
            lks_ServerPump();
            ::usleep(200);
        }
        ASSERT_EQ(lks_ServerConnections(), k + 1) << "client " << k << " did not connect";
    }
    lks_ServerSendRecord(0, flags(CM_NET_SENDS_GAME));
    lks_ServerSendRecord(1, flags(CM_NET_RECEIVES_GAME));
    bool weiter = false;
    Result res[2];
    bool got[2] = {false, false};
    auto deadline = Clock::now() + std::chrono::seconds(100);
    while (!(got[0] && got[1]) && Clock::now() < deadline) {
        lks_ServerPump();
        // Sent once, when both players have shown up in the parent's model, which means that the
        // commands of both clients have come through.
        if (!weiter && countKind(RELATIVE_PLAYER) + countKind(REMOTE_PLAYER) >= 2) {
            lks_ServerSendRecord(0, flags(INIT_NET_CONTINUE));
            lks_ServerSendRecord(1, flags(INIT_NET_CONTINUE));
            weiter = true;
        }
        // The pipes do not block: an empty one fails the read and is tried again in the next
        // round, so the server keeps being pumped.
        for (int k = 0; k < 2; k++)
            if (!got[k] && ::read(pipes[k][0], &res[k], sizeof res[k]) == ssize_t(sizeof res[k]))
                got[k] = true;
        ::usleep(100);
    }
    for (int k = 0; k < 2; k++)
        ::close(pipes[k][0]);
    ASSERT_TRUE(got[0] && got[1]) << "a client did not finish (" << got[0] << ", " << got[1] << ")";
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(res[k].rc, INIT_NET_OK) << "client " << k;
        EXPECT_EQ(res[k].buildings, buildings) << "client " << k << " loaded the town";
        EXPECT_EQ(res[k].stadt, 1) << "client " << k;
        EXPECT_EQ(res[k].ownArt, REMOTE_PLAYER) << "client " << k << " made its player";
        EXPECT_EQ(res[k].ownMoney, eval_Credits2Geld(2000, 0)) << "client " << k << " paid its player";
        // The -1 comes back as an unsigned byte.
        EXPECT_EQ(res[k].mission, 255) << "mission kind -1";
        EXPECT_EQ(res[k].missionsGiven, 0) << "client " << k;
        EXPECT_EQ(res[k].restarts, 0) << "client " << k;
        EXPECT_EQ(res[k].rivals, 2) << "the sender's population reached client " << k;
        EXPECT_EQ(res[k].players, 2) << "client " << k << ": the lobby's player count";
    }
    EXPECT_TRUE(res[0].flags & CM_NET_SENDS_GAME);
    EXPECT_FALSE(res[1].flags & CM_NET_SENDS_GAME);
    // The wide gap between the two bounds shows which client did the work without fixing the exact
    // number of commands.
    EXPECT_GT(res[0].requests, 200) << "the sender populated the town";
    EXPECT_LT(res[1].requests, 10) << "the other client only made and paid its player";
    EXPECT_EQ(res[0].digest, res[1].digest) << "the clients ended apart: "
                                             << lks_FindDivergence(readSnap(root + "snap0.txt"),
                                                                   readSnap(root + "snap1.txt"), "client 0", "client 1");
    // The references every client finds after the start (judges, fighters).
    init_Spiel.gameMode = INIT_MODE_NEW | INIT_MODE_NET;
    init_LocalData();
    EXPECT_EQ(res[0].digest, gm_Digest()) << "a client ended apart from the stand-in: "
                                          << lks_FindDivergence(readSnap(root + "snap0.txt"), lks_Snapshot(),
                                                                "client 0", "stand-in");
}

TEST_F(NetStart, AClosedWindowEndsTheWaitForTheStart)
{
    // The stand-in never gives this machine its role: only the closed window ends the wait.
    ASSERT_TRUE(lks_ServerOpen());
    ASSERT_TRUE(lks_Connect());
    ASSERT_TRUE(cm_IsNetworkGame());
    // Static because the hook's lambda captures nothing, and reset because it keeps its value over
    // repeated runs.
    static int s_asked;
    s_asked = 0;
    main_SetupHooks = MainSetupHooks{};
    // The window counts as open for 200 questions and as closed from the 201st on, so the wait has
    // to keep asking.
    main_SetupHooks.quitRequested = [] { return ++s_asked > 200; };
    EXPECT_EQ(init_StartNetworkCity(""), INIT_NET_RECEIVE_FAILED);
    // The counter is not reset, so this start meets a closed window at its first question.
    EXPECT_EQ(init_LoadNetworkGame("AUTOSAVE"), INIT_NET_SEND_FAILED);
    EXPECT_GT(s_asked, 200);
    EXPECT_TRUE(cmt_LogHas("the window was closed during the network start"));
    main_SetupHooks = MainSetupHooks{};
    nt_Close();
}

TEST_F(NetStart, NamesThatLeaveTheirFolderAreRefusedAndNothingChanges)
{
    for (const char* name : {"../AUGSBURG", "gamedata/x", "a\\b", "..", "AUGSBURG.NET/.."}) {
        // A marker value: a refused name must leave the flags as they are, checked after both
        // calls.
        cm_NetFlags = 0x10;
        cmt_TakeLog();
        EXPECT_EQ(init_LoadNetworkGame(name), INIT_NET_SEND_FAILED) << name;
        EXPECT_TRUE(cmt_LogHas("init_LoadNetworkGame(): '")) << name;
        EXPECT_EQ(init_StartNetworkCity(name), INIT_NET_SEND_FAILED) << name;
        EXPECT_TRUE(cmt_LogHas("is no plain game name")) << name;
        EXPECT_EQ(cm_NetFlags, 0x10u) << name;
    }
    EXPECT_EQ(init_StartNetworkCity(""), INIT_NET_RECEIVE_FAILED) << "no connection: no wait";
}

// A local network save that is missing or damaged ends the start with a log line (the
// caller shows the no-connection box): the game never starts on the old model.
TEST_F(NetStart, NetStartBadSave)
{
    WsTownOptions o;
    o.menschen = 0;
    ASSERT_TRUE(ws_BuildTown(o));
    std::filesystem::create_directories(root + "gamedata/network");
    {
        // The block closes the file before it is loaded.
        std::ofstream cut(root + "gamedata/network/KAPUTT.SAV", std::ios::binary);
        cut << "\x1f\x8b kein Spielstand";
    }
    ASSERT_TRUE(lks_ServerOpen());
    ASSERT_TRUE(lks_Connect());
    // The first file exists but holds no save, the second does not exist. Both must end with the
    // same result.
    for (const char* name : {"KAPUTT", "FEHLT"}) {
        SCOPED_TRACE(name);
        const uint64_t before = gm_Digest();
        // Role and continue flag are set by hand, so the load does not have to wait for a server
        // that sends neither.
        cm_NetFlags = uint32_t(CM_NET_RECEIVES_GAME) | uint32_t(INIT_NET_CONTINUE);
        cmt_TakeLog();
        EXPECT_EQ(init_LoadNetworkGame(name), INIT_NET_RECEIVE_FAILED);
        EXPECT_TRUE(cmt_LogHas("init_LoadNetworkGame(): the network savegame gamedata/network/")) << cmt_TakeLog();
        EXPECT_EQ(gm_Digest(), before) << "the model stays as it was";
    }
    nt_Close();
}

}  // namespace
