// Builds BMP files for tests, with every header field under the test's
// control (also broken ones).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BmpSpec {
    int32_t width = 0;
    int32_t height = 0;           // negative: top-down
    uint16_t planes = 1;
    uint16_t bpp = 8;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;     // stored field
    std::vector<uint8_t> palette; // 4-byte entries blue, green, red, 0
    int32_t dataOffset = -1;      // stored field; -1: where the data starts
    std::vector<uint8_t> data;    // pixel data exactly as stored
};

std::vector<uint8_t> bmpw_Build(const BmpSpec& spec);
// Stored rows of an uncompressed picture from top-down rows (1 or 3 bytes a
// pixel, 3 being red, green, blue), bottom-up unless topDown, padded to 4
// bytes when pad is set.
std::vector<uint8_t> bmpw_Rows(const std::vector<uint8_t>& topDownPixels, int width, int height,
                               int bytesPerPixel, bool topDown, bool pad);
// 256 palette entries from red-green-blue triples (missing ones black).
std::vector<uint8_t> bmpw_Palette(const std::vector<uint8_t>& rgbTriples, int entries);
bool bmpw_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A 24-bit picture from top-down red-green-blue triples, written to path.
bool bmpw_WriteRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
