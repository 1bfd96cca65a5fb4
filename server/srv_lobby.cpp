// The set-up announcement, the start handshake and the lobby sub-commands.
#include "server/srv_lobby.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "platform/net_socket.h"
#include "platform/profile.h"
#include "server/srv_conn.h"

// Announces the set-up record by UDP and runs the server's side of the lobby. A connection's first
// record goes to srv_StartHandshake, which makes it a lobby member; later lobby records pass
// through lb_ExLobbyServerCommand, which checks the member's state and picks one lb_Ex function.
// That function checks or corrects the record in place and queues it to the asker, to one member
// or to the whole lobby. The connection's flags carry the state, and the server thread's lobby
// loop acts on them.
srv_SetupRecord srv_Setup;
int srv_ExpectedPlayers;

// The UDP datagram as this module sends it.
namespace {

char s_broadcast[16] = "127.255.255.255";

// Opens a socket for this one datagram and closes it whether the sending worked or not. The &&
// chain stops at the first step that fails, and a short send counts as a failure.
int sendDatagram(const char* address, int port, const void* bytes, int n)
{
    int fd = pl_UdpSocket();
    if (fd < 0)
        return -1;
    pl_NetAddr to = {0, uint16_t(port)};
    bool ok = pl_SockBroadcast(fd) == 0 && pl_SockBind(fd, pl_NetAddr{PL_IP_ANY, 0}) == 0 &&
              pl_AddrParse(address, &to.ip) && pl_SockSendTo(fd, bytes, n, to) == n;
    pl_SockClose(fd);
    return ok ? 0 : -1;
}

}  // namespace

namespace {

enum { kSub = 16, kData = 20, kEntryNumber = kData + 12, kEntryReady = kData + 4 };
enum { kSender = 20, kTarget = 24, kText = 28 };

void logf(const char* format, int a, int b = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    err_Message(text);
}

srv_Connection* conn(int slot)
{
    return srv_Conn(slot);
}

bool isMember(int slot)
{
    const srv_Connection* c = conn(slot);
    return (c->flags & (SRV_USED | SRV_LOBBY)) == (SRV_USED | SRV_LOBBY);
}

bool hasJoined(int slot)
{
    return isMember(slot) && !(conn(slot)->flags & SRV_NOT_JOINED);
}

int toSender(int slot, const cm_Command* r)
{
    return srv_PutConnSCommand(slot, r) != 0 ? -1 : 0;
}

// To another client than the one whose send slot the record carries: marked foreign,
// so that it completes none of that client's own requests.
int toOther(int slot, const cm_Command* r)
{
    cm_Command foreign = *r;
    foreign.slot = -1;
    return toSender(slot, &foreign);
}

// The sender gets its record back, every other member a foreign copy.
int toLobby(int sender, const cm_Command* r)
{
    // Stops at the first member that cannot be served, so lower slots may already hold the record
    // when -1 is returned.
    for (int s = 0; s < SRV_SLOTS; ++s)
        if (isMember(s) && (s == sender ? toSender(s, r) : toOther(s, r)) != 0)
            return -1;
    return 0;
}

// An answer the server filled in itself: from the server, to its asker only.
int answer(int slot, cm_Command* r)
{
    r->sender = CM_SENDER_SERVER;
    return toSender(slot, r);
}

// The record keeps its slot number and goes back to the asker alone under another type.
int refuse(int slot, cm_Command* r)
{
    logf("lb_ExLobbyServerCommand(): sub-command %i of slot %i refused", cm_I32(r, kSub), slot);
    r->type = CM_GROUP_FAILED;
    return toSender(slot, r);
}

// Another lobby member holds the player number (a member that has not joined holds 0).
bool numberTaken(int slot, int32_t number)
{
    for (int s = 0; s < SRV_SLOTS; ++s)
        if (s != slot && isMember(s) && conn(s)->entry.number == number)
            return true;
    return false;
}

// The other slots hold at most SRV_SLOTS - 1 numbers, so one candidate is free and the last return
// is not reached. With 0, 1 and 3 taken the result is 2.
int32_t lowestFreeNumber(int slot)
{
    for (int32_t n = 0; n < SRV_SLOTS; ++n)
        if (!numberTaken(slot, n))
            return n;
    return 0;
}

void storeEntry(int slot, const cm_Command* r)
{
    lb_UnpackEntry(cm_Bytes(r, kData), &conn(slot)->entry);
}

int findPlayer(int32_t id)
{
    if (id == 0)
        return -1;      // free slots carry id 0
    for (int s = 0; s < SRV_SLOTS; ++s)
        if (conn(s)->playerId == id)
            return s;
    return -1;
}

}  // namespace

