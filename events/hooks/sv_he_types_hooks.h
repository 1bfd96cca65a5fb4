// What the production, construction and transport events ask of the town view and
// the scene view. Least forms: each call does nothing useful until the town view
// fills its entry; the suites set them.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct HeEvent;
struct ObjektInst;

struct SvHeTypesHooks {
    // Recounts the event's workers by profession into param 0 and 1.
    void (*countEventWorkers)(HeEvent* event);
    // Makes the event the person's current action (null: ends it) and, with a room, sends
    // his figure there; building null is the person's workplace. The change travels as
    // command 71, so every machine makes it.
    void (*changePlayerHE)(GebaeudeInst* building, ObjektInst* room, int32_t personIndex, HeEvent* event);
    // The person's (or cart's) figure stands at the building.
    bool (*isPersonAtBuilding)(int32_t person, int32_t building);
    // The one of the plot handles nearest to the position in the ground plane (within
    // 100 units), -1 none.
    int32_t (*findNearestObject)(const float pos[3], const int32_t* ids, int count);
    // The site of a building (scene object id), -1 none.
    int32_t (*getGebaeudeBauplatz)(int32_t building);
    // Opening hours of a building category: 1 with from/to, 0 without an entry.
    int (*lookupBuildingKindEntry)(int category, int* from, int* to);
    // The display entry of an event type (sv_RegisterHeDisplay): 1, 0 when refused.
    int (*registerHeDisplay)(int type, const char* anim, int workingHours, int symbol, int protoPos);
    // One hour of the day's weather plan: precipitation intensity and thunder (0..2).
    void (*setWeatherHour)(int hour, int32_t intensity, int32_t thunder);
};

inline SvHeTypesHooks sv_HeTypesHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot sv_HeTypesHooksSlots[] = {
    {"countEventWorkers"},
    {"changePlayerHE"},
    {"isPersonAtBuilding"},
    {"findNearestObject"},
    {"getGebaeudeBauplatz"},
    {"lookupBuildingKindEntry"},
    {"registerHeDisplay"},
    {"setWeatherHour"},
};
static_assert(hook_Covers<SvHeTypesHooks>(sv_HeTypesHooksSlots));

inline void sv_CountEventWorkers(HeEvent* e)
{
    if (sv_HeTypesHooks.countEventWorkers)
        sv_HeTypesHooks.countEventWorkers(e);
}
inline void sv_ChangePlayerHE(GebaeudeInst* building, ObjektInst* room, int32_t personIndex, HeEvent* e)
{
    if (sv_HeTypesHooks.changePlayerHE)
        sv_HeTypesHooks.changePlayerHE(building, room, personIndex, e);
}
inline bool sv_IsPersonAtBuilding(int32_t person, int32_t building)
{
    return sv_HeTypesHooks.isPersonAtBuilding && sv_HeTypesHooks.isPersonAtBuilding(person, building);
}
inline int32_t lc_FindNearestObject(const float pos[3], const int32_t* ids, int count)
{
    return sv_HeTypesHooks.findNearestObject ? sv_HeTypesHooks.findNearestObject(pos, ids, count) : -1;
}
inline int32_t lc_GetGebaeudeBauplatz(int32_t building)
{
    return sv_HeTypesHooks.getGebaeudeBauplatz ? sv_HeTypesHooks.getGebaeudeBauplatz(building) : -1;
}
inline int lc_LookupBuildingKindEntry(int category, int* from, int* to)
{
    return sv_HeTypesHooks.lookupBuildingKindEntry ? sv_HeTypesHooks.lookupBuildingKindEntry(category, from, to)
                                                   : 0;
}
