// The server suites' fixture: listening socket, clock and loopback peers.
#include "tests/server/srv_fixture.h"

#include "base/vfs.h"
#include "politics/core/amt_table.h"
#include "tools/writers/save_writer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "server/srv_exec.h"
#include "server/srv_lobby.h"
#include "tests/support/command_layer.h"
#include "world/cm_exec.h"

// The server's time in these suites. It stands still unless a test moves it, so timeouts can be
// reached without waiting.
uint32_t g_srvNow;

namespace {

uint32_t testClock()
{
    return g_srvNow;
}

// Every wait ends after this much wall time, with a failure.
constexpr auto kBound = std::chrono::seconds(10);

// Uses the real clock: testClock stands still, and a wait measured by it would never end.
bool within(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start < kBound;
}

void nap()
{
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

// One turn of the server, run in the test's own thread. Sending comes last, so an answer queued
// while requests are processed can leave in the same turn.
int srvt_Pump()
{
    srv_AcceptConnection();
    int r = srv_ProcessRequests();
    srv_SendAll();
    return r;
}

SrvPeer::~SrvPeer()
{
    Close();
}

bool SrvPeer::Connect(int port)
{
    Close();
    // Non-blocking, because server and peer may share one thread: a blocking call would wait for a
    // server that cannot run meanwhile.
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    int on = 1;     // small records go out at once, not behind an unanswered one
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Set before connect, since TCP settles its window scaling when the connection is opened.
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    auto start = std::chrono::steady_clock::now();
    // No pumping is needed here: the kernel completes the connection from the listen queue before
    // the server accepts it.
    while (within(start)) {
        int err = 0;
        socklen_t n = sizeof err;
        sockaddr_in peer{};
        socklen_t pn = sizeof peer;
        // getpeername succeeds only once the connection stands. Until then SO_ERROR tells a failed
        // attempt from one still under way.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pn) == 0)
            return true;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n);
        if (err && err != EINPROGRESS)
            return false;
        nap();
    }
    return false;
}

void SrvPeer::Close()
{
    if (fd >= 0)
        close(fd);
    // Marks the peer as closed, so that a second Close, or the destructor after one, does not
    // close a descriptor number that has since been given to something else.
    fd = -1;
}

bool SrvPeer::SendBytes(const void* bytes, int n)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    auto start = std::chrono::steady_clock::now();
    while (n > 0 && within(start)) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole test program.
        ssize_t put = send(fd, p, size_t(n), MSG_NOSIGNAL);
        if (put > 0) {
            p += put;
            n -= int(put);
        } else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        } else {
            // The send buffer is full. Only the server's reading makes room, so it gets a turn
            // before the next try.
            if (pumps)
                srvt_Pump();
            nap();
        }
    }
    return n == 0;
}

bool SrvPeer::Send(const cm_Command& r)
{
    // The record's own length field decides how many bytes go out, so it must be set before
    // sending.
    return SendBytes(&r, r.length);
}

