// Games of several machines: each machine a forked process with its own command layer
// and TCP connection to the stand-in, which executes every record on the parent's model
// first. Machines report a digest after every time command; the first one that differs
// from the stand-in's is taken apart field by field.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/bytes.h"
#include "tests/support/client_data.h"
#include "tests/support/command_layer.h"
#include "tests/support/free_port.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "base/vfs.h"
#include "world/lobby.h"
#include "world/save/ls_file.h"
#include "base/timebase.h"
#include "tests/support/client_run.h"
#include "tests/support/lockstep.h"
#include "politics/core/pol_core_install.h"
#include "units/net/tcpstream.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_digest.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_netstart.h"
#include "world/init_stadt.h"

namespace {

using Clock = std::chrono::steady_clock;

// A snapshot value with the walk's own names (valid in every forked process alike).
struct Entry {
    // Borrowed pointers to the names the digest walk passes in. They make an entry cheap, but the
    // text form of serialise() is used when a snapshot leaves the process.
    const char* table;
    const char* field;
    int32_t record;
    // Size of the field in the model, in bytes. It decides what value holds: up to 8 the raw
    // bytes, above that a hash of them.
    int n;
    uint64_t value;
};
using Snap = std::vector<Entry>;

// Folds the bytes into 64 bits in order, xor before multiply, wrapping on overflow. Order matters,
// so the same bytes in another sequence hash differently as a rule; n of 0 gives the start value.
// Only used to compare long fields, since the bytes cannot be recovered for a message.
uint64_t fnv(const void* p, int n)
{
    uint64_t h = 1469598103934665603ull;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (int i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Callback of gm_DigestWalk(): ctx is the Snap being filled, and one call appends one entry in
// walk order. lks_FindDivergence() compares by position, so that order must not be changed here.
void collect(void* ctx, const char* table, int32_t record, const char* field, const void* bytes, int n)
{
    // Cleared first because a short field fills just its own bytes. On a little-endian machine a
    // 2-byte -1 becomes 0xffff, without sign extension; valueText() restores the sign from n. A
    // null field pointer leaves 0.
    uint64_t v = 0;
    if (n <= 8 && bytes)
        std::memcpy(&v, bytes, size_t(n));
    else if (bytes)
        v = fnv(bytes, n);
    static_cast<Snap*>(ctx)->push_back({table, field, record, n, v});
}

Snap snapshot()
{
    Snap s;
    // A starting capacity to avoid repeated growth, not a limit on the number of entries.
    s.reserve(20000);
    gm_DigestWalk(collect, &s);
    return s;
}

// Copies the borrowed names into strings, so that a snapshot of this process can be compared with
// one read back by parse().
std::vector<LksValue> toValues(const Snap& s)
{
    std::vector<LksValue> out;
    out.reserve(s.size());
    for (const Entry& e : s)
        out.push_back({e.table, e.record, e.field, e.n, e.value});
    return out;
}

// Sizes 1, 2 and 4 are shown as signed numbers with their raw bits beside them: n 2 with value
// 0xffff gives "-1 (0xffff)". Other sizes up to 8 are shown as plain hex, because their type is
// not known here, and longer ones as their hash.
std::string valueText(const LksValue& v)
{
    char b[64];
    if (v.n == 1 || v.n == 2 || v.n == 4) {
        int64_t x = v.n == 1 ? int8_t(v.value) : v.n == 2 ? int16_t(v.value) : int32_t(v.value);
        std::snprintf(b, sizeof b, "%" PRId64 " (0x%" PRIx64 ")", x, v.value);
    } else if (v.n <= 8) {
        std::snprintf(b, sizeof b, "0x%016" PRIx64, v.value);
    } else {
        std::snprintf(b, sizeof b, "%i bytes hashing to %016" PRIx64, v.n, v.value);
    }
    return b;
}

// ---- Messages between a machine and the parent ----------------------------------
// [kind u8][length u32][bytes]
enum : uint8_t { MSG_STEP = 'D', MSG_DONE = 'F', MSG_END = 'E', MSG_ERROR = 'X', MSG_SNAP = 'S',
                 // Quit and go travel from the parent to a machine; latency, saved and loaded
                 // travel back. The snapshot message goes both ways: a 4-byte step index as the
                 // request, the serialised text as the answer.
                 MSG_QUIT = 'Q', MSG_GO = 'G', MSG_LATENCY = 'L', MSG_SAVED = 'V', MSG_LOADED = 'O' };

// Sends all n bytes or returns false once the other end is gone. Both ends of the line are
// non-blocking, so a full buffer is waited out in slices of 100 ms without a total bound: the
// other side has to keep reading.
bool writeAll(int fd, const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    while (n) {
        // With MSG_NOSIGNAL a closed peer shows up as an error return; a plain write would raise
        // SIGPIPE and by default end the process. The flag requires fd to be a socket.
        ssize_t k = ::send(fd, b, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && errno == EAGAIN) {
            pollfd pf{fd, POLLOUT, 0};
            ::poll(&pf, 1, 100);
            continue;
        }
        if (k <= 0)
            return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

// Frames one message: kind, length, then the bytes. A snapshot request for one step is 5 + 4 = 9
// bytes on the line. With n 0 the pointer is not touched, so null is allowed.
bool sendMsg(int fd, uint8_t kind, const void* p, uint32_t n)
{
    uint8_t head[5];
    head[0] = kind;
    by_PutU32(head + 1, n);
    return writeAll(fd, head, 5) && (n == 0 || writeAll(fd, p, n));
}

// Receiving side of one line. Bytes of an incomplete message stay in buf between calls, so use the
// same Inbox for a descriptor as long as the line lives.
struct Inbox {
    std::vector<uint8_t> buf;
    // Set at end of stream only. A read that fails, for instance because nothing is there yet,
    // leaves it false.
    bool closed = false;
    // Reads what is there; pops complete messages into out.
    void read(int fd, std::deque<std::pair<uint8_t, std::string>>* out)
    {
        uint8_t tmp[65536];
        for (;;) {
            // Reads until the descriptor has nothing more, which needs O_NONBLOCK: on a blocking
            // one this loop would hang after the last bytes.
            ssize_t k = ::read(fd, tmp, sizeof tmp);
            if (k > 0) {
                buf.insert(buf.end(), tmp, tmp + k);
                continue;
            }
            if (k == 0)
                closed = true;
            break;
        }
        // Takes out complete messages from the front. With length 4 in the header 9 bytes are
        // needed; if 7 have come, they wait for the next call. This runs after an end of stream
        // too, so the last words of a process that ended are still delivered.
        while (buf.size() >= 5) {
            uint32_t n = by_GetU32(buf.data() + 1);
            if (buf.size() < 5 + size_t(n))
                break;
            out->emplace_back(buf[0], std::string(reinterpret_cast<char*>(buf.data()) + 5, n));
            buf.erase(buf.begin(), buf.begin() + 5 + long(n));
        }
    }
};

// Sent as raw memory, padding included. That works because both ends are forks of one program and
// share the layout; the receiver checks the size and copies it out with memcpy.
struct StepMsg {
    int32_t tag, stunde, minute;
    uint64_t digest;
};

// ---- Recording the time steps -----------------------------------------------------
struct Recorder {
    // Never trimmed, so an index into it is the number of the time step, counted from 0. The
    // parent and the machines name steps to one another by this index.
    std::vector<LksStep> steps;
    std::deque<Snap> ring;          // machines keep the latest snapshots
    std::vector<Snap> all;          // the stand-in keeps every one
    size_t ringFirst = 0;           // step number of ring.front()
    bool keepAll = false;
    int ctrl = -1;                  // machines: the line to the parent
};
// Points to a Recorder on the stack of lks_PlayGame() or machineMain(). While it is null
// timedSetTime() sets the time and records nothing, which is how the parent of a real server's
// game runs.
Recorder* s_rec;
// How far back a machine can answer for a step. After 60 steps the ring holds steps 12 to 59 and
// ringFirst is 12.
constexpr size_t kRing = 48;
const GameTime kFinal = {9999, 0, 0, 0};

std::string serialise(const Snap& s);

// A game that is saved: the markers executed so far, and the step after which this
// machine saved (-1 not yet).
struct SaveState {
    // Null unless this game is to be saved, which also keeps timedSetTime() from looking at the
    // markers.
    const LksGameOptions* o = nullptr;
    std::string folder;             // the machine's own folder
    int markers = 0;
    int savedStep = -1;
    std::string error;
    // Empty until the save or the load has taken place, and no step files are written while it is.
    std::string steps;              // the snapshot of every later time step: steps + ".<n>"
    // Subtracted from the number of recorded steps. If the save came after 12 steps this is 12,
    // and the next step is written as 13 - 12 = 1; a resumed game starts with 0, so its first step
    // is 1 as well.
    int firstStep = 0;              // the index of the step written as 1
};
SaveState s_save;

// Stands in for the CM_NOP executor in a game that is saved. It counts every such record that runs
// here, whichever machine put it, so the script of such a game must not contain CM_NOP records of
// its own.
int countMarker(cm_Command* r, cm_CmdStatus* status)
{
    ++s_save.markers;
    return cm_ExNop(r, status);
}

// The machine's own folder as the root of its files (its saves).
bool ownRoot(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder + "gamedata/network", ec);
    vfs_exit(0);
    return !ec && vfs_init(folder.c_str(), VFS_MODE_KEEPCASE) == 1;
}

// The client's two network saves, as every machine writes them for the host's request:
// the short server part first, then the whole game, and the .SAV's section map.
void saveNetworkGame()
{
    const std::string& name = s_save.o->saveName;
    // These are paths within the root that ownRoot() sets. The snapshot and the map are written
    // with the standard library and need the real path, with the folder in front.
    const std::string srv = "gamedata/network/" + name + ".SRV", sav = "gamedata/network/" + name + ".SAV";
    if (!ownRoot(s_save.folder)) {
        s_save.error = "the machine's folder is not a root";
        return;
    }
    if (ls_SaveGame(srv.c_str(), name.c_str(), LS_FLAG_SHORT | LS_FLAG_NET) != 1 ||
        ls_SaveGame(sav.c_str(), name.c_str(), LS_FLAG_RUNNING | LS_FLAG_NET) != 1) {
        s_save.error = "the network saves were not written";
        return;
    }
    const std::string files = s_save.folder + "gamedata/network/" + name;
    std::ofstream(files + ".saved") << serialise(snapshot());
    // From now on timedSetTime() writes a file for each later step. It tests this name before it
    // calls for the save, so the step of the save itself gets no such file.
    s_save.steps = files + ".played";
    s_save.firstStep = int(s_rec->steps.size());
    std::string why;
    if (!lks_WriteSectionMap(sav.c_str(), LS_FLAG_RUNNING | LS_FLAG_NET, files + ".map", &why))
        s_save.error = why;
}

int timedSetTime(cm_Command* r, cm_CmdStatus* status)
{
    GameTime before = Jetzt;
    int rc = cm_ExSetTime(r, status);
    // A record that leaves the clock as it was counts as no step. Processes with the same model
    // decide this alike, so their step indices stay in line.
    if (!s_rec || gm_CompareTime(&Jetzt, &before) == 0)
        return rc;
    LksStep st{Jetzt.tag, Jetzt.stunde, Jetzt.minute, gm_Digest()};
    s_rec->steps.push_back(st);
    // Must describe the same state as the digest just taken; nothing may change the model between
    // the two, or the field comparison would not explain the difference in the digests.
    Snap snap = snapshot();
    if (s_rec->keepAll) {
        s_rec->all.push_back(std::move(snap));
    } else {
        s_rec->ring.push_back(std::move(snap));
        // ringFirst moves with every entry dropped, which keeps step - ringFirst valid as the
        // index into the ring.
        if (s_rec->ring.size() > kRing) {
            s_rec->ring.pop_front();
            ++s_rec->ringFirst;
        }
    }
    if (s_rec->ctrl != -1) {
        // Carries no step number: the parent appends the messages in the order they come, and the
        // line keeps that order.
        StepMsg m{st.tag, st.stunde, st.minute, st.digest};
        sendMsg(s_rec->ctrl, MSG_STEP, &m, sizeof m);
    }
    if (!s_save.steps.empty()) {
        const int n = int(s_rec->steps.size()) - s_save.firstStep;
        std::ofstream(s_save.steps + "." + std::to_string(n)) << serialise(snapshot());
    }
    // Every machine's marker has run: the first time step after it is the save's point,
    // the same place in the stream on every machine.
    if (s_save.o && s_save.savedStep < 0 && s_save.markers >= s_save.o->machines) {
        // The index of the step just recorded: 11 after twelve steps. Set before the save is
        // tried, so that a failed save is not repeated at the next step.
        s_save.savedStep = int(s_rec->steps.size()) - 1;
        saveNetworkGame();
        if (s_rec->ctrl != -1) {
            uint8_t m[4];
            by_PutI32(m, s_save.savedStep);
            // Sent whether or not the files were written; a failure is reported separately through
            // s_save.error.
            sendMsg(s_rec->ctrl, MSG_SAVED, m, sizeof m);
        }
    }
    return rc;
}

// One line per entry: table, field, record, size, value in hex, separated by tabs, the order
// parse() expects. Names must contain neither tab nor newline, and a whole line has to fit the
// buffer of 256.
std::string serialise(const Snap& s)
{
    std::string out;
    char line[256];
    for (const Entry& e : s) {
        std::snprintf(line, sizeof line, "%s\t%s\t%i\t%i\t%" PRIx64 "\n", e.table, e.field, e.record, e.n,
                      e.value);
        out += line;
    }
    return out;
}

// Reads back what serialise() wrote. "spieler, attribut, 5, 2, ffff" with tabs for the commas
// becomes record 5, size 2, value 0xffff. Lines with fewer than two tabs are skipped, and empty
// text gives an empty list, which the callers take as a snapshot that was not kept.
std::vector<LksValue> parse(const std::string& text)
{
    std::vector<LksValue> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // If there is no first tab, t1 + 1 wraps to 0 and the second search finds nothing either;
        // the check below then drops the line.
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos)
            continue;
        LksValue v;
        v.table = line.substr(0, t1);
        v.field = line.substr(t1 + 1, t2 - t1 - 1);
        unsigned long long value = 0;
        std::sscanf(line.c_str() + t2 + 1, "%i\t%i\t%llx", &v.record, &v.n, &value);
        v.value = value;
        out.push_back(v);
    }
    return out;
}

// ---- One machine (a forked process) -------------------------------------------------
int32_t s_localPlayer = -1;
int s_machine = -1;

// Waits of the command layer (the start handshake): the parent may still be
// starting the other machines.
void machineWait()
{
    // Called on each pass of a wait, so that the tick moves on while the command layer is waiting
    // and the main loop is not running.
    tb_TimerProc();
    ::usleep(10000);
}

// Answers the parent's snapshot requests; true on quit.
bool serveParent(int ctrl, Inbox& in)
{
    std::deque<std::pair<uint8_t, std::string>> msgs;
    in.read(ctrl, &msgs);
    // A closed line counts as quit: the parent is gone or has given the game up, and nobody is
    // left to read an answer.
    if (in.closed)
        return true;
    for (auto& m : msgs) {
        if (m.first == MSG_QUIT)
            return true;
        if (m.first == MSG_SNAP && m.second.size() == 4) {
            size_t step = by_GetU32(reinterpret_cast<const uint8_t*>(m.second.data()));
            std::string text;
            // With ringFirst 12 and 48 entries, step 20 is entry 8, while step 5 has already been
            // dropped and leaves the text empty.
            if (step >= s_rec->ringFirst && step < s_rec->ringFirst + s_rec->ring.size())
                text = serialise(s_rec->ring[step - s_rec->ringFirst]);
            if (text.empty() && std::getenv("LKS_DEBUG"))
                std::fprintf(stderr, "snapshot %zu asked, ring %zu..%zu\n", step, s_rec->ringFirst, s_rec->ringFirst + s_rec->ring.size());
            // Answered even with empty text, because the parent does not end the game while it
            // waits for this reply.
            sendMsg(ctrl, MSG_SNAP, text.data(), uint32_t(text.size()));
        }
    }
    return false;
}

// Both ports are set by startHost() in the parent before the machines are forked, and each machine
// has them as copies. 0 means not yet known.
int s_realPort = 0;
int s_hostPort = 0;         // the hosting program's way to the server (machine 0)

// One pass of the command layer for the time before the main loop runs: send, receive, execute,
// then move the tick. The waits in joinServer() depend on it, since the flags they watch change
// through received records.
void netStep()
{
    cm_Send();
    cm_Receive();
    cm_ExecCommand();
    tb_TimerProc();
    ::usleep(1500);
}

// The player kinds as a machine sees them: its own human 6, the others' 7.
void ownKinds(int k, const std::vector<int32_t>& players)
{
    // players[j] belongs to machine j. In a game of two, machine 1 marks players[1] as its own and
    // makes it AktSpieler, and players[0] as remote from its view. Identifiers without a record
    // are skipped.
    for (size_t j = 0; j < players.size(); ++j) {
        Spieler* sp = gm_GetSpieler(players[j]);
        if (!sp)
            continue;
        sp->art = int(j) == k ? REMOTE_PLAYER : RELATIVE_PLAYER;
        if (int(j) == k)
            AktSpieler = sp->index;
    }
}

// The real server's way in: connect and hand-shake, join the lobby ready. "" on
// success, else what failed.
std::string enterLobby(int k)
{
    lobby_Register();
    auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        // Machine 0 goes through the port the hosting program opened for it, the others straight
        // to the server. A connection alone is not enough: the handshake run by cm_Reset() has to
        // succeed too, and otherwise the whole attempt is repeated until the 20 seconds are over.
        if (nt_Connect("127.0.0.1", k == 0 ? s_hostPort : s_realPort) != -1) {
            cm_Reset();
            if (cm_IsNetworkGame() && !cm_IsConnectionLost())
                break;
        }
        if (Clock::now() > deadline)
            return "no connection to the server";
        ::usleep(20000);
    }
    // The lobby entry is built by offset: the own identifier at byte 0, the machine number at byte
    // 12, zeros elsewhere.
    uint8_t entry[LOBBY_ENTRY] = {};
    by_PutI32(entry, lobby_OwnId());
    by_PutI32(entry + 12, k);
    if (cm_RequestLobbyJoin(entry) < 0 || cm_RequestLobbySetValue(1) < 0)
        return "the lobby records were not put";
    return "";
}

// The first commands (the server waits for everybody's): the speed from the host, then
// each machine's ready message, which starts the clock once all are in.
std::string firstCommands(int k)
{
    // The host's speed goes out ahead of its ready message. The ready message starts the clock
    // once all are in, so the speed has to be in the stream before it.
    if (k == 0 && cm_RequestSetSpeed(4) < 0)
        return "the speed was not put";
    uint8_t none[124] = {};
    if (cm_RequestSysMessage(1, none) < 0)
        return "the ready message was not put";
    return "";
}

// The way into a new game: the lobby, the start file sent (machine 0) and received, the
// lobby's player count (machine 0, as the hosting client sends it), the first commands.
std::string joinServer(int k, int machines, const std::vector<int32_t>& players)
{
    std::string why = enterLobby(k);
    if (!why.empty())
        return why;
    // One bound of 40 seconds for both waits below, not 40 for each.
    auto deadline = Clock::now() + std::chrono::seconds(40);
    while (!(cm_NetFlags & (CM_NET_SENDS_GAME | CM_NET_RECEIVES_GAME))) {
        netStep();
        if (cm_IsConnectionLost() || Clock::now() > deadline)
            return "no role at the game start";
    }
    if ((cm_NetFlags & CM_NET_SENDS_GAME) && ls_SendGame("start.sav") != 1)
        return "the start file was not sent";
    // There is no early return for the sender: machine 0 sends the start file and then receives it
    // like the others, so that all of them play from the same file.
    if (ls_ReceiveGame() != 1)
        return "the start file was not received";
    // Done a second time, because machineMain() set the kinds on the inherited model, before the
    // start file was received.
    ownKinds(k, players);
    if (k == 0) {
        // The count is the first byte of the payload, the rest zero. LKS_MAX_MACHINES keeps it far
        // below the range of a byte.
        uint8_t count[124] = {uint8_t(machines)};
        if (cm_RequestSysMessage(6, count) < 0)
            return "the player count was not put";
    }
    // Must be put before the wait below: the server holds the start until it has everybody's first
    // commands, so waiting first would run into the deadline.
    why = firstCommands(k);
    if (!why.empty())
        return why;
    while (!(cm_NetFlags & INIT_NET_CONTINUE)) {
        netStep();
        if (cm_IsConnectionLost() || Clock::now() > deadline)
            return "no game start";
    }
    return "";
}

// The way into a resumed game: the lobby, then the client's load of a network save from
// the machine's own folder (the host sends the .SRV, each machine loads its .SAV), the
// check of the load, the first commands. The digest after the load goes to *digest.
std::string joinSaved(int k, const LksGameOptions& o, uint64_t* digest)
{
    // The root comes first, since the load further down reads its files from this machine's own
    // folder.
    if (!ownRoot(lks_MachineFolder(o.serverFolder, k)))
        return "the machine's folder is not a root";
    std::string why = enterLobby(k);
    if (!why.empty())
        return why;
    // Player count and game mode are filled in before init_LoadNetworkGame() is called.
    init_Spiel.menschen = o.machines;
    init_Spiel.gameMode = INIT_MODE_NET | INIT_MODE_NET_SAVE;
    const int rc = init_LoadNetworkGame(o.resumeName.c_str());
    if (rc != INIT_NET_OK)
        return "init_LoadNetworkGame() failed with " + std::to_string(rc);
    *digest = gm_Digest();
    // Written before the hook and before any command runs, so the file shows the model exactly as
    // the load left it, the same state as the digest.
    std::ofstream(lks_MachineFolder(o.serverFolder, k) + "gamedata/network/" + o.resumeName + ".loaded")
        << serialise(snapshot());
    s_save.steps = lks_MachineFolder(o.serverFolder, k) + "gamedata/network/" + o.resumeName + ".resumed";
    s_save.firstStep = 0;
    // The hook's text replaces why, which is empty at this point; a non-empty text ends the
    // machine with that reason.
    if (o.hooks.loaded && !(why = o.hooks.loaded(k)).empty())
        return why;
    return firstCommands(k);
}

// The whole life of a machine: wait for the go, connect or join, then loop over sending,
// receiving, executing and reporting. It leaves through _exit() alone, so destructors and exit
// handlers copied from the parent, such as those that stop machines and server, never run here.
// Exit code 0 is a quit or the hostile machine's loss, 2 a reported failure, 9 a parent already
// gone.
[[noreturn]] void machineMain(int k, int ctrl, const LksGameOptions& o, const std::vector<int32_t>& players,
                              pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Covers the gap between the fork and the call above: a parent that died in between sends no
    // signal any more, but the parent process number has then changed.
    if (::getppid() != parent)
        ::_exit(9);
    const bool real = o.serverHost != nullptr;
    int port = real ? s_realPort : lks_ServerPort();
    if (!real)
        lks_ServerForget();
    ::fcntl(ctrl, F_SETFL, ::fcntl(ctrl, F_GETFL) | O_NONBLOCK);
    // Replaces the parent's recorder inherited through s_rec; steps of this machine must not go to
    // that copy, which has no line to the parent.
    Recorder rec;
    rec.ctrl = ctrl;
    s_rec = &rec;
    s_machine = k;
    ownKinds(k, players);
    s_localPlayer = size_t(k) < players.size() ? players[size_t(k)] : -1;
    // Reads the file-level variable because the lambda has no capture. It gives -1 when the setup
    // made no player for this machine.
    cm_Hook.localPlayerId = [] { return s_localPlayer; };
    // Runs before the script is built, so the script function already sees what the hook has
    // patched.
    if (o.hooks.start)
        o.hooks.start(k);
    std::vector<cm_Command> script = o.script ? o.script(k, players) : std::vector<cm_Command>{};
    // Sends the reason and ends the process, so code after a call to it can rely on the checked
    // condition. The parent still gets the text after the exit, because the bytes stay readable on
    // its end of the line.
    auto fail = [&](const char* why) {
        sendMsg(ctrl, MSG_ERROR, why, uint32_t(std::strlen(why)));
        ::_exit(2);
    };
    cm_Hook.waitStep = machineWait;
    // Every machine connects once all are started.
    uint8_t go[5];
    // The go message has no payload and is exactly the 5 header bytes, so it is read directly,
    // without an Inbox. Until it comes the machine stays away from the server, which lets the
    // parent set the order of the connections.
    pollfd pf{ctrl, POLLIN, 0};
    if (::poll(&pf, 1, 20000) != 1 || ::read(ctrl, go, 5) != 5 || go[0] != MSG_GO)
        fail("not started");
    if (!o.saveName.empty()) {
        s_save.o = &o;
        s_save.folder = lks_MachineFolder(o.serverFolder, k);
        // Installed before the machine joins, so that a marker of a faster machine is counted as
        // well.
        cm_SetExecutor(CM_NOP, countMarker);
    }
    if (real && !o.resumeName.empty()) {
        uint64_t digest = 0;
        const std::string why = joinSaved(k, o, &digest);
        if (!why.empty())
            fail(why.c_str());
        sendMsg(ctrl, MSG_LOADED, &digest, 8);
    } else if (real) {
        const std::string why = joinServer(k, o.machines, players);
        if (!why.empty())
            fail(why.c_str());
    } else if (nt_Connect("127.0.0.1", port) == -1) {
        fail("no connection to the stand-in");
    }
    auto t0 = Clock::now();
    uint32_t tick0 = tb_Tick;
    if (!real)
        cm_Reset();
    if (!cm_IsNetworkGame() || cm_IsConnectionLost()) {
        char why[160];
        std::snprintf(why, sizeof why, "the start handshake failed after %.2f s, %u ticks, %i records in, lost %i",
                      std::chrono::duration<double>(Clock::now() - t0).count(), unsigned(tb_Tick - tick0),
                      cm_ReceivedCount(), int(cm_IsConnectionLost()));
        fail(why);
    }

    Inbox inbox;
    // Starts after the way in, so the time spent joining is not taken from the game.
    auto deadline = Clock::now() + std::chrono::seconds(o.timeoutSeconds);
    // A small generator of the harness's own, seeded by machine number. The machines put their
    // records in different rhythms that repeat from run to run, and the game's generators are not
    // touched by it.
    uint32_t pace = 0x9e3779b9u * uint32_t(k + 1);
    size_t next = 0;
    // The slot of each own command in the order put; their states are looked through once the
    // whole script is out.
    std::vector<int> slots;
    // Own commands not yet executed, in the order put (they come back in that order).
    std::deque<std::pair<int, Clock::time_point>> waiting;
    std::vector<uint32_t> latencyUs;
    bool inGroup = false;
    // Without a save there is no marker to put, so marked starts as true and that step is passed
    // over.
    bool done = false, ended = false, marked = o.saveName.empty();
    for (;;) {
        if (serveParent(ctrl, inbox))
            ::_exit(0);
        if (Clock::now() > deadline)
            fail("timed out");
        // After its end a machine stays alive, since the parent may still ask for a snapshot of a
        // step. It only serves the line until it is told to quit or its time is over.
        if (ended) {
            pollfd pf{ctrl, POLLIN, 0};
            ::poll(&pf, 1, 20);
            continue;
        }
        pace = pace * 1103515245u + 12345u;
        // Takes the bits from 16 upwards, as the low bits of such a generator repeat quickly. If
        // they give 7, the burst is 1 + 7 % 3 = 2 records; the range is 1 to 3, or 0 while the
        // hook holds the script.
        int burst = o.hooks.hold && o.hooks.hold(k) ? 0 : 1 + int((pace >> 16) % 3);
        if (o.oneAtATime)
            burst = waiting.empty() || inGroup ? 1 : 0;     // a group is put whole
        for (int b = 0; b < burst && next < script.size(); ++b) {
            int attach = script[next].previous;
            if (attach > 0) {
                uint8_t data[CM_ATTACH_MAX];
                // A pattern that shows both position and sender: byte 3 from machine 2 is 3 * 7 +
                // 2 = 23. Values wrap at 256.
                for (int i = 0; i < attach && i < CM_ATTACH_MAX; ++i)
                    data[i] = uint8_t(i * 7 + k);
                if (!cm_AttachData(attach < CM_ATTACH_MAX ? attach : CM_ATTACH_MAX, data))
                    break;
            }
            // The attached data goes in ahead of the command it belongs to. A negative slot means
            // the command was not taken; next stays where it is, so the same record is tried again
            // in a later pass and the script keeps its order.
            int slot = cm_PutCommand(&script[next]);
            if (slot < 0)
                break;
            slots.push_back(slot);
            if (real)
                waiting.emplace_back(slot, Clock::now());
            // Remembers whether a group is open, so that the one-at-a-time mode does not wait for
            // an answer in the middle of a group.
            if (script[next].type == CM_GROUP_BEGIN || script[next].type == CM_GROUP_END)
                inGroup = script[next].type == CM_GROUP_BEGIN;
            ++next;
        }
        // A muted machine does not execute either, so its model stands still, while its tick and
        // its line to the parent go on.
        if (!(o.hooks.mute && o.hooks.mute(k))) {
            cm_Send();
            cm_Receive();
            cm_ExecCommand();
        }
        // Looking at the front is enough because own commands come back in the order put. The time
        // is taken once per pass, so a result includes the rest of that pass and any pause in it.
        while (!waiting.empty() && cm_GetCmdState(waiting.front().first) != CM_PENDING) {
            latencyUs.push_back(uint32_t(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - waiting.front().second).count()));
            waiting.pop_front();
        }
        if (o.hooks.local)
            o.hooks.local(k);
        if (cm_IsConnectionLost()) {
            if (k != o.hostile) {
                // What the machines logged last (the stream's or the command layer's reason).
                std::string log = cmt_TakeLog();
                // Keeps the end of the log, where the latest lines stand.
                if (log.size() > 600)
                    log.erase(0, log.size() - 600);
                char why[160];
                std::snprintf(why, sizeof why, "the connection was lost after %i records in, %zu time steps; log: ",
                              cm_ReceivedCount(), rec.steps.size());
                fail((why + log).c_str());
            }
            // The hostile machine reports this exact word and leaves with code 0; playReal()
            // compares the text to set hostileLost.
            sendMsg(ctrl, MSG_ERROR, "lost", 4);
            ::_exit(0);
        }
        // Done means that the whole script is put and none of its commands is pending. An empty
        // script is done on the first pass, with no failures.
        if (!done && next == script.size()) {
            int failed = 0;
            bool pending = false;
            for (int s : slots) {
                int st = cm_GetCmdState(s);
                pending = pending || st == CM_PENDING;
                failed += st == CM_FAILURE ? 1 : 0;
            }
            if (!pending) {
                done = true;
                int32_t f = failed;
                // Sent ahead of the done message as plain 32-bit microsecond values, 4 bytes each.
                // The parent turns them into milliseconds.
                if (real)
                    sendMsg(ctrl, MSG_LATENCY, latencyUs.data(), uint32_t(latencyUs.size() * 4));
                sendMsg(ctrl, MSG_DONE, &f, 4);
            }
        }
        // The marker follows only when the script has run, so everything this machine does lies
        // before it in the stream. If no slot is free it is tried again in the next pass.
        if (done && !marked) {
            cm_Command marker = cm_Blank(CM_NOP);
            marked = cm_PutCommand(&marker) >= 0;
        }
        if (!s_save.error.empty())
            fail(s_save.error.c_str());
        // With the save at step index 11 and afterSave 10 the game goes on until more than 21
        // steps are recorded, that is 22: steps 12 to 21 are the ten after the save. Without a
        // save the script must be done and gameMinutes steps reached.
        const bool over = !o.saveName.empty()
                              ? s_save.savedStep >= 0 && int(rec.steps.size()) > s_save.savedStep + o.afterSave
                              : done && int(rec.steps.size()) >= o.gameMinutes;
        // The step that brought the final time was reported from inside the executor, so on the
        // line it stands before this end message.
        if (real ? over : gm_CompareTime(&Jetzt, &kFinal) == 0) {
            ended = true;
            sendMsg(ctrl, MSG_END, nullptr, 0);
        }
        tb_TimerProc();
        if (o.pauseMicros > 0)
            ::usleep(useconds_t(o.pauseMicros));
    }
}

