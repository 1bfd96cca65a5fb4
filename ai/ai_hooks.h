// What the computer characters ask of the offices, laws and screens above them.
// Filled by those modules; null without them, with the fallback named at each entry.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

// A person filter as the finders fill it.
struct AiPersonFilter {
    uint32_t flags;
    int32_t exclusionMode;          // 2: the excluded list applies
    uint16_t excluded[16];          // person indexes, 0xFFFF empty (the first four count)
};
// A building filter: occupancy mode and the 64-bit category mask.
struct AiBuildingFilter {
    int32_t mode;
    uint32_t maskLow, maskHigh;
};
// A held office: its holder and its type.
struct AiHeldOffice {
    int32_t holderId;
    int32_t type;
};
// An item definition as the item check reads it.
struct AiItemDef {
    uint32_t effectBits;
    float factor;
};

struct AiPolHooks {
    // amt_GetBesetzteAemterOfLevel (council, at most max, out list) -> count. Fallback: none.
    int (*heldOffices)(int council, int max, AiHeldOffice* out);
    // amt_GetWaehler (office type, at most max, out person identifiers) -> count. Fallback: none.
    int (*voters)(int officeType, int max, int32_t* outIds);
    // amt_GetAmtTyp: council and rank of an office type; false when there is none. Fallback: false.
    bool (*officeType)(int officeType, int* council, int* rank);
    // gs_SumStraftatStrafe (person identifier). Fallback: 0.
    float (*sumPenalties)(int32_t personId);
    // office_PersonPassesFilter (searcher index, candidate index, filter). Fallback: any used
    // slot but the searcher and the excluded.
    int (*personPasses)(int searcher, int candidate, const AiPersonFilter* filter);
    // office_BuildingPassesFilter (person index, filter, building). Fallback: any used building.
    int (*buildingPasses)(int person, const AiBuildingFilter* filter, const GebaeudeInst* building);
};

struct AiScreenHooks {
    // msg_NotifyRivalryStart/Stage/End (person, target). Fallback: no notice.
    void (*rivalryStart)(int32_t personId, int32_t targetId);
    void (*rivalryStage)(int32_t personId, int32_t targetId);
    void (*rivalryEnd)(int32_t personId, int32_t targetId);
    // ob_FindItemDef (object prototype, out definition) -> false when it is no item. Fallback: false.
    bool (*findItemDef)(int prot, AiItemDef* out);
    // ob_HasItem (person identifier, object prototype). Fallback: false.
    bool (*hasItem)(int32_t personId, int prot);
};

struct AiTownHooks {
    // lc_GetObjectOrigin: the world position of a scene node (a plot, a building's
    // 3D object); false without one. Fallback: none (plots are taken in turn).
    bool (*objectOrigin)(uint32_t node, float out[3]);
};

inline AiPolHooks ai_PolHooks{};
inline AiTownHooks ai_TownHooks{};
inline AiScreenHooks ai_ScreenHooks{};
inline constexpr HookSlot ai_PolHooksSlots[] = {
    {"heldOffices"}, {"voters"}, {"officeType"}, {"sumPenalties"}, {"personPasses"}, {"buildingPasses"},
};
inline constexpr HookSlot ai_ScreenHooksSlots[] = {
    {"rivalryStart"}, {"rivalryStage"}, {"rivalryEnd"}, {"findItemDef"}, {"hasItem"},
};
inline constexpr HookSlot ai_TownHooksSlots[] = {
    {"objectOrigin"},
};
static_assert(hook_Covers<AiPolHooks>(ai_PolHooksSlots));
static_assert(hook_Covers<AiTownHooks>(ai_TownHooksSlots));
static_assert(hook_Covers<AiScreenHooks>(ai_ScreenHooksSlots));
