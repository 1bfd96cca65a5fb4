#include "tests/support/lockstep.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "base/random.h"
#include "base/timebase.h"
#include "tests/support/command_layer.h"
#include "units/net/tcpstream.h"
#include "world/cm_events.h"
#include "world/save/ls_hooks.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/gm_digest.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/hooks/cut_command_hooks.h"

namespace {

constexpr int kSlots = 8;
constexpr int32_t kStartMarker = CM_START_MARKER_VALUE;

// One client's state, reset as a whole when it leaves. Its index in s_conn is the sender number
// written into its records.
struct Conn {
    int fd = -1;
    // The frame being read, with got bytes so far; receive turns away a length above 153.
    uint8_t in[160];
    int got = 0;
    std::vector<uint8_t> out;
    bool handshaken = false;
    int32_t playerId = 0;
    std::vector<cm_Command> incoming;       // game mode: waiting for execution
    int32_t placeholders[3] = {-1, -1, -1}; // last person, building, object it created
};

int s_listen = -1;
int s_port;
int s_mode;
int s_nextId;
int s_relayed;
Conn s_conn[kSlots];

// Game mode: the stand-in executes every record on the live model before relaying.
bool s_game;
int s_clockEvery;
int s_dropAttachedOf = -1;
int s_executed;
int s_clockMinutes;
int s_expect;
bool s_holdSync;
// Set for every handshaken slot when the sync barrier opens, cleared one by one as each slot takes
// its sync record.
bool s_syncReleased[kSlots];

bool isSync(const cm_Command& r)
{
    return r.type == CM_SYS_MESSAGE && cm_U8(&r, 16) == 14;
}

// Resetting the whole Conn frees the slot for the next accept and drops its unsent bytes and
// waiting records.
void closeConn(Conn& c)
{
    if (c.fd != -1)
        ::close(c.fd);
    c = Conn{};
}

// Only buffers the bytes, flush sends them; for a slot without a connection they are dropped.
void queue(Conn& c, const uint8_t* bytes, int n)
{
    if (c.fd != -1)
        c.out.insert(c.out.end(), bytes, bytes + n);
}

void flush(Conn& c);

// A connection's first frame is its handshake, answered by the same frame with the player id at
// offset 20 and 1 or 2 at offset 24; later frames are commands. Even an unanswered handshake marks
// the connection as handshaken, so it counts towards the start of the game and receives relayed
// records.
void handle(int slot, uint8_t* rec, int n)
{
    Conn& c = s_conn[slot];
    if (!c.handshaken) {
        c.handshaken = true;
        if (rec[0] != 3 || s_mode == LKS_HANDSHAKE_SILENT)
            return;
        cm_Command* r = reinterpret_cast<cm_Command*>(rec);
        cm_SetI32(r, 20, c.playerId);
        cm_SetI32(r, 24, slot == 0 ? 1 : 2);
        if (s_mode == LKS_HANDSHAKE_BAD_MARKER)
            cm_SetI32(r, 16, kStartMarker ^ 1);
        queue(c, rec, n);
        flush(c);       // at once, whatever the rest of this pass does
        return;
    }
    rec[3] = static_cast<uint8_t>(slot);
    // Only the server moves the clock and sends the game file: the stand-in takes a
    // script's time command as its own clock's and passes the host's file on as its own
    // (the real server refuses a player's time and takes the file as an upload).
    if (rec[0] == CM_SET_TIME || rec[0] == CM_LOAD_BUF || rec[0] == CM_LOAD_BUF_DATA)
        rec[3] = CM_SENDER_SERVER;
    if (s_game) {
        // Zeroed first, because a frame can be shorter than the record and the rest must read as
        // 0.
        cm_Command r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(&r, rec, size_t(n));
        c.incoming.push_back(r);
        return;
    }
    ++s_relayed;
    // The sender gets its frame back with the slot field at offset 4 intact; the others get -1
    // there, which marks a foreign record.
    queue(c, rec, n);
    uint8_t foreign[160];
    std::memcpy(foreign, rec, n);
    cm_SetI32(reinterpret_cast<cm_Command*>(foreign), 4, -1);
    for (int i = 0; i < kSlots; ++i)
        if (i != slot && s_conn[i].handshaken)
            queue(s_conn[i], foreign, n);
}

void receive(int slot)
{
    Conn& c = s_conn[slot];
    for (;;) {
        // Asks for no more than the rest of the header or of the frame, so the next frame stays in
        // the socket: for a length of 20, first 3 bytes, then 17.
        int want = c.got < 3 ? 3 - c.got : by_GetU16(c.in + 1) - c.got;
        ssize_t n = ::recv(c.fd, c.in + c.got, want, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            closeConn(c);
            return;
        }
        if (n < 0)
            return;
        c.got += int(n);
        if (c.got < 3)
            continue;
        int length = by_GetU16(c.in + 1);
        // Checked as soon as the three header bytes are in, before the next read is sized by it.
        if (length < 4 || length > 153) {
            closeConn(c);
            return;
        }
        if (c.got == length) {
            uint8_t rec[160] = {};
            std::memcpy(rec, c.in, length);
            c.got = 0;
            handle(slot, rec, length);
        }
    }
}

void flush(Conn& c)
{
    // A send may take only part of the bytes; the rest stays at the front for the next round.
    // MSG_NOSIGNAL turns a vanished peer into an error that closes the connection, instead of a
    // signal that would end the process.
    while (c.fd != -1 && !c.out.empty()) {
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                closeConn(c);
            return;
        }
        c.out.erase(c.out.begin(), c.out.begin() + n);
    }
}

