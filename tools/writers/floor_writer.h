// Small floors for tests: height, texture-information and water maps made in
// memory (a hill, three layers by columns, a pond) and written as the 8-bit
// map files a floor loads, plus solid-colour layer textures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Maps of n x n vertices, row by row. Texture values are palette indices.
struct FloorMaps {
    int n = 0;
    std::vector<uint8_t> heights;
    std::vector<uint8_t> texture;
    std::vector<uint8_t> water;     // empty: no water map
};

// Palette index of layer 0 in the maps below (the loader subtracts the smallest).
constexpr uint8_t FLW_FIRST_INDEX = 12;

// Flat ground at height 64 with a cone-shaped hill around (n/4, n/4) rising to 104;
// layer 0 on the columns below n/2, layer 1 from there; a pond of layer 2 on columns
// 5n/8 to 7n/8 - 1 and rows 3n/8 to 9n/16 - 1 whose ground lies at 50. No water map.
FloorMaps flw_Terrain(int n);

// The pond of flw_Terrain as a water map: water height 60 on the pond's vertices.
std::vector<uint8_t> flw_PondWater(int n);

// An 8-bit paletted picture (grey palette), rows top first, w x h bytes.
std::vector<uint8_t> flw_MapFile(int w, int h, const std::vector<uint8_t>& pixels);
bool flw_WriteMap(const std::string& path, int w, int h, const std::vector<uint8_t>& pixels);

// <dir>/boden/<name>.bmp, <dir>/boden/<textureName>.bmp and, with water, <dir>/boden/<name>_w.bmp.
bool flw_WriteMaps(const std::string& dir, const std::string& name, const std::string& textureName,
                   const FloorMaps& maps);

// A square 24-bit texture of one colour.
bool flw_WriteTexture(const std::string& path, int size, uint8_t red, uint8_t green, uint8_t blue);
