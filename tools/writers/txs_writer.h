// Builds .TXS texture-set files for tests: a magic, the set and material
// counts and the names set by set.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> txsw_Build(int32_t sets, int32_t materials, const std::vector<std::string>& names,
                                uint32_t magic = 0x23F209AE);