void srv_SetSetup(const uint8_t bytes[SRV_SETUP_SIZE])
{
    srv_UnpackSetup(bytes, &srv_Setup);
    srv_ExpectedPlayers = srv_Setup.expected;
}

void srv_SetBroadcastAddress(const char* address)
{
    // Parsed before it is stored; the 16 bytes hold the longest dotted address, 15 characters and
    // the terminator.
    const char* use = pl_AddrParse(address, nullptr) ? address : "127.255.255.255";
    std::snprintf(s_broadcast, sizeof s_broadcast, "%s", use);
}

const char* srv_GetBroadcastAddress()
{
    return s_broadcast;
}

void srv_ReadBroadcastSetting(const char* iniPath)
{
    char value[64];
    prof_GetString(iniPath, "Network", "Broadcast", "127.255.255.255", value, sizeof value);
    srv_SetBroadcastAddress(value);
}

int srv_BroadcastSetup(int port, const srv_SetupRecord* record)
{
    uint8_t bytes[SRV_SETUP_SIZE];
    srv_PackSetup(record, bytes);
    if (sendDatagram(s_broadcast, port, bytes, SRV_SETUP_SIZE) != 0) {
        logf("srv_BroadcastSetup(): announcement on port %i not sent", port);
        return -1;
    }
    return 0;
}

int srv_AnnounceSetup(int port)
{
    int used = 0;
    for (int s = 0; s < SRV_SLOTS; ++s)
        if (conn(s)->flags & SRV_USED)
            ++used;
    srv_Setup.connected = uint8_t(used);
    return srv_BroadcastSetup(port, &srv_Setup);
}

int srv_StartHandshake(int slot, cm_Command* r)
{
    srv_Connection* c = conn(slot);
    int result = 0;
    if (r->type == CM_START_MARKER) {
        cm_SetI32(r, 20, c->playerId);
        cm_SetI32(r, 24, (c->flags & SRV_HOST) ? 1 : 2);
        result = toSender(slot, r);
    }
    // Done for a record of another type too, and even when the answer could not be queued. From
    // here on toLobby reaches this slot.
    c->flags = (c->flags & ~uint32_t(SRV_HANDSHAKE)) | SRV_LOBBY;
    return result;
}

int lb_ExLobbyServerCommand(int slot, cm_Command* r)
{
    srv_Connection* c = conn(slot);
    if (!c)
        return 0;
    // The clients read the sender byte to tell whose entry a record may touch.
    r->sender = uint8_t(slot);
    int32_t sub = cm_I32(r, kSub);
    if (sub < LB_LIST || sub > LB_MESSAGE) {
        logf("lb_ExLobbyServerCommand(): unknown sub-command %i from slot %i", sub, slot);
        return 1;
    }
    // Joining is the one sub-command for a member that has not joined; the others need a joined
    // one. Once the game has started, both kinds are refused.
    if (sub == LB_JOIN) {
        if ((c->flags & SRV_STARTED) || !(c->flags & SRV_NOT_JOINED))
            return refuse(slot, r);
        return lb_ExPlayerHasJoined(slot, r);
    }
    if (c->flags & (SRV_NOT_JOINED | SRV_STARTED))
        return refuse(slot, r);
    switch (sub) {
    case LB_LIST: return lb_ExListPlayers(slot, r);
    case LB_READY: return lb_ExSetReady(slot, r);
    case LB_LEAVE: return lb_ExLeaveLobby(slot, r);
    case LB_CHANGE: return lb_ExChangePlayerInfo(slot, r);
    case LB_GET: return lb_ExGetPlayerInfo(slot, r);
    default: return lb_ExSendMessage(slot, r);
    }
}

int lb_ExListPlayers(int slot, cm_Command* r)
{
    // The 36 bytes are the count at offset 20 and eight ids from 24 on: three members fill 24, 28
    // and 32, and the rest stays 0. Members that have not joined are listed too.
    std::memset(cm_Bytes(r, kData), 0, 36);
    int32_t n = 0;
    for (int s = 0; s < SRV_SLOTS; ++s)
        if (isMember(s))
            cm_SetI32(r, kData + 4 + 4 * n++, conn(s)->playerId);
    cm_SetI32(r, kData, n);
    return answer(slot, r);
}

int lb_ExSetReady(int slot, cm_Command* r)
{
    srv_Connection* c = conn(slot);
    int32_t value = cm_I32(r, kData + 4);
    if (cm_I32(r, kData) != c->playerId || (value != 0 && value != 1))
        return refuse(slot, r);
    // The entry's field and the flag must change together: the members see the field, while the
    // server's lobby loop tests only the flag before it starts the game.
    c->entry.ready = value;
    if (value)
        c->flags |= SRV_READY;
    else
        c->flags &= ~uint32_t(SRV_READY);
    return toLobby(slot, r);
}

