// What the person model (life, wealth, death and inheritance, the room panel) asks of
// the action events: the live events of a type, the end of a person's events, and
// notices to human players. Filled by the event module; null without it (no events
// are found, nothing is ended, no notice is shown). Events are 32-bit handles.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

// A message-box event for a human player (he_MessageBox): the owner formats the text
// (io_FormatText) with the arguments in order (person and building identifiers or
// numbers, as the text's codes take them); the sound, else the extra label, is the
// voice sample named behind the text; a quick jump targets the text's first building.
struct HePersonNotice {
    int32_t to;             // person identifier
    int32_t from;           // person identifier or -1
    int textId;
    int32_t args[8];
    int argCount;
    int picture;            // 0 none
    int category;           // 0 none
    const char* sound;      // null none
    const char* extraLabel; // null none
    int quickJump;
};

struct HePersonsHooks {
    // The live events of a type in pool order; the count (at most max).
    int (*eventsOfType)(int type, uint32_t* out, int max);
    // he_ClearPersonEvents, he_ExpirePersonEvents, he_EndCreditEvents (person id).
    void (*clearPersonEvents)(int32_t personId);
    void (*expirePersonEvents)(int32_t personId);
    void (*endCreditEvents)(int32_t personId);
    // he_MessageBox.
    void (*notice)(const HePersonNotice* notice);
    // The live construction event of a building (type 2 for a room, carrying the room
    // object's identifier and the room prototype; type 12 for a building part, the
    // prototype alone, room -1); 0 none. Its times come from he_CommandHooks.updateFields
    // (start = due time, run = next-run time).
    uint32_t (*bauEvent)(int type, int32_t buildingId, int32_t roomId, int roomProt);
};

inline HePersonsHooks he_PersonsHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot he_PersonsHooksSlots[] = {
    {"eventsOfType"},
    {"clearPersonEvents"},
    {"expirePersonEvents"},
    {"endCreditEvents"},
    {"notice"},
    {"bauEvent"},
};
static_assert(hook_Covers<HePersonsHooks>(he_PersonsHooksSlots));
