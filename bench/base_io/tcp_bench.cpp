// TCP loopback throughput of framed 145-byte packets through the command
// stream (nt_Send / nt_Recv, non-blocking) against plain blocking sockets
// moving the same bytes, and the round of two packets out and the answer back
// (the lockstep pattern: tens of microseconds, not a delayed acknowledgement). At the end
// 1 M packets each way through both, in turn, and the ratios against their goal.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/support/bench_main.h"
#include "units/net/tcpstream.h"

namespace {

// Compares the nt_ command stream with plain blocking sockets over loopback. Each run opens its
// own listener, connects from the same thread, accepts, and gives the accepted end to a peer
// thread that drains, floods or answers while the run itself is timed. The stream's state lives in
// globals (nt_Socket, nt_SendPacket, nt_RecvPacket), so one stream connection is open at a time
// and each run closes it before the next. main runs the registered benchmarks first, then has bulk
// time both sides in turn and prints the ratios.
constexpr int kBatch = 1000;
constexpr size_t kPacket = NT_MAX_PACKET;

// Returns a listening socket and puts its port in *port. sin_port stays 0, so the kernel picks a
// free port, and getsockname reads back which one; the caller closes the socket.
int listenLoopback(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

int plainConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Buffer sizes go in before connect, because TCP settles its window scaling in the handshake
    // and a later, larger receive buffer could not be fully used.
    int rcv = NT_RECV_BUFFER, snd = NT_SEND_BUFFER;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &snd, sizeof snd);
    // No Nagle here either: the stream sends with TCP_NODELAY, like is set against like.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Lays n packets end to end, packet i at i * kPacket. Packet 107 starts with 1 (107 % 106), and
// its bytes from index 3 on run 110, 111 and so on, wrapping at 256.
std::vector<uint8_t> packets(int n) {
    std::vector<uint8_t> b(kPacket * size_t(n));
    for (int i = 0; i < n; ++i) {
        uint8_t* p = &b[kPacket * size_t(i)];
        p[0] = uint8_t(i % 106);
        // The length sits in bytes 1 and 2, low byte first, and counts the header too. One byte
        // holds it here, 145 and 0; a packet above 255 bytes would need p[2] as well.
        p[1] = uint8_t(kPacket);
        p[2] = 0;
        for (size_t k = 3; k < kPacket; ++k) p[k] = uint8_t(i + int(k));
    }
    return b;
}

// Peer that reads and drops everything until the connection closes.
void drain(int fd) {
    std::vector<uint8_t> buf(1 << 16);
    while (recv(fd, buf.data(), buf.size(), 0) > 0) {}
    close(fd);
}

// Peer that writes packets until the connection closes.
void flood(int fd) {
    std::vector<uint8_t> b = packets(kBatch);
    for (;;) {
        // MSG_NOSIGNAL matters here: the run ends by closing its end, and the failed send must
        // come back as an error instead of raising SIGPIPE, which would kill the process.
        ssize_t s = send(fd, b.data(), b.size(), MSG_NOSIGNAL);
        if (s <= 0) break;
    }
    close(fd);
}

// Waits at most 100 ms and ignores the outcome: callers loop and try the stream again, so a
// timeout costs just one more attempt.
void waitFor(int fd, short events) {
    pollfd p = {fd, events, 0};
    poll(&p, 1, 100);
}

void BM_StreamSend(benchmark::State& state) {
    int port = 0;
    int l = listenLoopback(&port);
    if (nt_Connect("127.0.0.1", port) < 0) {
        state.SkipWithError("connect failed");
        close(l);
        return;
    }
    std::thread peer(drain, accept(l, nullptr, nullptr));
    std::vector<uint8_t> b = packets(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            nt_SendPacket = &b[kPacket * size_t(i)];
            // nt_Send is retried until nt_SendPacket is null again, the sign that the stream has
            // taken the packet; until then poll waits for room in the socket.
            while (nt_SendPacket) {
                if (nt_Send() != 0) {
                    state.SkipWithError("connection lost");
                    break;
                }
                if (nt_SendPacket) waitFor(nt_Socket, POLLOUT);
            }
        }
    }
    // Close before join: drain leaves its loop when recv reports the closed connection, so joining
    // first would wait forever.
    nt_Close();
    peer.join();
    close(l);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(kPacket));
}

void BM_PlainSend(benchmark::State& state) {
    int port = 0;
    int l = listenLoopback(&port);
    int fd = plainConnect(port);
    std::thread peer(drain, accept(l, nullptr, nullptr));
    std::vector<uint8_t> b = packets(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const uint8_t* p = &b[kPacket * size_t(i)];
            size_t done = 0;
            while (done < kPacket) {
                ssize_t s = send(fd, p + done, kPacket - done, MSG_NOSIGNAL);
                if (s <= 0) break;
                done += size_t(s);
            }
        }
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
    peer.join();
    close(l);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(kPacket));
}

void BM_StreamRecv(benchmark::State& state) {
    int port = 0;
    int l = listenLoopback(&port);
    if (nt_Connect("127.0.0.1", port) < 0) {
        state.SkipWithError("connect failed");
        close(l);
        return;
    }
    std::thread peer(flood, accept(l, nullptr, nullptr));
    uint8_t buf[NT_MAX_PACKET];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            nt_RecvPacket = buf;
            // The mirror of sending: buf is offered through nt_RecvPacket, and the loop asks again
            // until nt_Recv has set it to null for a whole packet.
            while (nt_RecvPacket) {
                if (nt_Recv() != 0) {
                    state.SkipWithError("connection lost");
                    break;
                }
                if (nt_RecvPacket) waitFor(nt_Socket, POLLIN);
            }
        }
        benchmark::DoNotOptimize(buf[10]);
    }
    nt_Close();
    peer.join();
    close(l);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(kPacket));
}

