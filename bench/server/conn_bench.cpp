// Records per second through the server's connection table: one peer sends a batch of
// records, the server receives and dispatches them, relays each to all eight loopback
// peers (the sender included) and every peer reads its copies.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "bench/support/bench_main.h"
#include "server/srv_conn.h"

namespace {

constexpr int kPeers = 8;
constexpr int kBatch = 256;

// The socket is non-blocking, so connect returns without waiting for the handshake; the caller
// polls the accepting side instead. Later send and recv calls on it return at once too.
int connectLoopback(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

void serverPass()
{
    srv_ProcessRequests();
    for (int s = 0; s < kPeers; ++s)
        while (cm_Command* r = srv_FirstRCommand(s)) {
            for (int to = 0; to < kPeers; ++to)
                srv_PutConnSCommand(to, r);
            // Freed only after the last of the eight puts has read r; freeing it also lets
            // srv_FirstRCommand move on to the next record.
            srv_FreeConnRCommand(s, r);
        }
    srv_SendAll();
}

void BM_RelayToEightPeers(benchmark::State& state)
{
    const int length = int(state.range(0));
    srv_ResetConnections();
    srv_SetListenAddress("127.0.0.1");
    // Port 0 lets the system pick a free port, which srv_ListenPort then gives to the peers.
    if (srv_OpenListenSocket(0) < 0) {
        state.SkipWithError("no listening socket");
        return;
    }
    std::vector<int> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(connectLoopback(srv_ListenPort()));
        // The next peer connects only after this slot is taken or the tries run out, which keeps
        // peers[i] paired with connection i.
        for (int tries = 0; tries < 100000 && srv_Conn(i)->flags == 0; ++tries)
            srv_AcceptConnection();
        srv_Conn(i)->flags = SRV_USED | SRV_SEND_IDLE;
    }
    cm_Command r{};
    r.type = length == 145 ? 9 : 28;
    r.length = uint16_t(length);
    std::vector<uint8_t> batch(size_t(length) * kBatch);
    // Packs the records back to back, each cut to its length: 256 of 20 bytes make 5120 bytes, of
    // 145 bytes 37120.
    for (int i = 0; i < kBatch; ++i)
        std::memcpy(&batch[size_t(i) * length], &r, size_t(length));
    std::vector<uint8_t> sink(1 << 16);
    const long want = long(length) * kBatch;
    for (auto _ : state) {
        size_t sent = 0;
        std::vector<long> got(kPeers, 0);
        int done = 0;
        while (done < kPeers) {
            // A send may take part of the batch or nothing; sent keeps the position, and the rest
            // follows in later passes while the server drains its side.
            if (sent < batch.size()) {
                ssize_t n = send(peers[0], batch.data() + sent, batch.size() - sent, MSG_NOSIGNAL);
                if (n > 0)
                    sent += size_t(n);
            }
            serverPass();
            for (int p = 0; p < kPeers; ++p) {
                // A peer that has all its bytes is skipped, so done counts it once.
                if (got[p] >= want)
                    continue;
                ssize_t n = recv(peers[p], sink.data(), sink.size(), 0);
                // n is added only when positive, so the -1 of an empty non-blocking socket leaves
                // the total alone.
                if (n > 0 && (got[p] += n) >= want)
                    ++done;
            }
        }
    }
    // Items are the records sent, 256 an iteration; relayed/s counts the copies, 2048 an
    // iteration.
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["relayed/s"] =
        benchmark::Counter(double(state.iterations()) * kBatch * kPeers, benchmark::Counter::kIsRate);
    for (int fd : peers)
        close(fd);
    srv_ResetConnections();
}

}  // namespace

BENCHMARK(BM_RelayToEightPeers)->Arg(20)->Arg(145)->Unit(benchmark::kMillisecond);
OST_BENCH_MAIN();