// For example "day 3 07:05".
std::string stepName(const LksStep& s)
{
    char b[64];
    std::snprintf(b, sizeof b, "day %i %02i:%02i", s.tag, s.stunde, s.minute);
    return b;
}

struct Child {
    // The parent's view of one machine, fed by its messages. Both pid and ctrl are -1 while there
    // is nothing to wait for or to close.
    pid_t pid = -1;
    int ctrl = -1;
    Inbox inbox;
    std::vector<LksStep> steps;
    // done: its script has run; ended: it reached the end of the game; failed: it reported an
    // error or its process went away. Either of the last two means it need not be waited for.
    bool done = false, ended = false, failed = false;
    int ownFailed = 0;
    int savedStep = -1;
    std::string error;
};

// Ends every machine still running, whatever happened to the test.
struct Machines {
    std::vector<Child> c;
    ~Machines()
    {
        // All machines are told to quit before the first is waited for, so they stop side by side.
        // In this way every early return of the play functions ends the machines already forked.
        for (Child& m : c) {
            if (m.ctrl != -1) {
                sendMsg(m.ctrl, MSG_QUIT, nullptr, 0);
                ::close(m.ctrl);
                m.ctrl = -1;
            }
        }
        // One bound of 3 seconds shared by all machines, not one for each.
        auto until = Clock::now() + std::chrono::seconds(3);
        for (Child& m : c) {
            while (m.pid > 0) {
                int status;
                pid_t r = ::waitpid(m.pid, &status, WNOHANG);
                // An error other than an interruption means there is no such child to wait for, so
                // it counts as ended.
                if (r == m.pid || (r < 0 && errno != EINTR)) {
                    m.pid = -1;
                    break;
                }
                if (Clock::now() > until) {
                    ::kill(m.pid, SIGKILL);
                    ::waitpid(m.pid, &status, 0);
                    m.pid = -1;
                    break;
                }
                ::usleep(1000);
            }
        }
    }
};

} // namespace