// ---- Game mode: execute first, then relay, as the server does ----------------------

// Identifier and seed fields the server fills before executing, by type.
void stamp(cm_Command* r)
{
    if (r->type == CM_CREATE_CUTSCENE) {
        // The request id from the server's counter (its executor advances it), the seed.
        cm_SetI32(r, 16, cut_CommandHooks.nextId ? cut_CommandHooks.nextId() : 1);
        cm_SetI32(r, 20, rnd_Draw() | (rnd_Draw() << 15));
        return;
    }
    if (r->type == CM_CREATE_HE) {
        // The event's serial from the stand-in's counter, as the server stamps its own:
        // the stand-in's model takes the same one itself.
        cm_SetI32(r, 16, ls_Hooks.getEventSerial ? ls_Hooks.getEventSerial() : 1);
        return;
    }
    // Identifier and seed are chosen separately: type 61 gets NaechsteId at offset 31 and a seed
    // at 35, type 10 only the identifier at 16, and a type in neither list passes unchanged.
    int id = -1;
    switch (r->type) {
    case 10: case 11: case 12: case 45: case 73: case 94: id = 16; break;
    case 58: case 76: case 98: case 99: id = 20; break;
    case 15: case 16: id = 24; break;
    case 17: case 18: id = 26; break;
    case 61: id = 31; break;
    case 96: id = 39; break;
    case 21: id = 53; break;
    default: break;
    }
    if (id >= 0)
        cm_SetI32(r, id, NaechsteId);
    int seed = -1;
    switch (r->type) {
    case 11: seed = 38; break;
    case 12: seed = 69; break;
    case 61: seed = 35; break;
    case 73: seed = 34; break;
    case 96: seed = 43; break;
    case 98: case 99: seed = 16; break;
    default: break;
    }
    if (seed >= 0)
        cm_SetI32(r, seed, rnd_Draw() | (rnd_Draw() << 15));
}

// Sends r.length bytes, so the length must be set before the call.
void queueRecord(Conn& c, const cm_Command& r)
{
    queue(c, reinterpret_cast<const uint8_t*>(&r), r.length);
}

