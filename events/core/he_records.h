// Action-event records: the 248-byte request that command 28 carries (a wire
// format, read and written field by field) and the pool's event record, which
// lives in memory only and is reached through handles and accessors.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/hooks/he_command_hooks.h"
#include "world/gm_time.h"

enum : int {
    HE_TYPES = 167,             // types 0..166
    HE_NAMED_TYPES = 115,       // types 0..114 have a name
    HE_POOL = 1024,
    HE_LISTED = 256,
    HE_PARAMS = 6,
    HE_WORK_PARAMS = 12,
    HE_EXTRA = 8,
    HE_TEXT_MAX = 1024,         // the most a message text (with its voice name) holds
};

// Flag bits of a request and of an event.
enum : uint8_t {
    HE_F_LOCAL = 0x01,          // computed on one machine only
    HE_F_NETWORK = 0x02,        // this machine owns the shared event
    HE_F_COPY = 0x04,           // this machine holds a copy of another's shared event
    HE_F_LISTED = 0x08,         // run every frame from the listed table
    HE_F_ROUND_END = 0x10,      // run once at every round end
};

enum : int { HE_NULL = 0, HE_HISTORIE = 1, HE_MESSAGEBOX = 17 };
enum : uint16_t { HE_NO_PERSON = 0xFFFF };

#pragma pack(push, 1)
struct HeRequest {
    int32_t reserved;           // 0: not read
    uint8_t type;               // 4
    uint8_t pad5[3];
    int32_t personId;           // 8: -1 none
    int32_t value;              // 12: search key 3
    int32_t param[HE_PARAMS];   // 16
    GameTime dueTime;           // 40: becomes startTime
    uint8_t flags;              // 54
    uint8_t pad55;
    int32_t extra[HE_EXTRA];    // 56: participants, -1 none
    uint8_t data[HE_DATA_BYTES];    // 88
};
#pragma pack(pop)
static_assert(sizeof(HeRequest) == HE_REQUEST_BYTES, "the request travels as 248 bytes");
static_assert(offsetof(HeRequest, type) == 4 && offsetof(HeRequest, personId) == 8);
static_assert(offsetof(HeRequest, value) == 12 && offsetof(HeRequest, param) == 16);
static_assert(offsetof(HeRequest, dueTime) == 40 && offsetof(HeRequest, flags) == 54);
static_assert(offsetof(HeRequest, extra) == 56 && offsetof(HeRequest, data) == 88);

// Field-by-field little-endian writing and reading of the 248 wire bytes.
void he_PackRequest(const HeRequest* request, uint8_t out[HE_REQUEST_BYTES]);
void he_UnpackRequest(const uint8_t in[HE_REQUEST_BYTES], HeRequest* out);

struct HeBarEntry;

// One pool slot; free when type is 0.
struct HeEvent {
    uint8_t type;
    int32_t serial;
    uint16_t personIndex;       // 0xFFFF none
    int32_t personId;           // -1 none
    int32_t value;
    int32_t param[HE_WORK_PARAMS];  // 0..5 the request's; 6..11 working fields
    GameTime startTime;
    GameTime runTime;
    GameTime stepTime;
    int32_t state;              // 0 new, -1 end, -2 person gone
    HeBarEntry* barEntry;       // null none
    uint8_t flags;
    char* text;                 // message text, owned
    int32_t textLen;            // with its terminators; 0 none
    int32_t pendingCmd;         // send slot of the last command 29 asked for, -1 none
    // Send slots of the commands a shared event's owner waits for (payment, moves,
    // goods): numbers of this machine's own queue, so they stay out of the shared
    // type data. -1 none; not saved, not hashed.
    int32_t localCmd[2];
    // A construction's figures on this machine (the second builder's script handle, -1
    // none; the builders still walking, -1 none out): the shared type data keeps its
    // words 4 and 9 at -1 and 0. Not saved, not hashed.
    int32_t localScript;
    int32_t localBuilders;
    int32_t gfxInfo;            // icon slot, -1 none
    int32_t extra[HE_EXTRA];
    uint8_t data[HE_DATA_BYTES];
};

typedef void (*HeHandler)(HeEvent* event);

// Type data words and bytes, little-endian.
inline int32_t he_DataWord(const HeEvent* e, int n)
{
    const uint8_t* p = e->data + 4 * n;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
inline void he_SetDataWord(HeEvent* e, int n, int32_t v)
{
    uint8_t* p = e->data + 4 * n;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
