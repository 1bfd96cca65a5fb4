// The socket module on the loopback: a TCP pair both ways, would-block and a
// closed peer, a refused connect, UDP with the sender read back, address text.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/net_socket.h"
#include "tests/support/free_port.h"
#include "tests/support/wait_until.h"

namespace {

// Receives until something other than would-block comes back.
int recvWait(int s, void* to, int n)
{
    int got = PL_SOCK_WOULD_BLOCK;
    // When the wait runs out, the failure is recorded and would-block is returned, so the caller's
    // own check fails too.
    EXPECT_TRUE(tst_WaitUntil([&] { return (got = pl_SockRecv(s, to, n)) != PL_SOCK_WOULD_BLOCK; }));
    return got;
}

struct TcpPair : ::testing::Test {
    // -1 stands for no socket. TearDown also runs after a failed ASSERT in SetUp, so it can meet
    // sockets that were never opened.
    int listener = -1, client = -1, server = -1, port = 0;

    void SetUp() override
    {
        port = tp_FreeLoopbackPort(SOCK_STREAM);
        ASSERT_GT(port, 0);
        listener = pl_TcpSocket();
        ASSERT_GE(listener, 0);
        // Address reuse only affects a later bind, so it has to be set first.
        ASSERT_EQ(pl_SockReuseAddress(listener), 0);
        ASSERT_EQ(pl_SockNonBlocking(listener), 0);
        ASSERT_EQ(pl_SockBind(listener, pl_NetAddr{PL_IP_LOOPBACK, uint16_t(port)}), 0);
        ASSERT_EQ(pl_SockListen(listener, 5), 0);

        client = pl_TcpSocket();
        ASSERT_GE(client, 0);
        ASSERT_EQ(pl_SockNonBlocking(client), 0);
        ASSERT_EQ(pl_SockNoDelay(client), 0);
        // A non-blocking connect may finish at once or report EINPROGRESS. Becoming writable only
        // says that the attempt has ended, so the pending error must be read to learn whether it
        // succeeded.
        if (pl_SockConnect(client, pl_NetAddr{PL_IP_LOOPBACK, uint16_t(port)}) != 0) {
            ASSERT_EQ(pl_SockError(), EINPROGRESS);
            ASSERT_EQ(pl_SockWaitWritable(client, 10000), 1);
            ASSERT_EQ(pl_SockPendingError(client), 0);
        }
        // The listener does not block, so accept fails until the connection has reached its queue;
        // the lambda stores the socket in the fixture.
        ASSERT_TRUE(tst_WaitUntil([&] { return (server = pl_SockAccept(listener)) >= 0; }));
        // An accepted socket does not take over the listener's non-blocking mode on Linux and
        // needs its own call.
        ASSERT_EQ(pl_SockNonBlocking(server), 0);
    }

    void TearDown() override
    {
        for (int s : {client, server, listener}) {
            pl_SockShutdown(s);
            pl_SockClose(s);
        }
    }
};

}  // namespace

TEST_F(TcpPair, ListenerHoldsItsPortInNetworkOrder)
{
    pl_NetAddr local{};
    ASSERT_EQ(pl_SockLocalAddress(listener, &local), 0);
    EXPECT_EQ(local.ip, uint32_t(PL_IP_LOOPBACK));
    EXPECT_EQ(local.port, port);
    // What the system itself reports, read without the module.
    sockaddr_in a{};
    socklen_t n = sizeof a;
    // If the module left out the byte swap both when binding and when reading back, its own
    // answers would still agree; this call would show the difference.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n), 0);
    EXPECT_EQ(ntohs(a.sin_port), port);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), uint32_t(INADDR_LOOPBACK));
}

TEST_F(TcpPair, BytesGoBothWays)
{
    char buf[64] = {};
    ASSERT_EQ(pl_SockSend(client, "hello", 5), 5);
    ASSERT_EQ(recvWait(server, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    ASSERT_EQ(pl_SockSend(server, "back at you", 11), 11);
    ASSERT_EQ(recvWait(client, buf, sizeof buf), 11);
    EXPECT_EQ(std::string(buf, 11), "back at you");
}

TEST_F(TcpPair, EmptyReceiveWouldBlockAndKeepsTheBuffer)
{
    char buf[8];
    // The filler shows that a receive without data leaves the whole buffer alone.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(pl_SockRecv(server, buf, sizeof buf), PL_SOCK_WOULD_BLOCK);
    EXPECT_EQ(pl_SockRecv(client, buf, sizeof buf), PL_SOCK_WOULD_BLOCK);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 'x'));
}

TEST_F(TcpPair, ClosedPeerReadsAsClosedAfterItsLastBytes)
{
    ASSERT_EQ(pl_SockSend(client, "bye", 3), 3);
    pl_SockShutdown(client);
    pl_SockClose(client);
    // The number may be given to another socket after the close, so TearDown must not close it a
    // second time.
    client = -1;
    char buf[16];
    // Bytes sent before the close are delivered first; only then does a receive return 0 for the
    // closed peer.
    EXPECT_EQ(recvWait(server, buf, sizeof buf), 3);
    EXPECT_EQ(recvWait(server, buf, sizeof buf), 0);
    // Sending on into the closed connection fails at last, without a signal.
    EXPECT_TRUE(tst_WaitUntil([&] { return pl_SockSend(server, "x", 1) == PL_SOCK_FAILED; }));
    // The first send can still succeed, because the peer's reset comes back later. Which of the
    // two errors follows depends on timing, so both are accepted.
    EXPECT_TRUE(pl_SockError() == EPIPE || pl_SockError() == ECONNRESET) << pl_SockError();
}