std::vector<LksValue> lks_Snapshot()
{
    return toValues(snapshot());
}

std::string lks_FindDivergence(const std::vector<LksValue>& a, const std::vector<LksValue>& b, const char* nameA,
                               const char* nameB)
{
    // Walks both lists in step and stops at the first difference. The lists must come from the
    // same walk order. A record that exists on one side only shifts everything behind it, so the
    // first pair with different names is the useful place and later ones would mislead.
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const LksValue& x = a[i];
        const LksValue& y = b[i];
        char head[200];
        // Different names at one position: the two models hold different sets of records, so there
        // are no two values to compare.
        if (x.table != y.table || x.record != y.record || x.field != y.field) {
            std::snprintf(head, sizeof head, "table %s record %i field %s on %s, table %s record %i field %s on %s",
                          x.table.c_str(), x.record, x.field.c_str(), nameA, y.table.c_str(), y.record,
                          y.field.c_str(), nameB);
            return head;
        }
        if (x.n != y.n || x.value != y.value) {
            std::snprintf(head, sizeof head, "table %s record %i field %s: ", x.table.c_str(), x.record,
                          x.field.c_str());
            return head + std::string(nameA) + " " + valueText(x) + ", " + nameB + " " + valueText(y);
        }
    }
    // The common part is alike and one list is longer. With 10 and 12 entries, entry 10 of the
    // longer one is named as the first extra.
    if (a.size() != b.size()) {
        const LksValue& x = a.size() > n ? a[n] : b[n];
        char head[200];
        std::snprintf(head, sizeof head, "table %s record %i field %s only on %s", x.table.c_str(), x.record,
                      x.field.c_str(), a.size() > n ? nameA : nameB);
        return head;
    }
    return "";
}

