// Hook tables declare their slot names beside them, so that a check can run the
// program's install and name every slot that is still null.
#pragma once
#include <cstddef>

// One slot of a table, or a run of width slots (an array or an inner record of
// function pointers), named in declaration order.
struct HookSlot {
    const char* name;
    int width = 1;
    int per = 1;    // slots of one element of an array of records
};

// Whether the slot names cover the table whole: every member a function pointer.
template <class Table, size_t N>
constexpr bool hook_Covers(const HookSlot (&slots)[N])
{
    size_t n = 0;
    for (const HookSlot& s : slots)
        n += size_t(s.width);
    return n * sizeof(void (*)()) == sizeof(Table);
}
