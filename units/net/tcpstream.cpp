#include "units/net/tcpstream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "base/error.h"

int nt_Socket = -1;
uint8_t* nt_RecvPacket = nullptr;
uint8_t* nt_SendPacket = nullptr;
int nt_Lost = 0;

namespace {

enum : unsigned { kWouldBlock = 10035 };

uint16_t g_recvPos = 0;
uint16_t g_sendPos = 0;
char g_localAddress[64];
bool g_localKnown = false;

void logText(const char* text, unsigned long line) {
    err_LogLine(__FILE__, line, text, ERR_CH_ERROR);
}

void closeSocket(int fd) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

uint16_t packetLength(const uint8_t* p) { return by_GetU16(p + 1); }

// A failed receive or send: would-block is no error; anything else is
// logged and closes the connection.
int failed(int err) {
    unsigned code = nt_ErrorCode(err);
    if (code == kWouldBlock) return 0;
    nt_WinsockError(code);
    nt_Close();
    return 1;
}

// One receive of up to want bytes into the packet. -1: go on; else the
// result of nt_Recv.
int receive(size_t want) {
    ssize_t got;
    do {
        got = recv(nt_Socket, nt_RecvPacket + g_recvPos, want, 0);
    } while (got < 0 && errno == EINTR);
    if (got == 0) {
        nt_Close();
        return 1;
    }
    if (got < 0) return failed(errno);
    g_recvPos = uint16_t(g_recvPos + got);
    return -1;
}

}  // namespace

unsigned nt_ErrorCode(int err) {
    switch (err) {
        case EINTR: return 10004;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case EINPROGRESS: return kWouldBlock;
        case EALREADY: return 10037;
        case EBADF:
        case ENOTSOCK: return 10038;
        case EMSGSIZE: return 10040;
        case EOPNOTSUPP: return 10045;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ENETRESET: return 10052;
        case ECONNABORTED: return 10053;
        case EPIPE:
        case ECONNRESET: return 10054;
        case ENOBUFS: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case ESHUTDOWN: return 10058;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTUNREACH: return 10065;
        default: return 10000u + unsigned(err);
    }
}

void nt_WinsockError(unsigned code) {
    switch (code) {
        case 10004: logText("WSAEINTR: The (blocking) call was canceled through WSACancelBlockingCall.", __LINE__); break;
        case 10014: logText("WSAEFAULT: The buf parameter is not completely contained in a valid part of the user address space", __LINE__); break;
        case 10022: logText("WSAEINVAL: The socket has not been bound with bind, or an unknown flag was specified, or MSG_OOB was specified for a socket with SO_OOBINLINE enabled or (for byte stream sockets only) len was zero or negative.", __LINE__); break;
        case 10035: logText("WSAEWOULDBLOCK: The socket is marked as nonblocking and the receive operation would block.", __LINE__); break;
        case 10036: logText("WSAEINPROGRESS: A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a callback function.", __LINE__); break;
        case 10038: logText("WSAENOTSOCK: The descriptor is not a socket.", __LINE__); break;
        case 10040: logText("WSAEMSGSIZE: The message was too large to fit into the specified buffer and was truncated.", __LINE__); break;
        case 10045: logText("WSAEOPNOTSUPP: MSG_OOB was specified, but the socket is not stream-style such as type SOCK_STREAM, OOB data is not supported in the communication domain associated with this socket, or the socket is unidirectional and supports only send operations.", __LINE__); break;
        case 10050: logText("WSAENETDOWN: The network subsystem has failed!", __LINE__); break;
        case 10052: logText("WSAENETRESET: The connection has been broken due to the keep-alive activity detecting a failure while the operation was in progress.", __LINE__); break;
        case 10053: logText("WSAECONNABORTED: The virtual circuit was terminated due to a time-out or other failure. The application should close the socket as it is no longer usable.", __LINE__); break;
        case 10054: logText("WSAECONNRESET: The virtual circuit was reset by the remote side executing a hard or abortive close. The application should close the socket as it is no longer usable. On a UPD-datagram socket this error would indicate that a previous send operation resulted in an ICMP >Port Unreachable< message.", __LINE__); break;
        case 10057: logText("WSAENOTCONN: The socket is not connected.", __LINE__); break;
        case 10058: logText("WSAESHUTDOWN: The socket has been shut down; it is not possible to receive on a socket after shutdown has been invoked with how set to SD_RECEIVE or SD_BOTH.", __LINE__); break;
        case 10060: logText("WSAETIMEDOUT: The connection has been dropped because of a network failure or because the peer system failed to respond.", __LINE__); break;
        case 10093: logText("WSANOTINITIALISED", __LINE__); break;
        default: {
            char text[64];
            snprintf(text, sizeof text, "Unknown winsock error %u!!!", code);
            logText(text, __LINE__);
            break;
        }
    }
}

