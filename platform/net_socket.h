// IPv4 sockets: non-blocking TCP streams and UDP datagrams with broadcast.
// A socket is an int handle (-1 none); addresses and ports are in host
// order (127.0.0.1 is 0x7F000001), turned to network order on the wire.
// A failed call returns -1 (or PL_SOCK_FAILED) and pl_SockError() tells why.
#pragma once
#include <cstdint>

struct pl_NetAddr {
    uint32_t ip;
    uint16_t port;
};

enum : uint32_t { PL_IP_ANY = 0, PL_IP_LOOPBACK = 0x7F000001 };

// Results of a receive or send besides a byte count.
enum { PL_SOCK_WOULD_BLOCK = -1, PL_SOCK_FAILED = -2 };

// New sockets (blocking until pl_SockNonBlocking), -1 on failure.
int pl_TcpSocket();
int pl_UdpSocket();

// Options: 0 set, -1 failed.
int pl_SockReuseAddress(int s);
int pl_SockNoLinger(int s);               // close returns at once, unsent bytes still go
int pl_SockRecvBuffer(int s, int bytes);
int pl_SockSendBuffer(int s, int bytes);
int pl_SockNoDelay(int s);                // TCP: no packet held back for the next
int pl_SockBroadcast(int s);              // UDP: may send to a broadcast address
int pl_SockNonBlocking(int s);

int pl_SockBind(int s, pl_NetAddr local);
int pl_SockListen(int s, int backlog);
// The bound address (the port the system chose for port 0).
int pl_SockLocalAddress(int s, pl_NetAddr* out);
// A waiting connection, -1 when none (or on error). Its options are not inherited.
int pl_SockAccept(int s);
// Whether the other end of a connected TCP socket is a socket of this very process
// (a connection over the loopback from one of its own threads).
bool pl_SockPeerInProcess(int s);
// 0 connected; -1 otherwise: a non-blocking socket fails with EINPROGRESS
// (or EINTR) while the connection goes on, see pl_SockWaitWritable.
int pl_SockConnect(int s, pl_NetAddr to);
// 1 writable, 0 not within ms, -1 failed (EINTR included).
int pl_SockWaitWritable(int s, int ms);
// The error a pending connect ended with (0 none), read and cleared.
int pl_SockPendingError(int s);

// Bytes moved (> 0); 0 on a receive: the peer closed; PL_SOCK_WOULD_BLOCK;
// PL_SOCK_FAILED. An interrupted call is retried; a send never raises SIGPIPE.
int pl_SockRecv(int s, void* to, int n);
int pl_SockSend(int s, const void* from, int n);
// One datagram: its bytes (0 is an empty datagram), PL_SOCK_WOULD_BLOCK or
// PL_SOCK_FAILED; from gets the sender when not null.
int pl_SockRecvFrom(int s, void* to, int n, pl_NetAddr* from);
int pl_SockSendTo(int s, const void* from, int n, pl_NetAddr to);

// Ends both directions of a connection (nothing for -1).
void pl_SockShutdown(int s);
// Frees the handle (nothing for -1).
void pl_SockClose(int s);

// The errno of the last failed call on this thread.
int pl_SockError();

// Dotted IPv4 ("a.b.c.d") only: true and *ip set when it is one.
bool pl_AddrParse(const char* text, uint32_t* ip);
// Dotted IPv4 into out (16 bytes hold any); false when it does not fit.
bool pl_AddrFormat(uint32_t ip, char* out, int size);
// The first IPv4 address of a host name (or a dotted address).
bool pl_AddrLookup(const char* host, uint32_t* ip);
// This machine's name, always ended inside out.
bool pl_HostName(char* out, int size);
