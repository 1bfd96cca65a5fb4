// IPv4 sockets over the POSIX calls: TCP and UDP, options, readiness wait,
// address text and name look-up.
#include "platform/net_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Wraps the POSIX socket calls so that callers see host-order addresses and small result codes.
// Addresses pass through toSockaddr on the way in and fromSockaddr on the way out, and the four
// transfer calls retry on EINTR and hand their result to moved, which sorts failures by errno. No
// state is kept besides errno itself, so pl_SockError has to be read before another call changes
// it. A non-blocking connect runs in steps: pl_SockConnect, then pl_SockWaitWritable, then
// pl_SockPendingError for the outcome.
int setInt(int s, int level, int name, int value)
{
    return setsockopt(s, level, name, &value, sizeof value) == 0 ? 0 : -1;
}

sockaddr_in toSockaddr(pl_NetAddr a)
{
    sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(a.ip);
    out.sin_port = htons(a.port);
    return out;
}

pl_NetAddr fromSockaddr(const sockaddr_in& a)
{
    return pl_NetAddr{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

// Has to run directly after the system call, while errno still belongs to it. Zero passes through
// as a count, so the caller can tell a closed stream from a failure.
int moved(ssize_t n)
{
    if (n >= 0)
        return int(n);
    return errno == EAGAIN || errno == EWOULDBLOCK ? PL_SOCK_WOULD_BLOCK : PL_SOCK_FAILED;
}

}  // namespace

int pl_TcpSocket()
{
    return socket(AF_INET, SOCK_STREAM, 0);
}

int pl_UdpSocket()
{
    return socket(AF_INET, SOCK_DGRAM, 0);
}

int pl_SockReuseAddress(int s)
{
    return setInt(s, SOL_SOCKET, SO_REUSEADDR, 1);
}

int pl_SockNoLinger(int s)
{
    // Zeroed means lingering is off: close does not wait, and the kernel goes on sending what is
    // queued.
    linger off{};
    return setsockopt(s, SOL_SOCKET, SO_LINGER, &off, sizeof off) == 0 ? 0 : -1;
}

int pl_SockRecvBuffer(int s, int bytes)
{
    return setInt(s, SOL_SOCKET, SO_RCVBUF, bytes);
}

int pl_SockSendBuffer(int s, int bytes)
{
    return setInt(s, SOL_SOCKET, SO_SNDBUF, bytes);
}

int pl_SockNoDelay(int s)
{
    return setInt(s, IPPROTO_TCP, TCP_NODELAY, 1);
}

int pl_SockBroadcast(int s)
{
    return setInt(s, SOL_SOCKET, SO_BROADCAST, 1);
}

int pl_SockNonBlocking(int s)
{
    // The present flags are read first and or-ed back, as F_SETFL replaces the whole set of status
    // flags.
    int flags = fcntl(s, F_GETFL, 0);
    return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0 ? 0 : -1;
}

int pl_SockBind(int s, pl_NetAddr local)
{
    sockaddr_in a = toSockaddr(local);
    return bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : -1;
}

int pl_SockListen(int s, int backlog)
{
    return listen(s, backlog) == 0 ? 0 : -1;
}

int pl_SockLocalAddress(int s, pl_NetAddr* out)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return -1;
    if (out)
        *out = fromSockaddr(a);
    return 0;
}

int pl_SockAccept(int s)
{
    int fd = accept(s, nullptr, nullptr);
    return fd >= 0 ? fd : -1;
}

