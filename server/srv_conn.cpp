// Connection table of the server: listening socket, accept into eight slots and the
// overflow slot, framed non-blocking receive and send, record pools chained by index,
// and the dispatch of complete records by the connection's state.
#include "server/srv_conn.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "platform/net_socket.h"
#include "platform/timer.h"
#include "server/srv_lobby.h"

// Zeroed at the start, so dispatch() has to test a hook before calling it.
srv_ConnHooks srv_ConnHook{};

// The sockets as this module uses them.
namespace {

enum { kListenBuffer = 131072, kConnBuffer = 65536, kBacklog = 5 };

// Takes -1 for "no socket", so slots that were never opened can go through it.
void shutClose(int fd)
{
    if (fd < 0)
        return;
    pl_SockShutdown(fd);
    pl_SockClose(fd);
}

}  // namespace

namespace {

// The extra element is the overflow slot, at index SRV_OVERFLOW.
srv_Connection s_conn[SRV_SLOTS + 1];
int s_listen = -1;
int s_listenPort;
int32_t s_lastPlayerId;
char s_listenAddress[16] = "0.0.0.0";
uint32_t (*s_clock)() = nullptr;
bool s_hostGiven;           // the host's slot was handed out (never again once it is gone)
// One bit per slot: set by srv_DropConn, taken out by srv_TakeGameLeave.
uint32_t s_gameLeaves;      // slots dropped after the game start, not yet told

// Runs before any slot is touched. Plain zeroes would not do: 0 is a valid descriptor, which
// srv_OpenListenSocket would close, and a valid index into a pool.
struct SlotInit {
    SlotInit()
    {
        for (srv_Connection& c : s_conn) {
            c.socket = -1;
            c.inFirst = c.inLast = c.inFree = SRV_NONE;
            c.outFirst = c.outLast = c.outFree = SRV_NONE;
        }
    }
} s_slotInit;

void logf(const char* format, int a, int b = 0, int c = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    err_Message(text);
}

// Does not close the socket: the caller does that first, or the descriptor is lost. With the free
// lists at SRV_NONE nothing can be queued until srv_AcceptConnection chains the pools again.
void clearSlot(srv_Connection& c)
{
    // What a closed connection left in its lists goes with it.
    c.inFirst = c.inLast = c.inFree = SRV_NONE;
    c.outFirst = c.outLast = c.outFree = SRV_NONE;
    c.flags = 0;
    c.socket = -1;
    c.playerId = 0;
    c.received = c.sent = 0;
    c.inCount = c.outCount = 0;
    c.fullSince = 0;
    c.rateSince = 0;
    c.rateCount = 0;
    std::memset(&c.entry, 0, sizeof c.entry);
}

// Counts a lobby record; false once the member sends more than a player's actions can.
bool withinLobbyRate(srv_Connection& c)
{
    const uint32_t now = srv_Now();
    // A window of one second that opens with its first record, not a sliding one. The unsigned
    // difference stays right when the clock wraps.
    if (c.rateCount == 0 || now - c.rateSince >= 1000u) {
        c.rateSince = now;
        c.rateCount = 0;
    }
    // Record number SRV_LOBBY_RATE of a window still passes; the one after it is refused.
    return ++c.rateCount <= SRV_LOBBY_RATE;
}

// All records go into the free list in order, 0 to SRV_POOL - 1, and the used list is empty. Links
// are indices into the same pool, SRV_NONE ends a chain.
void chainPool(cm_Command* pool, int32_t* first, int32_t* last, int32_t* freeHead)
{
    for (int32_t i = 0; i < SRV_POOL; ++i) {
        pool[i].previous = SRV_NONE;
        pool[i].next = i + 1 < SRV_POOL ? i + 1 : SRV_NONE;
    }
    *first = *last = SRV_NONE;
    *freeHead = 0;
}

// Appends a copy of r to the used list, in a record taken from the head of the free list; -1 when
// none is free. The caller keeps its own record and the count.
int put(cm_Command* pool, int32_t* first, int32_t* last, int32_t* freeHead, const cm_Command* r)
{
    int32_t i = *freeHead;
    if (i == SRV_NONE)
        return -1;
    *freeHead = pool[i].next;
    cm_Command& to = pool[i];
    // Overwrites the links as well, so the free head has to move on before it and previous and
    // next are set after it.
    std::memcpy(&to, r, sizeof to);
    int length = cm_WireLength(&to);
    // srv_SendConn sends this many bytes, so it may not exceed the record.
    to.length = uint16_t(length > int(sizeof to) ? int(sizeof to) : length);
    to.previous = *last;
    to.next = SRV_NONE;
    if (*last != SRV_NONE)
        pool[*last].next = i;
    else
        *first = i;
    *last = i;
    return 0;
}

// Moves a record from the used list to the free list. False for a pointer outside the pool or a
// record already freed, so callers lower their count only for a real removal.
bool unlink(cm_Command* pool, int32_t* first, int32_t* last, int32_t* freeHead, cm_Command* r)
{
    int32_t i = int32_t(r - pool);
    if (i < 0 || i >= SRV_POOL)
        return false;
    // A freed record has no previous and is not the first of the list, which is how a second free
    // is noticed.
    if (r->previous != SRV_NONE)
        pool[r->previous].next = r->next;
    else if (*first == i)
        *first = r->next;
    else
        return false;     // not in the list
    if (r->next != SRV_NONE)
        pool[r->next].previous = r->previous;
    else
        *last = r->previous;
    r->previous = SRV_NONE;
    // From here on next belongs to the free list, so a walk has to fetch its successor before
    // freeing.
    r->next = *freeHead;
    *freeHead = i;
    return true;
}

// The overflow slot is valid too; loops over the players stop at SRV_SLOTS instead.
bool validSlot(int slot)
{
    return slot >= 0 && slot <= SRV_OVERFLOW;
}

// A record that does not fit its head: the peer is dropped.
int closeBad(int slot, const char* why, int length, int type)
{
    char text[160];
    std::snprintf(text, sizeof text, "srv_RecvConn(): %s (slot %i, length %i, type %i)", why, slot, length, type);
    srv_DropConn(slot, text);
    return -1;
}

// 0; -1 when the record cannot be queued; 1 when the peer was dropped for it.
int dispatch(int slot)
{
    // The first matching state decides, so the order of the tests matters: handshake, lobby,
    // source of the game, waiting for the game, and last the game itself, where records are queued
    // for the executor.
    srv_Connection& c = s_conn[slot];
    cm_Command* r = &c.recv;
    uint32_t f = c.flags;
    if (f & SRV_HANDSHAKE)
        return srv_StartHandshake(slot, r);
    if (f & SRV_LOBBY) {
        if (!withinLobbyRate(c)) {
            char why[96];
            std::snprintf(why, sizeof why, "it floods the lobby (more than %i records a second)",
                          int(SRV_LOBBY_RATE));
            srv_DropConn(slot, why);
            // Not -1, which would make the caller drop the slot a second time with another reason.
            return 1;
        }
        // Records of other types are ignored in the lobby, though they count towards the rate.
        return r->type == CM_LOBBY && lb_ExLobbyServerCommand(slot, r) < 0 ? -1 : 0;
    }
    if (f & SRV_GAME_SOURCE) {
        // Only the two load buffer types matter from this peer, and only with a hook set; the rest
        // is thrown away.
        if ((r->type == CM_LOAD_BUF || r->type == CM_LOAD_BUF_DATA) && srv_ConnHook.upload)
            return srv_ConnHook.upload(slot, r) < 0 ? -1 : 0;
        return 0;
    }
    if (f & SRV_NEEDS_GAME) {
        // The peer gets its own record back with only the type changed, and nothing is queued for
        // the game.
        cm_Command back = *r;
        back.type = CM_GROUP_FAILED;
        return srv_PutConnSCommand(slot, &back);
    }
    // The slot it came in on replaces whatever the peer wrote: the sender rules and the lookup in
    // srv_ExSysMessage go by this number.
    r->sender = uint8_t(slot);
    if (srv_PutConnRCommand(slot, r) != 0)
        return -1;
    c.flags &= ~uint32_t(SRV_AWAIT_FIRST);
    return 0;
}

}  // namespace

