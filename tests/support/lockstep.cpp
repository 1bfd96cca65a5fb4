#include "tests/support/lockstep.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/bytes.h"
#include "base/random.h"
#include "base/timebase.h"
#include "tests/support/command_layer.h"
#include "units/net/tcpstream.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/gm_digest.h"
#include "world/gm_time.h"

namespace {

constexpr int kSlots = 8;
constexpr int32_t kStartMarker = CM_START_MARKER_VALUE;

struct Conn {
    int fd = -1;
    uint8_t in[160];
    int got = 0;
    std::vector<uint8_t> out;
    bool handshaken = false;
    int32_t playerId = 0;
};

int s_listen = -1;
int s_port;
int s_mode;
int s_nextId;
int s_relayed;
Conn s_conn[kSlots];

void closeConn(Conn& c)
{
    if (c.fd != -1)
        ::close(c.fd);
    c = Conn{};
}

void queue(Conn& c, const uint8_t* bytes, int n)
{
    if (c.fd != -1)
        c.out.insert(c.out.end(), bytes, bytes + n);
}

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
        return;
    }
    rec[3] = static_cast<uint8_t>(slot);
    ++s_relayed;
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
    s_nextId = 0;  // every server numbers its players from 1
    s_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (s_listen < 0)
        return false;
    int on = 1;
    ::setsockopt(s_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(s_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(s_listen, 5) != 0 ||
        ::getsockname(s_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        lks_ServerClose();
        return false;
    }
    s_port = ntohs(a.sin_port);
    return true;
}

void lks_ServerClose()
{
    for (Conn& c : s_conn)
        closeConn(c);
    if (s_listen != -1)
        ::close(s_listen);
    s_listen = -1;
}

int lks_ServerPort()
{
    return s_port;
}

int lks_ServerRelayed()
{
    return s_relayed;
}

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
        int slot = 0;
        while (slot < kSlots && s_conn[slot].fd != -1)
            ++slot;
        if (slot == kSlots) {
            ::close(fd);
            continue;
        }
        s_conn[slot] = Conn{};
        s_conn[slot].fd = fd;
        s_conn[slot].playerId = ++s_nextId;
    }
    for (int i = 0; i < kSlots; ++i)
        if (s_conn[i].fd != -1)
            receive(i);
    for (Conn& c : s_conn)
        flush(c);
}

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
    cm_Hook.waitStep = waitStep;
    cm_Reset();
    return cm_IsNetworkGame() && !cm_IsConnectionLost();
}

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
        for (int tries = 0; slot == -1 && tries < 1000 && !cm_IsConnectionLost(); ++tries) {
            lks_Step();
            slot = cm_PutCommand(&r);
        }
        slots.push_back(slot);
    }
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
    uint64_t d = gm_Digest();
    uint32_t t = crc32_Compute(&Jetzt, sizeof Jetzt);
    return d ^ (uint64_t(t) << 17);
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
