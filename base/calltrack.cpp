/*
 * Allocates one block of tracker records, stamps each with two guard texts and hands out pointers
 * to its start, end and cursor. tr_startup must succeed before the pointers are of use, and
 * tr_shutdown makes them null again.
 */
#include "base/calltrack.h"

#include <cstring>

#include "base/memory.h"

const char tr_Guard1[TR_GUARD_LEN + 1] = "<<TrGuard1>>>";
const char tr_Guard2[TR_GUARD_LEN + 1] = "<<<TrGuard2>>";

namespace {
TrRecord* g_first = nullptr;
TrRecord* g_end = nullptr;
TrRecord* g_cursor = nullptr;
}  // namespace

int tr_startup(uint16_t count) {
    if (count == 0) return -1;
    // Refuses a second start, which would lose the first block.
    if (g_first) return -2;
    TrRecord* block = static_cast<TrRecord*>(m_alloc_debug(sizeof(TrRecord) * count, "tr_startup"));
    if (!block) return -3;
    TrRecord fresh;
    memset(&fresh, 0, sizeof fresh);
    memcpy(fresh.guard1, tr_Guard1, sizeof fresh.guard1);
    memcpy(fresh.guard2, tr_Guard2, sizeof fresh.guard2);
    for (int i = 0; i < count; ++i) block[i] = fresh;
    g_first = block;
    // One past the last record.
    g_end = block + count;
    g_cursor = block;
    return 0;
}

void tr_shutdown() {
    if (g_first) m_free(g_first);
    g_first = g_end = g_cursor = nullptr;
}

TrRecord* tr_First() { return g_first; }
TrRecord* tr_End() { return g_end; }
TrRecord* tr_Cursor() { return g_cursor; }

bool tr_RecordIntact(const TrRecord* r) {
    // The comparison includes the terminating null, so 14 bytes must match on each side.
    return r && memcmp(r->guard1, tr_Guard1, sizeof r->guard1) == 0 &&
           memcmp(r->guard2, tr_Guard2, sizeof r->guard2) == 0;
}