srv_Connection* srv_Conn(int slot)
{
    return validSlot(slot) ? &s_conn[slot] : nullptr;
}

void srv_SetClock(uint32_t (*now)())
{
    s_clock = now;
}

uint32_t srv_Now()
{
    return s_clock ? s_clock() : tmr_Milliseconds();
}

bool srv_DeadlinePassed(uint32_t deadline, uint32_t now)
{
    // On the deadline itself it has not passed yet: with 1000, now 1000 is false and 1001 true.
    // The signed difference holds across the wrap of the clock.
    return int32_t(now - deadline) > 0;
}

void srv_SetListenAddress(const char* address)
{
    // An address that cannot be parsed means listening on all interfaces. It takes effect at the
    // next srv_OpenListenSocket.
    const char* use = pl_AddrParse(address, nullptr) ? address : "0.0.0.0";
    std::snprintf(s_listenAddress, sizeof s_listenAddress, "%s", use);
}

int srv_OpenListenSocket(int port)
{
    // Old connections are closed without srv_DropConn, so nobody is told that they left.
    for (srv_Connection& c : s_conn) {
        shutClose(c.socket);
        clearSlot(c);
    }
    srv_CloseListenSocket();
    int fd = pl_TcpSocket();
    // Each step runs only if those before it succeeded, so a failure anywhere ends in the one
    // clean-up below.
    bool ok = fd >= 0 && pl_SockReuseAddress(fd) == 0 && pl_SockNoLinger(fd) == 0 &&
              pl_SockRecvBuffer(fd, kListenBuffer) == 0 && pl_SockSendBuffer(fd, kListenBuffer) == 0 &&
              pl_SockNonBlocking(fd) == 0;
    pl_NetAddr local = {0, uint16_t(port)};
    ok = ok && port >= 0 && port <= 65535 && pl_AddrParse(s_listenAddress, &local.ip);
    ok = ok && pl_SockBind(fd, local) == 0;
    ok = ok && pl_SockListen(fd, kBacklog) == 0;
    // Reads the port back: with port 0 the system picks one, and srv_ListenPort has to give the
    // real number.
    ok = ok && pl_SockLocalAddress(fd, &local) == 0;
    if (!ok) {
        // Before the close, which could replace the error number.
        logf("srv_OpenListenSocket(): no listening socket on port %i (error %i)", port, pl_SockError());
        shutClose(fd);
        return -1;
    }
    s_listen = fd;
    s_listenPort = local.port;
    s_hostGiven = false;
    s_gameLeaves = 0;
    return fd;
}

