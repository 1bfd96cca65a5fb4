// The game set-up record: what a hosting client hands the server library and the
// server announces by UDP (106 bytes, little-endian). One writer for both sides.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    SRV_SETUP_SIZE = 106,
    SRV_SETUP_NEW = 1,          // mode: new network game
    SRV_SETUP_SAVED = 4,        // mode: network game from a savegame
    SRV_NAME_LEN = 32,
    SRV_CHECKS = 8,
};

#pragma pack(push, 1)
struct srv_SetupRecord {
    uint16_t one;               // 1
    uint16_t mode;              // SRV_SETUP_NEW or SRV_SETUP_SAVED
    uint16_t length;            // 106
    char town[SRV_NAME_LEN];
    uint8_t expected;           // players expected
    uint8_t connected;          // players connected, written before each announcement
    uint16_t port;              // the hosting client's TCP port
    char savegame[SRV_NAME_LEN];
    int32_t checks[SRV_CHECKS]; // header check values of a saved game, one per player
};
#pragma pack(pop)

static_assert(sizeof(srv_SetupRecord) == SRV_SETUP_SIZE, "set-up record travels whole");
static_assert(offsetof(srv_SetupRecord, town) == 6 && offsetof(srv_SetupRecord, expected) == 38);
static_assert(offsetof(srv_SetupRecord, connected) == 39 && offsetof(srv_SetupRecord, port) == 40);
static_assert(offsetof(srv_SetupRecord, savegame) == 42 && offsetof(srv_SetupRecord, checks) == 74);

// Field by field, little-endian.
void srv_UnpackSetup(const uint8_t bytes[SRV_SETUP_SIZE], srv_SetupRecord* out);
void srv_PackSetup(const srv_SetupRecord* record, uint8_t out[SRV_SETUP_SIZE]);

// Fills the record of a game to host: 1, the mode, 106, the town and savegame name
// (cut to 31 characters, zero-padded), the expected players (at most 8), nobody
// connected, the port and the eight check values as stored (null: all 0). A new
// game carries no savegame name or checks.
void srv_FillSetup(srv_SetupRecord* out, int mode, const char* town, int expected, int port,
                   const char* savegame, const int32_t* checks);
