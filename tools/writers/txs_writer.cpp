/*
 * Packs a magic, two counts and zero-terminated names into bytes, writing the counts as given
 * without comparing them to the names.
 */
#include "tools/writers/txs_writer.h"

#include "platform/bytes.h"

std::vector<uint8_t> txsw_Build(int32_t sets, int32_t materials, const std::vector<std::string>& names,
                                uint32_t magic)
{
    std::vector<uint8_t> b;
    by_AddU32(b, magic);
    by_AddU32(b, uint32_t(sets));
    by_AddU32(b, uint32_t(materials));
    for (const std::string& n : names) {
        b.insert(b.end(), n.begin(), n.end());
        b.push_back(0);
    }
    return b;
}
