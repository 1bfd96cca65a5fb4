/*
 * Reads a small binary table of texture names: a 12-byte header with a magic number and two
 * counts, then zero-terminated names packed back to back. The names are spread into 64-byte slots
 * of a new block. That block becomes the caller's only after the whole list has been read, so a
 * damaged file costs the caller nothing.
 */
#include "units/d3/d3_texset.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "units/d3/d3_meshfile.h"
#include "units/d3/d3_stock.h"

namespace {

void refuse(const char* name, const char* why)
{
    char msg[200];
    std::snprintf(msg, sizeof msg, "d3io_LoadTextureSet(): %.63s.TXS %s, ignored", name, why);
    err_Message(msg);
}

}  // namespace

void d3io_LoadTextureSet(const char* name, char (**table)[64], int32_t* setCount, int32_t* materialCount)
{
    if (!name || !table) return;
    const char* found = d3io_FindFile(name, ".TXS");
    if (!found) return;
    char path[512];
    std::snprintf(path, sizeof path, "%s", found);
    size_t size = 0;
    uint8_t* data = d3io_ReadWholeFile(path, &size, "d3_io:ReadTextureSet");
    if (!data) return;
    if (size >= 12 && uint32_t(by_GetI32(data)) == D3IO_TXS_MAGIC) {
        const int32_t s = by_GetI32(data + 4), m = by_GetI32(data + 8);
        if (s > 0 && m > 0) {
            // The product is taken in 64 bits: 65536 times 65536 would wrap to 0 in 32 bits and
            // pass the limit.
            if (int64_t(s) * m > D3IO_MAX_ELEMENTS) {
                refuse(name, "has too many names");
            } else {
                auto* t = static_cast<char(*)[64]>(m_alloc_debug(64 * size_t(s) * size_t(m), "d3_io:LoadtextureSet"));
                size_t pos = 12;
                bool ok = t != nullptr;
                for (int i = 0; ok && i < s * m; i++) {
                    const void* z = pos < size ? std::memchr(data + pos, 0, size - pos) : nullptr;
                    if (!z) {
                        refuse(name, "is cut short");
                        ok = false;
                        break;
                    }
                    size_t len = size_t(static_cast<const uint8_t*>(z) - (data + pos));
                    if (len > 63) {
                        refuse(name, "has a name longer than 63 characters");
                        ok = false;
                        break;
                    }
                    std::memcpy(t[i], data + pos, len);
                    // Steps over the name and its zero. From 12, the names "AB", "" and "C" move
                    // it to 15, 16 and 18.
                    pos += len + 1;
                }
                if (ok) {
                    // The old block goes through m_free, so the caller must have set *table before
                    // the call.
                    m_free(*table);
                    *table = t;
                    if (setCount) *setCount = s;
                    if (materialCount) *materialCount = m;
                } else {
                    m_free(t);
                }
            }
        }
    }
    m_free(data);
}