namespace {

// The hosting program of the real server, run from the server folder.
struct Host {
    pid_t pid = -1;
    // Named from the program's side: in is the end the parent writes to and the program reads as
    // standard input, out is where its standard output is read.
    int in = -1, out = -1;
    std::string buf;
    // The rest of the next line that starts with the word, waiting at most ms.
    bool expect(const char* word, std::string* rest, int ms)
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t nl;
            // Takes lines off the buffer until one starts with the word; lines before it are
            // thrown away, so answers must be expected in the order the program prints them. From
            // "proxy 4711" the rest is "4711", with the one separating character skipped; a bare
            // word gives "".
            while ((nl = buf.find('\n')) != std::string::npos) {
                std::string line = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                size_t n = std::strlen(word);
                if (line.compare(0, n, word) == 0) {
                    if (rest)
                        *rest = line.size() > n + 1 ? line.substr(n + 1) : "";
                    return true;
                }
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0)
                return false;
            pollfd pf{out, POLLIN, 0};
            // Waits in slices of at most 50 ms and looks at the buffer again after each. An
            // interrupted poll just goes round once more.
            if (::poll(&pf, 1, left < 50 ? left : 50) == 1) {
                char tmp[512];
                ssize_t k = ::read(out, tmp, sizeof tmp);
                // End of output or an error: the program will print nothing further, so there is
                // no sense in waiting out the time.
                if (k <= 0)
                    return false;
                buf.append(tmp, size_t(k));
            }
        }
    }
    ~Host()
    {
        // Asks the program to exit and gives it 5 seconds to say that the library is unloaded,
        // before the pipes are closed. Only then is the process waited for, and killed after 3
        // more seconds.
        if (in != -1 && ::write(in, "exit\n", 5) == 5)
            expect("unloaded", nullptr, 5000);
        if (in != -1)
            ::close(in);
        if (out != -1)
            ::close(out);
        if (pid > 0) {
            auto until = Clock::now() + std::chrono::seconds(3);
            int status;
            while (::waitpid(pid, &status, WNOHANG) == 0) {
                if (Clock::now() > until) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    break;
                }
                ::usleep(2000);
            }
        }
    }
};

