// Tagged memory allocation and pools.
#include "base/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/error.h"

namespace {

// Null until m_Init succeeds, and null again after m_Shutdown. m_alloc_debug hands out nothing in
// that state.
MAllocEntry* g_table = nullptr;
// Entries below the hint are all in use: the search for the first free entry
// starts there. A hash of the live pointers finds a block's entry on release.
int32_t g_freeHint = 0;
// Open addressing with linear probing. m_Init makes the array at least twice as long as the table,
// so there is always an empty slot, and that slot ends each probe loop.
int32_t* g_slots = nullptr;     // entry index + 1, 0 for an empty slot
size_t g_slotMask = 0;

// Mixes the high bits into the low ones before masking. Aligned pointers share their low zero bits
// and would otherwise crowd into few slots.
size_t hashOf(const void* p)
{
    uint64_t x = reinterpret_cast<uintptr_t>(p);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return static_cast<size_t>(x) & g_slotMask;
}

void indexAdd(const void* p, int32_t entry)
{
    size_t h = hashOf(p);
    while (g_slots[h])
        h = (h + 1) & g_slotMask;
    g_slots[h] = entry + 1;
}

// Slot of a live pointer, or -1.
long indexFind(const void* p)
{
    // A slot holds just an entry index, so the comparison goes through g_table. The search ends at
    // the first empty slot, which is why a removal may not leave a hole inside a chain.
    for (size_t h = hashOf(p); g_slots[h]; h = (h + 1) & g_slotMask)
        if (g_table[g_slots[h] - 1].pointer == p)
            return static_cast<long>(h);
    return -1;
}

void indexRemove(size_t h)
{
    // Backward-shift deletion keeps every probe chain unbroken.
    g_slots[h] = 0;
    for (size_t j = (h + 1) & g_slotMask; g_slots[j]; j = (j + 1) & g_slotMask) {
        size_t home = hashOf(g_table[g_slots[j] - 1].pointer);
        // An entry may fill the hole h unless its home lies after h and up to j, counted around
        // the end. With 16 slots, h = 3 and j = 5, home 3 moves but home 4 stays, since a search
        // from 4 never looks at 3. Wrapped, with h = 14 and j = 1, home 13 moves and home 15
        // stays.
        bool move = (j > h) ? (home <= h || home > j) : (home <= h && home > j);
        if (move) {
            g_slots[h] = g_slots[j];
            g_slots[j] = 0;
            h = j;
        }
    }
}
MTotals g_tot = {};
MGroup g_root = {};

void resetRoot()
{
    // Clears the next pointer too, so the groups on the list must have been freed before this
    // runs. m_Init calls m_Shutdown first for that reason.
    std::memset(&g_root, 0, sizeof g_root);
    std::strcpy(g_root.name, "_main_:");
}

// Finds or appends the group of a tag. Group parts too long for the name
// field are reported and counted under their first 14 characters.
MGroup* groupOf(const char* tag)
{
    if (!tag)
        return &g_root;
    const char* colon = std::strchr(tag, ':');
    if (!colon)
        return &g_root;
    size_t len = static_cast<size_t>(colon - tag);
    // The key has 16 bytes: at most 14 characters, the colon and the terminating zero. "ch:voice"
    // gives the key "ch:".
    if (len >= 15) {
        char msg[512];
        std::snprintf(msg, sizeof msg, "m_alloc_debug: GroupInformation too long: %s", tag);
        err_Message(msg);
        len = 14;
    }
    char key[16];
    std::memcpy(key, tag, len);
    key[len] = ':';
    key[len + 1] = 0;
    MGroup* last = &g_root;
    for (MGroup* g = &g_root; g; g = g->next) {
        if (std::strcmp(g->name, key) == 0)
            return g;
        last = g;
    }
    // Taken straight from calloc, so the bookkeeping does not count itself. If it fails, the root
    // group takes the counts.
    MGroup* g = static_cast<MGroup*>(std::calloc(1, sizeof(MGroup)));
    if (!g)
        return &g_root;
    std::memcpy(g->name, key, len + 2);
    last->next = g;
    return g;
}

template <class T>
void raise(T& cur, T& peak, T by)
{
    cur += by;
    if (cur > peak)
        peak = cur;
}

constexpr int32_t kSlotHead = static_cast<int32_t>(sizeof(MPool*));
// The record size is rounded up to this, so consecutive slots keep the same alignment.
constexpr int32_t kAlign = static_cast<int32_t>(alignof(void*) > 8 ? alignof(void*) : 8);

unsigned char* slotsOf(MPool* b)
{
    return reinterpret_cast<unsigned char*>(b) + sizeof(MPool);
}

MPool*& backRef(unsigned char* slot)
{
    return *reinterpret_cast<MPool**>(slot);
}

} // namespace

