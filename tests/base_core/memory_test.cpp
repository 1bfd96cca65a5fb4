/*
 * Checks the counting allocator and the record pools built on it. m_alloc_debug enters a block in
 * a table and adds its size to a group taken from the label, and m_free undoes both, so the tests
 * compare totals and group figures after known sequences. Pools take their blocks from the same
 * table, which lets totals() show when a pool gives memory back. The fixture opens the error
 * handler before the table and closes it afterwards, because allocator complaints arrive as hooked
 * boxes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "platform/msgbox.h"

namespace {

std::vector<std::string> g_memBoxes;

int captureMemBox(const char* text, const char*, unsigned)
{
    g_memBoxes.push_back(text ? text : "");
    return BOX_ANSWER_OK;
}

void memNoExit() {}

class Memory : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_memBoxes.clear();
        box_SetHook(captureMemBox);
        err_Open(memNoExit, nullptr, nullptr, ERR_BOXES);
        // ASSERT stops the test here, since a table that did not open would make every later
        // allocation return null.
        ASSERT_EQ(m_Init(48000), 1);
    }
    void TearDown() override
    {
        // Leftover blocks are reported during shutdown, so the handler and the box hook must still
        // be up at this point.
        m_Shutdown();
        err_Close();
        box_SetHook(nullptr);
    }
    static MTotals totals()
    {
        MTotals t;
        m_GetTotals(&t);
        return t;
    }
};

TEST_F(Memory, BlocksAreZeroedAndCountedPerGroup)
{
    // The group is the label up to and including its first colon, so "ch:Create:Character" and
    // "ch:Other" share "ch:" with 100 + 50 = 150 bytes. A null label or one without a colon counts
    // under "_main_:", here 10 + 5 = 15.
    unsigned char* a = static_cast<unsigned char*>(m_alloc_debug(100, "ch:Create:Character"));
    void* b = m_alloc_debug(50, "ch:Other");
    void* c = m_alloc_debug(10, nullptr);
    void* d = m_alloc_debug(5, "nocolon");
    ASSERT_TRUE(a && b && c && d);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(a[i], 0);
    const MGroup* ch = m_FindGroup("ch:");
    const MGroup* root = m_FindGroup("_main_:");
    ASSERT_TRUE(ch && root);
    EXPECT_EQ(root, m_FirstGroup());
    EXPECT_EQ(ch->curBytes, 150);
    EXPECT_EQ(ch->curBlocks, 2);
    EXPECT_EQ(ch->calls, 2);
    EXPECT_EQ(root->curBytes, 15);
    EXPECT_EQ(root->curBlocks, 2);
    MTotals t = totals();
    EXPECT_EQ(t.curBytes, 165);
    EXPECT_EQ(t.curBlocks, 4);

    m_free(a);
    m_free(c);
    t = totals();
    // 165 - 100 - 10 leaves 55 bytes. The peaks keep the highest level reached and do not fall
    // with the releases.
    EXPECT_EQ(t.curBytes, 55);
    EXPECT_EQ(t.curBlocks, 2);
    EXPECT_EQ(t.peakBytes, 165);
    EXPECT_EQ(t.peakBlocks, 4);
    // The pointer from before the releases is read again, so a group's record has to stay at its
    // address and follow the live figures.
    EXPECT_EQ(ch->curBytes, 50);
    EXPECT_EQ(ch->peakBytes, 150);
    EXPECT_EQ(ch->peakBlocks, 2);

    // Size 0 gives null and makes no group.
    EXPECT_EQ(m_alloc_debug(0, "zz:x"), nullptr);
    EXPECT_EQ(m_FindGroup("zz:"), nullptr);
    m_free(b);
    m_free(d);
    EXPECT_TRUE(g_memBoxes.empty());
}

TEST_F(Memory, ClosedTableServesNothing)
{
    m_Shutdown();
    EXPECT_EQ(m_alloc_debug(16, "a:b"), nullptr);
    // A closed table can be opened again, here with a much smaller size. TearDown then closes this
    // one.
    EXPECT_EQ(m_Init(10), 1);
    void* p = m_alloc_debug(16, "a:b");
    EXPECT_NE(p, nullptr);
    m_free(p);
}

TEST_F(Memory, GroupNamesOfFifteenCharactersAreReportedAndCut)
{
    // "evt_LoadScript:" is 14 letters and the colon, 15 characters, and still fits. The next label
    // has 15 letters before its colon, so it is reported and cut to 14 letters plus a colon. The
    // block is served and counted all the same.
    void* ok = m_alloc_debug(8, "evt_LoadScript:sc->SourceCode");
    EXPECT_TRUE(g_memBoxes.empty());
    EXPECT_NE(m_FindGroup("evt_LoadScript:"), nullptr);
    void* longer = m_alloc_debug(8, "abcdefghijklmno:detail");
    ASSERT_EQ(g_memBoxes.size(), 1u);
    EXPECT_EQ(g_memBoxes[0], "m_alloc_debug: GroupInformation too long: abcdefghijklmno:detail");
    const MGroup* cut = m_FindGroup("abcdefghijklmn:");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->curBlocks, 1);
    m_free(ok);
    m_free(longer);
}

TEST_F(Memory, UnknownPointersAreIgnored)
{
    int onStack = 0;
    void* p = m_alloc_debug(32, "x:y");
    // Null counts as allocated, so callers can check an optional pointer without a special case.
    EXPECT_EQ(m_IsAllocated(nullptr), 1);
    EXPECT_EQ(m_IsAllocated(p), 1);
    EXPECT_EQ(m_IsAllocated(&onStack), 0);
    m_free(nullptr);
    m_free(&onStack);
    m_free(p);
    EXPECT_EQ(m_IsAllocated(p), 0);
    // The entry went with the first release, so this second call finds nothing and must leave the
    // totals at 0.
    m_free(p);
    MTotals t = totals();
    EXPECT_EQ(t.curBlocks, 0);
    EXPECT_EQ(t.curBytes, 0);
}

TEST_F(Memory, BlocksAreFoundInAnyOrderOfRelease)
{
    std::vector<void*> live;
    for (int i = 0; i < 3000; i++)
        live.push_back(m_alloc_debug(static_cast<size_t>(1 + i % 7), "o:a"));
    std::vector<bool> freed(live.size(), false);
    for (size_t i = 0; i < live.size(); i += 3) {
        // 7919 shares no factor with 3000, so the 1000 steps hit 1000 different blocks. Since i
        // and 3000 are multiples of 3, these are the indexes divisible by 3 in scrambled order: 0,
        // then 23757 % 3000 = 2757, and so on.
        m_free(live[(i * 7919) % live.size()]);
        freed[(i * 7919) % live.size()] = true;
    }
    for (size_t i = 0; i < live.size(); i++) {
        if (!freed[i]) {
            ASSERT_EQ(m_IsAllocated(live[i]), 1) << i;
        }
    }
    // New blocks go into the table where entries were removed, and the old and new ones must both
    // be found afterwards.
    for (size_t i = 0; i < live.size(); i++)
        if (freed[i])
            live[i] = m_alloc_debug(3, "o:b");
    for (void* p : live)
        ASSERT_EQ(m_IsAllocated(p), 1);
    for (void* p : live)
        m_free(p);
    EXPECT_EQ(totals().curBlocks, 0);
    EXPECT_EQ(totals().curBytes, 0);
}

TEST_F(Memory, FullTableStillServesUncountedBlocks)
{
    m_Shutdown();
    const int cap = 48000;
    ASSERT_EQ(m_Init(cap), 1);
    std::vector<void*> blocks;
    for (int i = 0; i < cap; i++)
        blocks.push_back(m_alloc_debug(1, "t:fill"));
    MTotals before = totals();
    EXPECT_EQ(before.curBlocks, cap);
    // The table is full, so this block is still served and zeroed but appears in neither the
    // totals nor m_IsAllocated.
    unsigned char* extra = static_cast<unsigned char*>(m_alloc_debug(64, "t:extra"));
    ASSERT_NE(extra, nullptr);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(extra[i], 0);
    MTotals after = totals();
    EXPECT_EQ(after.curBlocks, cap);
    EXPECT_EQ(after.curBytes, before.curBytes);
    EXPECT_EQ(m_IsAllocated(extra), 0);
    m_free(extra); // not in the table: left alone
    // As m_free does not touch an unlisted block, the caller has to release it with std::free.
    // That works because the memory comes from the ordinary C heap.
    std::free(extra);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        m_free(*it);
    EXPECT_EQ(totals().curBlocks, 0);
}

TEST_F(Memory, ShutdownReportsAndReleasesWhatIsLeft)
{
    m_alloc_debug(10, "a:1");
    m_alloc_debug(20, "b:2");
    void* gone = m_alloc_debug(30, "a:3");
    m_free(gone);
    m_Shutdown();
    ASSERT_EQ(g_memBoxes.size(), 1u);
    // The first line counts what was handed out over the whole session, 10 + 20 + 30 = 60,
    // including the block already freed. The second counts what was still live, 10 + 20 = 30.
    EXPECT_EQ(g_memBoxes[0], "[*] Memory-Shutdown-Anomaly: [*]\nUsed 3 blocks in 60 bytes.\n\n2 block(s) left in 30 bytes.");
    EXPECT_EQ(m_alloc_debug(4, "a:1"), nullptr);
    g_memBoxes.clear();
    // A session without leftovers must close silently.
    m_Init(48000);
    m_Shutdown();
    EXPECT_TRUE(g_memBoxes.empty());
    // Leaves an open table for TearDown to shut down.
    m_Init(16);
}

TEST_F(Memory, PoolBlockIsReleasedWithItsLastSlot)
{
    // A missing list head, a record size of 0 or a slot count of 0 gives null, and the head stays
    // untouched.
    EXPECT_EQ(m_PoolAlloc(nullptr, 8, 4), nullptr);
    MPool* head = nullptr;
    EXPECT_EQ(m_PoolAlloc(&head, 0, 4), nullptr);
    EXPECT_EQ(m_PoolAlloc(&head, 8, 0), nullptr);
    EXPECT_EQ(head, nullptr);

    char* r = static_cast<char*>(m_PoolAlloc(&head, 10, 4));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(void*), 0u);
    int used, slots, stride;
    m_PoolInfo(&head, &used, &slots, &stride);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(slots, 4);
    EXPECT_EQ(stride % static_cast<int>(alignof(void*)), 0);
    // A slot needs room for the record and a pointer, rounded to pointer alignment. With 8-byte
    // pointers 10 + 8 = 18, so the smallest stride that passes is 24.
    EXPECT_GE(stride, 10 + static_cast<int>(sizeof(void*)));
    // The fill dirties the record, so a later block that was reused without clearing would show up
    // in the zero check below.
    std::memset(r, 0x7F, 10);
    MPool* first = head;
    EXPECT_EQ(totals().curBlocks, 1); // one table entry for the whole block

    void* bogus[4] = {};
    // The address lies in the middle of a local array, so a look at the word just before it still
    // reads valid memory.
    m_PoolFree(&head, &bogus[2]); // not a slot of this pool
    m_PoolFree(&head, r + 1);     // inside a slot, not at its record
    m_PoolFree(&head, nullptr);
    EXPECT_EQ(head, first);
    // This was the one used slot, so the whole block goes back and the head becomes null.
    m_PoolFree(&head, r);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(totals().curBlocks, 0);

    char* again = static_cast<char*>(m_PoolAlloc(&head, 10, 4));
    ASSERT_NE(again, nullptr);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(again[i], 0);
    // A full block gets a new one in front of it.
    for (int i = 0; i < 3; i++)
        m_PoolAlloc(&head, 10, 4);
    // One record and three more fill the four slots, so the next request needs another block,
    // which may have a different slot count.
    MPool* full = head;
    m_PoolAlloc(&head, 10, 2);
    EXPECT_NE(head, full);
    EXPECT_EQ(head->next, full);
    EXPECT_EQ(head->slots, 2);
    // Destroying releases blocks that still hold records, and the null result can be assigned
    // straight to a head.
    EXPECT_EQ(m_PoolDestroy(&head), nullptr);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(totals().curBlocks, 0);
}

TEST_F(Memory, PoolPassAndClear)
{
    MPool* head = nullptr;
    std::vector<void*> made;
    // Three blocks of different strides: Z (front after Y, X are added) ...
    for (int i = 0; i < 2; i++)
        m_PoolAlloc(&head, 32, 4);
    // A different record size needs its own block. The requests give one block of 4 slots, one of
    // 2 and, as four records do not fit in 3 slots, two of 3. That makes 4 blocks, 12 slots and 2
    // + 1 + 4 = 7 records.
    m_PoolAlloc(&head, 64, 2);
    for (int i = 0; i < 4; i++)
        m_PoolAlloc(&head, 8, 3);
    int blocks = 0, used = 0, slots = 0, avg = 0;
    EXPECT_EQ(m_PoolStats(head, &blocks, &used, &slots, &avg), avg);
    EXPECT_EQ(blocks, 4);
    EXPECT_EQ(used, 7);
    EXPECT_EQ(slots, 3 + 3 + 2 + 4);

    // Clearing returns the number of records dropped and keeps the blocks for reuse, unlike
    // m_PoolFree, which releases a block with its last record.
    EXPECT_EQ(m_PoolClear(&head), 7);
    m_PoolStats(head, &blocks, &used, nullptr, nullptr);
    EXPECT_EQ(blocks, 4);
    EXPECT_EQ(used, 0);
    MPoolIter it;
    EXPECT_EQ(m_PoolFirst(head, &it), nullptr);

    // Blocks holding 3, 0, 0 and 2 records: a pass gives 5, block by block.
    for (int i = 0; i < 3; i++)
        made.push_back(m_PoolAlloc(&head, 8, 3));
    for (int i = 0; i < 2; i++)
        made.push_back(m_PoolAlloc(&head, 32, 4));
    std::vector<void*> seen;
    for (void* r = m_PoolFirst(head, &it); r; r = m_PoolNext(&it))
        seen.push_back(r);
    // Equal vectors demand the order as well as the set: blocks from the front of the list, and
    // slots within a block in the order they were handed out.
    EXPECT_EQ(seen, made);
    EXPECT_EQ(m_PoolClear(nullptr), 0);
    m_PoolDestroy(&head);
}

TEST_F(Memory, TotalsPastTwoGibibytesDoNotWrap)
{
    // Untouched blocks from calloc stay virtual, so this costs no real memory; the
    // address sanitizer writes shadow memory for them, seconds for a test of sums.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sums are the same without the sanitizer";
#endif
    const size_t big = 0x40000001u;   // two of them pass INT32_MAX
    void* a = m_alloc_debug(big, "big:a");
    void* b = a ? m_alloc_debug(big, "big:b") : nullptr;
    if (!a || !b) {
        m_free(a);
        GTEST_SKIP() << "the heap refused two blocks of 1 GiB";
    }
    // 2 * 0x40000001 is 2147483650, three more than INT32_MAX, so a sum kept in 32 signed bits
    // would turn negative. The cast makes the multiplication itself 64 bits wide.
    const int64_t both = 2 * int64_t(big);
    EXPECT_EQ(totals().curBytes, both);
    EXPECT_EQ(totals().peakBytes, both);
    EXPECT_EQ(m_FindGroup("big:")->curBytes, both);
    m_free(a);
    m_free(b);
    EXPECT_EQ(totals().curBytes, 0);
    EXPECT_EQ(totals().peakBytes, both);
    EXPECT_EQ(m_alloc_debug(size_t(1) << 32, "big:c"), nullptr) << "a size beyond the entry's 32 bits";
}

} // namespace