// User and system time of a process so far (its /proc entry), 0 when unknown.
double cpuSeconds(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself contain blanks or parentheses, so
    // counting starts behind the last one. The state that follows is field 3.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state, then fields 4..13; user and system time are fields 14, 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    // The times are in clock ticks: 150 user and 50 system at 100 ticks a second are 2.0 seconds.
    const long tick = ::sysconf(_SC_CLK_TCK);
    return tick > 0 ? double(utime + stime) / double(tick) : 0;
}

// The highest resident memory of a running process in MB, 0 when unknown.
double peakMegabytes(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The line gives the value in kB, so 51200 becomes 50.0.
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The library and its host in the server folder with a game.ini, the host started.
std::string startHost(const LksGameOptions& o, Host* h)
{
    const std::string& dir = o.serverFolder;
    // Chosen first because the game.ini written below has to name it.
    s_realPort = tp_FreeLoopbackPort(SOCK_STREAM);
    if (s_realPort <= 0)
        return "no free port";
    if (!cdata_PlaceProgram(o.serverHost, dir) || !cdata_PlaceProgram(o.serverLibrary, dir))
        return "the host and the library were not placed";
    {
        // The block around it closes the file, so it is complete on disk before the program
        // starts.
        std::ofstream ini(dir + "game.ini");
        ini << "[Config]\nPort=" << s_realPort << "\n[General]\nGamePath=" << dir << "game/\n"
            << "[Network]\nBroadcast=127.255.255.255\n";
    }
    // A resumed game: the server is set up from the header of the host's .SRV, as the
    // hosting client sets it up (the town and the players the header records).
    int players = o.machines;
    std::string town;
    if (!o.resumeName.empty()) {
        const std::string srv = lks_MachineFolder(dir, 0) + "gamedata/network/" + o.resumeName + ".SRV";
        SaveHeaderInfo h{};
        vfs_exit(0);        // the tree again, with the machines' new files
        vfs_init(dir.c_str(), VFS_MODE_KEEPCASE);
        // The path is a real one; cutting off dir leaves the path within the root just set, such
        // as "m0/gamedata/network/" and the file name.
        VfsFile* f = vfs_Tfopen(srv.substr(dir.size()).c_str(), "rb");
        const bool ok = f && ls_LoadHeader(f, &h);
        if (f)
            vfs_fclose(f);
        if (!ok)
            return "the header of " + srv + " cannot be read";
        // The save decides the number of players given to the server, not the number of machines
        // in the options.
        players = h.menschen;
        // Bounded by the size of the field, so a name that fills it without a terminating zero is
        // read correctly too.
        town.assign(h.stadt, strnlen(h.stadt, sizeof h.stadt));
        if (town.empty())
            town = "Teststadt";
    }
    int toHost[2], fromHost[2];
    if (::pipe(toHost) != 0 || ::pipe(fromHost) != 0)
        return "no pipes";
    // Output still in stdio buffers would otherwise be copied into the child along with the rest
    // of the memory.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(toHost[0], 0);
        ::dup2(fromHost[1], 1);
        ::close(toHost[1]);
        ::close(fromHost[0]);
        // The program runs in the folder with its game.ini and library. Exit code 3 means the
        // folder could not be entered, 4 that the program could not be started.
        if (::chdir(dir.c_str()) != 0)
            ::_exit(3);
        std::string name = o.serverHost;
        // The copy placed in the folder, under the file name alone. For a name without a slash
        // rfind() gives npos, and adding 1 wraps to 0, so the whole name is kept.
        std::string program = dir + name.substr(name.rfind('/') + 1);
        std::string n = std::to_string(players);
        if (!town.empty())
            ::execl(program.c_str(), program.c_str(), n.c_str(), "saved", town.c_str(), o.resumeName.c_str(),
                    static_cast<char*>(nullptr));
        else
            ::execl(program.c_str(), program.c_str(), n.c_str(), static_cast<char*>(nullptr));
        ::_exit(4);
    }
    ::close(toHost[0]);
    ::close(fromHost[1]);
    h->pid = pid;
    h->in = toHost[1];
    h->out = fromHost[0];
    std::string rest;
    // The program must answer "init 1" within 10 seconds. On failure the caller's Host already
    // owns the process and the pipes, and its destructor cleans up.
    if (pid < 0 || !h->expect("init", &rest, 10000) || rest != "1")
        return "the server did not start: " + h->buf;
    // Tells the program where the server listens and gets back the port on which machine 0 is to
    // connect, later used by enterLobby().
    const std::string ask = "proxy " + std::to_string(s_realPort) + "\n";
    if (::write(h->in, ask.data(), ask.size()) != ssize_t(ask.size()) || !h->expect("proxy", &rest, 5000) ||
        (s_hostPort = std::atoi(rest.c_str())) <= 0)
        return "the hosting program has no way in for the host: " + h->buf;
    return "";
}

