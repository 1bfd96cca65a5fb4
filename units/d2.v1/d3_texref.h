// Counted references to entries of the 3D texture table, for pictures of the
// 2D interface (fades, translucent rectangles).
#pragma once
#include <cstdint>

struct D3TextureEntry;

// flags bit 1: the colour-keyed variant. Null when the texture is missing.
D3TextureEntry* d3_GetTextureRef(const char* name, uint32_t flags);
void d3_ReleaseTextureRef(D3TextureEntry* entry);
