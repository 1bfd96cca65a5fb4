// Tagged memory: every block zeroed and counted under the group of its tag
// ("group:detail"), plus fixed-slot pools on top of it.
#pragma once
#include <cstddef>
#include <cstdint>

struct MGroup {
    char name[16];          // group part with its colon ("ch:")
    int64_t curBytes;       // bytes in 64 bits: a few large blocks pass 2 GiB
    int32_t curBlocks;
    int64_t peakBytes;
    int32_t peakBlocks;
    int32_t calls;          // every m_alloc_debug call that named the group
    MGroup* next;
};

struct MAllocEntry {
    MGroup* group;
    const char* tag;        // not copied: tags are literals
    void* pointer;          // null: free entry
    uint32_t size;
};

struct MTotals {
    int32_t capacity;
    int64_t curBytes;
    int32_t curBlocks;
    int64_t peakBytes;
    int32_t peakBlocks;
};

// A pool block: header, then the slots. Each slot starts with a pointer-sized
// back reference to its block (null when free), followed by the record.
struct MPool {
    int32_t used;
    int32_t slots;
    int32_t stride;         // record size rounded up to 8, plus the back reference
    MPool* next;
};

struct MPoolIter {
    MPool* block;
    int32_t index;
    int32_t remaining;
};

int m_Init(int capacity);
void* m_alloc_debug(size_t size, const char* tag);
void m_free(void* block);
int m_IsAllocated(const void* pointer);
void m_Shutdown();

// Totals and groups, for statistics screens and tests.
void m_GetTotals(MTotals* out);
const MGroup* m_FirstGroup();
const MGroup* m_FindGroup(const char* name);   // name with its colon

void* m_PoolAlloc(MPool** head, int size, int count);
void m_PoolFree(MPool** head, void* record);
void* m_PoolFirst(MPool* first, MPoolIter* it);
void* m_PoolNext(MPoolIter* it);
MPool* m_PoolDestroy(MPool** head);
int m_PoolClear(MPool** head);
void m_PoolInfo(MPool** head, int* used, int* slots, int* stride);
int m_PoolStats(MPool* first, int* blocks, int* used, int* slots, int* avgStride);
