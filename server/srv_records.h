// The server's wire records: the 106-byte set-up record announced by UDP and passed
// to Init, and the 87-byte lobby player entry carried at offset 20 of lobby records.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    SRV_SETUP_SIZE = 106,
    SRV_SETUP_NEW = 1,          // mode: new network game
    SRV_SETUP_SAVED = 4,        // mode: network game from a savegame
    SRV_NAME_LEN = 32,
    SRV_CHECKS = 8,
    LB_ENTRY_SIZE = 87,
    LB_DESCRIPTION = 68,
};

#pragma pack(push, 1)
struct srv_SetupRecord {
    uint16_t one;               // 1
    uint16_t mode;              // SRV_SETUP_NEW or SRV_SETUP_SAVED
    uint16_t length;            // 106
    char town[SRV_NAME_LEN];
    uint8_t expected;           // players expected
    uint8_t connected;          // players connected, written before each announcement
    uint16_t port;              // the hosting client's TCP port (not used here)
    char savegame[SRV_NAME_LEN];
    int32_t checks[SRV_CHECKS]; // header check values of a saved game, one per player
};

struct lb_PlayerEntry {
    int32_t playerId;
    int32_t ready;              // 0 or 1
    int32_t unused;
    int32_t number;             // player number 0..7
    uint8_t description[LB_DESCRIPTION];
    uint16_t extra;
    uint8_t flag;
};
#pragma pack(pop)

static_assert(sizeof(srv_SetupRecord) == SRV_SETUP_SIZE, "set-up record travels whole");
static_assert(offsetof(srv_SetupRecord, town) == 6 && offsetof(srv_SetupRecord, expected) == 38);
static_assert(offsetof(srv_SetupRecord, connected) == 39 && offsetof(srv_SetupRecord, port) == 40);
static_assert(offsetof(srv_SetupRecord, savegame) == 42 && offsetof(srv_SetupRecord, checks) == 74);
static_assert(sizeof(lb_PlayerEntry) == LB_ENTRY_SIZE, "lobby entry travels whole");
static_assert(offsetof(lb_PlayerEntry, ready) == 4 && offsetof(lb_PlayerEntry, number) == 12);
static_assert(offsetof(lb_PlayerEntry, description) == 16 && offsetof(lb_PlayerEntry, extra) == 84);
static_assert(offsetof(lb_PlayerEntry, flag) == 86);

// Field by field, little-endian.
void srv_UnpackSetup(const uint8_t bytes[SRV_SETUP_SIZE], srv_SetupRecord* out);
void srv_PackSetup(const srv_SetupRecord* record, uint8_t out[SRV_SETUP_SIZE]);
void lb_UnpackEntry(const uint8_t bytes[LB_ENTRY_SIZE], lb_PlayerEntry* out);
void lb_PackEntry(const lb_PlayerEntry* entry, uint8_t out[LB_ENTRY_SIZE]);