// A game through the real server: the machines are forked first (the host's process
// must not inherit their sockets, nor they its), then the host starts and the machines
// join one after the other, so that machine 0 hosts. Each machine's digests are
// compared with machine 0's step by step.
LksGameResult playReal(const LksGameOptions& o, const std::vector<int32_t>& players)
{
    LksGameResult res;
    lks_RegisterScriptExecutors();
    // Set before the forks, so each machine starts with the recording executor in place.
    cm_SetExecutor(CM_SET_TIME, timedSetTime);
    struct Restore {
        ~Restore()
        {
            cm_SetExecutor(CM_SET_TIME, nullptr);
            s_rec = nullptr;
        }
    } restore;
    s_realPort = s_hostPort = 0;
    // Declared before the host and so destroyed after it: the server is asked to exit first, then
    // the machines are stopped.
    Machines m;
    m.c.resize(size_t(o.machines));
    Host host;
    // Runs before the machines are forked, because they take both ports from the memory they
    // inherit.
    const std::string hostError = startHost(o, &host);
    if (!hostError.empty()) {
        res.error = hostError;
        return res;
    }
    std::fflush(nullptr);
    pid_t parent = ::getpid();
    for (int k = 0; k < o.machines; ++k) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
            res.error = "no socket pair";
            return res;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(sv[0]);
            ::close(host.in);
            ::close(host.out);
            // The descriptors are closed in this copy, and the fields cleared so that it no longer
            // refers to the parent's program.
            host.in = host.out = -1;
            host.pid = -1;
            // Closes the inherited parent ends of the machines started earlier. If they stayed
            // open here, those machines would not see the end of their line when the parent closes
            // it.
            for (int j = 0; j < k; ++j)
                ::close(m.c[size_t(j)].ctrl);
            machineMain(k, sv[1], o, players, parent);
        }
        ::close(sv[1]);
        if (pid < 0) {
            ::close(sv[0]);
            res.error = "fork failed";
            return res;
        }
        m.c[size_t(k)].pid = pid;
        m.c[size_t(k)].ctrl = sv[0];
        ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    }
    // The machines exist by now but wait for their go, so the server has no player yet.
    if (o.beforeHost)
        o.beforeHost(s_realPort);
    for (int k = 0; k < o.machines; ++k) {
        sendMsg(m.c[size_t(k)].ctrl, MSG_GO, nullptr, 0);
        // The host first: the others once it is in.
        if (k == 0) {
            ::usleep(300000);
            if (o.afterHost)
                o.afterHost(s_realPort);
        }
    }
    auto started = Clock::now();
    // Five seconds beyond the bound of a machine's own loop, to leave room for a machine to report
    // its own time-out with its reason.
    auto deadline = started + std::chrono::seconds(o.timeoutSeconds + 5);
    // The server's clock does not stop for the slower machines, so some record more steps than
    // others; only the first gameMinutes are kept and compared. A saved game has no such number,
    // and 1 << 20 serves as a bound that is out of reach in practice.
    const size_t n = o.saveName.empty() ? size_t(o.gameMinutes) : size_t(1) << 20;
    res.loadDigest.assign(size_t(o.machines), 0);
    // The machine whose difference is being taken apart: -1 none found so far, 0 or more while the
    // snapshots are on their way, -2 once the text is complete. Only the first difference found is
    // examined.
    int asked = -1;
    size_t askedStep = 0;
    std::string snaps[2];
    int got = 0;
    std::string divergence;
    for (;;) {
        bool allEnded = true;
        for (int k = 0; k < o.machines; ++k) {
            Child& c = m.c[size_t(k)];
            std::deque<std::pair<uint8_t, std::string>> msgs;
            if (c.ctrl != -1)
                c.inbox.read(c.ctrl, &msgs);
            for (auto& msg : msgs) {
                if (msg.first == MSG_STEP && msg.second.size() == sizeof(StepMsg)) {
                    StepMsg st;
                    std::memcpy(&st, msg.second.data(), sizeof st);
                    // Steps above the bound are dropped, which keeps the lists of all machines
                    // comparable in length.
                    if (c.steps.size() < n)
                        c.steps.push_back({st.tag, st.stunde, st.minute, st.digest});
                } else if (msg.first == MSG_DONE && msg.second.size() == 4) {
                    c.done = true;
                    c.ownFailed = by_GetI32(reinterpret_cast<const uint8_t*>(msg.second.data()));
                } else if (msg.first == MSG_LATENCY && k != o.hostile) {
                    const uint8_t* b = reinterpret_cast<const uint8_t*>(msg.second.data());
                    for (size_t i = 0; i + 4 <= msg.second.size(); i += 4)
                        res.latencyMs.push_back(by_GetU32(b + i) / 1000.0);
                } else if (msg.first == MSG_END) {
                    c.ended = true;
                } else if (msg.first == MSG_ERROR) {
                    c.failed = true;
                    c.error = msg.second;
                } else if (msg.first == MSG_SAVED && msg.second.size() == 4) {
                    c.savedStep = by_GetI32(reinterpret_cast<const uint8_t*>(msg.second.data()));
                } else if (msg.first == MSG_LOADED && msg.second.size() == 8) {
                    std::memcpy(&res.loadDigest[size_t(k)], msg.second.data(), 8);
                } else if (msg.first == MSG_SNAP && asked >= 0 && (k == 0 || k == asked)) {
                    snaps[k == 0 ? 0 : 1] = msg.second;
                    // The two snapshots may arrive in either order, machine 0's in place 0 and the
                    // other's in place 1; the comparison waits for both.
                    if (++got == 2) {
                        char who[32];
                        std::snprintf(who, sizeof who, "machine %i", asked);
                        std::string where = snaps[0].empty() || snaps[1].empty()
                                                ? std::string("its snapshot was no longer kept")
                                                : lks_FindDivergence(parse(snaps[0]), parse(snaps[1]),
                                                                     "machine 0", who);
                        divergence += " at " + stepName(m.c[0].steps[askedStep]) + " (time step " +
                                      std::to_string(askedStep + 1) + "): " + where;
                        asked = -2;
                    }
                }
            }
            // The line closed without an end or an error message, for instance after a crash.
            // Checked after the messages, so a reason sent just before the exit is not
            // overwritten.
            if (c.inbox.closed && !c.ended && !c.failed) {
                c.failed = true;
                c.error = "the machine's process ended";
            }
            // Compares from the start over the steps both have so far; a machine that lags is
            // checked further in later passes. The game time is compared along with the digest.
            if (asked == -1 && k > 0 && k != o.hostile) {
                const std::vector<LksStep>& a = m.c[0].steps;
                for (size_t st = 0; st < c.steps.size() && st < a.size(); ++st) {
                    const LksStep& x = a[st];
                    const LksStep& y = c.steps[st];
                    if (x.digest != y.digest || x.tag != y.tag || x.stunde != y.stunde || x.minute != y.minute) {
                        asked = k;
                        askedStep = st;
                        divergence = "machine " + std::to_string(k) + " differs from machine 0";
                        uint8_t q[4];
                        by_PutU32(q, uint32_t(st));
                        sendMsg(c.ctrl, MSG_SNAP, q, 4);
                        sendMsg(m.c[0].ctrl, MSG_SNAP, q, 4);
                        break;
                    }
                }
            }
            // The hostile machine does not hold up the end, whatever state it is in.
            allEnded = allEnded && (c.ended || c.failed || k == o.hostile);
        }
        // A machine that failed will send no snapshot. The text then names the machine without the
        // place, and the game can end.
        const bool waiting = asked >= 0 && !m.c[0].failed && !m.c[size_t(asked)].failed;
        if (allEnded && !waiting)
            break;
        if (Clock::now() > deadline) {
            res.error = "the game timed out (steps, script done:";
            // One entry per machine, for example " 37+ 12-": 37 steps with the script done, 12
            // steps with it still running.
            for (const Child& c : m.c)
                res.error += " " + std::to_string(c.steps.size()) + (c.done ? "+" : "-");
            res.error += ")";
            break;
        }
        ::usleep(500);
    }
    res.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Read while the program still runs; once it has ended and been waited for, its /proc entry is
    // gone.
    res.serverPeakMb = peakMegabytes(host.pid);
    res.serverCpuSeconds = cpuSeconds(host.pid);
    // No model is executed in the parent here, so machine 0 serves as the reference that the
    // results are compared with.
    res.server = m.c[0].steps;
    res.finished = res.error.empty();
    for (Child& c : m.c) {
        // Left out of machines and ownFailed, so the entries behind it move up: with machine 1
        // hostile, entry 1 is machine 2. loadDigest keeps the machine numbers.
        if (&c - m.c.data() == o.hostile) {
            res.hostileLost = c.failed && c.error == "lost";
            continue;
        }
        res.machines.push_back(c.steps);
        res.ownFailed.push_back(c.ownFailed);
        if (c.failed) {
            res.finished = false;
            res.error += "machine " + std::to_string(&c - m.c.data()) + ": " + c.error + "; ";
        }
    }
    // The save must fall on the same step everywhere, or the saves would describe different
    // moments. The message counts from 1, so index 11 is reported as time step 12.
    res.savedStep = m.c[0].savedStep;
    for (const Child& c : m.c)
        if (!o.saveName.empty() && c.savedStep != res.savedStep && divergence.empty())
            divergence = "machine " + std::to_string(&c - m.c.data()) + " saved after time step " +
                         std::to_string(c.savedStep + 1) + ", machine 0 after " + std::to_string(res.savedStep + 1);
    res.divergence = divergence;
    return res;
}

}  // namespace