int nt_Connect(const char* host, int port) {
    if (nt_Socket != -1) closeSocket(nt_Socket);  // a new connection replaces the old one
    nt_RecvPacket = nullptr;
    nt_SendPacket = nullptr;
    g_recvPos = 0;
    g_sendPos = 0;
    nt_Lost = 0;
    nt_Socket = -1;
    if (!host || port <= 0 || port > 65535) return -1;

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int on = 1;
    linger lg = {0, 0};
    int rcv = NT_RECV_BUFFER, snd = NT_SEND_BUFFER;
    int flags = 0;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &snd, sizeof snd) != 0 ||
        // Packets are small and answered: never hold one back for the next.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        (flags = fcntl(fd, F_GETFL, 0)) < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        closeSocket(fd);
        return -1;
    }

    sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
        addrinfo hints, *res = nullptr;
        memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
            if (res) freeaddrinfo(res);
            close(fd);
            return -1;  // not resolved: no log line
        }
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        freeaddrinfo(res);
    }

    int err = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        err = errno;
        if (err == EINPROGRESS || err == EINTR) {
            err = ETIMEDOUT;
            for (int i = 0; i < 16; ++i) {
                pollfd p = {fd, POLLOUT, 0};
                int r = poll(&p, 1, 500);
                if (r < 0) {
                    if (errno == EINTR) continue;
                    err = errno;
                    break;
                }
                if (r == 0) continue;
                // Writable is not yet connected: a refused connect is
                // writable too.
                int soErr = 0;
                socklen_t len = sizeof soErr;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0) soErr = errno;
                err = soErr;
                break;
            }
        }
    }
    if (err == 0) {
        nt_Socket = fd;
        return fd;
    }
    nt_WinsockError(nt_ErrorCode(err));
    closeSocket(fd);
    return -1;
}

int nt_Recv() {
    if (nt_Socket < 0) return 1;
    if (!nt_RecvPacket) return 0;
    if (g_recvPos < NT_HEADER_SIZE) {
        int r = receive(NT_HEADER_SIZE - g_recvPos);
        if (r >= 0) return r;
        if (g_recvPos < NT_HEADER_SIZE) return 0;
        uint16_t len = packetLength(nt_RecvPacket);
        if (nt_RecvPacket[0] > NT_MAX_TYPE || len < NT_MIN_PACKET || len > NT_MAX_PACKET) {
            char text[96];
            snprintf(text, sizeof text, "nt_Recv(): invalid packet header (type %u, length %u)",
                     nt_RecvPacket[0], len);
            logText(text, __LINE__);
            nt_Close();
            return 1;
        }
    }
    uint16_t len = packetLength(nt_RecvPacket);
    if (g_recvPos < len) {
        int r = receive(size_t(len - g_recvPos));
        if (r >= 0) return r;
    }
    if (g_recvPos >= len) {
        nt_RecvPacket = nullptr;
        g_recvPos = 0;
    }
    return 0;
}

int nt_Send() {
    if (nt_Socket < 0) return 1;
    if (!nt_SendPacket) return 0;
    uint16_t len = packetLength(nt_SendPacket);
    if (len < NT_MIN_PACKET || len > NT_MAX_PACKET || nt_SendPacket[0] > NT_MAX_TYPE) {
        // Never put a packet on the wire that the peer must refuse.
        char text[96];
        snprintf(text, sizeof text, "nt_Send(): invalid packet (type %u, length %u) dropped",
                 nt_SendPacket[0], len);
        logText(text, __LINE__);
        nt_SendPacket = nullptr;
        g_sendPos = 0;
        return 0;
    }
    ssize_t sent;
    do {
        sent = send(nt_Socket, nt_SendPacket + g_sendPos, size_t(len - g_sendPos), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return failed(errno);
    g_sendPos = uint16_t(g_sendPos + sent);
    if (g_sendPos >= len) {
        nt_SendPacket = nullptr;
        g_sendPos = 0;
    }
    return 0;
}

void nt_Close() {
    if (nt_Socket != -1) {
        closeSocket(nt_Socket);
        nt_Socket = -1;
        nt_Lost = 1;
    }
    g_recvPos = 0;
    g_sendPos = 0;
}

const char* nt_LocalAddress() {
    if (g_localKnown) return g_localAddress;
    g_localAddress[0] = 0;
    char name[256];
    if (gethostname(name, sizeof name) == 0) {
        name[sizeof name - 1] = 0;
        addrinfo hints, *res = nullptr;
        memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        if (getaddrinfo(name, nullptr, &hints, &res) == 0 && res) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr,
                      g_localAddress, sizeof g_localAddress);
            g_localKnown = true;
        }
        if (res) freeaddrinfo(res);
    }
    return g_localAddress;
}
