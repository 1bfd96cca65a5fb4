// Picking a point of the 3D view on a texture, through the engine's hook.
#include "units/d3/d3_pick.h"

D3PickFloorHook d3_PickFloorHook = nullptr;

int d3_PickFloor(int32_t x, int32_t y, int, D3TextureEntry* texture, float* u, float* v) {
    if (!d3_PickFloorHook || !texture || !u || !v) return 0;
    return d3_PickFloorHook(x, y, texture, u, v);
}
