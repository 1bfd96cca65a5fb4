// The light and fog update of the 3D view that the panel redraw and the option
// screens run for their frame's flag word.
#pragma once
#include <cstdint>

// With the 3D view drawn (flag 0x40) in the town universe: the fog scale from the
// [Gfx] fog_plane setting, the lights blended to the current game time at once, the
// fog mixed from the first two fog entries by the darkness of the sky. Nothing for
// another universe or a frame without the 3D view.
void main_UpdateLight(int32_t flags);
