/*
 * Fills a zeroed buffer of the final size with window records at fixed offsets, so whatever is not
 * written stays zero. Both layouts agree up to offset 3728 of a record; behind it version 2 holds
 * names where the other holds numbers. Any version but 2 gets the shorter layout.
 */
#include "tools/writers/form_writer.h"

#include <cstring>

namespace {

// Stores the low byte first; -1 becomes FF FF.
void put16(std::vector<uint8_t>& b, size_t at, int32_t v) {
    b[at] = (uint8_t)(v & 255);
    b[at + 1] = (uint8_t)((v >> 8) & 255);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
void putName(std::vector<uint8_t>& b, size_t at, const std::string& s) {
    // Copies at most 63 bytes, so the last byte of a 64-byte field remains the terminating zero.
    std::memcpy(&b[at], s.data(), s.size() < 63 ? s.size() : 63);
}

} // namespace

std::vector<uint8_t> formw_Build(int version, const std::vector<FormwWindow>& windows) {
    size_t rec = version == 2 ? 4124 : 3796;
    // The offset of the record after the last one is the file size: two version 2 windows give 8 +
    // 2 * 4124 = 8256.
    std::vector<uint8_t> b(formw_Record(version, (int)windows.size()), 0);
    if (version == 2) {
        std::memcpy(&b[0], "FRM2", 4);
        put32(b, 4, (uint32_t)windows.size());
    } else {
        put32(b, 0, (uint32_t)windows.size());
    }
    for (size_t i = 0; i < windows.size(); i++) {
        const FormwWindow& w = windows[i];
        size_t r = formw_Record(version, (int)i);
        (void)rec;
        put16(b, r + 0, w.x);
        put16(b, r + 2, w.y);
        put16(b, r + 4, w.w);
        put16(b, r + 6, w.h);
        put32(b, r + 8, w.flags);
        // Each property has an array of 48 slots, and a 49th x would land on the first y (12 + 2 *
        // 48 = 108). Further objects are dropped and not counted.
        size_t n = w.objects.size() < 48 ? w.objects.size() : 48;
        for (size_t k = 0; k < n; k++) {
            const FormwObject& o = w.objects[k];
            put16(b, r + 12 + 2 * k, o.x);
            put16(b, r + 108 + 2 * k, o.y);
            put32(b, r + 208 + 4 * k, (uint32_t)o.type);
            putName(b, r + 400 + 64 * k, o.name);
            put32(b, r + 3472 + 4 * k, (uint32_t)o.param);
            if (version == 2) b[r + 3868 + k] = o.sliderLength;
        }
        put16(b, r + 204, (int32_t)n);
        putName(b, r + 3664, w.title);
        if (version == 2) {
            putName(b, r + 3728, w.font);
            put32(b, r + 3792, (uint32_t)w.parent);
            putName(b, r + 3796, w.tile);
            for (int m = 0; m < 4; m++) put16(b, r + 3860 + 2 * m, w.margins[m]);
            putName(b, r + 3916, w.background);
            uint32_t bits;
            std::memcpy(&bits, &w.alpha, 4);
            put32(b, r + 3980, bits);
            putName(b, r + 3984, w.border);
        } else {
            put16(b, r + 3728, w.fontNumber);
            put32(b, r + 3732, (uint32_t)w.parent);
            put32(b, r + 3736, (uint32_t)w.tileNumber);
            for (int m = 0; m < 4; m++) put16(b, r + 3740 + 2 * m, w.margins[m]);
        }
    }
    return b;
}