int m_Init(int capacity)
{
    // A second call starts afresh: blocks still recorded are reported and freed, and pointers to
    // them become invalid.
    if (g_table)
        m_Shutdown();
    std::memset(&g_tot, 0, sizeof g_tot);
    resetRoot();
    if (capacity <= 0)
        return 0;
    // A power of two, so that masking can replace the modulo, and at most half full. Capacity 100
    // needs 200 slots and gets 256, with mask 255.
    size_t slots = 16;
    while (slots < static_cast<size_t>(capacity) * 2)
        slots *= 2;
    g_table = static_cast<MAllocEntry*>(std::calloc(static_cast<size_t>(capacity), sizeof(MAllocEntry)));
    g_slots = static_cast<int32_t*>(std::calloc(slots, sizeof(int32_t)));
    if (!g_table || !g_slots) {
        std::free(g_table);
        std::free(g_slots);
        g_table = nullptr;
        g_slots = nullptr;
        return 0;
    }
    g_slotMask = slots - 1;
    g_freeHint = 0;
    g_tot.capacity = capacity;
    return 1;
}

void* m_alloc_debug(size_t size, const char* tag)
{
    // The entry stores the size in 32 bits, so larger requests are refused, as are empty ones.
    if (!g_table || size == 0 || size > 0x7fffffffu)
        return nullptr;
    MGroup* g = groupOf(tag);
    // Counted before the allocation, so a call that runs out of memory is included.
    g->calls++;
    void* p = std::calloc(1, size);
    if (!p)
        return nullptr;
    if (g_tot.curBlocks < g_tot.capacity) {
        for (int32_t i = g_freeHint; i < g_tot.capacity; i++) {
            MAllocEntry& e = g_table[i];
            if (e.pointer)
                continue;
            g_freeHint = i + 1;
            indexAdd(p, i);
            e.group = g;
            e.tag = tag;
            e.pointer = p;
            e.size = static_cast<uint32_t>(size);
            const int64_t sz = static_cast<int64_t>(size);
            raise(g_tot.curBytes, g_tot.peakBytes, sz);
            raise(g->curBytes, g->peakBytes, sz);
            raise(g_tot.curBlocks, g_tot.peakBlocks, int32_t(1));
            raise(g->curBlocks, g->peakBlocks, int32_t(1));
            break;
        }
    }
    return p;
}

void m_free(void* block)
{
    if (!block || !g_table)
        return;
    long h = indexFind(block);
    // A pointer that is not in the index is left alone, for instance one already freed whose
    // address has not been handed out again.
    if (h < 0)
        return;
    // Read before indexRemove, which may shift another block's entry into this slot.
    int32_t i = g_slots[h] - 1;
    indexRemove(static_cast<size_t>(h));
    MAllocEntry& e = g_table[i];
    e.pointer = nullptr;
    // Keeps everything below the hint in use. With the hint at 5, freeing entry 2 sets it to 2;
    // the next allocation takes entry 2 and sets it to 3.
    if (i < g_freeHint)
        g_freeHint = i;
    std::free(block);
    // The entry keeps its size and group after its pointer is cleared, so exactly what was added
    // is taken off again.
    const int64_t sz = static_cast<int64_t>(e.size);
    g_tot.curBlocks--;
    e.group->curBlocks--;
    g_tot.curBytes -= sz;
    e.group->curBytes -= sz;
}

