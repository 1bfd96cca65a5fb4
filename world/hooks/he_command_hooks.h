// What the command builders and the game model's requesters ask of the action
// events: the fields of a live event that its update command carries, and
// message boxes with a quick jump to a building. Filled by the event module;
// null without it. Events are 32-bit handles into the event pool, 0 = none.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

#include "world/gm_time.h"

enum { HE_DATA_BYTES = 160, HE_TYPE_NAME = 32, HE_REQUEST_BYTES = 248 };

// The fields of an event that its update (command 29) carries.
struct HeUpdateFields {
    int32_t serial;
    GameTime startTime;
    GameTime runTime;
    GameTime stepTime;
    char typeName[HE_TYPE_NAME];    // empty for a type without a name
    uint8_t data[HE_DATA_BYTES];
};

struct HeCommandHooks {
    // The fields of a live event; false when the handle names none.
    bool (*updateFields)(uint32_t event, HeUpdateFields* out);
    // he_MessageBoxQuickjump for a person: text textId formatted with a building, a
    // person and an amount, with the quick jump to that building, a category and a
    // sound label. The slot of its request, or -1.
    int (*messageBoxQuickjump)(int32_t toPersonId, int textId, int32_t buildingId, int32_t personId,
                               int32_t amount, int category, const char* sound);

    // Command 28: he_Create from the 248-byte request (0 when the pool is full); the
    // serial counter a network game takes from the server; the message text(s) an
    // event keeps a copy of (length with the terminators).
    uint32_t (*create)(const uint8_t* request);
    void (*setNextSerial)(int32_t serial);
    void (*setText)(uint32_t event, const char* text, int length);
    // Command 29: the live event of a serial (0 none), and the update of its three
    // times, state and 160-byte block.
    uint32_t (*findSerial)(int32_t serial);
    void (*applyUpdate)(uint32_t event, const HeUpdateFields* fields, int32_t state);
    // Command 34: the persons of the witness events (type 24) whose target is the
    // offender, in pool order; the count (at most max).
    int (*witnesses)(int32_t offenderId, int32_t* out, int max);
    // The town's disaster step: whether a live event of the type exists.
    bool (*typeExists)(int type);
};

inline HeCommandHooks he_CommandHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot he_CommandHooksSlots[] = {
    {"updateFields"},
    {"messageBoxQuickjump"},
    {"create"},
    {"setNextSerial"},
    {"setText"},
    {"findSerial"},
    {"applyUpdate"},
    {"witnesses"},
    {"typeExists"},
};
static_assert(hook_Covers<HeCommandHooks>(he_CommandHooksSlots));