// Counts the joined members, without this slot, which still carries SRV_NOT_JOINED. With 4 players
// expected and the host not yet in, a guest is refused once 3 have joined, while the host itself
// still finds the fourth place.
int lb_ExPlayerHasJoined(int slot, cm_Command* r)
{
    srv_Connection* c = conn(slot);
    int joined = 0;
    bool hostIn = (c->flags & SRV_HOST) != 0;
    for (int s = 0; s < SRV_SLOTS; ++s) {
        if (hasJoined(s)) {
            ++joined;
            hostIn = hostIn || (conn(s)->flags & SRV_HOST);
        }
    }
    // Guests that come before the host leave it its place.
    if (joined >= srv_ExpectedPlayers - (hostIn ? 0 : 1)) {
        logf("lb_ExPlayerHasJoined(): slot %i refused, %i players have joined", slot, joined);
        if (refuse(slot, r) < 0)
            return -1;
        // Flushed before the close, so that the refusal can still go out on the socket.
        srv_FlushConn(slot);
        srv_CloseConnection(slot);
        return 0;
    }
    // The entry is the connection's own, whatever id the record names.
    cm_SetI32(r, kData, c->playerId);
    cm_SetI32(r, kEntryReady, 0);
    // Corrected in the record itself, so that the stored entry and the copies sent to the members
    // agree.
    int32_t number = cm_I32(r, kEntryNumber);
    if (number < 0 || number >= SRV_SLOTS || numberTaken(slot, number))
        cm_SetI32(r, kEntryNumber, lowestFreeNumber(slot));
    storeEntry(slot, r);
    c->flags &= ~uint32_t(SRV_NOT_JOINED);
    return toLobby(slot, r);
}

int lb_ExLeaveLobby(int slot, cm_Command* r)
{
    srv_Connection* c = conn(slot);
    // SRV_LOBBY stays set, so the leaver still gets its own record back; the server's lobby loop
    // then flushes and closes the slot. SRV_NOT_JOINED takes it out of the joined count at once.
    c->flags |= SRV_LEAVING | SRV_NOT_JOINED;
    cm_SetI32(r, kData, c->playerId);
    cm_SetI32(r, kData + 4, (c->flags & SRV_HOST) ? 1 : 0);
    return toLobby(slot, r);
}

void lb_TellLeave(int slot, int32_t playerId, bool host)
{
    cm_Command r = cm_Blank(CM_LOBBY);
    cm_SetI32(&r, kSub, LB_LEAVE);
    cm_SetI32(&r, kData, playerId);
    cm_SetI32(&r, kData + 4, host ? 1 : 0);
    r.sender = uint8_t(slot);
    r.length = uint16_t(cm_WireLength(&r));
    // A failure at one member is passed over, so that the others are still told.
    for (int s = 0; s < SRV_SLOTS; ++s)
        if (s != slot && isMember(s))
            toOther(s, &r);
}

int lb_ExChangePlayerInfo(int slot, cm_Command* r)
{
    srv_Connection* c = conn(slot);
    if (cm_I32(r, kData) != c->playerId)
        return refuse(slot, r);
    // A number that is out of range or held by another member falls back to the present one: a
    // player with number 2 who asks for a taken 5 keeps 2, and the returned record says so.
    int32_t number = cm_I32(r, kEntryNumber);
    if (number < 0 || number >= SRV_SLOTS || numberTaken(slot, number))
        cm_SetI32(r, kEntryNumber, c->entry.number);
    // Taken from the stored entry, so that a change of name or number cannot part the ready field
    // from SRV_READY.
    cm_SetI32(r, kEntryReady, c->entry.ready);
    storeEntry(slot, r);
    return toLobby(slot, r);
}

int lb_ExGetPlayerInfo(int slot, cm_Command* r)
{
    int s = findPlayer(cm_I32(r, kData));
    if (s < 0)
        return refuse(slot, r);
    // The entry overwrites the request from offset 20 on; its first field is the id that was asked
    // for.
    lb_PackEntry(&conn(s)->entry, cm_Bytes(r, kData));
    return answer(slot, r);
}

int lb_ExSendMessage(int slot, cm_Command* r)
{
    // The sender is the connection itself; the text always ends inside its field.
    cm_SetI32(r, kSender, conn(slot)->playerId);
    cm_SetU8(r, int(kText) + LB_TEXT - 1, 0);
    int32_t target = cm_I32(r, kTarget);
    if (target == 0)
        return toLobby(slot, r);
    int s = findPlayer(target);
    if (s < 0)
        return refuse(slot, r);
    // The addressee comes first: if its record cannot be queued, the sender gets no copy back. A
    // message to oneself is queued once.
    if ((s == slot ? toSender(s, r) : toOther(s, r)) < 0)
        return -1;
    return s == slot ? 0 : toSender(slot, r);
}