// Null counts as allocated, even before m_Init.
int m_IsAllocated(const void* pointer)
{
    if (!pointer)
        return 1;
    if (!g_table)
        return 0;
    return indexFind(pointer) >= 0 ? 1 : 0;
}

void m_Shutdown()
{
    if (!g_table)
        return;
    if (g_tot.curBlocks != 0 || g_tot.curBytes != 0) {
        char msg[256];
        std::snprintf(msg, sizeof msg,
                      "[*] Memory-Shutdown-Anomaly: [*]\nUsed %i blocks in %lld bytes.\n\n%i block(s) left in %lld bytes.",
                      g_tot.peakBlocks, static_cast<long long>(g_tot.peakBytes), g_tot.curBlocks,
                      static_cast<long long>(g_tot.curBytes));
        err_Message(msg);
        for (int32_t i = 0; i < g_tot.capacity; i++) {
            if (g_table[i].pointer) {
                std::free(g_table[i].pointer);
                g_table[i].pointer = nullptr;
            }
        }
    }
    // The root is static, so freeing starts at its successor. Its own counters stay readable until
    // the next m_Init resets them.
    MGroup* g = g_root.next;
    while (g) {
        MGroup* n = g->next;
        std::free(g);
        g = n;
    }
    g_root.next = nullptr; // the released groups must not stay reachable
    std::memset(&g_tot, 0, sizeof g_tot);
    std::free(g_table);
    g_table = nullptr;
    std::free(g_slots);
    g_slots = nullptr;
    g_slotMask = 0;
    g_freeHint = 0;
}

void m_GetTotals(MTotals* out)
{
    if (out)
        *out = g_tot;
}

// The root comes first and the others follow through next, in order of first use. Group pointers
// other than the root's die with m_Shutdown.
const MGroup* m_FirstGroup()
{
    return &g_root;
}

const MGroup* m_FindGroup(const char* name)
{
    if (!name)
        return nullptr;
    for (const MGroup* g = &g_root; g; g = g->next)
        if (std::strcmp(g->name, name) == 0)
            return g;
    return nullptr;
}

void* m_PoolAlloc(MPool** head, int size, int count)
{
    if (!head || size <= 0 || count <= 0)
        return nullptr;
    // With 8-byte pointers a 20-byte record is rounded to 24 and gets a stride of 32.
    int32_t stride = (size + kAlign - 1) / kAlign * kAlign + kSlotHead;
    MPool* b = *head;
    // The stride must match as well, so one list can hold blocks for records of different sizes.
    // The count matters only when a new block is made.
    while (b && !(b->used < b->slots && b->stride == stride))
        b = b->next;
    if (!b) {
        size_t bytes = sizeof(MPool) + static_cast<size_t>(count) * static_cast<size_t>(stride);
        b = static_cast<MPool*>(m_alloc_debug(bytes, *head ? "m:pool_alloc(tp_m_pool)" : "m:pool_get_free(tp_m_pool)"));
        if (!b)
            return nullptr;
        // The block arrives zeroed, so its used count is 0 and each back reference already reads
        // as free.
        b->slots = count;
        b->stride = stride;
        b->next = *head;
        *head = b;
    }
    unsigned char* s = slotsOf(b);
    for (int32_t i = 0; i < b->slots; i++, s += b->stride) {
        if (backRef(s))
            continue;
        backRef(s) = b;
        b->used++;
        // A reused slot still holds the old record, because m_PoolFree and m_PoolClear reset just
        // the back reference.
        std::memset(s + kSlotHead, 0, static_cast<size_t>(b->stride - kSlotHead));
        return s + kSlotHead;
    }
    return nullptr;
}

