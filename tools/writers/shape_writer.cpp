/*
 * Builds shapes as run-length rows of 24-bit pixels, and banks that join such shapes behind a
 * table of offsets. Solid colours and pixel arrays are first turned into rows of runs, and
 * shpw_Shape then does the encoding. Sizes and offsets known only at the end are patched into the
 * zeroed header afterwards.
 */
#include "tools/writers/shape_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

std::vector<uint8_t> shpw_Shape(uint16_t width, const std::vector<ShpwRow>& rows, uint16_t left, uint16_t top,
                                uint8_t mode) {
    uint16_t height = (uint16_t)rows.size();
    std::vector<uint8_t> s(50, 0);
    by_SetU16(s, 4, left); by_SetU16(s, 6, width); by_SetU16(s, 8, top); by_SetU16(s, 10, height);
    s[12] = 2; s[13] = mode;
    by_SetU16(s, 14, left); by_SetU16(s, 16, top); by_SetU16(s, 18, width); by_SetU16(s, 20, height);
    // These are the last column and row rather than sizes: a width of 10 is stored as 9.
    by_SetU16(s, 22, left); by_SetU16(s, 24, top); by_SetU16(s, 26, width - 1); by_SetU16(s, 28, height - 1);
    uint32_t runs = 0, pixels = 0;
    std::vector<uint32_t> table;
    for (const ShpwRow& row : rows) {
        // Row offsets count from the start of the shape and must be noted before the row's run
        // count is added.
        table.push_back((uint32_t)s.size());
        by_AddU32(s, (uint32_t)row.size());
        for (const ShpwRun& r : row) {
            // The skip is stored in bytes but the copy length in pixels: skipping 5 pixels writes
            // 15.
            by_AddU32(s, r.skip * 3);
            by_AddU32(s, (uint32_t)(r.rgb.size() / 3));
            s.insert(s.end(), r.rgb.begin(), r.rgb.end());
            runs++;
            pixels += (uint32_t)(r.rgb.size() / 3);
        }
    }
    by_SetU32(s, 42, (uint32_t)s.size());
    for (uint32_t o : table) by_AddU32(s, o);
    by_SetU32(s, 38, runs);
    by_SetU32(s, 46, pixels);
    by_SetU32(s, 0, (uint32_t)s.size());
    return s;
}

std::vector<uint8_t> shpw_Solid(uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<ShpwRow> rows(h);
    for (ShpwRow& row : rows) {
        ShpwRun run{0, {}};
        for (int i = 0; i < w; i++) run.rgb.insert(run.rgb.end(), {r, g, b});
        row.push_back(run);
    }
    return shpw_Shape(w, rows);
}

// Each run is a stretch of key pixels followed by a stretch of others. With K for the key, the row
// K K A K becomes a skip of 2 with one pixel, then a skip of 1 with none.
std::vector<uint8_t> shpw_FromPixels(uint16_t w, uint16_t h, const std::vector<uint8_t>& rgb, const uint8_t key[3]) {
    std::vector<ShpwRow> rows(h);
    for (int y = 0; y < h; y++) {
        int x = 0;
        while (x < w) {
            ShpwRun run{0, {}};
            while (x < w && std::memcmp(&rgb[(y * w + x) * 3], key, 3) == 0) { run.skip++; x++; }
            while (x < w && std::memcmp(&rgb[(y * w + x) * 3], key, 3) != 0) {
                run.rgb.insert(run.rgb.end(), &rgb[(y * w + x) * 3], &rgb[(y * w + x) * 3] + 3);
                x++;
            }
            rows[y].push_back(run);
        }
        if (rows[y].empty()) rows[y].push_back({0, {}});
    }
    return shpw_Shape(w, rows);
}

std::vector<uint8_t> shpw_Bank(const std::vector<std::vector<uint8_t>>& shapes, const std::string& name, uint8_t kind,
                               uint8_t hint) {
    // The offset table starts at 69 and has room for 512 entries of four bytes, 69 + 2048 = 2117;
    // the shapes follow it.
    std::vector<uint8_t> b(2117, 0);
    std::memcpy(b.data(), "SHAPBANK", 8);
    b[8] = 1;
    b[9] = hint;
    // At most 31 bytes are copied, so byte 41 stays zero and ends the name before the count at 42.
    std::memcpy(&b[10], name.c_str(), name.size() < 31 ? name.size() : 31);
    uint32_t maxW = 0, maxH = 0;
    for (size_t i = 0; i < shapes.size(); i++) {
        by_SetU32(b, 69 + i * 4, (uint32_t)b.size());
        b.insert(b.end(), shapes[i].begin(), shapes[i].end());
        // Sizes are read back from the shape's own header, so a patched shape counts with its
        // patched size.
        maxW = std::max(maxW, (uint32_t)by_GetU16(shapes[i].data() + 6));
        maxH = std::max(maxH, (uint32_t)by_GetU16(shapes[i].data() + 10));
    }
    by_SetU16(b, 42, (uint32_t)shapes.size());
    by_SetU16(b, 44, maxW);
    by_SetU16(b, 46, maxH);
    by_SetU32(b, 48, (uint32_t)b.size());
    b[52] = kind;
    return b;
}
