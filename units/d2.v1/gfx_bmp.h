// Uncompressed 24-bit bitmap files read into pixel buffers or surfaces.
#pragma once
#include <cstdint>

struct GfxSurface;

// width | height << 16; -1 when the file cannot be opened, -2 when it is not
// an uncompressed 24-bit file with one plane of a sane size.
int32_t gfx_ProbeBMP24(const char* path);
// buffer: width x |height| x 3 bytes, filled top row first as red, green,
// blue. 0 when the file cannot be opened or is not such a file.
int gfx_ReadBMP24Pixels(const char* path, uint8_t* buffer);
// Into the locked pixels of a 32-bit surface; pure black becomes alpha 0.
int gfx_ReadBMP24Surface(const char* path, GfxSurface* s);
GfxSurface* gfx_LoadBMPSurface(const char* path);
