// The figures' part of the session steps (characters/ch_session_hooks.h).
#pragma once
#include <cstdint>

// The building the person's figure stands in, -1 outside or without a figure.
int32_t ch_StandsAt(uint16_t personIndex);
// Stops the figure's script and clears its actions; for a building that exists, moves
// it into the building's interior (action 51, label "Beamed home").
void ch_SendHome(uint16_t personIndex, int32_t buildingId);
void ch_InstallSessionHooks();
