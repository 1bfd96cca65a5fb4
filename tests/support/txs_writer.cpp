/*
 * Builds a file image in memory: the magic, the two counts, and then the names one after another,
 * each closed by a zero byte. The counts are written as given and not compared with the list, so a
 * test can make a header that disagrees with its names.
 */
#include "tests/support/txs_writer.h"

namespace {
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    // The lowest byte goes first, whatever the machine's own order: 0x12345678 becomes 78 56 34
    // 12.
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> txsw_Build(int32_t sets, int32_t materials, const std::vector<std::string>& names,
                                uint32_t magic)
{
    std::vector<uint8_t> b;
    put32(b, magic);
    put32(b, uint32_t(sets));
    put32(b, uint32_t(materials));
    for (const std::string& n : names) {
        b.insert(b.end(), n.begin(), n.end());
        b.push_back(0);
    }
    return b;
}
