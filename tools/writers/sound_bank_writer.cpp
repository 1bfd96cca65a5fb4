/*
 * Assembles a sound bank in memory: a header, a table of fixed-size entries, then one data block
 * per entry. The table is reserved in full first, and each entry's offset is filled in as its
 * block is appended. Small accessors let callers patch or inspect the result.
 */
#include "tools/writers/sound_bank_writer.h"

#include <cstdio>

#include "platform/bytes.h"

// bank_Make also writes at the current end of b, so it relies on by_SetU32 growing the vector.
void bank_Put32(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    by_SetU32(b, at, v);
}

uint32_t bank_Get32(const std::vector<unsigned char>& b, size_t at)
{
    return by_GetU32(b.data() + at);
}

std::vector<unsigned char> bank_Make(const std::string& name,
                                     const std::vector<BankFileEntry>& entries)
{
    const size_t n = entries.size();
    std::vector<unsigned char> b(324 + 64 * n, 0);
    // Names stop at 49 characters, leaving a zero byte behind them.
    for (size_t i = 0; i < name.size() && i < 49; ++i)
        b[i] = static_cast<unsigned char>(name[i]);
    bank_Put32(b, 308, static_cast<uint32_t>(n));
    for (size_t e = 0; e < n; ++e) {
        const BankFileEntry& en = entries[e];
        size_t at = 324 + 64 * e;
        bank_Put32(b, at, static_cast<uint32_t>(b.size()));
        for (size_t i = 0; i < en.name.size() && i < 49; ++i)
            b[at + 4 + i] = static_cast<unsigned char>(en.name[i]);
        b[at + 54] = en.kind;
        size_t block = b.size();
        if (en.kind == 1) {
            // A single needs its one file; at() throws when the list is empty.
            const auto& f = en.files.at(0);
            bank_Put32(b, block, static_cast<uint32_t>(en.format));
            bank_Put32(b, block + 4, static_cast<uint32_t>(f.size()));
            bank_Put32(b, block + 8, 0);
            b.insert(b.end(), f.begin(), f.end());
        } else {
            uint32_t c = static_cast<uint32_t>(en.files.size()), sum = 0;
            for (const auto& f : en.files)
                sum += static_cast<uint32_t>(f.size());
            bank_Put32(b, block, c);
            bank_Put32(b, block + 4, 0);
            // The size covers the member headers and their data: two members of 100 and 50 bytes
            // give 24 + 150 = 174.
            bank_Put32(b, block + 8, 12 * c + sum);
            // All member headers come first, then all data in the same order.
            for (const auto& f : en.files) {
                size_t it = b.size();
                bank_Put32(b, it, static_cast<uint32_t>(en.format));
                bank_Put32(b, it + 4, static_cast<uint32_t>(f.size()));
                bank_Put32(b, it + 8, 0);
            }
            for (const auto& f : en.files)
                b.insert(b.end(), f.begin(), f.end());
        }
    }
    return b;
}

bool bank_WriteText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    bool ok = std::fputs(text.c_str(), f) >= 0;
    // Buffered text may fail only on closing, so both results count.
    return std::fclose(f) == 0 && ok;
}
