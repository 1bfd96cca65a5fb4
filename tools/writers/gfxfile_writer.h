// Builds packed graphics files: the entry count, the 84-byte index and the
// data blocks behind it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GfxwEntry {
    std::string name;
    int32_t type = 1;
    uint32_t flags = 0;
    int32_t parent = 0;
    bool sub = false;            // a sub-entry: file offset 0, no data
    int16_t width = 0, height = 0;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> gfxw_Build(const std::vector<GfxwEntry>& entries);
// Byte offset of entry i's index record.
inline size_t gfxw_Record(int i) { return 4 + (size_t)i * 84; }
void gfxw_Put32(std::vector<uint8_t>& file, size_t offset, uint32_t value);