namespace {

// Compares fields still in network order, which is enough for equality. The family test rejects
// IPv6 and Unix sockets, whose bytes would mean something else in this structure.
bool sameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_family == AF_INET && b.sin_family == AF_INET && a.sin_port == b.sin_port &&
           a.sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

bool pl_SockPeerInProcess(int s)
{
    sockaddr_in local{}, peer{};
    socklen_t n = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &n) != 0 || local.sin_family != AF_INET)
        return false;
    n = sizeof peer;
    if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &n) != 0)
        return false;
    // The other end is ours when one of our descriptors is bound where the peer is and
    // connected to where we are.
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long fd = std::strtol(e->d_name, &end, 10);
        // Skips names that are not numbers, such as "." and "..", then s itself and the descriptor
        // that opendir is using for this walk.
        if (end == e->d_name || *end != 0 || fd == s || fd == dirfd(d))
            continue;
        struct stat st;
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_in a{}, b{};
        socklen_t na = sizeof a, nb = sizeof b;
        if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&a), &na) == 0 && sameAddress(a, peer) &&
            getpeername(int(fd), reinterpret_cast<sockaddr*>(&b), &nb) == 0 && sameAddress(b, local)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

int pl_SockConnect(int s, pl_NetAddr to)
{
    sockaddr_in a = toSockaddr(to);
    return connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : -1;
}

int pl_SockWaitWritable(int s, int ms)
{
    pollfd p = {s, POLLOUT, 0};
    int r = poll(&p, 1, ms);
    // poll also returns a positive count for an error or hang-up, so 1 after a connect means it
    // has ended, not that it succeeded. A negative ms waits without limit.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int pl_SockPendingError(int s)
{
    int err = 0;
    socklen_t len = sizeof err;
    // If the query itself fails, for example on a bad descriptor, its own errno stands in for the
    // socket's error.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    return err;
}

int pl_SockRecv(int s, void* to, int n)
{
    ssize_t got;
    do {
        got = recv(s, to, size_t(n), 0);
    } while (got < 0 && errno == EINTR);
    return moved(got);
}

int pl_SockSend(int s, const void* from, int n)
{
    ssize_t put;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE failure. A stream may
        // take fewer than n bytes, and the caller has to send the rest.
        put = send(s, from, size_t(n), MSG_NOSIGNAL);
    } while (put < 0 && errno == EINTR);
    return moved(put);
}

int pl_SockRecvFrom(int s, void* to, int n, pl_NetAddr* from)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ssize_t got;
    do {
        // A datagram longer than n is cut to n and its remainder is lost.
        got = recvfrom(s, to, size_t(n), 0, reinterpret_cast<sockaddr*>(&a), &len);
    } while (got < 0 && errno == EINTR);
    if (got >= 0 && from)
        *from = fromSockaddr(a);
    return moved(got);
}

int pl_SockSendTo(int s, const void* from, int n, pl_NetAddr to)
{
    sockaddr_in a = toSockaddr(to);
    ssize_t put;
    do {
        put = sendto(s, from, size_t(n), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } while (put < 0 && errno == EINTR);
    return moved(put);
}

void pl_SockShutdown(int s)
{
    if (s >= 0)
        shutdown(s, SHUT_RDWR);
}

void pl_SockClose(int s)
{
    if (s >= 0)
        close(s);
}

int pl_SockError()
{
    return errno;
}

bool pl_AddrParse(const char* text, uint32_t* ip)
{
    in_addr a;
    // inet_pton wants all four decimal parts, so a short form such as "127.1" is refused.
    if (!text || inet_pton(AF_INET, text, &a) != 1)
        return false;
    if (ip)
        *ip = ntohl(a.s_addr);
    return true;
}

bool pl_AddrFormat(uint32_t ip, char* out, int size)
{
    in_addr a;
    a.s_addr = htonl(ip);
    return out && size > 0 && inet_ntop(AF_INET, &a, out, socklen_t(size)) != nullptr;
}

bool pl_AddrLookup(const char* host, uint32_t* ip)
{
    if (!host)
        return false;
    addrinfo hints, *res = nullptr;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    bool ok = getaddrinfo(host, nullptr, &hints, &res) == 0 && res;
    if (ok && ip)
        *ip = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
    if (res)
        freeaddrinfo(res);
    return ok;
}

bool pl_HostName(char* out, int size)
{
    if (!out || size <= 0 || gethostname(out, size_t(size)) != 0)
        return false;
    // gethostname need not write a terminator when it cuts a long name, so one is forced into the
    // last byte.
    out[size - 1] = 0;
    return true;
}
