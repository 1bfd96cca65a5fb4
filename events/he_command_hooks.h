// What the command builders and the game model's requesters ask of the action
// events: the fields of a live event that its update command carries, and
// message boxes with a quick jump to a building. Filled by the event module;
// null without it. Events are 32-bit handles into the event pool, 0 = none.
#pragma once
#include <cstdint>

#include "world/gm_time.h"

enum { HE_DATA_BYTES = 160, HE_TYPE_NAME = 32 };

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
};

inline HeCommandHooks he_CommandHooks{};