int srv_ListenPort()
{
    return s_listen >= 0 ? s_listenPort : 0;
}

void srv_CloseListenSocket()
{
    shutClose(s_listen);
    s_listen = -1;
    s_listenPort = 0;
}

int srv_AcceptConnection()
{
    if (s_listen < 0)
        return -1;
    // Slot 0 is the host's (the clients take sender 0 for the host): until the host has
    // come, a guest gets one of the others.
    auto freeSlot = [](bool host) {
        // The argument says whether slot 0 may be given out. The overflow slot comes last, when
        // the others are taken.
        for (int i = host ? 0 : 1; i < SRV_SLOTS; ++i)
            if (s_conn[i].flags == 0)
                return i;
        return s_conn[SRV_OVERFLOW].flags == 0 ? int(SRV_OVERFLOW) : -1;
    };
    const bool hostWaited = !s_hostGiven && s_conn[0].flags == 0;
    // Without a place the peer is left waiting in the backlog. While the host is still expected,
    // though, a connection has to be accepted to learn whether it is the host.
    if (freeSlot(s_hostGiven) < 0 && !hostWaited)
        return -1;
    int fd = pl_SockAccept(s_listen);
    if (fd < 0)
        return -1;
    // The host is the hosting client, the one that loaded the library: a peer of this
    // process. One that comes before it (or after it is gone) is a guest.
    const bool host = !s_hostGiven && pl_SockPeerInProcess(fd);
    // Once the host has been there, a free slot 0 goes to guests like any other, but without
    // SRV_HOST.
    const int slot = host ? 0 : freeSlot(s_hostGiven);
    if (slot < 0 || (host && s_conn[0].flags != 0)) {
        shutClose(fd);      // every place but the host's is taken
        return -1;
    }
    // Accepted sockets do not inherit non-blocking mode here: set it.
    bool ok = pl_SockNonBlocking(fd) == 0 && pl_SockRecvBuffer(fd, kConnBuffer) == 0 &&
              pl_SockSendBuffer(fd, kConnBuffer) == 0 &&
              // Records are small and answered: none waits for the acknowledgement of the last.
              pl_SockNoDelay(fd) == 0;
    if (!ok) {
        shutClose(fd);
        return -1;
    }
    // Only after the socket is set up: a host whose setup failed can connect again and still be
    // the host.
    s_hostGiven = s_hostGiven || host;
    srv_Connection& c = s_conn[slot];
    c.socket = fd;
    // Counts up from 1 and goes on across reused slots until srv_ResetConnections, so a later peer
    // in the same slot has another id.
    c.playerId = ++s_lastPlayerId;
    // Idle means that c.send is free, so srv_FlushConn may load a record into it.
    c.flags = SRV_USED | SRV_HANDSHAKE | SRV_SEND_IDLE | SRV_NOT_JOINED | (host ? SRV_HOST : 0u);
    std::memset(&c.entry, 0, sizeof c.entry);
    c.entry.playerId = c.playerId;
    c.received = c.sent = 0;
    c.deadline = srv_Now() + SRV_DEADLINE_MS;
    c.lastPerson = c.lastBuilding = c.lastObject = -1;
    chainPool(c.inPool, &c.inFirst, &c.inLast, &c.inFree);
    chainPool(c.outPool, &c.outFirst, &c.outLast, &c.outFree);
    c.inCount = c.outCount = 0;
    c.accepted = c.progress = srv_Now();
    c.fullSince = 0;
    c.rateSince = 0;
    c.rateCount = 0;
    return fd;
}

