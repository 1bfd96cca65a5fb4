// The characters' frame steps as the frame step calls them, the character
// switch and the current location the characters read.
#pragma once
#include <cstdint>

// Characters are updated while set (screens that hide the town clear it).
extern int32_t ch_Enabled;
// The current location: the building (-1 none) whose persons are drawn in full and
// the room (-1 any). Characters of the shown universe elsewhere are hidden.
extern int32_t ch_CurrentBuildingId;
extern int32_t ch_CurrentRoomId;

void ch_SyncObjectOffsets();
// The per-frame step of every character; 1.
int ch_Update();
// Forgets the ticks of the last updates (the table opens afresh).
void ch_ResetFrameTimes();
void ch_SyncObjectPositions();
