// Packing of the set-up record and the lobby entry, field by field.
#include "server/srv_records.h"

#include <cstring>

#include "base/bytes.h"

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
    for (int i = 0; i < SRV_CHECKS; ++i)
        r->checks[i] = by_GetI32(b + 74 + 4 * i);
}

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

void lb_UnpackEntry(const uint8_t b[LB_ENTRY_SIZE], lb_PlayerEntry* e)
{
    e->playerId = by_GetI32(b);
    e->ready = by_GetI32(b + 4);
    e->unused = by_GetI32(b + 8);
    e->number = by_GetI32(b + 12);
    std::memcpy(e->description, b + 16, LB_DESCRIPTION);
    e->extra = by_GetU16(b + 84);
    e->flag = b[86];
}

void lb_PackEntry(const lb_PlayerEntry* e, uint8_t b[LB_ENTRY_SIZE])
{
    by_PutI32(b, e->playerId);
    by_PutI32(b + 4, e->ready);
    by_PutI32(b + 8, e->unused);
    by_PutI32(b + 12, e->number);
    std::memcpy(b + 16, e->description, LB_DESCRIPTION);
    by_PutU16(b + 84, e->extra);
    b[86] = e->flag;
}
