// Packing of the lobby entry, field by field.
#include "server/srv_records.h"

#include <cstring>

#include "platform/bytes.h"

// Converts the lobby entry between its struct and its 87 wire bytes at fixed offsets, so both
// functions must change together.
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
    // Copied as raw bytes at full length; no terminator is added or looked for.
    std::memcpy(b + 16, e->description, LB_DESCRIPTION);
    by_PutU16(b + 84, e->extra);
    b[86] = e->flag;
}
