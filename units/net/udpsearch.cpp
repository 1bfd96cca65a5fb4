#include "units/net/udpsearch.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/bytes.h"
#include "platform/net_socket.h"
#include "platform/timer.h"

namespace {

int g_broadcast = -1;
pl_NetAddr g_target;
char g_broadcastAddress[16] = "127.255.255.255";

// A name that travels in a datagram; the game builds paths from it. Keeps
// what is safe inside one file name: folder separators, drive colons, the
// look-up star and control characters are dropped, then leading dots. The
// last byte always ends the text; the rest of the field is zero-filled.
void cleanName(uint8_t* p, size_t n) {
    size_t out = 0;
    for (size_t i = 0; i + 1 < n && p[i]; ++i) {
        uint8_t c = p[i];
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c < 0x20 || (c == '.' && out == 0)) continue;
        p[out++] = c;
    }
    memset(p + out, 0, n - out);
}

}  // namespace

int net_SearchHosts(int port, int timeMs, NetHostEntry* table, int size) {
    if (size <= 0) return -2;
    if (!table) return -1;
    memset(table, 0, sizeof(NetHostEntry) * size_t(size));
    int fd = pl_UdpSocket();
    if (fd < 0) return -1;
    pl_NetAddr local = {PL_IP_ANY, uint16_t(port)};
    // Several searches on one machine share the port (each gets the broadcasts).
    if (port <= 0 || port > 65535 || pl_SockReuseAddress(fd) != 0 || pl_SockBind(fd, local) != 0 ||
        pl_SockNonBlocking(fd) != 0) {
        pl_SockClose(fd);
        return -1;
    }
    int found = 0;
    uint32_t start = tmr_Milliseconds();
    while (found < size && int32_t(tmr_Milliseconds() - start) < timeMs) {
        uint8_t d[256];
        pl_NetAddr from;
        int n = pl_SockRecvFrom(fd, d, sizeof d, &from);
        if (n < 0) {
            if (n == PL_SOCK_WOULD_BLOCK) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // nothing yet; poll again soon
                continue;
            }
            break;
        }
        if (n <= 5 || by_GetU16(d) != 1 || by_GetU16(d + 4) != NET_SETUP_SIZE) continue;
        uint16_t mode = by_GetU16(d + 2);
        if (mode != 1 && mode != 4) continue;
        // The whole record of its kind must be there.
        size_t take = mode == 1 ? NET_SETUP_NEW_SIZE : NET_SETUP_SIZE;
        if (size_t(n) < take) continue;
        char addr[16];
        if (!pl_AddrFormat(from.ip, addr, sizeof addr)) continue;
        bool known = false;
        for (int i = 0; i < found && !known; ++i) known = strcmp(table[i].address, addr) == 0;
        if (known) continue;
        NetHostEntry& e = table[found++];
        memcpy(e.address, addr, sizeof addr);
        memcpy(e.record, d, take);
        cleanName(e.record + NET_SETUP_TOWN, NET_SETUP_NAME_LEN);
        if (mode == 4) cleanName(e.record + NET_SETUP_SAVEGAME, NET_SETUP_NAME_LEN);
        e.contents = mode == 1 ? NET_CONTENTS_NEW : NET_CONTENTS_SAVED;
    }
    pl_SockClose(fd);
    return found;
}

void net_SetBroadcastAddress(const char* address) {
    const char* use = pl_AddrParse(address, nullptr) ? address : "127.255.255.255";
    strncpy(g_broadcastAddress, use, sizeof g_broadcastAddress - 1);
    g_broadcastAddress[sizeof g_broadcastAddress - 1] = 0;
}

const char* net_GetBroadcastAddress() { return g_broadcastAddress; }

void net_OpenBroadcast(int port) {
    if (g_broadcast >= 0) return;
    int fd = pl_UdpSocket();
    if (fd < 0) return;
    g_target = pl_NetAddr{0, uint16_t(port)};
    if (pl_SockBroadcast(fd) != 0 || pl_SockBind(fd, pl_NetAddr{PL_IP_ANY, 0}) != 0 ||
        !pl_AddrParse(g_broadcastAddress, &g_target.ip)) {
        pl_SockClose(fd);
        return;
    }
    g_broadcast = fd;
}

void net_SendBroadcast(const void* data, int length) {
    if (g_broadcast < 0 || !data || length < 0) return;
    pl_SockSendTo(g_broadcast, data, length, g_target);
}

void net_CloseBroadcast() {
    if (g_broadcast < 0) return;
    pl_SockClose(g_broadcast);
    g_broadcast = -1;
}
