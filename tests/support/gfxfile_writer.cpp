/*
 * Serialises entries into one byte image: a count, a table of 84-byte records, then the data
 * blocks in entry order.
 */
#include "tests/support/gfxfile_writer.h"

#include <cstring>

void gfxw_Put32(std::vector<uint8_t>& f, size_t o, uint32_t v) {
    for (int i = 0; i < 4; i++) f[o + i] = (uint8_t)(v >> (8 * i));
}

std::vector<uint8_t> gfxw_Build(const std::vector<GfxwEntry>& entries) {
    std::vector<uint8_t> f(4 + entries.size() * 84, 0);
    gfxw_Put32(f, 0, (uint32_t)entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        const GfxwEntry& e = entries[i];
        size_t r = gfxw_Record((int)i);
        // At most 47 bytes are copied, so the byte before offset 48 stays zero and ends the name.
        std::memcpy(&f[r], e.name.c_str(), e.name.size() < 47 ? e.name.size() : 47);
        if (!e.sub && !e.data.empty()) {
            // The size before the insert is where this block will start; sub-entries and empty
            // ones keep offset 0.
            gfxw_Put32(f, r + 48, (uint32_t)f.size());
            f.insert(f.end(), e.data.begin(), e.data.end());
        }
        gfxw_Put32(f, r + 56, (uint32_t)e.data.size());
        gfxw_Put32(f, r + 60, (uint32_t)e.type);
        gfxw_Put32(f, r + 68, e.flags);
        gfxw_Put32(f, r + 76, (uint32_t)e.parent);
        f[r + 80] = (uint8_t)e.width; f[r + 81] = (uint8_t)(e.width >> 8);
        f[r + 82] = (uint8_t)e.height; f[r + 83] = (uint8_t)(e.height >> 8);
    }
    return f;
}
