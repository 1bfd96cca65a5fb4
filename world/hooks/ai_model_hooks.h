// What the game model asks of the computer-controlled characters: production
// settings of workshops and the masters' planning state. Filled by the AI module;
// null without it.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct Spieler;

struct AiModelHooks {
    // hp_AddProdSetting / hp_RemoveProdSetting (owner identifier, building).
    void (*addProdSetting)(int32_t ownerId, GebaeudeInst* building);
    void (*removeProdSetting)(int32_t ownerId, GebaeudeInst* building);
    // ai_ResetMasterState, called after a new person's planning values are cleared.
    void (*resetMasterState)(Spieler* person);
    // The scheduler's current relation scaling factor (1.0 without it) and drift level
    // (0 without it), carried by the relation command.
    float (*relationFactor)();
    int (*driftLevel)();
};

inline AiModelHooks ai_ModelHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ai_ModelHooksSlots[] = {
    {"addProdSetting"},
    {"removeProdSetting"},
    {"resetMasterState"},
    {"relationFactor"},
    {"driftLevel"},
};
static_assert(hook_Covers<AiModelHooks>(ai_ModelHooksSlots));
