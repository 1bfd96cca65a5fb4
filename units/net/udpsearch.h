// UDP game search (set-up announcements on a port) and a broadcast socket.
#pragma once
#include <cstdint>

enum {
    NET_SEARCH_PORT = 12345,
    NET_SETUP_SIZE = 106,        // the announced set-up record
    NET_SETUP_NEW_SIZE = 42,     // what a new game's announcement carries
    NET_CONTENTS_NEW = 63,
    NET_CONTENTS_SAVED = 127,
};

// One found game (128 bytes).
struct NetHostEntry {
    char address[16];            // sender, dotted IPv4
    uint8_t record[NET_SETUP_SIZE];
    uint8_t zero[2];
    int32_t contents;            // NET_CONTENTS_NEW or NET_CONTENTS_SAVED
};
static_assert(sizeof(NetHostEntry) == 128, "NetHostEntry is 128 bytes");

// Text fields of the set-up record (offsets, lengths).
enum { NET_SETUP_TOWN = 6, NET_SETUP_SAVEGAME = 42, NET_SETUP_NAME_LEN = 32 };

// Listens on the port for timeMs; one entry per sending address. Returns
// the number found, -2 for a table size of 0 or less, -1 when the socket
// cannot be set up.
int net_SearchHosts(int port, int timeMs, NetHostEntry* table, int size);

// The address broadcasts go to (dotted IPv4). The default, 127.255.255.255,
// stays on this machine; a real local network needs 255.255.255.255.
void net_SetBroadcastAddress(const char* address);
const char* net_GetBroadcastAddress();
void net_OpenBroadcast(int port);
void net_SendBroadcast(const void* data, int length);
void net_CloseBroadcast();