// The accepted record back to its sender, and as a foreign one to the others.
void relay(int slot, cm_Command r)
{
    r.length = static_cast<uint16_t>(cm_WireLength(&r));
    ++s_relayed;
    queueRecord(s_conn[slot], r);
    // r is this function's own copy, and the sender's record is already queued with its slot.
    r.slot = -1;
    for (int i = 0; i < kSlots; ++i)
        if (i != slot && s_conn[i].handshaken)
            queueRecord(s_conn[i], r);
}

// Goes to the sender alone. The slot field stays as it came, and link 0 says that no continuation
// records follow.
void refuse(int slot, cm_Command r)
{
    r.type = CM_GROUP_FAILED;
    r.link = 0;
    r.length = static_cast<uint16_t>(cm_WireLength(&r));
    queueRecord(s_conn[slot], r);
}

void serverTime();

// Runs one record on the live model as a foreign record of its sender (no status
// entry), with the sender's own placeholders; 0 accepted.
int run(int slot, cm_Command* r)
{
    // Stamped on r itself before the copy is made, so that the relayed record carries the same
    // identifiers and seeds the model here executes with.
    stamp(r);
    cm_Command ex = *r;
    ex.slot = -1;
    // Placeholders resolve per sender here; the model keeps, as every machine does,
    // the last created of each kind whoever made it. A time record resolves none, and
    // the step's digest it takes must see the model's own.
    if (ex.type == CM_SET_TIME) {
        const int rc = cm_ExecTable[ex.type](&ex, nullptr);
        std::memcpy(r->payload, ex.payload, sizeof r->payload);
        ++s_executed;
        return rc;
    }
    int32_t global[3], made[3];
    cm_GetPlaceholders(global);
    cm_SetPlaceholders(s_conn[slot].placeholders);
    int rc = cm_ExecTable[ex.type](&ex, nullptr);
    cm_GetPlaceholders(made);
    // Only the kinds this record changed reach the model's own placeholders. With the sender at 5,
    // -1, -1 and a building 9 created, made is 5, 9, -1: the building moves over, while the
    // model's last person and object stay.
    for (int i = 0; i < 3; ++i) {
        if (made[i] != s_conn[slot].placeholders[i])
            global[i] = made[i];
        s_conn[slot].placeholders[i] = made[i];
    }
    cm_SetPlaceholders(global);
    // What the executor wrote into the payload goes back to r and so out to the machines; r keeps
    // its slot, which ex gave up.
    std::memcpy(r->payload, ex.payload, sizeof r->payload);
    ++s_executed;
    return rc;
}

void afterRecord()
{
    // With s_clockEvery at 10 the clock moves after the 10th, 20th and 30th executed record. The
    // time record sent here does not raise s_executed, so it sets off no further one.
    if (s_clockEvery > 0 && s_executed % s_clockEvery == 0)
        serverTime();
}

// The continuation records of the command at index i, in chain order; false while
// one is still missing.
bool continuations(const std::vector<cm_Command>& in, size_t i, std::vector<size_t>* out)
{
    out->clear();
    int32_t link = in[i].link;
    int total = -1, covered = 0;
    while (link != 0) {
        // Searched from just behind the command for each link, so the parts need not lie in chain
        // order.
        size_t k = i + 1;
        while (k < in.size() && !(in[k].type == CM_CONTINUATION && in[k].count == link))
            ++k;
        if (k == in.size())
            return false;
        // The first part spends two payload bytes on the total and so holds 126 data bytes, later
        // ones 128: a total of 300 is covered by the third part (126, 254, 382). Reaching the
        // total ends the chain, as does a tenth part, even if the last link is not 0.
        if (total < 0) {
            total = cm_U16(&in[k], 16);
            covered = 126;
        } else {
            covered += 128;
        }
        out->push_back(k);
        link = in[k].link;
        if (covered >= total || out->size() > 9)
            break;
    }
    return true;
}

