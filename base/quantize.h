// Colour quantiser: reduces red-green-blue pixels to at most n palette
// colours with an octree over 15-bit colour, optionally dithered.
#pragma once
#include <cstdint>

// rgb: width x height x 3 bytes; out: width x height indices; palette: 768
// bytes (256 reds, 256 greens, 256 blues). colours is kept to 1..256.
// Returns 1, or 0 when work memory cannot be had. Main thread only.
int bmp_Quantize(const uint8_t* rgb, uint8_t* out, int width, int height, int colours, int dither,
                 uint8_t* palette);
// Colours of the last palette made.
int bmp_QuantizeColourCount();
