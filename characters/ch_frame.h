// The characters' frame steps as the frame step calls them, the character
// switch and the current-building identifier the characters read.
#pragma once
#include <cstdint>

// Characters are updated while set (screens that hide the town clear it).
extern int32_t ch_Enabled;
// Identifier of the building whose persons are drawn in full, -1 none.
extern int32_t ch_CurrentBuildingId;

void ch_SyncObjectOffsets();
void ch_Update();
void ch_SyncObjectPositions();