// The quiet way to close: no message and no leave told, unlike srv_DropConn. Closing an empty slot
// again does no harm.
int srv_CloseConnection(int slot)
{
    if (!validSlot(slot))
        return 0;
    srv_Connection& c = s_conn[slot];
    shutClose(c.socket);
    clearSlot(c);
    return 0;
}

int srv_RecvConn(int slot)
{
    if (!validSlot(slot) || !(s_conn[slot].flags & SRV_USED))
        return 0;
    srv_Connection& c = s_conn[slot];
    // The finished record still lies in c.recv until srv_ProcessRequests has dispatched it;
    // reading on would overwrite it.
    if (c.flags & SRV_RECORD_DONE)
        return 0;
    // A full incoming list is not read further: the peer's bytes wait in its socket.
    if (c.inCount >= SRV_POOL - 1)
        return 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&c.recv);
    if (c.received == 0)
        std::memset(&c.recv, 0, sizeof c.recv);     // nothing left behind from the last record
    // If the head is already in, this 0 does not last: the record is unfinished, since a finished
    // one sets received back to 0, so the body is read below. A 0 at the end therefore means a
    // closed peer.
    int got = 0;
    // The head comes first because it holds the length. It may arrive in pieces; c.received
    // carries the position from call to call.
    if (c.received < SRV_HEAD) {
        got = pl_SockRecv(c.socket, bytes + c.received, SRV_HEAD - c.received);
        if (got > 0) {
            c.received = uint16_t(c.received + got);
            c.progress = srv_Now();
        }
    }
    if (got >= 0 && c.received >= SRV_HEAD) {
        // The whole record's length, head included. It is checked before it decides how many bytes
        // are read into c.recv.
        int length = cm_U16(&c.recv, 1);
        if (length < SRV_HEAD || length > CM_WIRE_MAX)
            return closeBad(slot, "wire length out of range", length, c.recv.type);
        if (c.received < length) {
            got = pl_SockRecv(c.socket, bytes + c.received, length - c.received);
            if (got > 0) {
                c.received = uint16_t(c.received + got);
                c.deadline = srv_Now() + SRV_DEADLINE_MS;
                c.progress = srv_Now();
            }
        }
        if (c.received >= length) {
            // The length sent must also be the one that the type and content of the record call
            // for.
            if (cm_WireLength(&c.recv) != length)
                return closeBad(slot, "wire length unlike its type's", length, c.recv.type);
            c.received = 0;
            c.flags |= SRV_RECORD_DONE;
            return 0;
        }
    }
    if (got == 0) {
        // A closed peer loses its slot at once, in the lobby as in the game.
        srv_DropConn(slot, "it closed its connection");
        return -1;
    }
    if (got == PL_SOCK_FAILED) {
        char why[80];
        std::snprintf(why, sizeof why, "receive error %i", pl_SockError());
        srv_DropConn(slot, why);
        return -1;
    }
    // Part of a record, or nothing to read for now: the next pass goes on at c.received.
    return 0;
}

