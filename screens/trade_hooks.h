// What the workshop screens need of the town view: the person bar of the shown
// workshop, a person's move into an event and the location info. Filled by the
// program's install from the town view's own functions; a null entry gives the
// stated fallback.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;

struct TradeTownHooks {
    // hud_OpenPlayerBar and hud_ClosePlayerBar. Fallback: no bar.
    void (*openPlayerBar)(int mode);
    void (*closePlayerBar)();
    // The bar's frame step for the building. Fallback: nothing.
    void (*updatePlayerBar)(GebaeudeInst* building);
    // The persons of the bar's rows and their selection marks; the row count.
    // Fallback: 0 (an empty bar).
    int (*barPersons)(uint16_t* persons, bool* selected, int max);
    // Sets a person's selection mark in the bar. Fallback: nothing.
    void (*selectBarPerson)(uint16_t person, bool selected);
    // The current worker's comment on an order (snd_WorkerCommand). Fallback: silence.
    void (*workerComment)();
};
inline TradeTownHooks trade_TownHooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot trade_TownHooksSlots[] = {
    {"openPlayerBar"},
    {"closePlayerBar"},
    {"updatePlayerBar"},
    {"barPersons"},
    {"selectBarPerson"},
    {"workerComment"},
};
static_assert(hook_Covers<TradeTownHooks>(trade_TownHooksSlots));
