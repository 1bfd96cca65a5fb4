// Pip bars of values and the wait for a script's end, as the player-creation
// screens and the locations use them.
#pragma once
#include <cstdint>

#include "town/sv_widgets_menus.h"

// Runs frames (no drawing, scripts on, no scene interaction) while the script
// with that identifier exists and runs; at once for an identifier no script has.
void sv_WaitScript(int32_t scriptId);
