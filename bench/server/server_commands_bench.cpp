// Commands per second through the server's game pass: eight loopback players each send
// a batch of commands (changes of a shared person's field, every fourth one a person
// created and changed by placeholder); the server receives them, stamps, executes them
// against its model and relays each to all eight, and every player reads his copies.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "bench/support/bench_main.h"
#include "server/srv_conn.h"
#include "server/srv_execute.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_record.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

constexpr int kPlayers = 8;
constexpr int kBatch = 64;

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

cm_Command delta(int32_t thing, int offset, int32_t value)
{
    cm_Command r = cm_Blank(CM_APPLY_DELTA);
    cm_SetI32(&r, 16, thing);
    cm_SetU8(&r, 20, 1);
    cm_SetU8(&r, 21, 4);
    cm_SetU8(&r, 22, 1);
    cm_SetU16(&r, 23, uint16_t(offset));
    cm_SetI32(&r, 25, value);
    r.length = uint16_t(cm_WireLength(&r));
    return r;
}

cm_Command createPerson(int age)
{
    cm_Command r = cm_Blank(11);
    cm_SetU8(&r, 20, AI_NPC);
    cm_SetI32(&r, 21, -1);
    cm_SetI32(&r, 25, -1);
    cm_SetU16(&r, 29, uint16_t(age));
    cm_SetI32(&r, 31, -1);
    cm_SetU8(&r, 35, 4);
    cm_SetU8(&r, 37, 2);
    r.length = uint16_t(cm_WireLength(&r));
    return r;
}

void BM_CommandsFromEightPlayers(benchmark::State& state)
{
    TinyTown town;
    if (!tt_OpenModel(ProtoFiles::stocked()) || !tt_Build(&town, 99)) {
        state.SkipWithError("no model");
        return;
    }
    const int32_t shared = SpielerTab[town.rivale].id;
    srv_ResetConnections();
    srv_ResetExecution();
    srv_SetListenAddress("127.0.0.1");
    if (srv_OpenListenSocket(0) < 0) {
        state.SkipWithError("no listening socket");
        return;
    }
    std::vector<int> peers;
    for (int i = 0; i < kPlayers; ++i) {
        peers.push_back(connectLoopback(srv_ListenPort()));
        for (int tries = 0; tries < 100000 && srv_Conn(i)->flags == 0; ++tries)
            srv_AcceptConnection();
        srv_Conn(i)->flags = SRV_USED | SRV_STARTED | SRV_SEND_IDLE;
    }
    // Each player's batch as the bytes it sends.
    std::vector<std::vector<uint8_t>> batch(kPlayers);
    long expectBytes = 0;
    for (int p = 0; p < kPlayers; ++p) {
        for (int i = 0; i < kBatch; ++i) {
            cm_Command r;
            if (i % 8 == 3)
                r = createPerson(20 + p);
            else if (i % 8 == 4)
                r = delta(-2, offsetof(Spieler, wert492), i);
            else
                r = delta(shared, offsetof(Spieler, wirtschaft), p * 1000 + i);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
            batch[size_t(p)].insert(batch[size_t(p)].end(), b, b + r.length);
        }
        expectBytes += long(batch[size_t(p)].size());
    }
    std::vector<uint8_t> sink(1 << 16);
    for (auto _ : state) {
        // The town as it was, so that the persons made never fill the table.
        state.PauseTiming();
        tt_Build(&town, 99);
        state.ResumeTiming();
        std::vector<size_t> sent(kPlayers, 0);
        std::vector<long> got(kPlayers, 0);
        int done = 0;
        // Every command is accepted and reaches all eight; a refused one would leave
        // the others short, which ends the run instead of waiting.
        for (int pass = 0; done < kPlayers; ++pass) {
            if (pass > 200000) {
                state.SkipWithError("commands were refused or lost");
                break;
            }
            for (int p = 0; p < kPlayers; ++p) {
                std::vector<uint8_t>& b = batch[size_t(p)];
                if (sent[size_t(p)] < b.size()) {
                    ssize_t n = send(peers[size_t(p)], b.data() + sent[size_t(p)], b.size() - sent[size_t(p)],
                                     MSG_NOSIGNAL);
                    if (n > 0)
                        sent[size_t(p)] += size_t(n);
                }
            }
            srv_ProcessRequests();
            if (srv_ExecCommands() < 0) {
                state.SkipWithError("an outgoing pool is full");
                break;
            }
            srv_SendAll();
            for (int p = 0; p < kPlayers; ++p) {
                if (got[size_t(p)] >= expectBytes)
                    continue;
                ssize_t n = recv(peers[size_t(p)], sink.data(), sink.size(), 0);
                if (n > 0 && (got[size_t(p)] += n) >= expectBytes)
                    ++done;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPlayers * kBatch);
    state.counters["commands/s"] =
        benchmark::Counter(double(state.iterations()) * kPlayers * kBatch, benchmark::Counter::kIsRate);
    for (int fd : peers)
        close(fd);
    srv_ResetConnections();
}

}  // namespace

BENCHMARK(BM_CommandsFromEightPlayers)->Unit(benchmark::kMillisecond);
OST_BENCH_MAIN();
