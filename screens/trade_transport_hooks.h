// What the transport screen and its carts need of the town view and the scene: the
// stall panel's buttons, the town-map picker, the routing window and
// the position of a building's model. Filled by the program's install;
// a null entry gives the stated fallback.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PersonFilter;

struct TradeTransportHooks {
    // sv_CreateInfoButton in the current window. Fallback: -1 (no button).
    int32_t (*infoButton)(int32_t x, int32_t y, const char* text);
    // map_PickTarget with the flags, the filter and the caption: the building picked,
    // null none. Fallback: null.
    GebaeudeInst* (*pickBuilding)(int flags, const PersonFilter* filter, const char* caption);
    // rt_RoutingWindow. Fallback: nothing.
    void (*routingWindow)(ObjektInst* cart);
    // The world position of the building's 3D model; 0 when it has none. Fallback: 0.
    int (*buildingModel)(const GebaeudeInst* building, float pos[3]);
};
inline TradeTransportHooks trade_TransportHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot trade_TransportHooksSlots[] = {
    {"infoButton"},
    {"pickBuilding"},
    {"routingWindow"},
    {"buildingModel"},
};
static_assert(hook_Covers<TradeTransportHooks>(trade_TransportHooksSlots));
