// The command record, its status entry, the wire-length table and the byte
// helpers through which payload fields are read and written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

enum {
    CM_TYPES = 106,           // command types 0..105
    CM_WIRE_MAX = 145,        // longest record on the wire
    CM_HEADER = 16,           // type, length, sender, slot, count, link
    CM_PAYLOAD = 129,
    CM_RING = 32768,          // send ring and status ring
    CM_POOL = 8192,           // receive pool
    CM_ATTACH_MAX = 1022,     // attached data per command
    CM_SENDER_SERVER = 255,   // sender byte of records the server builds itself
};

enum {
    CM_NOP = 0, CM_GROUP_OK = 1, CM_GROUP_FAILED = 2, CM_START_MARKER = 3, CM_GAME_FLAGS = 4,
    CM_GROUP_BEGIN = 5, CM_GROUP_END = 6, CM_CONTINUATION = 7, CM_LOAD_BUF = 8, CM_LOAD_BUF_DATA = 9,
    CM_APPLY_DELTA = 22, CM_SET_VALUES = 23, CM_ADD_ATTRIBUTES = 24, CM_SET_FLAGS = 25,
    CM_ADD_FLOAT = 26, CM_SET_TIME = 30, CM_RETURN_TO_SESSION = 31, CM_SYS_MESSAGE = 32,
    CM_CHAT_TEXT = 75, CM_LOBBY = 95,
};

// States of a status entry.
enum { CM_PENDING = 0, CM_SUCCESS = 1, CM_FAILURE = 2 };

// Result kinds of a status entry.
enum {
    CM_RESULT_NONE = 0, CM_RESULT_PERSON = 1, CM_RESULT_BUILDING = 2, CM_RESULT_OBJECT = 3,
    CM_RESULT_EVENT = 4, CM_RESULT_PLANT = 5, CM_RESULT_CRIME = 6, CM_RESULT_FIGURE = 7,
    CM_RESULT_DECISION = 8, CM_RESULT_CUTSCENE = 9,
};

#pragma pack(push, 1)
struct cm_Command {
    uint8_t type;
    uint16_t length;          // wire length
    uint8_t sender;           // 0 when built here; the server's number of the sender when relayed
    int32_t slot;             // sender's send-ring slot; -1 for a foreign command
    int32_t count;            // sender's request count
    int32_t link;             // count of the (next) continuation record, 0 for none
    uint8_t payload[CM_PAYLOAD];
    int32_t previous;         // list links: record index in the owning table, -1 for none
    int32_t next;
};

struct cm_CmdStatus {
    uint8_t state;
    uint8_t kind;
    int32_t slot;             // -1 in a free entry
    int32_t result;           // kept for the savegame; the live reference is cm_GetCmdResult
};
#pragma pack(pop)

static_assert(sizeof(cm_Command) == 153, "command record is a wire and savegame format");
static_assert(offsetof(cm_Command, length) == 1 && offsetof(cm_Command, sender) == 3);
static_assert(offsetof(cm_Command, slot) == 4 && offsetof(cm_Command, count) == 8);
static_assert(offsetof(cm_Command, link) == 12 && offsetof(cm_Command, payload) == 16);
static_assert(offsetof(cm_Command, previous) == 145 && offsetof(cm_Command, next) == 149);
static_assert(sizeof(cm_CmdStatus) == 10, "status entry is written raw into the savegame");

// Wire length of the record from its type and, for types 22, 23, 24 and 32,
// its payload. Types 22 to 24 built from hostile counts can come out above
// CM_WIRE_MAX; such a record is refused by every caller.
int cm_WireLength(const cm_Command* record);

// A zeroed record of the type, for the builders.
inline cm_Command cm_Blank(int type)
{
    cm_Command r;
    std::memset(&r, 0, sizeof r);
    r.type = static_cast<uint8_t>(type);
    return r;
}

// Little-endian field access by record offset (offsets as in the payload tables).
inline uint8_t cm_U8(const cm_Command* r, int offset)
{
    return reinterpret_cast<const uint8_t*>(r)[offset];
}
inline uint16_t cm_U16(const cm_Command* r, int offset)
{
    return by_GetU16(reinterpret_cast<const uint8_t*>(r) + offset);
}
inline int32_t cm_I32(const cm_Command* r, int offset)
{
    return by_GetI32(reinterpret_cast<const uint8_t*>(r) + offset);
}
inline float cm_F32(const cm_Command* r, int offset)
{
    return by_GetF32(reinterpret_cast<const uint8_t*>(r) + offset);
}
inline void cm_SetU8(cm_Command* r, int offset, uint8_t v)
{
    reinterpret_cast<uint8_t*>(r)[offset] = v;
}
inline void cm_SetU16(cm_Command* r, int offset, uint16_t v)
{
    by_PutU16(reinterpret_cast<uint8_t*>(r) + offset, v);
}
inline void cm_SetI32(cm_Command* r, int offset, int32_t v)
{
    by_PutI32(reinterpret_cast<uint8_t*>(r) + offset, v);
}
inline void cm_SetF32(cm_Command* r, int offset, float v)
{
    by_PutF32(reinterpret_cast<uint8_t*>(r) + offset, v);
}
inline uint8_t* cm_Bytes(cm_Command* r, int offset)
{
    return reinterpret_cast<uint8_t*>(r) + offset;
}
inline const uint8_t* cm_Bytes(const cm_Command* r, int offset)
{
    return reinterpret_cast<const uint8_t*>(r) + offset;
}
