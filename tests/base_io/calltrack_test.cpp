/*
 * Takes the call tracker through its whole life: a refused start, a real one, a second start while
 * running, the guard check, shut-down and restart.
 */
#include <gtest/gtest.h>

#include "base/calltrack.h"
#include "base/memory.h"

TEST(CallTracker, StartupCountsAndFreshRecords) {
    MTotals before;
    m_GetTotals(&before);
    EXPECT_EQ(tr_startup(0), -1);
    MTotals after;
    m_GetTotals(&after);
    // A start with zero records must fail without leaving an allocated block behind.
    EXPECT_EQ(after.curBlocks, before.curBlocks);

    ASSERT_EQ(tr_startup(128), 0);
    EXPECT_EQ(tr_startup(4), -2);
    ASSERT_EQ(tr_End() - tr_First(), 128);
    EXPECT_EQ(tr_Cursor(), tr_First());
    for (TrRecord* r = tr_First(); r != tr_End(); ++r) {
        ASSERT_TRUE(tr_RecordIntact(r));
        EXPECT_EQ(r->text[0], 0);
        EXPECT_EQ(r->file[0], 0);
        EXPECT_EQ(r->line, 0);
    }
    // A stray write over the end of a text shows.
    tr_First()[5].guard2[0] = 'x';
    EXPECT_FALSE(tr_RecordIntact(&tr_First()[5]));
    tr_shutdown();
    EXPECT_EQ(tr_First(), nullptr);
    ASSERT_EQ(tr_startup(1), 0);  // can start again after shut-down
    tr_shutdown();
}
