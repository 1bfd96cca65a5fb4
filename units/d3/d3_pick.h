// Picking a point of the 3D view on a texture: the least the 2D interface's
// forms on textures need. The engine (or a test) sets the hook; without one
// nothing is hit.
#pragma once
#include <cstdint>

struct D3TextureEntry;

typedef int (*D3PickFloorHook)(int32_t x, int32_t y, D3TextureEntry* texture, float* u, float* v);
extern D3PickFloorHook d3_PickFloorHook;

// Non-zero when the point of the view under (x, y) lies on a surface with
// the texture; u and v are its texture coordinates (0 to 1).
int d3_PickFloor(int32_t x, int32_t y, int flag, D3TextureEntry* texture, float* u, float* v);
