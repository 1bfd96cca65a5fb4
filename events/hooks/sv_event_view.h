// What the action events read of the town view: the turn flag, the close request
// that the scene view sets for the selected event-bar entry, and where the current
// player stands. The town view keeps these here; the entries are null until it
// opens (nowhere then).
#pragma once
#include <cstdint>

struct SvEventView {
    // 1 while a player's turn runs (lc_RunTownView), 2 while the savegame reader
    // replays the message boxes, 0 otherwise.
    int32_t turnFlag;
    // The scene view asks the selected bar entry to close; the box clears it.
    int32_t closeRequest;
    // Identifier of the building where the current player stands (-1 none) and the
    // contact (room object identifier) he is at (-1 none); the contact's name.
    int32_t (*playerBuilding)();
    int32_t (*playerContact)();
    const char* (*playerContactName)();
};

inline SvEventView sv_EventView{};
