// What the town set-up and the road builder ask of the town view: building-place
// kinds, free places and their markers, the town map's width and the floor-refresh
// request. Filled by the town view; null without it (server, model tests): no kind
// names, no free places, a map of 2048 pixels.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct LcSetupHooks {
    // lc_GetGebaeudeKindName: the building-place kind name of a prototype (at most
    // 63 characters); false when it has none.
    bool (*gebaeudeKindName)(int gebProt, char out[64]);
    // lc_CollectFreeBauplaetze: the place objects of a kind ("bk_..." nodes without a
    // building within 100 units), at most max; the count.
    int (*collectFreeBauplaetze)(const char* kind, uint32_t* out, int max);
    // lc_GetObjectYaw.
    float (*objectYaw)(uint32_t node);
    // The world position of a town node (universe 0 current meanwhile); false
    // without one.
    bool (*objectWorld)(uint32_t node, float out[3]);
    // lc_UpdateBauplatzMarkers.
    void (*updateBauplatzMarkers)();
    // Width in pixels of the town map bitmap.
    int (*townMapWidth)();
    // Sets the town view's floor-refresh request.
    void (*requestFloorRefresh)();
};

inline LcSetupHooks lc_SetupHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot lc_SetupHooksSlots[] = {
    {"gebaeudeKindName"},
    {"collectFreeBauplaetze"},
    {"objectYaw"},
    {"objectWorld"},
    {"updateBauplatzMarkers"},
    {"townMapWidth"},
    {"requestFloorRefresh"},
};
static_assert(hook_Covers<LcSetupHooks>(lc_SetupHooksSlots));
