/*
 * Expands a 5-6-5 image to 8-bit RGB triples, row 0 first, and passes them to the BMP writer.
 */
#include "tests/ddraw/dd_fixture.h"

#include <vector>

#include "tests/support/bmp_writer.h"

bool dd_SavePicture565(const std::string& path, const uint16_t* pixels, int32_t w, int32_t h, int32_t pitch)
{
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(w) * size_t(h) * 3);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            const uint16_t p = pixels[(ptrdiff_t)y * pitch + x];
            // Lost low bits stay zero, so 0xFFFF becomes 248, 252, 248.
            rgb.push_back(uint8_t((p >> 11) << 3));
            rgb.push_back(uint8_t(((p >> 5) & 63) << 2));
            rgb.push_back(uint8_t((p & 31) << 3));
        }
    return bmpw_WriteRgb(path, w, h, rgb);
}