void BM_PlainRecv(benchmark::State& state) {
    int port = 0;
    int l = listenLoopback(&port);
    int fd = plainConnect(port);
    std::thread peer(flood, accept(l, nullptr, nullptr));
    uint8_t buf[NT_MAX_PACKET];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // Header first, then the rest, as a framed reader must.
            if (recv(fd, buf, 3, MSG_WAITALL) != 3) break;
            // The length includes the 3 header bytes already read: 145 | 0 << 8 gives 145, leaving
            // 142 to fetch.
            size_t len = size_t(buf[1] | buf[2] << 8);
            if (recv(fd, buf + 3, len - 3, MSG_WAITALL) != ssize_t(len - 3)) break;
        }
        benchmark::DoNotOptimize(buf[10]);
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
    peer.join();
    close(l);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(kPacket));
}

// Peer that answers every two packets with one, as the server answers a request.
void answer(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<uint8_t> in(2 * kPacket), out = packets(1);
    // MSG_WAITALL gathers both packets, 290 bytes, before one answer goes out; a short count means
    // the connection has ended.
    while (recv(fd, in.data(), in.size(), MSG_WAITALL) == ssize_t(in.size()))
        if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size())) break;
    close(fd);
}

void BM_StreamRoundTrip(benchmark::State& state) {
    int port = 0;
    int l = listenLoopback(&port);
    if (nt_Connect("127.0.0.1", port) < 0) {
        state.SkipWithError("connect failed");
        close(l);
        return;
    }
    std::thread peer(answer, accept(l, nullptr, nullptr));
    std::vector<uint8_t> b = packets(2);
    uint8_t buf[NT_MAX_PACKET];
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            nt_SendPacket = &b[kPacket * size_t(i)];
            while (nt_SendPacket && nt_Send() == 0)
                if (nt_SendPacket) waitFor(nt_Socket, POLLOUT);
        }
        nt_RecvPacket = buf;
        while (nt_RecvPacket && nt_Recv() == 0)
            if (nt_RecvPacket) waitFor(nt_Socket, POLLIN);
        if (nt_Socket < 0) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    nt_Close();
    peer.join();
    close(l);
}

// Seconds to move n packets one way: through the stream or plain sockets, sending or
// receiving; a negative value when the connection failed.
double bulk(bool stream, bool sending, int n) {
    int port = 0;
    int l = listenLoopback(&port);
    int fd = stream ? nt_Connect("127.0.0.1", port) : plainConnect(port);
    if (fd < 0) {
        close(l);
        return -1;
    }
    std::thread peer(sending ? drain : flood, accept(l, nullptr, nullptr));
    std::vector<uint8_t> b = packets(kBatch);
    uint8_t buf[NT_MAX_PACKET];
    bool ok = true;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n && ok; ++i) {
        if (stream && sending) {
            nt_SendPacket = &b[kPacket * size_t(i % kBatch)];
            // ok is assigned inside the condition, so a failed call ends this loop and the packet
            // loop together.
            while (nt_SendPacket && (ok = nt_Send() == 0))
                if (nt_SendPacket) waitFor(nt_Socket, POLLOUT);
        } else if (stream) {
            nt_RecvPacket = buf;
            while (nt_RecvPacket && (ok = nt_Recv() == 0))
                if (nt_RecvPacket) waitFor(nt_Socket, POLLIN);
        } else if (sending) {
            ok = send(fd, &b[kPacket * size_t(i % kBatch)], kPacket, MSG_NOSIGNAL) == ssize_t(kPacket);
        } else {
            ok = recv(fd, buf, 3, MSG_WAITALL) == 3;
            size_t len = size_t(buf[1] | buf[2] << 8);
            ok = ok && recv(fd, buf + 3, len - 3, MSG_WAITALL) == ssize_t(len - 3);
        }
    }
    // The clock stops before the teardown. When sending, it covers handing the packets to the
    // kernel, not the peer's reading of the last of them.
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (stream) {
        nt_Close();
    } else {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
    peer.join();
    close(l);
    return ok ? s : -1;
}

}  // namespace

// Wall time is what counts: much of a run may pass asleep in poll or a blocking call, which the
// CPU time of this thread would leave out.
BENCHMARK(BM_StreamRoundTrip)->UseRealTime();
BENCHMARK(BM_StreamSend)->UseRealTime();
BENCHMARK(BM_PlainSend)->UseRealTime();
BENCHMARK(BM_StreamRecv)->UseRealTime();
BENCHMARK(BM_PlainRecv)->UseRealTime();

int main(int argc, char** argv) {
    bench_Start(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // 1 M packets each way in five rounds of 200,000; the best round of each side.
    const int kRound = bench_Quick() ? 2000 : 200000;
    const int rounds = bench_Quick() ? 1 : 5;
    std::printf("\n");
    for (bool sending : {true, false}) {
        // Indexed by the bool stream: best[1] is the stream, best[0] the plain sockets.
        double best[2] = {1e9, 1e9};
        for (int r = 0; r < rounds; ++r)
            for (bool stream : {true, false}) {
                double s = bulk(stream, sending, kRound);
                if (s < 0) return 1;
                best[stream] = std::min(best[stream], s);
            }
        // Scales seconds per round to milliseconds per million packets: 0.1 s for 200,000 packets
        // becomes 0.1 * 1e9 / 200000 = 500 ms. A ratio above 1 means the stream was slower.
        std::printf("%s 1 M packets: stream %.0f ms, plain %.0f ms: %.2fx (goal 1.1x)\n",
                    sending ? "sending  " : "receiving", best[1] * 1e9 / kRound, best[0] * 1e9 / kRound,
                    best[1] / best[0]);
    }
    return bench_End(0);
}
