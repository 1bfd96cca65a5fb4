// Builds 24-bit shapes and shape banks byte by byte, for tests of the shape
// readers and converters (also broken ones, by patching the bytes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One run: skipped pixels, then the copied pixels (red, green, blue each).
struct ShpwRun {
    uint32_t skip;
    std::vector<uint8_t> rgb;
};
typedef std::vector<ShpwRun> ShpwRow;

// A shape with runs; width and height as stored, left and top as given.
std::vector<uint8_t> shpw_Shape(uint16_t width, const std::vector<ShpwRow>& rows, uint16_t left = 0,
                                uint16_t top = 0, uint8_t mode = 0);
// A w x h shape of one colour: one run a row.
std::vector<uint8_t> shpw_Solid(uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b);
// Runs from top-down red-green-blue pixels; pixels equal to key are skipped.
std::vector<uint8_t> shpw_FromPixels(uint16_t w, uint16_t h, const std::vector<uint8_t>& rgb, const uint8_t key[3]);
// A bank of the shapes; kind 2 (24 bits) unless given.
std::vector<uint8_t> shpw_Bank(const std::vector<std::vector<uint8_t>>& shapes, const std::string& name,
                               uint8_t kind = 2, uint8_t hint = 0);
