// The server's wire records: the 106-byte set-up record announced by UDP and passed
// to Init (units/net, shared with the client), and the 87-byte lobby player entry carried at offset 20 of lobby records.
#pragma once
#include <cstddef>
#include <cstdint>

#include "units/net/net_setup.h"

enum {
    LB_ENTRY_SIZE = 87,
    LB_DESCRIPTION = 68,
};

#pragma pack(push, 1)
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

static_assert(sizeof(lb_PlayerEntry) == LB_ENTRY_SIZE, "lobby entry travels whole");
static_assert(offsetof(lb_PlayerEntry, ready) == 4 && offsetof(lb_PlayerEntry, number) == 12);
static_assert(offsetof(lb_PlayerEntry, description) == 16 && offsetof(lb_PlayerEntry, extra) == 84);
static_assert(offsetof(lb_PlayerEntry, flag) == 86);

// Field by field, little-endian (the set-up record's in units/net/net_setup.h).
void lb_UnpackEntry(const uint8_t bytes[LB_ENTRY_SIZE], lb_PlayerEntry* out);
void lb_PackEntry(const lb_PlayerEntry* entry, uint8_t out[LB_ENTRY_SIZE]);