void setAttached(const std::vector<cm_Command>& in, const std::vector<size_t>& parts, int type)
{
    uint8_t data[CM_ATTACH_MAX + 128];
    int n = parts.empty() ? 0 : cm_U16(&in[parts[0]], 16);
    int at = 0;
    for (size_t j = 0; j < parts.size(); ++j) {
        const cm_Command& c = in[parts[j]];
        int take = j == 0 ? 126 : 128;
        std::memcpy(data + at, j == 0 ? c.payload + 2 : c.payload, size_t(take));
        at += take;
    }
    // A shared event is every machine's copy but its sender's: the stand-in's model,
    // which has no connection of its own, holds a copy as the others do.
    if (type == CM_CREATE_HE && at > 54 && (data[54] & 0x02))
        data[54] = uint8_t((data[54] & ~0x02) | 0x04);
    // Parts are copied whole, padding included: for a total of 300, 382 bytes were copied and 300
    // are passed on.
    cm_SetAttachedData(data, n < at ? n : at);
}

void eraseIndices(std::vector<cm_Command>& in, std::vector<size_t> idx)
{
    std::sort(idx.begin(), idx.end());
    // From the highest index down, so that each erase leaves the remaining indices valid.
    for (size_t j = idx.size(); j-- > 0;)
        in.erase(in.begin() + long(idx[j]));
}

// One record (with its continuation records); false when it must wait.
bool executeOne(int slot, size_t i)
{
    std::vector<cm_Command>& in = s_conn[slot].incoming;
    cm_Command r = in[i];
    // An unknown type, or a continuation record met on its own, is dropped without an answer; true
    // lets the caller go on with the next record.
    if (r.type >= CM_TYPES || r.type == CM_CONTINUATION) {
        in.erase(in.begin() + long(i));
        return true;
    }
    std::vector<size_t> parts;
    if (r.link != 0 && !continuations(in, i, &parts))
        return false;
    std::vector<cm_Command> tail;
    // Copied out before the erase, which makes the indices in parts stale.
    for (size_t k : parts)
        tail.push_back(in[k]);
    parts.push_back(i);
    eraseIndices(in, parts);
    parts.pop_back();
    // The command goes out alone, neither executed here nor counted, and its continuation records
    // are already gone from the list.
    if (r.link != 0 && slot == s_dropAttachedOf) {
        relay(slot, r);     // its data goes missing on the way
        return true;
    }
    if (!tail.empty()) {
        std::vector<size_t> order;
        for (size_t k = 0; k < tail.size(); ++k)
            order.push_back(k);
        setAttached(tail, order, r.type);
    } else {
        // Clears what an earlier command attached, so that this one does not execute on it.
        cm_SetAttachedData(nullptr, 0);
    }
    if (run(slot, &r) != 0) {
        refuse(slot, r);
    } else {
        relay(slot, r);
        for (const cm_Command& c : tail)
            relay(slot, c);
    }
    afterRecord();
    return true;
}

// A closed group: judged by the check table, then its records one by one, or all of
// them refused to the sender alone.
void executeGroup(int slot, size_t open, size_t close)
{
    std::vector<cm_Command>& in = s_conn[slot].incoming;
    bool failed = false;
    int32_t global[3];
    cm_GetPlaceholders(global);
    // The checks must resolve placeholders as run does for this sender; the model's own are put
    // back right after the loop.
    cm_SetPlaceholders(s_conn[slot].placeholders);
    for (size_t k = open + 1; k < close && !failed; ++k) {
        cm_Command m = in[k];
        if (m.type >= CM_TYPES || m.type == CM_CONTINUATION)
            continue;
        m.slot = -1;
        failed = cm_CheckTable[m.type](&m) != 0;
    }
    cm_SetPlaceholders(global);
    if (failed) {
        // Each command gets a refusal of its own, the opening and closing records included;
        // continuation records get none.
        for (size_t k = open; k <= close; ++k)
            if (in[k].type != CM_CONTINUATION) {
                refuse(slot, in[k]);
                ++s_executed;
            }
        in.erase(in.begin() + long(open), in.begin() + long(close) + 1);
        return;
    }
    in[open].type = CM_GROUP_OK;
    in[close].type = CM_GROUP_OK;
    // The members then run as any other record, in list order, from the opening one.
    size_t members = close - open + 1;
    // Records leave the list at the same index, so progress is measured by how much it shrank: a
    // command with two continuation records counts as three. If a continuation is missing, the
    // rest stays for later passes, which run it as single records, since the opening one is gone.
    for (size_t done = 0; done < members && open < in.size();) {
        size_t before = in.size();
        if (!executeOne(slot, open))
            break;
        done += before - in.size();
    }
}

