// What the message boxes' quick jump asks of the interface: bringing the player's
// view to a contact of a building. Filled with the top panel; null: no jump.
#pragma once
#include <cstdint>

struct GebaeudeInst;

struct HudEventHooks {
    // hud_GotoLocation (building, room object identifier or -1, contact name or "").
    void (*gotoLocation)(GebaeudeInst* building, int32_t contact, const char* contactName);
};

inline HudEventHooks hud_EventHooks{};