int srv_SendConn(int slot)
{
    if (!validSlot(slot) || !(s_conn[slot].flags & SRV_USED))
        return 0;
    srv_Connection& c = s_conn[slot];
    // Nothing is loaded in c.send.
    if (c.flags & SRV_SEND_IDLE)
        return 0;
    int length = c.send.length;
    if (length > int(sizeof c.send))
        length = sizeof c.send;
    if (c.sent < length) {
        int put = pl_SockSend(c.socket, reinterpret_cast<const uint8_t*>(&c.send) + c.sent,
                           length - c.sent);
        if (put == 0) {
            if (!srv_DeadlinePassed(c.deadline, srv_Now()))
                return 0;
            srv_DropConn(slot, "nothing could be sent to it for long");
            return -1;
        }
        // No room in the socket: the same bytes are tried again on the next call.
        if (put == PL_SOCK_WOULD_BLOCK)
            return 0;
        if (put < 0) {
            char why[80];
            std::snprintf(why, sizeof why, "send error %i", pl_SockError());
            srv_DropConn(slot, why);
            return -1;
        }
        // If 25 of 40 bytes went out, the next call starts at byte 25 with 15 left.
        c.sent = uint16_t(c.sent + put);
        c.deadline = srv_Now() + SRV_DEADLINE_MS;
    }
    if (c.sent >= length) {
        c.sent = 0;
        c.flags |= SRV_SEND_IDLE;
        // A peer that takes its records is reading, however slowly: a list above its
        // mark only counts while nothing of it goes out.
        if (c.fullSince != 0)
            c.fullSince = srv_Now() | 1u;
    }
    return 0;
}

int srv_FlushConn(int slot)
{
    if (!validSlot(slot) || !(s_conn[slot].flags & SRV_USED))
        return 0;
    srv_Connection& c = s_conn[slot];
    if (srv_SendConn(slot) < 0)
        return -1;
    // Ends when the list is empty or the socket took only part of a record; c.send then keeps the
    // rest and stays busy, so the next record cannot overwrite it.
    while (c.outFirst != SRV_NONE && (c.flags & SRV_SEND_IDLE)) {
        cm_Command* r = &c.outPool[c.outFirst];
        // Copied first, because the free puts the record back at the head of the pool, where the
        // next one queued would overwrite it.
        std::memcpy(&c.send, r, sizeof c.send);
        srv_FreeConnCommand(slot, r);
        c.flags &= ~uint32_t(SRV_SEND_IDLE);
        if (srv_SendConn(slot) < 0)
            return -1;
    }
    return 0;
}

// Covers the player slots only, not the overflow slot.
int srv_SendAll()
{
    // A peer whose sending fails is dropped alone; the others go on.
    for (int slot = 0; slot < SRV_SLOTS; ++slot)
        if (s_conn[slot].flags & SRV_USED)
            srv_FlushConn(slot);
    return 0;
}

