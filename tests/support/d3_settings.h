// Engine settings for the suites and benches.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

// A width x height screen and view with the textures and mip levels given:
// near 4, far 12000, view distance 0.8 width, everything else zero.
D3Settings d3set_Screen(uint32_t width, uint32_t height, uint32_t textures, uint32_t mipmaps);
// As d3set_Screen, windowed on a 16-bit screen with a 32-bit depth buffer,
// 64000 polygons, the floor at start and shadows of 32.
D3Settings d3set_Windowed(uint32_t width, uint32_t height, uint32_t textures, uint32_t mipmaps);
