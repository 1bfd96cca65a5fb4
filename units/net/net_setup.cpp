// The set-up record, packed field by field.
#include "units/net/net_setup.h"

#include <cstring>

#include "platform/bytes.h"

namespace {

// The field is zeroed first, so no old bytes remain behind a short name. At most 31 characters are
// copied, which leaves the last byte as the terminator, and a null source gives an empty name.
void copyName(char to[SRV_NAME_LEN], const char* from)
{
    std::memset(to, 0, SRV_NAME_LEN);
    if (from)
        std::strncpy(to, from, SRV_NAME_LEN - 1);
}

}  // namespace

void srv_UnpackSetup(const uint8_t b[SRV_SETUP_SIZE], srv_SetupRecord* r)
{
    r->one = by_GetU16(b);
    r->mode = by_GetU16(b + 2);
    r->length = by_GetU16(b + 4);
    std::memcpy(r->town, b + 6, SRV_NAME_LEN);
    r->expected = b[38];
    r->connected = b[39];
    r->port = by_GetU16(b + 40);
    std::memcpy(r->savegame, b + 42, SRV_NAME_LEN);
    // The checks fill the tail of the record: entry 0 starts at byte 74, entry 7 at 102, ending at
    // 106, which is SRV_SETUP_SIZE.
    for (int i = 0; i < SRV_CHECKS; ++i)
        r->checks[i] = by_GetI32(b + 74 + 4 * i);
}

// Uses the same offsets as srv_UnpackSetup; a change to one must be made in both.
void srv_PackSetup(const srv_SetupRecord* r, uint8_t b[SRV_SETUP_SIZE])
{
    by_PutU16(b, r->one);
    by_PutU16(b + 2, r->mode);
    by_PutU16(b + 4, r->length);
    std::memcpy(b + 6, r->town, SRV_NAME_LEN);
    b[38] = r->expected;
    b[39] = r->connected;
    by_PutU16(b + 40, r->port);
    std::memcpy(b + 42, r->savegame, SRV_NAME_LEN);
    for (int i = 0; i < SRV_CHECKS; ++i)
        by_PutI32(b + 74 + 4 * i, r->checks[i]);
}

void srv_FillSetup(srv_SetupRecord* r, int mode, const char* town, int expected, int port,
                   const char* savegame, const int32_t* checks)
{
    std::memset(r, 0, sizeof *r);
    r->one = 1;
    r->mode = uint16_t(mode);
    r->length = SRV_SETUP_SIZE;
    copyName(r->town, town);
    if (expected < 0)
        expected = 0;
    // Clamped before the narrowing to a byte: 256 becomes 8 here, but the cast alone would turn it
    // into 0.
    if (expected > SRV_CHECKS)
        expected = SRV_CHECKS;
    r->expected = uint8_t(expected);
    r->port = uint16_t(port);
    // The memset has already left savegame and checks zero for the other modes.
    if (mode != SRV_SETUP_SAVED)
        return;
    copyName(r->savegame, savegame);
    for (int i = 0; checks && i < SRV_CHECKS; ++i)
        r->checks[i] = checks[i];
}
