/*
 * Checks the search for network hosts with real UDP datagrams on the loopback interface. A sender
 * thread waits until the search has bound the port, then sends announcements built by a helper,
 * while the main thread collects table entries. Different 127.0.0.x source addresses play the part
 * of different machines. Sender threads are joined before the results are checked, and the
 * broadcast tests keep sending until a flag tells them that the searches are over.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/free_port.h"
#include "tests/support/wait_until.h"
#include "units/net/udpsearch.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a datagram with 16-bit fields, low byte first: kind at 0, mode at 2, length at 4, town
// name at 6, a number at 40 and the savegame name at 42. The len argument is merely written into
// the datagram, while size sets the bytes really sent, so a test can make the two disagree. Fields
// that don't fit into size are left out.
Bytes announcement(uint16_t kind, uint16_t mode, uint16_t len, const char* town, size_t size = 106) {
    Bytes d(size, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        if (at + 1 < d.size()) {
            d[at] = uint8_t(v);
            d[at + 1] = uint8_t(v >> 8);
        }
    };
    put16(0, kind);
    put16(2, mode);
    put16(4, len);
    if (d.size() >= 38) std::strncpy(reinterpret_cast<char*>(&d[6]), town, 32);
    if (d.size() >= 42) put16(40, 7531);
    if (d.size() >= 74) std::strncpy(reinterpret_cast<char*>(&d[42]), "save1", 32);
    // The tail bytes hold their own offset, so byte 105 reads 105 and a shifted copy would show.
    for (size_t i = 74; i < d.size(); ++i) d[i] = uint8_t(i);
    return d;
}

// True once something else holds the port (the search has bound it).
bool portTaken(int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(uint16_t(port));
    // errno is read before close, which may change it. A bind that fails for another reason
    // doesn't count as taken.
    bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
    close(fd);
    return taken;
}

// Sends from a loopback address of its own (127.0.0.x stands for a machine).
void sendFrom(const char* from, int port, const Bytes& d) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in src{}, dst{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, from, &src.sin_addr);
    // The source port stays 0, so the system picks one; the address alone tells the machines
    // apart.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src), 0);
    dst.sin_family = AF_INET;
    dst.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
    close(fd);
}

// The sender's probe may hold the port for a moment: search again then.
int search(int port, NetHostEntry* table, int size) {
    int n = -1;
    // Repeats on -1 alone: a count, 0 for an expired time limit or -2 ends the loop at once.
    for (int tries = 0; tries < 1000 && n == -1; ++tries) n = net_SearchHosts(port, 60000, table, size);
    return n;
}

}  // namespace

TEST(UdpSearch, OneEntryPerMachineInOrderAndBadDatagramsIgnored) {
    int port = tp_FreeLoopbackPort(SOCK_DGRAM);
    std::thread sender([port] {
        // A datagram sent before the port is bound would be lost, so sending waits for the search.
        tst_WaitUntil([&] { return portTaken(port); });
        sendFrom("127.0.0.2", port, announcement(1, 1, 105, "Wrong length"));
        sendFrom("127.0.0.2", port, announcement(2, 1, 106, "Wrong kind"));
        sendFrom("127.0.0.2", port, announcement(1, 2, 106, "Wrong mode"));
        sendFrom("127.0.0.2", port, announcement(1, 4, 106, "Short", 60));
        sendFrom("127.0.0.2", port, Bytes{1, 0, 1});
        sendFrom("127.0.0.3", port, announcement(1, 1, 106, "Lubeck"));
        // A second announcement from a known address neither takes another entry nor replaces the
        // first: entry 0 must still read Lubeck.
        sendFrom("127.0.0.3", port, announcement(1, 4, 106, "Again"));
        sendFrom("127.0.0.4", port, announcement(1, 4, 106, "Koln"));
        // For mode 1 the 42 bytes up to the end of the number are enough, whereas the mode 4
        // datagram of 60 bytes above is refused.
        sendFrom("127.0.0.2", port, announcement(1, 1, 106, "Bremen", 42));
    });
    NetHostEntry table[3];
    int n = search(port, table, 3);  // returns when the table is full
    sender.join();
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(table[0].address, "127.0.0.3");
    EXPECT_STREQ(table[1].address, "127.0.0.4");
    EXPECT_STREQ(table[2].address, "127.0.0.2");
    EXPECT_EQ(table[0].contents, NET_CONTENTS_NEW);
    EXPECT_STREQ(reinterpret_cast<char*>(table[0].record + NET_SETUP_TOWN), "Lubeck");
    EXPECT_EQ(table[0].record[40] | table[0].record[41] << 8, 7531);
    // Lubeck's datagram had all 106 bytes, with "save1" at 42, yet a mode 1 record keeps the first
    // 42 and zeros after them.
    for (int i = 42; i < NET_SETUP_SIZE; ++i) ASSERT_EQ(table[0].record[i], 0) << i;
    EXPECT_EQ(table[1].contents, NET_CONTENTS_SAVED);
    EXPECT_STREQ(reinterpret_cast<char*>(table[1].record + NET_SETUP_SAVEGAME), "save1");
    EXPECT_EQ(table[1].record[105], 105);
}

TEST(UdpSearch, TimeLimitTableSizeAndUnterminatedNames) {
    NetHostEntry table[2];
    // A table without room gives -2, which differs from the 0 of a search that found nobody in its
    // 10 milliseconds.
    EXPECT_EQ(net_SearchHosts(tp_FreeLoopbackPort(SOCK_DGRAM), 10, table, 0), -2);
    EXPECT_EQ(net_SearchHosts(tp_FreeLoopbackPort(SOCK_DGRAM), 10, table, 2), 0);

    int port = tp_FreeLoopbackPort(SOCK_DGRAM);
    std::thread sender([port] {
        tst_WaitUntil([&] { return portTaken(port); });
        Bytes d = announcement(1, 1, 106, "");
        std::memset(&d[6], 'A', 32);  // a name without its zero byte
        sendFrom("127.0.0.5", port, d);
    });
    int n = search(port, table, 1);
    sender.join();
    ASSERT_EQ(n, 1);
    // 32 letters arrive and 31 remain, since the last byte of the field has to be the terminator.
    EXPECT_EQ(std::strlen(reinterpret_cast<char*>(table[0].record + NET_SETUP_TOWN)), 31u);
}

// Names used in paths lose their unsafe characters; the announcement stays.
TEST(UdpSearch, UnsafeCharactersAreDroppedFromNames) {
    // Path separators, dots, colon, star and the control character go, while the umlaut stays. A
    // name of which nothing is left still yields an entry, with an empty name.
    struct Case {
        const char* from;
        uint16_t mode;
        const char* name;
        const char* kept;
    } cases[] = {
        {"127.0.0.6", 1, "Lübeck/Nord", "LübeckNord"},
        {"127.0.0.7", 1, "..\\..\\etc", "etc"},
        {"127.0.0.8", 4, "C:*Bremen\x01", "CBremen"},
        {"127.0.0.9", 4, "/", ""},
    };
    const int n = int(sizeof cases / sizeof cases[0]);
    int port = tp_FreeLoopbackPort(SOCK_DGRAM);
    std::thread sender([&] {
        tst_WaitUntil([&] { return portTaken(port); });
        for (const Case& c : cases) {
            Bytes d = announcement(1, c.mode, 106, c.name);
            // Replaces the helper's "save1" by the name under test; strncpy fills the rest of the
            // 32 bytes with zeros.
            if (c.mode == 4) std::strncpy(reinterpret_cast<char*>(&d[42]), c.name, 32);
            sendFrom(c.from, port, d);
        }
    });
    NetHostEntry table[n];
    int found = search(port, table, n);
    sender.join();
    ASSERT_EQ(found, n);
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        EXPECT_STREQ(table[i].address, c.from);
        EXPECT_STREQ(reinterpret_cast<char*>(table[i].record + NET_SETUP_TOWN), c.kept) << c.name;
        if (c.mode == 4) {
            EXPECT_STREQ(reinterpret_cast<char*>(table[i].record + NET_SETUP_SAVEGAME), c.kept) << c.name;
            EXPECT_EQ(table[i].record[105], 105);  // the rest of the record as sent
        }
        // Behind the shortened name the field must be zero to its end, so no dropped characters
        // linger there.
        for (int b = NET_SETUP_TOWN + int(strlen(c.kept)); b < NET_SETUP_TOWN + NET_SETUP_NAME_LEN; ++b)
            ASSERT_EQ(table[i].record[b], 0) << c.name;
    }
}

// Two searches on one machine listen on one port side by side.
TEST(UdpSearch, TwoSearchesShareThePort) {
    int port = tp_FreeLoopbackPort(SOCK_DGRAM);
    std::atomic<bool> done{false};
    NetHostEntry first[1], second[1];
    int n1 = 0, n2 = 0;
    std::thread a([&] { n1 = search(port, first, 1); });
    tst_WaitUntil([&] { return portTaken(port); });
    // Can call net_SearchHosts directly, because the port probing has ended and nothing but the
    // first search holds the port.
    std::thread b([&] { n2 = net_SearchHosts(port, 60000, second, 1); });
    std::thread sender([&] {
        net_OpenBroadcast(port);
        Bytes d = announcement(1, 1, 106, "Hamburg");
        // Sending repeats because the second search may bind late and miss earlier datagrams; the
        // flag is set after both searches have returned.
        while (!done) {
            net_SendBroadcast(d.data(), int(d.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        net_CloseBroadcast();
    });
    a.join();
    b.join();
    done = true;
    sender.join();
    EXPECT_EQ(n1, 1);
    EXPECT_EQ(n2, 1);
}

TEST(UdpBroadcast, DefaultAddressStaysOnThisMachine) {
    EXPECT_STREQ(net_GetBroadcastAddress(), "127.255.255.255");
    // Text that doesn't parse as an address is refused and leaves the former address in force.
    net_SetBroadcastAddress("not an address");
    EXPECT_STREQ(net_GetBroadcastAddress(), "127.255.255.255");
    int port = tp_FreeLoopbackPort(SOCK_DGRAM);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        tst_WaitUntil([&] { return portTaken(port); });
        net_OpenBroadcast(port);
        Bytes d = announcement(1, 1, 106, "Hamburg");
        while (!done) {
            net_SendBroadcast(d.data(), int(d.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        net_CloseBroadcast();
    });
    NetHostEntry table[1];
    int n = search(port, table, 1);
    done = true;
    sender.join();
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(reinterpret_cast<char*>(table[0].record + NET_SETUP_TOWN), "Hamburg");
}
