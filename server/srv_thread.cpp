// The server thread and the two entry points' work. The host's thread touches only the
// stop flag and the thread handle; everything else belongs to the server thread.
#include "server/srv_thread.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "server/srv_clock.h"
#include "server/srv_conn.h"
#include "server/srv_exec.h"
#include "server/srv_execute.h"
#include "server/srv_lobby.h"
#include "server/srv_log.h"
#include "server/srv_upload.h"
#include "politics/core/pol_core_install.h"
#include "world/gm_install.h"
#include "world/cm_exec.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"

// Runs the server on a thread of its own. srv_Init copies the set-up bytes and starts
// serverThread, which reads the settings, opens the services and then passes through lobby,
// gameStart and gameLoop. A phase is broken off by throwing Ended, on a stop request or a failure,
// and srv_Shutdown then releases what this run opened. The host's side meets the thread through
// the atomic s_stop and s_phase and by joining it.
int srv_Port = SRV_DEFAULT_PORT;
char srv_GamePath[SRV_GAMEPATH_MAX];

namespace {

enum { kMemEntries = 32678, kAnnounceMs = 3000, kPassMs = 15, kStatusSub = 7 };
const char* const kDefaultGamePath = "\\project\\rudorozevaraz\\game\\";

srv_ThreadOptions s_options;
std::thread s_thread;
bool s_started;
std::atomic<int> s_stop{0};
std::atomic<int> s_phase{SRV_PHASE_NONE};
// A copy, so the host's buffer need not outlive srv_Init.
uint8_t s_setup[SRV_SETUP_SIZE];
// What this run opened itself; srv_Shutdown releases only that and clears the marks, so a second
// call does not release it twice.
bool s_ownMemory, s_ownErrors, s_modelOpen;

// A failure end or a stop request: leave the current phase.
struct Ended {};

bool stopAsked()
{
    return s_stop.load(std::memory_order_acquire) != 0;
}

void nap(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Call it only from the phases inside serverThread's try block: an exception that leaves a
// thread's function ends the whole process.
void check()
{
    if (stopAsked())
        throw Ended{};
}

// Does not return, so callers need no exit path after it.
void failureEnd(const char* why)
{
    char text[200];
    std::snprintf(text, sizeof text, "srv_ServerThread(): %s, the server ends", why);
    err_Message(text);
    throw Ended{};
}

// Requests are handled before the sending, so answers queued on the way can go out in the same
// pass.
void step(const char* phase)
{
    if (srv_ProcessRequests() < 0 || srv_SendAll() < 0) {
        char why[120];
        std::snprintf(why, sizeof why, "a connection failed during the %s", phase);
        failureEnd(why);
    }
}

// Sleeps on the first pass and on every 16th, so that transfers run fast.
void transferPause(int pass)
{
    if (pass % 16 == 0)
        nap(kPassMs);
    else
        std::this_thread::yield();
}

std::string iniPath()
{
    if (s_options.iniPath)
        return s_options.iniPath;
    std::string dir = path_ProgramDir();
    return path_Resolve((dir + "/game.ini").c_str());
}

void readSettings()
{
    std::string ini = iniPath();
    srv_Port = prof_GetInt(ini.c_str(), "Config", "Port", SRV_DEFAULT_PORT);
    prof_GetString(ini.c_str(), "General", "GamePath", kDefaultGamePath, srv_GamePath, sizeof srv_GamePath);
    srv_ReadBroadcastSetting(ini.c_str());
    // Sets the expected players from the record, but the next lines keep that number only for a
    // new or a saved game; in another mode 2 players are expected, whatever the record says.
    srv_SetSetup(s_setup);
    srv_ExpectedPlayers = 2;
    if (srv_Setup.mode == SRV_SETUP_NEW || srv_Setup.mode == SRV_SETUP_SAVED) {
        srv_Setup.connected = 0;
        srv_ExpectedPlayers = srv_Setup.expected;
    }
}

void openGameFiles()
{
    // In a host's process the library has its own services; in a suite's process the
    // suite's may already run, and are left to it.
    s_ownErrors = err_Flags() == 0;
    if (s_ownErrors)
        srv_OpenErrorHandler(srv_Shutdown);
    // A capacity of 0 means that no memory pool is open yet in this process.
    MTotals totals;
    m_GetTotals(&totals);
    s_ownMemory = totals.capacity == 0;
    if (s_ownMemory)
        m_Init(kMemEntries);
    // The setting must end in a backslash, since the folder name is appended directly: the default
    // gives \project\rudorozevaraz\game\data\.
    std::string data = std::string(srv_GamePath) + "data\\";
    if (gm_Init(data.c_str()) != GM_INIT_OK) {
        err_Message("srv_OpenGameFiles(): the game data cannot be loaded, nobody can join");
        return;
    }
    // Set only after gm_Init succeeded. On the failure path above no listen socket is opened
    // either, yet the lobby phase still runs.
    s_modelOpen = true;
    gm_ClearSpieler();
    srv_SetListenAddress(s_options.listenAddress);
    if (srv_OpenListenSocket(srv_Port) >= 0)
        srv_ClockRunning = 0;
}

int countUsed()
{
    int n = 0;
    for (int s = 0; s < SRV_SLOTS; ++s)
        if (srv_Conn(s)->flags != 0)
            ++n;
    return n;
}

void lobby()
{
    s_phase = SRV_PHASE_LOBBY;
    bool first = true;
    bool hostSeen = false;
    uint32_t lastAnnounce = 0;
    for (;;) {
        check();
        // Taken before the accept, so a connection accepted in this pass is counted in the next
        // one.
        int count = countUsed();
        srv_AcceptConnection();
        bool complete = count == srv_ExpectedPlayers;
        for (int s = 0; s < SRV_SLOTS && complete; ++s)
            if (srv_Conn(s)->flags != 0 && !(srv_Conn(s)->flags & SRV_READY))
                complete = false;
        // The unsigned difference survives a wrap of the clock: from 4294966296 to 2100 it is
        // 3100, which is over 3000, so the record is announced again.
        uint32_t now = srv_Now();
        if (first || now - lastAnnounce > kAnnounceMs || complete) {
            srv_Setup.connected = uint8_t(count);
            srv_BroadcastSetup(s_options.announcePort, &srv_Setup);
            lastAnnounce = now;
            first = false;
        }
        step("lobby");
        bool host = false;
        for (int s = 0; s < SRV_SLOTS; ++s)
            host = host || (srv_Conn(s)->flags & SRV_HOST);
        // A missing host is a failure only after one has been seen; before that the lobby simply
        // waits for it.
        if (host)
            hostSeen = true;
        else if (hostSeen)
            failureEnd("the host's connection is gone from the lobby");
        for (int s = 0; s < SRV_SLOTS; ++s) {
            srv_Connection* c = srv_Conn(s);
            if (!(c->flags & SRV_LEAVING))
                continue;
            if (c->flags & SRV_HOST)
                failureEnd("the host left the lobby");
            // Lets the leaver's last records go out before its socket is closed.
            srv_FlushConn(s);
            srv_CloseConnection(s);
        }
        nap(kPassMs);
        // Tested only here, so the last pass still announces the full lobby, sends what is queued
        // and removes leavers.
        if (complete)
            return;
    }
}

int queueTo(int slot, const cm_Command& r)
{
    return srv_PutConnSCommand(slot, &r);
}

cm_Command serverRecord(int type)
{
    cm_Command r = cm_Blank(type);
    r.sender = CM_SENDER_SERVER;
    r.slot = -1;
    return r;
}

// Leads from the full lobby to the running game: the host uploads the game file, the server loads
// it into its own model, relays it to the players and waits for their first commands before it
// reports the game ready.
void gameStart()
{
    s_phase = SRV_PHASE_START;
    for (int s = 0; s < SRV_SLOTS; ++s) {
        srv_Connection* c = srv_Conn(s);
        // From here on the lobby sub-commands of these slots are refused. The host is marked as
        // well, so it also gets the file relayed.
        if (c->flags & SRV_USED)
            c->flags = (c->flags & ~uint32_t(SRV_LOBBY)) | SRV_NEEDS_GAME | SRV_STARTED;
    }
    int source = -1;
    for (int s = 0; s < SRV_SLOTS && source < 0; ++s)
        if (srv_Conn(s)->flags & SRV_HOST)
            source = s;
    if (source < 0)
        failureEnd("no host at the game start");
    // Must be set before the upload loop, which runs as long as a slot carries it; srv_Upload
    // clears it when the announced length has arrived.
    srv_Conn(source)->flags |= SRV_GAME_SOURCE;
    // Waits in slices of 10 ms, so that a stop request is noticed during the pause; the default
    // 2000 ms make 200 slices.
    for (int waited = 0; waited < s_options.startPauseMs; waited += 10) {
        check();
        nap(10);
    }
    int n = 0;
    for (int s = 0; s < SRV_SLOTS; ++s) {
        if (!(srv_Conn(s)->flags & SRV_USED))
            continue;
        cm_Command status = serverRecord(CM_GAME_FLAGS);
        cm_SetU8(&status, 16, s == source ? SRV_STATUS_GAME_SOURCE : SRV_STATUS_PLAYER);
        cm_Command number = serverRecord(CM_SYS_MESSAGE);
        cm_SetU8(&number, 16, kStatusSub);
        // Counts the used slots without gaps: slots 0, 2 and 5 get the numbers 0, 1 and 2.
        cm_SetI32(&number, 17, n++);
        if (queueTo(s, status) != 0 || queueTo(s, number) != 0)
            failureEnd("an outgoing pool is full at the game start");
    }
    // The upload.
    for (int pass = 0;; ++pass) {
        bool uploading = false;
        for (int s = 0; s < SRV_SLOTS; ++s)
            if (srv_Conn(s)->flags & SRV_GAME_SOURCE)
                uploading = true;
        if (!uploading)
            break;
        check();
        step("upload");
        transferPause(pass);
    }
    if (!srv_LoadGameFromBuf())
        failureEnd("the game file cannot be read into the server's model");
    // A saved game runs no person commands: the host plays the person his file names
    // as its own machine's.
    if (srv_Setup.mode == SRV_SETUP_SAVED && srv_FilePlayer != -1)
        cm_SetSenderPerson(source, srv_FilePlayer);
    // A file flagged as not passed on skips both the relay and the wait for first commands.
    bool passOn = !(srv_LoadFlags & SRV_FILE_NOT_PASSED);
    if (!passOn) {
        for (int s = 0; s < SRV_SLOTS; ++s)
            srv_Conn(s)->flags &= ~uint32_t(SRV_NEEDS_GAME);
    } else {
        // Marked before the relay: a player who has his whole file may send his first
        // command while the others still receive theirs.
        for (int s = 0; s < SRV_SLOTS; ++s)
            if (srv_Conn(s)->flags & SRV_USED)
                srv_Conn(s)->flags |= SRV_AWAIT_FIRST;
        for (int pass = 0;; ++pass) {
            check();
            int failed = 0;
            // One pass queues at most one record for each slot. A file of two pieces takes four
            // passes: the length, two pieces, and one that clears SRV_NEEDS_GAME. A piece that
            // cannot be queued is tried again in the next pass; only a length record that cannot
            // be queued sets failed.
            bool done = srv_RelayPass(&failed);
            if (failed)
                failureEnd("an outgoing pool is full during the relay");
            step("relay");
            if (done)
                break;
            transferPause(pass);
        }
    }
    // The relay copies its pieces out of this buffer, so it is freed only when the last slot is
    // served.
    srv_FreeLoadBuf();
    if (passOn) {
        for (int pass = 0;; ++pass) {
            bool waiting = false;
            for (int s = 0; s < SRV_SLOTS; ++s)
                if (srv_Conn(s)->flags & SRV_AWAIT_FIRST)
                    waiting = true;
            if (!waiting)
                break;
            check();
            step("wait for the first commands");
            transferPause(pass);
        }
    }
    for (int s = 0; s < SRV_SLOTS; ++s) {
        if (!(srv_Conn(s)->flags & SRV_USED))
            continue;
        cm_Command ready = serverRecord(CM_GAME_FLAGS);
        cm_SetU8(&ready, 16, SRV_STATUS_GAME_READY);
        if (queueTo(s, ready) != 0)
            failureEnd("an outgoing pool is full at the game start");
    }
}

// Left only by Ended. Clock records queued at the top go out in the same pass's step, while
// records queued by srv_ExecCommands wait for the step of the next pass.
void gameLoop()
{
    s_phase = SRV_PHASE_GAME;
    for (;;) {
        check();
        nap(kPassMs);
        uint32_t now = srv_Now();
        if (srv_ClockPass(now) < 0)
            failureEnd("an outgoing pool is full at the clock");
        step("game");
        if (srv_AnnounceLeaves() < 0)
            failureEnd("an outgoing pool is full at a player's leave");
        if (srv_ExecCommands() < 0)
            failureEnd("an outgoing pool is full at the execution");
    }
}

void serverThread()
{
    s_phase = SRV_PHASE_STARTUP;
    readSettings();
    srv_ResetClock();
    srv_ResetExecution();
    srv_FreeLoadBuf();
    // Needed on each start, because srv_Shutdown takes the upload hook out again.
    srv_Install();
    openGameFiles();
    rnd_SeedTime();
    try {
        lobby();
        gameStart();
        gameLoop();
    } catch (const Ended&) {
    }
    srv_Shutdown();
    s_stop.store(0, std::memory_order_release);
    // Comes last: srv_Init takes this phase as leave to join the thread and start a new one, so
    // the release must be finished by then.
    s_phase = SRV_PHASE_ENDED;
}

}  // namespace

void srv_Install()
{
    gm_Install();
    pol_InstallCore();
    srv_ConnHook.upload = srv_Upload;
}

void srv_SetThreadOptions(const srv_ThreadOptions& options)
{
    // Copies the pointers, not the strings, which must stay valid while the thread runs. Set the
    // options before srv_Init, since the thread reads them without a lock.
    s_options = options;
}

// Also the exit procedure given to the error handler. The order matters: the load buffer and the
// model go before the memory pool, and the error handler closes last, so that the earlier steps
// can still report.
void srv_Shutdown()
{
    for (int s = 0; s <= SRV_OVERFLOW; ++s)
        if (srv_Conn(s)->flags != 0 || srv_Conn(s)->socket >= 0)
            srv_CloseConnection(s);
    srv_CloseListenSocket();
    srv_FreeLoadBuf();
    srv_ConnHook.upload = nullptr;
    if (s_modelOpen) {
        gm_ClearSpieler();
        gm_ClearGebaeude();
        gm_ClearObjekte();
        gm_Exit();
        s_modelOpen = false;
    }
    if (s_ownMemory) {
        m_Shutdown();
        s_ownMemory = false;
    }
    if (s_ownErrors) {
        srv_CloseErrorHandler();
        s_ownErrors = false;
    }
}

int srv_Init(const void* setup)
{
    if (!setup)
        return 0;
    if (s_started) {
        if (s_phase != SRV_PHASE_ENDED)
            return 0;
        // An ended thread must still be joined: assigning to a joinable std::thread terminates the
        // process.
        s_thread.join();
        s_started = false;
    }
    std::memcpy(s_setup, setup, SRV_SETUP_SIZE);
    s_stop = 0;
    s_phase = SRV_PHASE_STARTUP;
    try {
        s_thread = std::thread(serverThread);
    } catch (...) {
        s_phase = SRV_PHASE_NONE;
        return 0;
    }
    s_started = true;
    return 1;
}

// Blocks until the phase reaches its next check and the release is done. It must not be called on
// the server thread, which would then wait for itself.
int srv_Exit()
{
    if (!s_started)
        return 0;
    s_stop.store(1, std::memory_order_release);
    s_thread.join();
    // A thread that had already ended by a failure does not clear this request, so it is cleared
    // here.
    s_stop = 0;
    s_started = false;
    return 0;
}

bool srv_ThreadStarted()
{
    return s_started;
}

// Stays true after srv_Exit, until srv_Init sets the phase again.
bool srv_ThreadEnded()
{
    return s_phase == SRV_PHASE_ENDED;
}

int srv_Phase()
{
    return s_phase;
}
