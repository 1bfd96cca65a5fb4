// Removal of persons and the takeover of a dead player by his heir.
#pragma once
#include <cstdint>

// Mode 0 holds the record as a dead person (kind 15); modes 1 and 2 free the slot.
void gm_KillSpieler(uint16_t index, int mode);
// The heir takes over the dead player's place: the player's table index, -1 when the
// dead person is not found, -2 when the heir is not.
int gm_InheritSpieler(int32_t deadId, int32_t heirId);