void srv_DropConn(int slot, const char* why)
{
    if (!validSlot(slot) || !(s_conn[slot].flags & SRV_USED))
        return;
    srv_Connection& c = s_conn[slot];
    char text[240];
    std::snprintf(text, sizeof text, "srv_DropConn(): slot %i (player %i) dropped: %s", slot, int(c.playerId),
                  why ? why : "");
    err_Message(text);
    // Read before the close, which wipes the slot. Only a peer that had joined the lobby and not
    // started the game is a member whose leaving the others hear of.
    const bool member = (c.flags & SRV_LOBBY) && !(c.flags & (SRV_NOT_JOINED | SRV_STARTED));
    const int32_t player = c.playerId;
    const bool host = (c.flags & SRV_HOST) != 0;
    const bool playing = (c.flags & SRV_STARTED) != 0;
    // Closed before the leave is told, so the slot is already free when lb_TellLeave runs.
    srv_CloseConnection(slot);
    if (member && slot < SRV_SLOTS)
        lb_TellLeave(slot, player, host);
    // Only noted here; it is handed over one slot at a time by srv_TakeGameLeave.
    if (playing && slot < SRV_SLOTS)
        s_gameLeaves |= 1u << slot;
}

// Gives the lowest slot and forgets it, so call it until -1. Slots 1 and 4 make the bits 2 + 16 =
// 18: the calls return 1, 4, then -1.
int srv_TakeGameLeave()
{
    for (int slot = 0; slot < SRV_SLOTS; ++slot) {
        if (s_gameLeaves & (1u << slot)) {
            s_gameLeaves &= ~(1u << slot);
            return slot;
        }
    }
    return -1;
}

// One player above the mark is enough for false; exactly at the mark there is still room.
bool srv_RoomToSend()
{
    for (int slot = 0; slot < SRV_SLOTS; ++slot)
        if ((s_conn[slot].flags & SRV_USED) && s_conn[slot].outCount > SRV_HIGH_WATER)
            return false;
    return true;
}

void srv_CheckStalls()
{
    const uint32_t now = srv_Now();
    char why[96];
    for (int slot = 0; slot <= SRV_OVERFLOW; ++slot) {
        srv_Connection& c = s_conn[slot];
        if (!(c.flags & SRV_USED))
            continue;
        // Time since the accept, which no traffic renews; the tests for unfinished records use
        // c.progress instead.
        const uint32_t age = now - c.accepted;
        if (slot == SRV_OVERFLOW) {
            if (age > uint32_t(SRV_STALL_MS))
                srv_DropConn(slot, "the overflow slot is only for telling a peer that the game is full");
            continue;
        }
        // One chain of tests, so a slot is dropped for one reason at most.
        if ((c.flags & SRV_HANDSHAKE) && age > uint32_t(SRV_STALL_MS)) {
            std::snprintf(why, sizeof why, "no handshake within %i ms", int(SRV_STALL_MS));
            srv_DropConn(slot, why);
        } else if ((c.flags & SRV_LOBBY) && (c.flags & SRV_NOT_JOINED) && !(c.flags & SRV_STARTED) &&
                   age > uint32_t(SRV_JOIN_MS)) {
            std::snprintf(why, sizeof why, "it did not join within %i ms", int(SRV_JOIN_MS));
            srv_DropConn(slot, why);
        } else if (c.received > 0 && now - c.progress > uint32_t(SRV_STALL_MS)) {
            std::snprintf(why, sizeof why, "a record of %i bytes begun and not finished within %i ms",
                          int(c.received), int(SRV_STALL_MS));
            srv_DropConn(slot, why);
        } else if (c.outCount > SRV_HIGH_WATER) {
            if (c.fullSince == 0)
                c.fullSince = now | 1u;
            else if (now - c.fullSince > uint32_t(SRV_FULL_MS))
                srv_DropConn(slot, "it stopped reading: its outgoing list stays full");
        } else {
            c.fullSince = 0;
        }
    }
}