std::vector<LksValue> lks_ReadSnapshot(const std::string& file)
{
    // A file that is missing or empty gives an empty list.
    std::ifstream f(file);
    std::stringstream text;
    text << f.rdbuf();
    return parse(text.str());
}

std::string lks_MachineFolder(const std::string& serverFolder, int k)
{
    // serverFolder must end in a slash: "/tmp/x/" and 2 give "/tmp/x/m2/".
    return serverFolder + "m" + std::to_string(k) + "/";
}

bool lks_PrepareServerFolder(const std::string& dir, const ProtoFiles& protos, void (*beforeSave)())
{
    std::error_code ec;
    std::filesystem::create_directories(dir + "game/data", ec);
    // Evaluated from left to right: the prototype files are written before the folder becomes the
    // root of the virtual file system.
    if (ec || !protos.write(dir + "game/data/") || vfs_init(dir.c_str(), VFS_MODE_KEEPCASE) != 1)
        return false;
    ls_Open();
    svt_Install();
    // The offices and laws as the client and the server library hold them: the
    // server reads their sections from the start file and hashes them.
    pol_InstallCore();
    if (beforeSave)
        beforeSave();
    // By now the save owners are open and installed and the model has its offices and laws, so the
    // start file contains them along with whatever beforeSave has set up.
    return ls_SaveGame("start.sav", "Start", LS_FLAG_SHORT) == 1;
}

void lks_EndServerFolder(const std::string& dir, bool failed)
{
    // The owners and the file system let go of the folder before it is deleted. An error while
    // deleting is ignored, as the test has its result by then.
    svt_Remove();
    vfs_exit(0);
    std::error_code ec;
    if (!failed && !dir.empty())
        std::filesystem::remove_all(dir, ec);
}

