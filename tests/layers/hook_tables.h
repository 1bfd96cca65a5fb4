// The program's hook tables as the install check sees them: where each is declared,
// its address and size, and its slot names.
#pragma once
#include <cstddef>
#include <vector>

#include "base/hook_slots.h"

struct HookTable {
    const char* header;     // the header that declares the table, from the source root
    const char* name;       // the table's variable
    void* address;
    size_t size;
    const HookSlot* slots;
    int slotCount;
};

const std::vector<HookTable>& hook_Tables();
