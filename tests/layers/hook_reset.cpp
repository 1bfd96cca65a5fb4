/*
 * Copies each table's bytes in the order of hook_Tables() and, on destruction, writes them back by
 * the same index, so that list must stay unchanged between.
 */
#include "tests/layers/hook_reset.h"

#include <cstring>

#include "tests/layers/hook_tables.h"

HookReset::HookReset()
{
    for (const HookTable& t : hook_Tables()) {
        const uint8_t* from = static_cast<const uint8_t*>(t.address);
        saved_.emplace_back(from, from + t.size);
    }
}

HookReset::~HookReset()
{
    size_t i = 0;
    for (const HookTable& t : hook_Tables())
        std::memcpy(t.address, saved_[i++].data(), t.size);
}

void HookReset::clearAll()
{
    for (const HookTable& t : hook_Tables())
        std::memset(t.address, 0, t.size);
}
