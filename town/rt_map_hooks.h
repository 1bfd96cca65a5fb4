// What the routing window asks of the town map (the map as a target picker): its
// form, its building markers, the building clicked last, and map coordinates of a
// world position. Filled by the town map; null without it (no map: the routing
// window edits the route without picking, markers stand at the map's origin).
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct RtMapHooks {
    // map_OpenMapForm / map_CloseMapForm; the form number, -1 none.
    int32_t (*openMapForm)();
    void (*closeMapForm)();
    // The window the route markers go into.
    int32_t (*mapWindow)();
    // map_BuildMarkerList: the building markers of the map (2D object and building
    // identifier each); the count (at most max).
    int (*markers)(int32_t* objects, int32_t* buildings, int max);
    // map_DrawMapMarkers.
    void (*drawMarkers)();
    // The building clicked last on the map (-1 none), and forgetting it.
    int32_t (*pickedBuilding)();
    void (*clearPick)();
    // A world position on the map (through the super-map cell); false outside.
    bool (*toMap)(const float world[3], int32_t* x, int32_t* y);
};

inline RtMapHooks rt_MapHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot rt_MapHooksSlots[] = {
    {"openMapForm"},
    {"closeMapForm"},
    {"mapWindow"},
    {"markers"},
    {"drawMarkers"},
    {"pickedBuilding"},
    {"clearPick"},
    {"toMap"},
};
static_assert(hook_Covers<RtMapHooks>(rt_MapHooksSlots));
