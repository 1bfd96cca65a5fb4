/*
 * Computes small floor maps by formula and stores them as 8-bit BMP files whose pixel values are
 * the map values. The ground and the water map take the pond's outline from one shared test, so
 * they cover the same vertices. flw_Terrain leaves the water map empty; a caller wanting water
 * assigns flw_PondWater with the same n before flw_WriteMaps.
 */
#include "tools/writers/floor_writer.h"

#include <cmath>
#include <filesystem>

#include "tools/writers/bmp_writer.h"

namespace {

// Upper bounds are exclusive: n = 64 gives columns 40 to 55 and rows 24 to 35.
bool inPond(int n, int x, int z) { return x >= 5 * n / 8 && x < 7 * n / 8 && z >= 3 * n / 8 && z < 9 * n / 16; }

}  // namespace

FloorMaps flw_Terrain(int n)
{
    FloorMaps m;
    m.n = n;
    m.heights.assign(size_t(n) * size_t(n), 64);
    m.texture.assign(size_t(n) * size_t(n), FLW_FIRST_INDEX);
    const float cx = float(n) / 4.0f, cz = float(n) / 4.0f, r = float(n) / 8.0f;
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++) {
            const size_t i = size_t(z) * size_t(n) + size_t(x);
            const float d = std::hypot(float(x) - cx, float(z) - cz);
            // The height falls linearly from the centre: 104 there, 84 at half the radius, 64 at
            // the rim.
            if (d < r) m.heights[i] = uint8_t(64 + int(40.0f * (1.0f - d / r)));
            if (x >= n / 2) m.texture[i] = FLW_FIRST_INDEX + 1;
            // Must come after the column test, since the pond lies in the right half and its layer
            // replaces layer 1.
            if (inPond(n, x, z)) {
                m.texture[i] = FLW_FIRST_INDEX + 2;
                m.heights[i] = 50;
            }
        }
    return m;
}

std::vector<uint8_t> flw_PondWater(int n)
{
    std::vector<uint8_t> w(size_t(n) * size_t(n), 0);
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++)
            if (inPond(n, x, z)) w[size_t(z) * size_t(n) + size_t(x)] = 60;
    return w;
}

std::vector<uint8_t> flw_MapFile(int w, int h, const std::vector<uint8_t>& pixels)
{
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bpp = 8;
    std::vector<uint8_t> grey;
    // Entry i is the grey (i, i, i), so a viewer shows each map value as its brightness.
    for (int i = 0; i < 256; i++) grey.insert(grey.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    s.palette = bmpw_Palette(grey, 256);
    s.coloursUsed = 256;
    s.data = bmpw_Rows(pixels, w, h, 1, false, true);
    return bmpw_Build(s);
}

bool flw_WriteMap(const std::string& path, int w, int h, const std::vector<uint8_t>& pixels)
{
    // A directory that cannot be created throws, whereas a failed write returns false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return bmpw_WriteFile(path, flw_MapFile(w, h, pixels));
}

bool flw_WriteMaps(const std::string& dir, const std::string& name, const std::string& textureName,
                   const FloorMaps& m)
{
    const std::string boden = dir + "/boden/";
    // Stops at the first failure; maps already written stay on disk.
    bool ok = flw_WriteMap(boden + name + ".bmp", m.n, m.n, m.heights) &&
              flw_WriteMap(boden + textureName + ".bmp", m.n, m.n, m.texture);
    if (ok && !m.water.empty()) ok = flw_WriteMap(boden + name + "_w.bmp", m.n, m.n, m.water);
    return ok;
}

bool flw_WriteTexture(const std::string& path, int size, uint8_t red, uint8_t green, uint8_t blue)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    BmpSpec s;
    s.width = size;
    s.height = size;
    s.bpp = 24;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < size * size; i++) rgb.insert(rgb.end(), {red, green, blue});
    s.data = bmpw_Rows(rgb, size, size, 3, false, true);
    return bmpw_WriteFile(path, bmpw_Build(s));
}