void m_PoolFree(MPool** head, void* record)
{
    if (!head || !record)
        return;
    // Find the block whose slots hold the record before touching its memory.
    unsigned char* s = static_cast<unsigned char*>(record) - kSlotHead;
    // Points at the link rather than the block, so the head and later blocks are unlinked the same
    // way.
    MPool** link = head;
    for (; *link; link = &(*link)->next) {
        MPool* b = *link;
        unsigned char* first = slotsOf(b);
        unsigned char* end = first + static_cast<size_t>(b->slots) * static_cast<size_t>(b->stride);
        if (s >= first && s < end)
            break;
    }
    MPool* owner = *link;
    if (!owner)
        return;
    // Pointers into the middle of a slot and records already free are ignored.
    if ((s - slotsOf(owner)) % owner->stride != 0 || backRef(s) != owner)
        return;
    backRef(s) = nullptr;
    owner->used--;
    // The last record takes its block with it, so pointers into that block become invalid.
    if (owner->used == 0) {
        *link = owner->next;
        m_free(owner);
    }
}

void* m_PoolFirst(MPool* first, MPoolIter* it)
{
    if (!it)
        return nullptr;
    it->block = first;
    it->index = 0;
    it->remaining = 0;
    return m_PoolNext(it);
}

void* m_PoolNext(MPoolIter* it)
{
    if (!it)
        return nullptr;
    while (it->block) {
        MPool* b = it->block;
        if (it->remaining == 0) {
            // Zero means a block is being entered. Its used count then tells when the last record
            // has been returned, and blocks emptied by m_PoolClear are skipped.
            it->remaining = b->used;
            if (it->remaining == 0) {
                it->block = b->next;
                continue;
            }
        }
        unsigned char* s = slotsOf(b) + static_cast<size_t>(it->index) * static_cast<size_t>(b->stride);
        for (; it->index < b->slots; it->index++, s += b->stride) {
            if (!backRef(s))
                continue;
            it->index++;
            // Moves on before returning the last record, so the caller can free the record just
            // returned even when that releases its block.
            if (--it->remaining == 0) {
                it->block = b->next;
                it->index = 0;
            }
            return s + kSlotHead;
        }
        // Used count larger than the slots found: move on rather than loop.
        it->block = b->next;
        it->index = 0;
        it->remaining = 0;
    }
    return nullptr;
}

// The result is null in each case, so a caller can assign it to its own pointer.
MPool* m_PoolDestroy(MPool** head)
{
    if (!head)
        return nullptr;
    MPool* b = *head;
    while (b) {
        MPool* n = b->next;
        m_free(b);
        b = n;
    }
    *head = nullptr;
    return nullptr;
}

// Keeps the blocks for reuse and returns how many records were dropped.
int m_PoolClear(MPool** head)
{
    if (!head)
        return 0;
    int n = 0;
    for (MPool* b = *head; b; b = b->next) {
        n += b->used;
        b->used = 0;
        unsigned char* s = slotsOf(b);
        for (int32_t i = 0; i < b->slots; i++, s += b->stride)
            backRef(s) = nullptr;
    }
    return n;
}

// Looks at the first block only; m_PoolStats adds up the whole list.
void m_PoolInfo(MPool** head, int* used, int* slots, int* stride)
{
    MPool* b = head ? *head : nullptr;
    if (used)
        *used = b ? b->used : 0;
    if (slots)
        *slots = b ? b->slots : 0;
    if (stride)
        *stride = b ? b->stride : 0;
}

int m_PoolStats(MPool* first, int* blocks, int* used, int* slots, int* avgStride)
{
    int nb = 0, nu = 0, ns = 0, st = 0;
    for (MPool* b = first; b; b = b->next) {
        nb++;
        nu += b->used;
        ns += b->slots;
        st += b->stride;
    }
    // A plain mean over blocks, not weighted by their slots: strides 32 and 40 give 36.
    int avg = nb ? st / nb : 0;
    if (blocks)
        *blocks = nb;
    if (used)
        *used = nu;
    if (slots)
        *slots = ns;
    if (avgStride)
        *avgStride = avg;
    return avg;
}
