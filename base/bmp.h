// Windows bitmap files (8-bit with or without RLE8, 24-bit) through the
// virtual file system. Pixel buffers are top-down rows without padding;
// palettes are 256 red-green-blue triples.
#pragma once
#include <cstdint>

// bmp_Load flags.
enum : uint8_t {
    BMP_PIXELS = 0x01,    // deliver pixels
    BMP_PALETTE = 0x02,   // deliver the palette (not with BMP_RGB)
    BMP_RGB = 0x08,       // deliver 24-bit red, green, blue
    BMP_RGB32 = 0x10,     // deliver 32-bit pixels (implies BMP_RGB)
    BMP_BGR0 = 0x20,      // with BMP_RGB32: blue, green, red, 0
};

// Largest picture accepted, per side and in pixels.
enum { BMP_MAX_SIDE = 32768, BMP_MAX_PIXELS = 64 * 1024 * 1024 };

bool bmp_GetInfo(const char* path, int* width, int* height, int* bitsPerPixel);
bool bmp_Load(const char* path, void* pixels, uint8_t* palette, uint8_t flags);
bool SaveBMP24(const char* path, int width, int height, const uint8_t* rgb);
bool SaveBMP8(const char* path, int width, int height, const uint8_t* indices,
              const uint8_t* palette);
// Average colour of the picture, weighted by the use of each palette entry.
bool bmp_GetColor(const char* path, int* blue, int* green, int* red);
