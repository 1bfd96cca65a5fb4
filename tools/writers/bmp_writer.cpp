/*
 * Assembles BMP files from a specification whose fields are stored unchecked, and prepares pixel
 * rows and palettes in the stored order. Callers convert their top-down pixels with bmpw_Rows and
 * place the result in the specification before building; bmpw_WriteRgb runs that whole chain for
 * 24-bit pictures.
 */
#include "tools/writers/bmp_writer.h"

#include <cstdio>

#include "platform/bytes.h"

std::vector<uint8_t> bmpw_Build(const BmpSpec& s) {
    // 14 bytes of file header and 40 of info header; fields not set below stay zero.
    std::vector<uint8_t> f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    f.insert(f.end(), s.palette.begin(), s.palette.end());
    size_t start = f.size();
    uint32_t off = s.dataOffset < 0 ? uint32_t(start) : uint32_t(s.dataOffset);
    // A larger offset is reached by filling with 0xCD. A smaller one is only stored: the data
    // still follows the palette.
    if (off > start) f.resize(off, 0xCD);
    f.insert(f.end(), s.data.begin(), s.data.end());
    // The file size is known only now that the data has been added.
    by_SetU32(f, 2, uint32_t(f.size()));
    by_SetU32(f, 10, off);
    by_SetU32(f, 14, 40);
    by_SetU32(f, 18, uint32_t(s.width));
    by_SetU32(f, 22, uint32_t(s.height));
    by_SetU16(f, 26, s.planes);
    by_SetU16(f, 28, s.bpp);
    by_SetU32(f, 30, s.compression);
    by_SetU32(f, 38, 1);
    by_SetU32(f, 42, 1);
    by_SetU32(f, 46, s.coloursUsed);
    return f;
}

std::vector<uint8_t> bmpw_Rows(const std::vector<uint8_t>& px, int width, int height, int bpp,
                               bool topDown, bool pad) {
    size_t row = size_t(width) * size_t(bpp);
    // Rounds up to a multiple of 4: three 24-bit pixels take 9 bytes and get a stride of 12.
    size_t stride = pad ? (row + 3) & ~size_t(3) : row;
    std::vector<uint8_t> out(stride * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        int fileRow = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const uint8_t* src = &px[(size_t(y) * size_t(width) + size_t(x)) * size_t(bpp)];
            uint8_t* dst = &out[size_t(fileRow) * stride + size_t(x) * size_t(bpp)];
            if (bpp == 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            } else {
                dst[0] = src[0];
            }
        }
    }
    return out;
}

std::vector<uint8_t> bmpw_Palette(const std::vector<uint8_t>& rgb, int entries) {
    std::vector<uint8_t> p(size_t(entries) * 4, 0);
    // Stops at the first incomplete triple, leaving the remaining entries zero.
    for (size_t i = 0; i < size_t(entries) && i * 3 + 2 < rgb.size(); ++i) {
        p[i * 4 + 0] = rgb[i * 3 + 2];
        p[i * 4 + 1] = rgb[i * 3 + 1];
        p[i * 4 + 2] = rgb[i * 3 + 0];
    }
    return p;
}

bool bmpw_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the expression, so the file is closed even after a short write, and a
    // failed flush also gives false.
    return fclose(f) == 0 && ok;
}

bool bmpw_WriteRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bpp = 24;
    s.data = bmpw_Rows(rgb, width, height, 3, false, true);
    return bmpw_WriteFile(path, bmpw_Build(s));
}
