#include "units/net/udpsearch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/bytes.h"
#include "platform/timer.h"

namespace {

int g_broadcast = -1;
sockaddr_in g_target;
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
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(uint16_t(port));
    // Several searches on one machine share the port (each gets the broadcasts).
    int on = 1;
    int flags = fcntl(fd, F_GETFL, 0);
    if (port <= 0 || port > 65535 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    int found = 0;
    uint32_t start = tmr_Milliseconds();
    while (found < size && int32_t(tmr_Milliseconds() - start) < timeMs) {
        uint8_t d[256];
        sockaddr_in from;
        socklen_t fromLen = sizeof from;
        ssize_t n = recvfrom(fd, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                usleep(1000);  // nothing yet; poll again soon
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
        if (!inet_ntop(AF_INET, &from.sin_addr, addr, sizeof addr)) continue;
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
    close(fd);
    return found;
}

void net_SetBroadcastAddress(const char* address) {
    in_addr a;
    const char* use = (address && inet_pton(AF_INET, address, &a) == 1) ? address : "127.255.255.255";
    strncpy(g_broadcastAddress, use, sizeof g_broadcastAddress - 1);
    g_broadcastAddress[sizeof g_broadcastAddress - 1] = 0;
}

const char* net_GetBroadcastAddress() { return g_broadcastAddress; }

void net_OpenBroadcast(int port) {
    if (g_broadcast >= 0) return;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return;
    int on = 1;
    sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    memset(&g_target, 0, sizeof g_target);
    g_target.sin_family = AF_INET;
    g_target.sin_port = htons(uint16_t(port));
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        inet_pton(AF_INET, g_broadcastAddress, &g_target.sin_addr) != 1) {
        close(fd);
        return;
    }
    g_broadcast = fd;
}

void net_SendBroadcast(const void* data, int length) {
    if (g_broadcast < 0 || !data || length < 0) return;
    sendto(g_broadcast, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&g_target),
           sizeof g_target);
}

void net_CloseBroadcast() {
    if (g_broadcast < 0) return;
    close(g_broadcast);
    g_broadcast = -1;
}