TEST(NetSocket, RefusedConnectEndsWithItsError)
{
    // Nothing listens on the port found here, so a connect to it is refused.
    int port = tp_FreeLoopbackPort(SOCK_STREAM);
    ASSERT_GT(port, 0);
    int s = pl_TcpSocket();
    ASSERT_GE(s, 0);
    ASSERT_EQ(pl_SockNonBlocking(s), 0);
    int err = 0;
    // The refusal may come from the call itself or only after the wait; both ways end in err. A
    // connect that succeeded would leave 0 and fail the check below.
    if (pl_SockConnect(s, pl_NetAddr{PL_IP_LOOPBACK, uint16_t(port)}) != 0) {
        err = pl_SockError();
        if (err == EINPROGRESS) {
            ASSERT_EQ(pl_SockWaitWritable(s, 10000), 1);
            err = pl_SockPendingError(s);
        }
    }
    EXPECT_EQ(err, ECONNREFUSED);
    EXPECT_EQ(pl_SockPendingError(s), 0);   // read once, then cleared
    pl_SockClose(s);
}

TEST(NetSocket, DatagramArrivesWithItsSender)
{
    int port = tp_FreeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(port, 0);
    int in = pl_UdpSocket(), out = pl_UdpSocket();
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ASSERT_EQ(pl_SockBind(in, pl_NetAddr{PL_IP_LOOPBACK, uint16_t(port)}), 0);
    ASSERT_EQ(pl_SockNonBlocking(in), 0);
    ASSERT_EQ(pl_SockBroadcast(out), 0);
    // Port 0 lets the system choose one. It is read back here so that the sender reported with the
    // datagram can be compared with it.
    ASSERT_EQ(pl_SockBind(out, pl_NetAddr{PL_IP_ANY, 0}), 0);
    pl_NetAddr sender{};
    ASSERT_EQ(pl_SockLocalAddress(out, &sender), 0);
    ASSERT_NE(sender.port, 0);

    uint8_t buf[32];
    // Made-up values that no real sender has here, so that a write to from without a datagram
    // would show.
    pl_NetAddr from{7, 7};
    EXPECT_EQ(pl_SockRecvFrom(in, buf, sizeof buf, &from), PL_SOCK_WOULD_BLOCK);
    EXPECT_EQ(from.ip, 7u);     // untouched without a datagram

    const uint8_t d[5] = {1, 0, 4, 0, 0xEE};
    ASSERT_EQ(pl_SockSendTo(out, d, sizeof d, pl_NetAddr{PL_IP_LOOPBACK, uint16_t(port)}), 5);
    int got = PL_SOCK_WOULD_BLOCK;
    // Leaves the loop on any result other than would-block, so a real error reaches the length
    // check at once instead of using up the wait.
    ASSERT_TRUE(tst_WaitUntil([&] { return (got = pl_SockRecvFrom(in, buf, sizeof buf, &from)) != PL_SOCK_WOULD_BLOCK; }));
    ASSERT_EQ(got, 5);
    EXPECT_EQ(std::memcmp(buf, d, 5), 0);
    // The sending socket is bound to any address, so the loopback address seen here is the one the
    // system chose for the route.
    EXPECT_EQ(from.ip, uint32_t(PL_IP_LOOPBACK));
    EXPECT_EQ(from.port, sender.port);
    // Sixteen bytes hold the longest dotted address, 15 characters, and its terminator.
    char text[16];
    ASSERT_TRUE(pl_AddrFormat(from.ip, text, sizeof text));
    EXPECT_STREQ(text, "127.0.0.1");
    pl_SockClose(in);
    pl_SockClose(out);
}

TEST(NetSocket, AddressText)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t ip;
    };
    const Case cases[] = {
        {"127.0.0.1", true, 0x7F000001},     {"127.255.255.255", true, 0x7FFFFFFF},
        {"127.1.2.3", true, 0x7F010203},     {"0.0.0.0", true, 0},
        {"127.10.200.3", true, 0x7F0AC803},  {"256.1.1.1", false, 0},
        {"1.2.3", false, 0},                 {"1.2.3.4.5", false, 0},
        {"", false, 0},                      {"localhost", false, 0},
        {" 1.2.3.4", false, 0},              {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        uint32_t ip = 0xDEADBEEF;
        ASSERT_EQ(pl_AddrParse(c.text, &ip), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(ip, c.ip);
        char back[16];
        ASSERT_TRUE(pl_AddrFormat(ip, back, sizeof back));
        // The text comes back exactly because the accepted rows have no leading zeros.
        EXPECT_STREQ(back, c.text);
    }
    char small[8];
    EXPECT_FALSE(pl_AddrFormat(0x7F000001, small, sizeof small));
    // A name is looked up; a dotted address stands for itself.
    uint32_t ip = 0;
    ASSERT_TRUE(pl_AddrLookup("localhost", &ip));
    // Only the top byte is checked, since a system may map the name to another address of the 127
    // block.
    EXPECT_EQ(ip >> 24, 127u);
    ASSERT_TRUE(pl_AddrLookup("127.1.2.3", &ip));
    EXPECT_EQ(ip, 0x7F010203u);
    EXPECT_FALSE(pl_AddrLookup(nullptr, &ip));
}
