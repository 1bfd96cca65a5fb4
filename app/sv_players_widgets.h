// Pip bars of values and the wait for a script's end, as the player-creation
// screens and the locations use them.
#pragma once
#include <cstdint>

// Pips of graphic g in the current window from (x, y): n = v / 21, n / 2 full
// pips p = width of g + 2 apart, then one half pip (g + 1) when n is odd. The
// number of pips made.
int sv_DrawBar(int32_t x, int32_t y, int32_t value, int32_t graphic);
// Runs frames (no drawing, scripts on, no scene interaction) while the script
// with that identifier exists and runs; at once for an identifier no script has.
void sv_WaitScript(int32_t scriptId);
