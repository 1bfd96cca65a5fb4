/*
 * Builds a container of a count, one 84-byte record per entry and then the data blocks in entry
 * order, with each record pointing to its block by file offset.
 */
#include "tools/writers/gfxfile_writer.h"

#include <cstring>

#include "platform/bytes.h"

void gfxw_Put32(std::vector<uint8_t>& f, size_t o, uint32_t v) {
    by_SetU32(f, o, v);
}

std::vector<uint8_t> gfxw_Build(const std::vector<GfxwEntry>& entries) {
    std::vector<uint8_t> f(4 + entries.size() * 84, 0);
    gfxw_Put32(f, 0, (uint32_t)entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        const GfxwEntry& e = entries[i];
        size_t r = gfxw_Record((int)i);
        std::memcpy(&f[r], e.name.c_str(), e.name.size() < 47 ? e.name.size() : 47);
        // A sub entry adds no block and keeps offset 0, yet its data size is still stored below.
        if (!e.sub && !e.data.empty()) {
            // Must precede the insert: the current size is where the block will start.
            gfxw_Put32(f, r + 48, (uint32_t)f.size());
            f.insert(f.end(), e.data.begin(), e.data.end());
        }
        gfxw_Put32(f, r + 56, (uint32_t)e.data.size());
        gfxw_Put32(f, r + 60, (uint32_t)e.type);
        gfxw_Put32(f, r + 68, e.flags);
        gfxw_Put32(f, r + 76, (uint32_t)e.parent);
        by_SetU16(f, r + 80, (uint16_t)e.width);
        by_SetU16(f, r + 82, (uint16_t)e.height);
    }
    return f;
}
