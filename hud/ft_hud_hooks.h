// What the top panel and the tooltips ask of the game screens and the
// tutorial: the tutorial's filter and notices, the money an open trading
// screen has on the table and the person row. Filled by the screens when they
// start; a null entry gives the stated fallback.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

struct FtHudHooks {
    // FTFilterAction: 1 when the running tutorial step allows the action. Fallback: 1.
    int (*filterAction)(int action, GebaeudeInst* building, int32_t value, ObjektInst* object);
    // FTNotifyEvent. Fallback: nothing.
    void (*notifyEvent)(int event, const void* record, int32_t a, int32_t b);
    // trade_PendingBalance. Fallback: 0.
    int32_t (*pendingBalance)();
    // pnl_SetPersonRowIcons (1 when the icons are set) and pnl_DrawPersonRowSmall. Fallback: 0, nothing.
    int (*setPersonRowIcons)(uint16_t person);
    void (*drawPersonRowSmall)(int32_t window, int32_t x, int32_t y, uint16_t person);
    // FTIsContactAllowed: 1 when the running tutorial allows the location contact. Fallback: 1.
    int (*contactAllowed)(int contact);
    // FTIsUiAllowed: 1 when the running tutorial allows the interface element. Fallback: 1.
    int (*uiAllowed)(int element);
};
inline FtHudHooks ft_HudHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot ft_HudHooksSlots[] = {
    {"filterAction"},
    {"notifyEvent"},
    {"pendingBalance"},
    {"setPersonRowIcons"},
    {"drawPersonRowSmall"},
    {"contactAllowed"},
    {"uiAllowed"},
};
static_assert(hook_Covers<FtHudHooks>(ft_HudHooksSlots));
