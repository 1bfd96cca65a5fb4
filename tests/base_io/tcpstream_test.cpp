/*
 * Runs the client's packet stream over a real loopback connection, with the test playing the
 * server through a listener and an accepted peer socket. The client works through globals: the
 * caller points nt_RecvPacket or nt_SendPacket at a packet and calls nt_Recv or nt_Send until that
 * pointer turns null. A result of 0 means that the connection still stands, even if the packet is
 * unfinished, and 1 that it is lost. A packet starts with a type byte and a 16-bit length, low
 * byte first, which counts these three bytes too.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "tests/base_io/log_capture.h"
#include "units/net/tcpstream.h"

namespace {

// A listening socket on 127.0.0.1 with an ephemeral port.
int listenLoopback(int* port, bool listening = true) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Without this call the port is taken but refuses connections, which the refused-connect test
    // needs.
    if (listening) listen(fd, 4);
    socklen_t len = sizeof a;
    // Binding to port 0 lets the system choose, so the number has to be read back.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// Waits up to 20 s until the client socket holds at least n unread bytes.
void waitAvailable(int n) {
    for (int round = 0; round < 2000; ++round) {
        int avail = 0;
        // FIONREAD counts the unread bytes without taking them, so nt_Recv still finds them all.
        ioctl(nt_Socket, FIONREAD, &avail);
        if (avail >= n) return;
        pollfd p = {nt_Socket, POLLIN, 0};
        poll(&p, 1, 10);
    }
    ADD_FAILURE() << "fewer than " << n << " bytes arrived within 20 s";
}

void writeAll(int fd, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n) {
        // send may take only a part, hence the loop. MSG_NOSIGNAL turns a closed connection into
        // an error result instead of a SIGPIPE that would end the test program.
        ssize_t s = send(fd, p, n, MSG_NOSIGNAL);
        ASSERT_GT(s, 0);
        p += s;
        n -= size_t(s);
    }
}

// The length includes the three header bytes, so len must be at least 3. A length of 300 is stored
// as 44, then 1.
std::vector<uint8_t> packet(uint8_t type, uint16_t len, uint8_t fill) {
    std::vector<uint8_t> p(len, fill);
    p[0] = type;
    p[1] = uint8_t(len);
    p[2] = uint8_t(len >> 8);
    return p;
}

struct TcpStream : ::testing::Test {
    int listener = -1, peer = -1, port = 0;
    uint8_t buf[NT_MAX_PACKET];
    void SetUp() override {
        logcap_Take();
        listener = listenLoopback(&port);
        // This returns before accept is called, because the system completes the handshake for a
        // listening socket by itself.
        ASSERT_GE(nt_Connect("127.0.0.1", port), 0);
        EXPECT_EQ(nt_Lost, 0);
        peer = accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
    }
    void TearDown() override {
        nt_Close();
        // A test that closes the peer itself sets it to -1, so that the descriptor isn't closed
        // twice.
        if (peer >= 0) close(peer);
        close(listener);
    }
};

}  // namespace

TEST_F(TcpStream, PacketInPiecesCompletesOnTheThirdCall) {
    std::vector<uint8_t> a = packet(12, 17, 0xA1), b = packet(13, 9, 0xB2);
    memset(buf, 0, sizeof buf);
    nt_RecvPacket = buf;
    // Type and low length byte only: the packet's length isn't known yet.
    writeAll(peer, a.data(), 2);
    waitAvailable(2);
    EXPECT_EQ(nt_Recv(), 0);
    EXPECT_EQ(nt_RecvPacket, buf);
    // Now 12 of 17 bytes are there, a full header with an unfinished body.
    writeAll(peer, a.data() + 2, 10);
    waitAvailable(10);
    EXPECT_EQ(nt_Recv(), 0);
    EXPECT_EQ(nt_RecvPacket, buf);
    writeAll(peer, a.data() + 12, 5);
    writeAll(peer, b.data(), b.size());  // the next packet waits behind it
    waitAvailable(5 + 9);
    EXPECT_EQ(nt_Recv(), 0);
    EXPECT_EQ(nt_RecvPacket, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 17), a);
    int avail = 0;
    ioctl(nt_Socket, FIONREAD, &avail);
    // The call took just the 5 missing bytes and left the 9 of the next packet in the socket.
    EXPECT_EQ(avail, 9);
    // Whole packet already waiting: one call.
    nt_RecvPacket = buf;
    EXPECT_EQ(nt_Recv(), 0);
    EXPECT_EQ(nt_RecvPacket, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 9), b);
    // Nothing waiting: no error, packet still pending.
    nt_RecvPacket = buf;
    EXPECT_EQ(nt_Recv(), 0);
    EXPECT_EQ(nt_RecvPacket, buf);
}

TEST_F(TcpStream, PartialSendsResumeWhereTheyStopped) {
    // The peer reads nothing until the socket refuses more; then every byte
    // must arrive once and in order.
    std::vector<uint8_t> sent;
    // Lives outside the loop because an unfinished send continues from this memory in later calls,
    // after p is gone.
    uint8_t pkt[NT_MAX_PACKET];
    uint32_t seq = 0;
    for (;;) {
        // The remainder keeps the type within 0..105, as 106 is refused. The body depends on
        // packet and position, so lost, doubled or swapped bytes show up in the comparison.
        std::vector<uint8_t> p = packet(uint8_t(seq % 106), NT_MAX_PACKET, 0);
        for (int i = 3; i < NT_MAX_PACKET; ++i) p[size_t(i)] = uint8_t(seq * 7 + uint32_t(i));
        memcpy(pkt, p.data(), p.size());
        nt_SendPacket = pkt;
        ASSERT_EQ(nt_Send(), 0);
        // The whole packet is noted here, though the rest of the last one leaves only in the loop
        // below.
        sent.insert(sent.end(), p.begin(), p.end());
        ++seq;
        if (nt_SendPacket) break;  // the socket is full
        ASSERT_LT(seq, 1000000u);
    }
    EXPECT_EQ(nt_SendPacket, pkt);
    std::vector<uint8_t> got;
    std::vector<uint8_t> chunk(65536);
    while (got.size() < sent.size()) {
        // Each read by the peer makes room, so the pending packet is offered again until its
        // pointer turns null.
        if (nt_SendPacket) {
            ASSERT_EQ(nt_Send(), 0);
        }
        pollfd p = {peer, POLLIN, 0};
        // The short wait brings the loop back to nt_Send when nothing has arrived.
        if (poll(&p, 1, 10) > 0) {
            ssize_t n = recv(peer, chunk.data(), chunk.size(), 0);
            ASSERT_GT(n, 0);
            got.insert(got.end(), chunk.begin(), chunk.begin() + n);
        }
    }
    EXPECT_EQ(nt_SendPacket, nullptr);
    EXPECT_TRUE(got == sent);
}

TEST_F(TcpStream, PeerClosingDuringAHeaderLosesTheConnection) {
    nt_RecvPacket = buf;
    // Two of the three header bytes, which the first nt_Recv takes without an error.
    writeAll(peer, "\x05\x20", 2);
    waitAvailable(2);
    EXPECT_EQ(nt_Recv(), 0);
    close(peer);
    peer = -1;
    pollfd p = {nt_Socket, POLLIN, 0};
    // The close makes the socket readable, so this wait ends and the next nt_Recv meets the end of
    // the stream.
    poll(&p, 1, -1);
    EXPECT_EQ(nt_Recv(), 1);
    EXPECT_EQ(nt_Socket, -1);
    EXPECT_EQ(nt_Lost, 1);
    EXPECT_EQ(nt_Recv(), 1);
    EXPECT_EQ(nt_Send(), 1);
}

TEST_F(TcpStream, MalformedHeadersCloseTheConnection) {
    // Each header is refused on its own connection.
    struct Case {
        // Types 106 and 255 are out of range, lengths 3 and 0 leave no body after the header, and
        // 146 and 0xFFFF are too long.
        uint8_t type;
        uint16_t len;
    } cases[] = {{106, 10}, {255, 10}, {1, 3}, {1, 0}, {1, 146}, {1, 0xFFFF}};
    for (const Case& c : cases) {
        // The first case uses the fixture's connection; each refusal closes it, so the later ones
        // connect again.
        if (nt_Socket < 0) {
            ASSERT_GE(nt_Connect("127.0.0.1", port), 0);
            peer = accept(listener, nullptr, nullptr);
        }
        uint8_t h[3] = {c.type, uint8_t(c.len), uint8_t(c.len >> 8)};
        std::vector<uint8_t> tail(200, 0x55);
        writeAll(peer, h, 3);
        writeAll(peer, tail.data(), tail.size());
        waitAvailable(3);
        memset(buf, 0xEE, sizeof buf);
        nt_RecvPacket = buf;
        EXPECT_EQ(nt_Recv(), 1) << int(c.type) << "/" << c.len;
        EXPECT_EQ(nt_Socket, -1);
        EXPECT_EQ(nt_Lost, 1);
        // Byte 3 would be the first of the body; it keeps its fill value although 200 more bytes
        // were sent.
        EXPECT_EQ(buf[3], 0xEE);  // nothing read past the header
        EXPECT_TRUE(logcap_Has("nt_Recv(): invalid packet header"));
        close(peer);
        peer = -1;
    }
}

// A new connection closes the one before it (its peer sees the end), and no
// connection holds small packets back (Nagle off).
TEST_F(TcpStream, ReconnectingClosesTheOldConnection) {
    std::vector<int> peers = {peer};
    for (int i = 0; i < 20; ++i) {
        ASSERT_GE(nt_Connect("127.0.0.1", port), 0);
        int p = accept(listener, nullptr, nullptr);
        ASSERT_GE(p, 0);
        peers.push_back(p);
    }
    int noDelay = 0;
    socklen_t len = sizeof noDelay;
    ASSERT_EQ(getsockopt(nt_Socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
    EXPECT_NE(noDelay, 0);
    // The newest socket is still connected. It goes to TearDown, and the loop stops before it.
    peer = peers.back();
    for (size_t i = 0; i + 1 < peers.size(); ++i) {
        pollfd p = {peers[i], POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1) << i;
        char c;
        // A result of 0 from recv is the orderly end of the stream, not an error.
        EXPECT_EQ(recv(peers[i], &c, 1, 0), 0) << "connection " << i << " still open";
        close(peers[i]);
    }
}

TEST_F(TcpStream, InvalidOutgoingPacketIsDroppedNotSent) {
    // The length field says 200, which is over the limit. Unlike a bad incoming header, this costs
    // only the packet and not the connection.
    uint8_t bad[8] = {1, 200, 0};
    nt_SendPacket = bad;
    EXPECT_EQ(nt_Send(), 0);
    EXPECT_EQ(nt_SendPacket, nullptr);
    EXPECT_GE(nt_Socket, 0);
    EXPECT_TRUE(logcap_Has("nt_Send(): invalid packet"));
}

TEST(TcpConnect, RefusedConnectFailsAndLogs) {
    logcap_Take();
    int port = 0;
    int holder = listenLoopback(&port, false);  // bound, not listening
    EXPECT_EQ(nt_Connect("127.0.0.1", port), -1);
    EXPECT_EQ(nt_Socket, -1);
    // The system's refusal is reported under its Winsock number, 10061.
    EXPECT_TRUE(logcap_Has("Unknown winsock error 10061!!!"));
    close(holder);
    EXPECT_EQ(nt_Connect(nullptr, port), -1);
}

TEST(TcpConnect, ErrorTexts) {
    logcap_Take();
    nt_WinsockError(10054);
    nt_WinsockError(4711);
    std::string log = logcap_Take();
    EXPECT_NE(log.find("WSAECONNRESET: The virtual circuit was reset"), std::string::npos);
    EXPECT_NE(log.find("Unknown winsock error 4711!!!"), std::string::npos);
    EXPECT_NE(log.find("tcpstream.cpp"), std::string::npos);
    // System error numbers are translated to Winsock ones: a reset is 10054, and a call that would
    // block is 10035.
    EXPECT_EQ(nt_ErrorCode(ECONNRESET), 10054u);
    EXPECT_EQ(nt_ErrorCode(EAGAIN), 10035u);
}