bool SrvPeer::Receive(cm_Command* out)
{
    std::memset(out, 0, sizeof *out);
    uint8_t* p = reinterpret_cast<uint8_t*>(out);
    int have = 0;
    // Reads the 3 bytes that hold the length first, then exactly the rest. With a length of 20, 17
    // more are asked for, and the next record stays in the socket.
    int want = 3;
    auto start = std::chrono::steady_clock::now();
    while (within(start)) {
        if (pumps)
            srvt_Pump();
        ssize_t got = recv(fd, p + have, size_t(want - have), 0);
        // At least one byte is asked for here, so 0 can only mean that the server closed the
        // connection.
        if (got == 0)
            return false;
        if (got > 0) {
            have += int(got);
            if (have == 3) {
                want = out->length;
                // The length comes from the wire. A value below the 3 bytes already read or above
                // the record's size would make the next recv write out of bounds.
                if (want < 3 || want > int(sizeof *out))
                    return false;
            }
            if (have == want)
                return true;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        nap();
    }
    return false;
}

bool SrvPeer::Silent()
{
    // 50 naps of 200 microseconds, so at least 10 ms without data. A closed connection counts as
    // silent too; use ClosedByServer to tell them apart.
    for (int i = 0; i < 50; ++i) {
        if (pumps)
            srvt_Pump();
        uint8_t b;
        // Only peeks, so a record that breaks the silence can still be read with Receive.
        ssize_t got = recv(fd, &b, 1, MSG_PEEK);
        if (got > 0)
            return false;
        nap();
    }
    return true;
}

bool SrvPeer::ClosedByServer()
{
    auto start = std::chrono::steady_clock::now();
    while (within(start)) {
        if (pumps)
            srvt_Pump();
        // Data still waiting is read and thrown away, because the end of the stream shows only
        // behind it.
        uint8_t b[256];
        ssize_t got = recv(fd, b, sizeof b, 0);
        if (got == 0)
            return true;
        // A reset counts as closed: TCP sends one when a socket is closed with unread data.
        if (got < 0 && errno == ECONNRESET)
            return true;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        nap();
    }
    return false;
}

void SrvTest::SetUp()
{
    cmt_Open();
    cmt_TakeLog();
    g_srvNow = 1000;
    srv_SetClock(testClock);
    srv_ResetConnections();
    srv_ConnHook = {};
    srv_ExpectedPlayers = 8;
    srv_SetListenAddress("127.0.0.1");
    // Port 0 lets the system choose a free port, so suites running at once do not collide; the
    // number is read back for the peers.
    ASSERT_GE(srv_OpenListenSocket(0), 0);
    port = srv_ListenPort();
    ASSERT_GT(port, 0);
}

void SrvTest::TearDown()
{
    srv_ResetConnections();
    srv_SetClock(nullptr);
    srv_SetListenAddress(nullptr);
    srv_ExpectedPlayers = 0;
    srv_ResetExecutors();
    cm_SetServerRules(false);
}

int SrvTest::Accept(SrvPeer& peer)
{
    // Notes which slots, the overflow slot included, are taken before connecting. The slot that is
    // in use afterwards and was not before is the new one.
    bool used[SRV_SLOTS + 1];
    for (int s = 0; s <= SRV_OVERFLOW; ++s)
        used[s] = srv_Conn(s)->flags != 0;
    EXPECT_TRUE(peer.Connect(port));
    auto start = std::chrono::steady_clock::now();
    while (within(start)) {
        srvt_Pump();
        for (int s = 0; s <= SRV_OVERFLOW; ++s)
            if (!used[s] && srv_Conn(s)->flags != 0)
                return s;
        nap();
    }
    ADD_FAILURE() << "the server did not accept the connection";
    return -1;
}

cm_Command SrvTest::Handshake(SrvPeer& peer, int* slot)
{
    int s = Accept(peer);
    if (slot)
        *slot = s;
    cm_Command r = srvt_Record(CM_START_MARKER);
    cm_SetI32(&r, 16, 0x4b4d5453);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns a record.
    EXPECT_TRUE(peer.Send(r));
    cm_Command back;
    EXPECT_TRUE(peer.Receive(&back)) << "no handshake answer";
    return back;
}

int SrvTest::GameSlot(SrvPeer& peer)
{
    int s = Accept(peer);
    if (s >= 0)
        srv_Conn(s)->flags = SRV_USED | SRV_STARTED | SRV_SEND_IDLE;
    return s;
}

bool SrvTest::WaitReadable(int slot, int n)
{
    auto start = std::chrono::steady_clock::now();
    while (within(start)) {
        int avail = 0;
        // Asks how many bytes wait at the server's end without reading them. It does not pump, so
        // the server has not yet seen them when this returns.
        if (ioctl(srv_Conn(slot)->socket, FIONREAD, &avail) == 0 && avail >= n)
            return true;
        nap();
    }
    return false;
}

cm_Command srvt_Record(int type)
{
    cm_Command r = cm_Blank(type);
    // Worked out from the blank record; fields set by the caller afterwards do not change it.
    r.length = uint16_t(cm_WireLength(&r));
    return r;
}

cm_Command srvt_Lobby(int sub)
{
    cm_Command r = srvt_Record(CM_LOBBY);
    cm_SetI32(&r, 16, sub);
    return r;
}

bool srvt_LogHas(const char* text)
{
    return cmt_LogHas(text);
}

std::vector<cm_Command> srvt_Queued(int slot)
{
    std::vector<cm_Command> out;
    srv_Connection* c = srv_Conn(slot);
    // Empties the queue: each record is copied before its place is freed, and freeing the first
    // one moves outFirst on. A second call finds nothing.
    while (c->outFirst != SRV_NONE) {
        cm_Command* r = &c->outPool[c->outFirst];
        out.push_back(*r);
        srv_FreeConnCommand(slot, r);
    }
    return out;
}

void srvt_Arrive(int slot, cm_Command r, int32_t statusSlot)
{
    // Puts a record into the slot's receive queue without a socket, so the length and the sender
    // have to be filled in here.
    r.length = uint16_t(cm_WireLength(&r));
    r.sender = uint8_t(slot);
    r.slot = statusSlot;
    ASSERT_EQ(srv_PutConnRCommand(slot, &r), 0);
}

void srvt_RealOffices(SvwFile* f)
{
    // 0 stands for not found, so the mark must lie behind the start of the file.
    size_t at = 0;
    for (auto& m : f->marks)
        if (m.first == "aemter")
            at = m.second;
    ASSERT_GT(at, 0u);
    std::vector<uint8_t> seats(4 + AMT_SEATS * AMT_SEAT_BYTES);
    amt_Init();
    VfsFile* out = vfs_MemOpen(seats.data(), seats.size(), "BWN");
    ASSERT_EQ(amt_fio_SaveAemter(out), 1);
    vfs_fclose(out);
    // The 4 bytes at the mark give way to the full table of 4 + AMT_SEATS * AMT_SEAT_BYTES bytes.
    f->b.erase(f->b.begin() + long(at), f->b.begin() + long(at) + 4);
    f->b.insert(f->b.begin() + long(at), seats.begin(), seats.end());
    // Marks behind the table move by the growth. With the table at 100 and N bytes of seats, a
    // mark at 104 goes to 104 + N, while the one at 100 stays.
    for (auto& m : f->marks)
        if (m.second > at)
            m.second += seats.size() - 4;
}
