// What the message boxes of cutscene invitations ask of the cutscene queue, beside
// cut_CommandHooks.find and .removeParticipant. Filled by the cutscene module; null
// without it (a box then sees no time, no flags and answers nothing).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GameTime;

struct CutEventHooks {
    // The cutscene's time (false when it has none).
    bool (*time)(uint32_t cut, GameTime* out);
    // Its flag byte (0x80 answered by the box, 0x10 a quick jump's target keeps it).
    uint8_t (*flags)(uint32_t cut);
    // Sets its answer field.
    void (*setAnswer)(uint32_t cut, int32_t value);
    // kampf_Beute (loser's building, winner's building, winner, loser): the loot moved
    // between the parties (null: nothing is taken, 0).
    int32_t (*beute)(int32_t loserBuilding, int32_t winnerBuilding, int32_t winner, int32_t loser);
    // kampf_GetParteiTyp of a building (null: 0).
    int (*parteiTyp)(int32_t building);
    // cut_FindByTypeKey: a pending request of the type for the key (null: none).
    bool (*pendingOfTypeKey)(int type, int32_t key);
    // kampf_EquipParty on a request's 276 bytes (null: the defenders stay as they are).
    void (*equipParty)(uint8_t* request, int code);
};

inline CutEventHooks cut_EventHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot cut_EventHooksSlots[] = {
    {"time"},
    {"flags"},
    {"setAnswer"},
    {"beute"},
    {"parteiTyp"},
    {"pendingOfTypeKey"},
    {"equipParty"},
};
static_assert(hook_Covers<CutEventHooks>(cut_EventHooksSlots));