void executePass()
{
    int connected = 0;
    for (const Conn& c : s_conn)
        connected += c.handshaken ? 1 : 0;
    if (connected < s_expect)
        return;     // the game starts when every machine is in
    if (s_holdSync) {
        bool all = true, any = false;
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!s_conn[slot].handshaken)
                continue;
            const std::vector<cm_Command>& in = s_conn[slot].incoming;
            // The barrier opens when every handshaken slot has a sync record at its head. While
            // one release is still unused, any blocks the next round, so no slot can pass two
            // syncs against another's one.
            all = all && !in.empty() && isSync(in[0]) && !s_syncReleased[slot];
            any = any || s_syncReleased[slot];
        }
        if (all && !any)
            for (int slot = 0; slot < kSlots; ++slot)
                s_syncReleased[slot] = s_conn[slot].handshaken;
    }
    // A bounded share per pass, so that sending keeps up.
    int budget = 256;
    for (int slot = 0; slot < kSlots; ++slot) {
        std::vector<cm_Command>& in = s_conn[slot].incoming;
        // A whole group costs one unit of the budget. Slots are served in order, so a busy low
        // slot can leave the others for the next pass.
        while (!in.empty() && budget-- > 0) {
            if (s_holdSync && isSync(in[0])) {
                if (!s_syncReleased[slot])
                    break;
                // A release is good for one sync record; the next one waits for a new barrier.
                s_syncReleased[slot] = false;
            }
            if (in[0].type == CM_GROUP_BEGIN) {
                size_t close = 1;
                while (close < in.size() && in[close].type != CM_GROUP_END)
                    ++close;
                if (close == in.size())
                    break;      // the group and everything behind it wait
                executeGroup(slot, 0, close);
                continue;
            }
            // Stopping here keeps this sender's records in order, while the other slots still get
            // their turn.
            if (!executeOne(slot, 0))
                break;
        }
    }
}

void sendTime(const GameTime& t)
{
    cm_Command r;
    std::memset(&r, 0, sizeof r);
    r.type = CM_SET_TIME;
    r.sender = CM_SENDER_SERVER;
    r.slot = -1;
    std::memcpy(cm_Bytes(&r, 16), &t, sizeof t);
    r.length = static_cast<uint16_t>(cm_WireLength(&r));
    cm_Command ex = r;
    cm_ExecTable[CM_SET_TIME](&ex, nullptr);
    for (Conn& c : s_conn)
        if (c.handshaken)
            queueRecord(c, r);
}

void serverTime()
{
    ++s_clockMinutes;
    // Counts minutes from the start of the game: 1505 gives day 1, hour 1, minute 5.
    GameTime t{};
    t.tag = s_clockMinutes / 1440;
    t.stunde = static_cast<uint16_t>(s_clockMinutes / 60 % 24);
    t.minute = s_clockMinutes % 60;
    // A script's time command may have moved the model past this counter; the clock then goes on
    // from Jetzt, so that it does not step back.
    if (gm_CompareTime(&t, &Jetzt) <= 0) {
        t = Jetzt;
        gm_AddTime(&t, 0, 1, 0);
    }
    sendTime(t);
}

