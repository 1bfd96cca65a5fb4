/*
 * Moves length-framed packets over one non-blocking TCP connection, piece by piece. After
 * nt_Connect succeeds, the caller sets nt_RecvPacket or nt_SendPacket and calls nt_Recv or nt_Send
 * repeatedly; the pointer turns null when that packet is finished. Progress is kept in static
 * positions between calls, without locking. Socket errors are translated to Winsock numbers for
 * the log, and a fatal one closes the connection and sets nt_Lost.
 */
#include "units/net/tcpstream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/net_socket.h"
#include "base/error.h"

int nt_Socket = -1;
uint8_t* nt_RecvPacket = nullptr;
uint8_t* nt_SendPacket = nullptr;
int nt_Lost = 0;

namespace {

enum : unsigned { kWouldBlock = 10035 };

// Bytes of the current packet already moved in each direction. They outlive a call, so a partly
// moved packet resumes where it stopped.
uint16_t g_recvPos = 0;
uint16_t g_sendPos = 0;
char g_localAddress[64];
bool g_localKnown = false;

void logText(const char* text, unsigned long line) {
    err_LogLine(__FILE__, line, text, ERR_CH_ERROR);
}

void closeSocket(int fd) {
    pl_SockShutdown(fd);
    pl_SockClose(fd);
}

// Skips the type byte and reads the two length bytes, so it may be used only once the whole header
// is present. Bytes 5, 10, 0 give length 10.
uint16_t packetLength(const uint8_t* p) { return by_GetU16(p + 1); }

// A failed receive or send: would-block is no error; anything else is
// logged and closes the connection.
int failed(int err) {
    unsigned code = nt_ErrorCode(err);
    // nt_ErrorCode maps EAGAIN, EWOULDBLOCK and EINPROGRESS to this one number, so all three leave
    // the connection open.
    if (code == kWouldBlock) return 0;
    nt_WinsockError(code);
    nt_Close();
    return 1;
}

// One receive of up to want bytes into the packet. -1: go on; else the
// result of nt_Recv.
int receive(size_t want) {
    int got = pl_SockRecv(nt_Socket, nt_RecvPacket + g_recvPos, int(want));
    // Zero bytes means the peer has ended the stream. It can't stem from an empty request, because
    // both callers ask for at least one byte.
    if (got == 0) {
        nt_Close();
        return 1;
    }
    if (got == PL_SOCK_WOULD_BLOCK) return 0;
    if (got < 0) return failed(pl_SockError());
    g_recvPos = uint16_t(g_recvPos + got);
    return -1;
}

}  // namespace