int srv_ProcessRequests()
{
    srv_CheckStalls();
    for (int slot = 0; slot < SRV_SLOTS; ++slot) {
        srv_Connection& c = s_conn[slot];
        // Takes all complete records of a slot before the next slot's turn. It ends when the
        // socket has no more, the incoming list is nearly full or the slot is gone.
        while (c.flags & SRV_USED) {
            // A peer that fails, closes or breaks the framing loses its slot alone.
            if (srv_RecvConn(slot) < 0)
                break;
            if (!(c.flags & SRV_RECORD_DONE))
                break;
            const int done = dispatch(slot);
            // Only negative results drop here; with 1 dispatch() has done it already.
            if (done < 0)
                srv_DropConn(slot, "its records cannot be queued");
            if (done != 0)
                break;
            // Only now may srv_RecvConn use c.recv again. If the slot was dropped during the
            // dispatch its flags are 0 and stay so, which ends the loop.
            c.flags &= ~uint32_t(SRV_RECORD_DONE);
        }
    }
    srv_Connection& o = s_conn[SRV_OVERFLOW];
    if (o.flags & SRV_USED) {
        // The first complete record is enough to close the overflow slot; its content goes
        // nowhere.
        if (srv_RecvConn(SRV_OVERFLOW) == 0 && (o.flags & SRV_RECORD_DONE))
            srv_CloseConnection(SRV_OVERFLOW);
    }
    return 0;
}

int srv_PutConnRCommand(int slot, const cm_Command* r)
{
    if (!validSlot(slot))
        return -1;
    srv_Connection& c = s_conn[slot];
    // Full means -1 and the record is not queued; dispatch() passes that on and the peer is
    // dropped.
    if (put(c.inPool, &c.inFirst, &c.inLast, &c.inFree, r) != 0)
        return -1;
    ++c.inCount;
    return 0;
}

int srv_PutConnSCommand(int slot, const cm_Command* r)
{
    if (!validSlot(slot))
        return -1;
    srv_Connection& c = s_conn[slot];
    // Also fails for a closed slot, whose free list is empty: that gives -1. A full list of a live
    // peer drops it and gives 0, so a caller sending to everybody goes on with the others.
    if (put(c.outPool, &c.outFirst, &c.outLast, &c.outFree, r) != 0) {
        if (!(c.flags & SRV_USED))
            return -1;
        // A peer that takes nothing more is dropped; what was for it goes with it.
        srv_DropConn(slot, "its outgoing list is full");
        return 0;
    }
    ++c.outCount;
    return 0;
}

void srv_FreeConnCommand(int slot, cm_Command* r)
{
    if (!validSlot(slot) || !r)
        return;
    srv_Connection& c = s_conn[slot];
    // The count follows the list only if the record was really in it.
    if (unlink(c.outPool, &c.outFirst, &c.outLast, &c.outFree, r))
        --c.outCount;
}

// The record stays in the list, and the pointer into the pool stays good, until
// srv_FreeConnRCommand.
cm_Command* srv_FirstRCommand(int slot)
{
    if (!validSlot(slot) || s_conn[slot].inFirst == SRV_NONE)
        return nullptr;
    return &s_conn[slot].inPool[s_conn[slot].inFirst];
}

// Call it before freeing r: afterwards r->next leads into the free list.
cm_Command* srv_NextRCommand(int slot, const cm_Command* r)
{
    if (!validSlot(slot) || !r || r->next == SRV_NONE)
        return nullptr;
    return &s_conn[slot].inPool[r->next];
}

void srv_FreeConnRCommand(int slot, cm_Command* r)
{
    if (!validSlot(slot) || !r)
        return;
    srv_Connection& c = s_conn[slot];
    if (unlink(c.inPool, &c.inFirst, &c.inLast, &c.inFree, r))
        --c.inCount;
}

int srv_CountSCommands(int slot)
{
    if (!validSlot(slot))
        return 0;
    int n = 0;
    // Counts the links themselves, not outCount; the bound on n ends the walk even if they formed
    // a ring.
    for (int32_t i = s_conn[slot].outFirst; i != SRV_NONE && n <= SRV_POOL; i = s_conn[slot].outPool[i].next)
        ++n;
    return n;
}

// Closes everything without telling anybody, and player ids start at 1 again. The clock function
// and the listen address stay as set.
void srv_ResetConnections()
{
    for (int slot = 0; slot <= SRV_OVERFLOW; ++slot)
        srv_CloseConnection(slot);
    srv_CloseListenSocket();
    s_lastPlayerId = 0;
    s_hostGiven = false;
    s_gameLeaves = 0;
}