// Called while the client's code waits. Client and server share a thread here, so without the pump
// an awaited answer would not come.
void waitStep()
{
    lks_ServerPump();
    tb_TimerProc();
}

}  // namespace

bool lks_ServerOpen(int handshakeMode)
{
    lks_ServerClose();
    s_mode = handshakeMode;
    s_relayed = 0;
    s_nextId = 0;       // player ids count from 1 in each stand-in
    s_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (s_listen < 0)
        return false;
    int on = 1;
    ::setsockopt(s_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname below reads it back for lks_ServerPort.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(s_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(s_listen, 16) != 0 ||
        ::getsockname(s_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        lks_ServerClose();
        return false;
    }
    s_port = ntohs(a.sin_port);
    return true;
}

void lks_ServerClose()
{
    s_game = false;
    s_holdSync = false;
    for (Conn& c : s_conn)
        closeConn(c);
    if (s_listen != -1)
        ::close(s_listen);
    s_listen = -1;
}

// Call it after lks_ServerOpen, which turns game mode off. Nothing executes until the given number
// of machines has shaken hands, and the counters start again at 0.
void lks_ServerGame(bool on, int machines, int clockEvery, int dropAttachedOf)
{
    s_game = on;
    s_expect = machines;
    s_clockEvery = clockEvery;
    s_dropAttachedOf = dropAttachedOf;
    s_executed = 0;
    s_clockMinutes = 0;
}

int lks_ServerExecuted()
{
    return s_executed;
}

bool lks_ServerIdle()
{
    for (const Conn& c : s_conn)
        if (!c.incoming.empty() || !c.out.empty() || c.got != 0)
            return false;
    return true;
}

int lks_ServerConnections()
{
    int n = 0;
    for (const Conn& c : s_conn)
        n += c.handshaken ? 1 : 0;
    return n;
}

void lks_ServerTime(const GameTime& time)
{
    sendTime(time);
}

void lks_ServerStopClock()
{
    // afterRecord then sends no more times, while lks_ServerTime still can.
    s_clockEvery = 0;
}

void lks_ServerHoldSync(bool on)
{
    s_holdSync = on;
    // Releases left from an earlier hold would let a sync through at once.
    std::memset(s_syncReleased, 0, sizeof s_syncReleased);
}

void lks_ServerForget()
{
    for (Conn& c : s_conn) {
        if (c.fd != -1)
            ::close(c.fd);
        c = Conn{};
    }
    if (s_listen != -1)
        ::close(s_listen);
    s_listen = -1;
    s_game = false;
}

int lks_ServerPort()
{
    return s_port;
}

int lks_ServerRelayed()
{
    return s_relayed;
}

// Receiving comes before executing and sending, so an answer can leave in the pass that read its
// command. Without an open server it returns at once, which lets lks_Step serve runs without a
// network too.
void lks_ServerPump()
{
    if (s_listen == -1)
        return;
    for (;;) {
        int fd = ::accept4(s_listen, nullptr, nullptr, SOCK_NONBLOCK);
        if (fd < 0)
            break;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The lowest free slot is taken, so the first client gets slot 0 and the answer 1 in its
        // handshake; with all eight in use the new connection is closed.
        int slot = 0;
        while (slot < kSlots && s_conn[slot].fd != -1)
            ++slot;
        if (slot == kSlots) {
            ::close(fd);
            continue;
        }
        s_conn[slot] = Conn{};
        s_conn[slot].fd = fd;
        // Goes on counting when a slot is reused, so a later client does not get an earlier one's
        // id.
        s_conn[slot].playerId = ++s_nextId;
    }
    for (int i = 0; i < kSlots; ++i)
        if (s_conn[i].fd != -1)
            receive(i);
    if (s_game)
        executePass();
    for (Conn& c : s_conn)
        flush(c);
}

// The bytes leave with the next flush and are not checked as a frame; a slot outside 0 to 7 is
// ignored.
void lks_ServerSendRaw(int slot, const void* bytes, int n)
{
    if (slot >= 0 && slot < kSlots)
        queue(s_conn[slot], static_cast<const uint8_t*>(bytes), n);
}

void lks_ServerSendRecord(int slot, const cm_Command& record)
{
    lks_ServerSendRaw(slot, &record, record.length);
}

bool lks_Connect()
{
    if (nt_Connect("127.0.0.1", lks_ServerPort()) == -1)
        return false;
    // Set before cm_Reset, so that the server is already pumped during any waiting there.
    cm_Hook.waitStep = waitStep;
    cm_Reset();
    return cm_IsNetworkGame() && !cm_IsConnectionLost();
}

// Pumping between send and receive lets a command go out, be answered and be executed within one
// step.
void lks_Step()
{
    cm_Send();
    for (int i = 0; i < 4; ++i)
        lks_ServerPump();
    cm_Receive();
    cm_ExecCommand();
}

int lks_RunStream(const std::vector<cm_Command>& stream)
{
    std::vector<int> slots;
    for (const cm_Command& r : stream) {
        int slot = cm_PutCommand(&r);
        // -1 means the command was not taken; stepping may make room. After 1000 tries, or once
        // the connection is lost, the -1 stays in slots and counts as a failure.
        for (int tries = 0; slot == -1 && tries < 1000 && !cm_IsConnectionLost(); ++tries) {
            lks_Step();
            slot = cm_PutCommand(&r);
        }
        slots.push_back(slot);
    }
    // The bound ends the wait if an answer never comes; what is still pending then counts as
    // failed too.
    for (int round = 0; round < 100000; ++round) {
        bool pending = false;
        for (int s : slots)
            pending = pending || (s >= 0 && cm_GetCmdState(s) == CM_PENDING);
        if (!pending)
            break;
        lks_Step();
    }
    int failed = 0;
    for (int s : slots)
        failed += (s < 0 || cm_GetCmdState(s) != CM_SUCCESS) ? 1 : 0;
    return failed;
}

uint64_t lks_Digest()
{
    return gm_Digest();
}

uint64_t lks_RunLoopBack(void (*setup)(), const std::vector<cm_Command>& stream)
{
    cmt_Open();
    if (setup)
        setup();
    lks_RunStream(stream);
    return lks_Digest();
}

uint64_t lks_RunTcp(void (*setup)(), const std::vector<cm_Command>& stream)
{
    cmt_Open();
    if (setup)
        setup();
    if (!lks_ServerOpen() || !lks_Connect())
        return 0;
    lks_RunStream(stream);
    uint64_t d = lks_Digest();
    nt_Close();
    lks_ServerClose();
    return d;
}

::testing::AssertionResult lks_EndedEqual(const LksGameResult& r)
{
    if (!r.finished)
        return ::testing::AssertionFailure() << "not finished: " << r.error << " | " << r.divergence;
    if (!r.divergence.empty())
        return ::testing::AssertionFailure() << "diverged: " << r.divergence;
    // Also keeps the back() calls below valid: each machine's step count is first found equal to
    // this one, which is not 0.
    if (r.server.empty())
        return ::testing::AssertionFailure() << "the server made no step";
    for (size_t k = 0; k < r.machines.size(); ++k) {
        if (r.machines[k].size() != r.server.size())
            return ::testing::AssertionFailure() << "machine " << k << " made " << r.machines[k].size()
                                                 << " steps, the server " << r.server.size();
        // Only the last digests are compared here; a difference on the way has to show in
        // r.divergence.
        if (r.machines[k].back().digest != r.server.back().digest)
            return ::testing::AssertionFailure() << "machine " << k << " ended on another digest";
    }
    return ::testing::AssertionSuccess();
}