// Several errno values may share one number, as EPIPE and ECONNRESET do. An unlisted value is
// added to 10000, so the log still shows which errno it was.
unsigned nt_ErrorCode(int err) {
    switch (err) {
        case EINTR: return 10004;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Where both names have the same value, a second case label would not compile.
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

// Codes without a text here, such as 10061 for a refused connect, reach the default and are logged
// by number.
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

// Returns the socket, or -1 on failure, and may block for about eight seconds while connecting.
// The old connection is dropped even when the new arguments are refused. Both packet pointers are
// cleared, so the caller must set them after this call.
int nt_Connect(const char* host, int port) {
    if (nt_Socket != -1) closeSocket(nt_Socket);  // a new connection replaces the old one
    nt_RecvPacket = nullptr;
    nt_SendPacket = nullptr;
    g_recvPos = 0;
    g_sendPos = 0;
    nt_Lost = 0;
    nt_Socket = -1;
    if (!host || port <= 0 || port > 65535) return -1;

    int fd = pl_TcpSocket();
    if (fd < 0) return -1;
    // The options are set before connecting, since TCP settles its window scaling during the
    // handshake. The first one that fails ends the attempt.
    if (pl_SockReuseAddress(fd) != 0 || pl_SockNoLinger(fd) != 0 ||
        pl_SockRecvBuffer(fd, NT_RECV_BUFFER) != 0 || pl_SockSendBuffer(fd, NT_SEND_BUFFER) != 0 ||
        // Packets are small and answered: never hold one back for the next.
        pl_SockNoDelay(fd) != 0 || pl_SockNonBlocking(fd) != 0) {
        closeSocket(fd);
        return -1;
    }

    pl_NetAddr addr = {0, uint16_t(port)};
    // The host is tried as a numeric address first; only if that fails is the name looked up.
    if (!pl_AddrParse(host, &addr.ip) && !pl_AddrLookup(host, &addr.ip)) {
        pl_SockClose(fd);
        return -1;  // not resolved: no log line
    }

    int err = 0;
    if (pl_SockConnect(fd, addr) != 0) {
        err = pl_SockError();
        // A non-blocking connect normally reports that it is still under way, and an interrupted
        // one also carries on in the background, so both are waited for.
        if (err == EINPROGRESS || err == EINTR) {
            // Stands as the result if all 16 waits of 500 ms pass without an answer. An
            // interrupted wait uses up one of the 16 tries too.
            err = ETIMEDOUT;
            for (int i = 0; i < 16; ++i) {
                int r = pl_SockWaitWritable(fd, 500);
                if (r < 0) {
                    if (pl_SockError() == EINTR) continue;
                    err = pl_SockError();
                    break;
                }
                if (r == 0) continue;
                // Writable is not yet connected: a refused connect is
                // writable too.
                err = pl_SockPendingError(fd);
                break;
            }
        }
    }
    if (err == 0) {
        // Published only once connected; until then nt_Recv and nt_Send see -1 and return 1.
        nt_Socket = fd;
        return fd;
    }
    nt_WinsockError(nt_ErrorCode(err));
    closeSocket(fd);
    return -1;
}

// Reads the header, then the body, with at most one receive for each per call. A result of 0 does
// not mean a packet has arrived; the caller must check whether nt_RecvPacket has become null.
int nt_Recv() {
    if (nt_Socket < 0) return 1;
    if (!nt_RecvPacket) return 0;
    if (g_recvPos < NT_HEADER_SIZE) {
        // Asks only for the missing header bytes, so nothing belonging to the body or the next
        // packet is taken early.
        int r = receive(NT_HEADER_SIZE - g_recvPos);
        if (r >= 0) return r;
        if (g_recvPos < NT_HEADER_SIZE) return 0;
        uint16_t len = packetLength(nt_RecvPacket);
        // Checked before the body is read, because the length decides how much is written into the
        // 145-byte buffer. After a bad header the start of the next packet can't be found in the
        // stream, so the connection is closed.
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
        // With length 10 and the header in, this asks for 7 bytes. If 4 arrive, the position is 7
        // and the next call asks for 3.
        int r = receive(size_t(len - g_recvPos));
        if (r >= 0) return r;
    }
    if (g_recvPos >= len) {
        // Hands the full buffer back. The caller needs its own pointer to it, and must set
        // nt_RecvPacket again before more is read.
        nt_RecvPacket = nullptr;
        g_recvPos = 0;
    }
    return 0;
}

int nt_Send() {
    if (nt_Socket < 0) return 1;
    if (!nt_SendPacket) return 0;
    // Read again on every call, so the packet must stay unchanged until nt_SendPacket is null.
    uint16_t len = packetLength(nt_SendPacket);
    if (len < NT_MIN_PACKET || len > NT_MAX_PACKET || nt_SendPacket[0] > NT_MAX_TYPE) {
        // Never put a packet on the wire that the peer must refuse.
        char text[96];
        snprintf(text, sizeof text, "nt_Send(): invalid packet (type %u, length %u) dropped",
                 nt_SendPacket[0], len);
        logText(text, __LINE__);
        // Dropping also clears the pointer and returns 0, so to the caller it looks like a
        // finished send; only the log tells them apart.
        nt_SendPacket = nullptr;
        g_sendPos = 0;
        return 0;
    }
    int sent = pl_SockSend(nt_Socket, nt_SendPacket + g_sendPos, len - g_sendPos);
    if (sent == PL_SOCK_WOULD_BLOCK) return 0;
    if (sent < 0) return failed(pl_SockError());
    // The socket may accept only part: of 100 bytes with 60 taken, the next call sends the last
    // 40.
    g_sendPos = uint16_t(g_sendPos + sent);
    if (g_sendPos >= len) {
        nt_SendPacket = nullptr;
        g_sendPos = 0;
    }
    return 0;
}

// May be called repeatedly: nt_Lost is set only when a socket was really open. The packet pointers
// are left alone, but the positions return to zero.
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
    uint32_t ip;
    if (pl_HostName(name, sizeof name) && pl_AddrLookup(name, &ip)) {
        pl_AddrFormat(ip, g_localAddress, sizeof g_localAddress);
        // Set only on success, so a failed lookup returns an empty text and is tried again on the
        // next call.
        g_localKnown = true;
    }
    return g_localAddress;
}