std::string lks_ServerLog(const LksGameOptions& o)
{
    // A log that cannot be opened reads as empty text.
    std::ifstream f(o.serverFolder + "__server.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

LksGameResult lks_PlayGame(const LksGameOptions& given)
{
    // A machine busier than its cores gets the longer bound a client run gets.
    LksGameOptions o = given;
    // Changed in a copy, which is also what the forked machines and their time bounds work with.
    o.timeoutSeconds = crun_Bound(given.timeoutSeconds);
    LksGameResult res;
    if (o.machines < 1 || o.machines > LKS_MAX_MACHINES || !o.setup) {
        res.error = "bad options";
        return res;
    }
    // Runs once, before any fork. The machines get the model as a copy of the memory, so they and
    // the server begin with identical state.
    std::vector<int32_t> players = o.setup();
    if (int(players.size()) < o.machines) {
        res.error = "the setup made fewer players than machines";
        return res;
    }
    if (o.serverHost)
        return playReal(o, players);
    lks_RegisterScriptExecutors();
    cm_SetExecutor(CM_SET_TIME, timedSetTime);
    struct Restore {
        ~Restore()
        {
            cm_SetExecutor(CM_SET_TIME, nullptr);
            s_rec = nullptr;
            lks_ServerClose();
        }
    } restore;
    if (!lks_ServerOpen()) {
        res.error = "no listening socket";
        return res;
    }
    lks_ServerGame(true, o.machines, o.clockEvery, o.dropAttachedOf);
    lks_ServerHoldSync(o.holdSync);
    Recorder server;
    // A machine may differ at any step and be noticed late, so the parent keeps all its snapshots;
    // the one for that step must still be there when the machine's arrives.
    server.keepAll = true;
    s_rec = &server;

    Machines m;
    m.c.resize(size_t(o.machines));
    std::fflush(nullptr);
    pid_t parent = ::getpid();
    for (int k = 0; k < o.machines; ++k) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
            res.error = "no socket pair";
            return res;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(sv[0]);
            // As in playReal(), the inherited ends of earlier machines are closed, or those
            // machines would miss the end of their line.
            for (int j = 0; j < k; ++j)
                ::close(m.c[size_t(j)].ctrl);
            machineMain(k, sv[1], o, players, parent);
        }
        ::close(sv[1]);
        if (pid < 0) {
            ::close(sv[0]);
            res.error = "fork failed";
            return res;
        }
        m.c[size_t(k)].pid = pid;
        m.c[size_t(k)].ctrl = sv[0];
        ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    }
    // One after the other, so that machine k has connection k (machine 0 hosts).
    for (int k = 0; k < o.machines; ++k) {
        sendMsg(m.c[size_t(k)].ctrl, MSG_GO, nullptr, 0);
        auto until = Clock::now() + std::chrono::seconds(10);
        while (lks_ServerConnections() < k + 1 && Clock::now() < until) {
            lks_ServerPump();
            ::usleep(200);
        }
        if (lks_ServerConnections() < k + 1) {
            res.error = "machine " + std::to_string(k) + " did not connect";
            return res;
        }
    }
    // The stand-in's model: every human is another machine's.
    for (int32_t id : players)
        if (Spieler* sp = gm_GetSpieler(id))
            sp->art = RELATIVE_PLAYER;

    auto started = Clock::now();
    auto deadline = started + std::chrono::seconds(o.timeoutSeconds + 5);
    bool finalSent = false;
    int asked = -1;             // machine whose snapshot was requested
    size_t askedStep = 0;
    std::string divergence;
    for (;;) {
        // This executes the waiting records on the parent's model, and through timedSetTime() it
        // is also what makes server.steps grow during the loop.
        lks_ServerPump();
        bool allDone = true, allEnded = true;
        for (int k = 0; k < o.machines; ++k) {
            Child& c = m.c[size_t(k)];
            std::deque<std::pair<uint8_t, std::string>> msgs;
            if (c.ctrl != -1)
                c.inbox.read(c.ctrl, &msgs);
            for (auto& msg : msgs) {
                if (msg.first == MSG_STEP && msg.second.size() == sizeof(StepMsg)) {
                    StepMsg s;
                    std::memcpy(&s, msg.second.data(), sizeof s);
                    c.steps.push_back({s.tag, s.stunde, s.minute, s.digest});
                } else if (msg.first == MSG_DONE && msg.second.size() == 4) {
                    c.done = true;
                    c.ownFailed = by_GetI32(reinterpret_cast<const uint8_t*>(msg.second.data()));
                } else if (msg.first == MSG_END) {
                    c.ended = true;
                } else if (msg.first == MSG_ERROR) {
                    c.failed = true;
                    c.error = msg.second;
                } else if (msg.first == MSG_SNAP && k == asked) {
                    std::vector<LksValue> theirs = parse(msg.second);
                    char who[32];
                    std::snprintf(who, sizeof who, "machine %i", k);
                    // server.all and server.steps grow together in timedSetTime(), so the step
                    // index finds the matching snapshot.
                    std::string where = askedStep < server.all.size()
                                            ? lks_FindDivergence(toValues(server.all[askedStep]), theirs,
                                                                 "server", who)
                                            : std::string("no snapshot of the server");
                    if (theirs.empty())
                        where = "its snapshot was no longer kept";
                    divergence += " at " + stepName(server.steps[askedStep]) + " (time step " +
                                  std::to_string(askedStep + 1) + "): " + where;
                    // Marks the search as finished. It must not go back to -1, or the same
                    // difference would be found again in the next pass.
                    asked = -2;
                }
            }
            if (c.inbox.closed && !c.ended && !c.failed) {
                c.failed = true;
                c.error = "the machine's process ended";
            }
            // The first step that differs from the stand-in's.
            if (asked == -1) {
                for (size_t s = 0; s < c.steps.size() && s < server.steps.size(); ++s) {
                    const LksStep& a = server.steps[s];
                    const LksStep& b = c.steps[s];
                    if (a.digest != b.digest || a.tag != b.tag || a.stunde != b.stunde || a.minute != b.minute) {
                        asked = k;
                        askedStep = s;
                        if (std::getenv("LKS_DEBUG"))
                            std::fprintf(stderr, "step %zu: server %zu steps, machine %zu; %i:%i:%i %llx / %i:%i:%i %llx\n", s,
                                         server.steps.size(), c.steps.size(), a.tag, a.stunde, a.minute,
                                         (unsigned long long)a.digest, b.tag, b.stunde, b.minute,
                                         (unsigned long long)b.digest);
                        divergence = "machine " + std::to_string(k) + " differs from the server";
                        uint8_t q[4];
                        by_PutU32(q, uint32_t(s));
                        // Only the machine is asked, since the parent holds the server's snapshot
                        // itself.
                        sendMsg(c.ctrl, MSG_SNAP, q, 4);
                        break;
                    }
                }
            }
            allDone = allDone && (c.done || c.failed);
            allEnded = allEnded && (c.ended || c.failed);
        }
        // Sent once, when every script has run or its machine has failed and nothing is left to
        // execute or relay. A record still on its way would otherwise run after the time at which
        // the machines stop.
        if (!finalSent && allDone && lks_ServerIdle()) {
            lks_ServerStopClock();
            lks_ServerTime(kFinal);
            finalSent = true;
        }
        // A machine that failed or closed its line cannot answer any more, so its snapshot is not
        // waited for.
        bool waiting = asked >= 0 && !m.c[size_t(asked)].failed && !m.c[size_t(asked)].inbox.closed;
        if (allEnded && !waiting)
            break;
        if (Clock::now() > deadline) {
            res.error = "the game timed out";
            break;
        }
        if (o.pauseMicros > 0)
            ::usleep(100);
    }
    res.executed = lks_ServerExecuted();
    res.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    res.server = server.steps;
    res.finished = true;
    for (Child& c : m.c) {
        res.machines.push_back(c.steps);
        res.ownFailed.push_back(c.ownFailed);
        if (c.failed) {
            res.finished = false;
            res.error += "machine " + std::to_string(&c - m.c.data()) + ": " + c.error + "; ";
        }
    }
    if (!res.error.empty())
        res.finished = false;
    // Only looked at when no step differed. It catches a machine whose steps agree as far as they
    // go but are fewer or more than the server's.
    if (divergence.empty())
        for (size_t k = 0; k < m.c.size(); ++k)
            if (m.c[k].steps.size() != server.steps.size())
                divergence = "machine " + std::to_string(k) + " has " + std::to_string(m.c[k].steps.size()) +
                             " time steps, the server " + std::to_string(server.steps.size());
    res.divergence = divergence;
    return res;
}
