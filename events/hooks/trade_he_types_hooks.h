// What the cart transport and its watcher ask of the trade screens. Least forms
// until the screens fill them; the suites set them.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct TradeHeTypesHooks {
    // The cart stands at the building.
    bool (*isCartAtBuilding)(int32_t cart, int32_t building);
    // The transport screen is the innermost running loop.
    bool (*transportScreen)();
};

inline TradeHeTypesHooks trade_HeTypesHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot trade_HeTypesHooksSlots[] = {
    {"isCartAtBuilding"},
    {"transportScreen"},
};
static_assert(hook_Covers<TradeHeTypesHooks>(trade_HeTypesHooksSlots));

inline bool trade_IsCartAtBuilding(int32_t cart, int32_t building)
{
    return trade_HeTypesHooks.isCartAtBuilding && trade_HeTypesHooks.isCartAtBuilding(cart, building);
}
inline bool trade_TransportScreen()
{
    return trade_HeTypesHooks.transportScreen && trade_HeTypesHooks.transportScreen();
}
