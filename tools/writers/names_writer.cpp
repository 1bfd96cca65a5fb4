// Writer of head icon name lists.
#include "tools/writers/names_writer.h"

#include <cstdio>
#include <cstring>

bool nw_WriteNames(const std::string& path, const std::vector<std::string>& names, long cutBytes)
{
    std::string bytes;
    for (const std::string& n : names) {
        char rec[128] = {};
        // The record starts zeroed, so "Anna" takes 4 bytes and 124 zeros.
        std::memcpy(rec, n.data(), n.size() < sizeof rec ? n.size() : sizeof rec);
        bytes.append(rec, sizeof rec);
    }
    if (cutBytes >= 0 && size_t(cutBytes) < bytes.size())
        bytes.resize(size_t(cutBytes));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so that it also happens after a short write; an error while flushing
    // counts as failure too.
    return std::fclose(f) == 0 && ok;
}
