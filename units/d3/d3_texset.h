// Texture-set files (.TXS): alternative texture names per material of a mesh.
#pragma once
#include <cstdint>

constexpr uint32_t D3IO_TXS_MAGIC = 0x23F209AE;

// Finds name.TXS below the 3D data folder; on a good file replaces *table
// (freeing the old one) and sets the counts. Leaves the outputs as they were
// otherwise.
void d3io_LoadTextureSet(const char* name, char (**table)[64], int32_t* setCount, int32_t* materialCount);
