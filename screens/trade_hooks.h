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
    // The scene's book (sv_OpenBook with the camera over it): the book on the object of
    // that name with a replacement mesh, one form a page; null when it cannot open.
    // Fallback: null (the books show their pages as forms, one at a time).
    void* (*openBook)(const char* object, const char* replacement, int count, const char* const* forms);
    // A page's form number (0 none), the left visible page. Fallback: 0.
    int32_t (*bookForm)(void* book, int page);
    int (*bookPage)(void* book);
    // sv_BookPages, sv_TurnBookPage (1 turned), sv_BookKey, sv_CloseBook. Fallback: nothing, 0.
    void (*bookPages)(void* book);
    int (*turnBook)(void* book, int step);
    void (*bookKey)(void* book);
    void (*closeBook)(void* book);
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
    {"openBook"},
    {"bookForm"},
    {"bookPage"},
    {"bookPages"},
    {"turnBook"},
    {"bookKey"},
    {"closeBook"},
};
static_assert(hook_Covers<TradeTownHooks>(trade_TownHooksSlots));
