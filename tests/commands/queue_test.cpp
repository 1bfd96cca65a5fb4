// Send ring, loop-back, attached data, status entries and batches.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/command_layer.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"

namespace {

constexpr int kProbe = 40;        // a catalogue type whose executor the tests replace
constexpr int kProbe2 = 41;

std::vector<int32_t> g_ran;
std::vector<uint8_t> g_data;
std::vector<int> g_sizes;      // attached bytes each probe saw

int probe(cm_Command* r, cm_CmdStatus* status)
{
    g_ran.push_back(cm_I32(r, 16));
    int n = 0;
    const uint8_t* d = cm_AttachedData(&n);
    g_sizes.push_back(n);
    g_data.assign(d, d + (r->link == 0 ? n : 0));
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

// Puts a command of the probe type from inside an executor.
int putter(cm_Command* r, cm_CmdStatus* status)
{
    cm_Command next = cmt_Record(kProbe);
    cm_SetI32(&next, 16, cm_I32(r, 16) + 1000);
    EXPECT_GE(cm_PutCommand(&next), 0);
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

// Puts a command and runs a send step, as a wait inside an executor would;
// the record being executed must stay intact.
int putAndSend(cm_Command* r, cm_CmdStatus* status)
{
    int32_t before = cm_I32(r, 16);
    cm_Command next = cmt_Record(kProbe);
    cm_SetI32(&next, 16, -7);
    EXPECT_GE(cm_PutCommand(&next), 0);
    cm_Send();
    cm_ExecCommand();       // a nested pass does nothing
    g_ran.push_back(before == cm_I32(r, 16) ? 1 : 0);
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

class CmdQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        cm_SetExecutor(kProbe, probe);
        g_ran.clear();
        g_data.clear();
        g_sizes.clear();
    }
    void TearDown() override
    {
        cm_SetExecutor(kProbe, nullptr);
        cm_SetExecutor(kProbe2, nullptr);
    }
    int put(int32_t value)
    {
        cm_Command r = cmt_Record(kProbe);
        cm_SetI32(&r, 16, value);
        return cm_PutCommand(&r);
    }
    // A whole probe of the value received from peer 4.
    static void receiveProbe(int32_t value)
    {
        cm_Command r = cmt_Record(kProbe);
        cm_SetI32(&r, 16, value);
        r.slot = -1;
        r.sender = 4;
        cm_EnqueueReceived(&r);
    }
    // From peer 3: a probe of value 1 whose record continues in the next one.
    void receiveHead()
    {
        cm_Command cmd = cmt_Record(kProbe);
        cm_SetI32(&cmd, 16, 1);
        cmd.sender = 3;
        cmd.slot = -1;
        cmd.count = 50;
        cmd.link = 51;
        cm_EnqueueReceived(&cmd);
    }
    // That next one, announcing the length of the attached data.
    void receiveContinuation(uint16_t length)
    {
        cm_Command cont = cmt_Record(CM_CONTINUATION);
        cont.sender = 3;
        cont.slot = -1;
        cont.count = 51;
        cm_SetU16(&cont, 16, length);
        cm_EnqueueReceived(&cont);
    }
};

TEST_F(CmdQueue, LoopBackExecutesInPutOrderWithCountsAndSlots)
{
    cmt_Open();     // the handshake took count 1; start counting from there
    cm_SetExecutor(kProbe, probe);
    EXPECT_EQ(cm_RequCount, 1);
    int first = put(10);
    EXPECT_EQ(first, 2);
    put(11);
    put(12);
    EXPECT_EQ(cm_GetCmdState(first), CM_PENDING);
    cm_Send();
    EXPECT_EQ(cm_SendListLength(), 0);
    cm_ExecCommand();
    EXPECT_EQ(g_ran, (std::vector<int32_t>{10, 11, 12}));
    EXPECT_EQ(cm_GetCmdState(first), CM_SUCCESS);
    cm_Command* left = cm_ExecFirst();
    EXPECT_EQ(left, nullptr);
}

TEST_F(CmdQueue, RingWrapsAndRefusesASlotStillWaiting)
{
    // 32766 more puts without a send: the count reaches 32767, slot 32767.
    for (int i = 0; i < CM_RING - 2; ++i)
        ASSERT_GE(put(i), 0);
    EXPECT_EQ(cm_RequCount, CM_RING - 1);
    int wrapped = put(1);
    EXPECT_EQ(wrapped, 0);      // count 32768 takes slot 0
    EXPECT_EQ(put(2), 1);       // the handshake's slot has left the ring
    int32_t before = cm_RequCount;
    EXPECT_EQ(put(3), -1);      // slot 2 still waits in the send list
    EXPECT_EQ(cm_RequCount, before);
    while (cm_ExecFirst() || cm_SendListLength())
        cmt_Step();
    EXPECT_GE(put(4), 0);
}

// A list whose counts describe more than a record holds is never queued.
TEST_F(CmdQueue, OverlongRecordIsNotQueued)
{
    cm_Command r = cmt_Record(24);
    cm_SetU8(&r, 20, 25);
    int32_t before = cm_RequCount;
    EXPECT_EQ(cm_PutCommand(&r), -1);
    EXPECT_EQ(cm_RequCount, before);
    EXPECT_TRUE(cmt_LogHas("cm_PutCommand"));

    // Data attached to a refused record goes with it, not onto the next one.
    std::vector<uint8_t> bytes(40, 9);
    ASSERT_EQ(cm_AttachData(40, bytes.data()), 1);
    EXPECT_EQ(cm_PutCommand(&r), -1);
    int slot = put(3);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(cm_RequCount, before + 1);
    EXPECT_EQ(cmt_Wait(slot), CM_SUCCESS);
    EXPECT_TRUE(g_data.empty());
}

TEST_F(CmdQueue, StateAndResultOutsideTheRing)
{
    EXPECT_EQ(cm_GetCmdState(-1), -1);
    EXPECT_EQ(cm_GetCmdState(CM_RING), -1);
    EXPECT_EQ(cm_GetCmdResult(-1), nullptr);
    EXPECT_EQ(cm_GetCmdResult(CM_RING), nullptr);
    EXPECT_EQ(cm_GetCmdState(CM_RING - 1), CM_SUCCESS);   // reset entries read executed
}

TEST_F(CmdQueue, AttachmentsSplitIntoContinuationRecords)
{
    struct Case {
        int n, records;
    } cases[] = {{0, 1}, {126, 1}, {127, 2}, {254, 2}, {255, 3}, {1022, 8}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.n);
        for (int i = 0; i < c.n; ++i)
            bytes[i] = uint8_t(i * 7 + c.n);
        ASSERT_EQ(cm_AttachData(c.n, bytes.data()), 1);
        int32_t before = cm_RequCount;
        int slot = put(c.n);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(cm_RequCount - before, 1 + c.records) << c.n;
        EXPECT_EQ(cmt_Wait(slot), CM_SUCCESS);
        EXPECT_EQ(g_data, bytes) << c.n;
        // The continuation records ran as no-ops with their own status entries.
        for (int k = 1; k <= c.records; ++k)
            EXPECT_EQ(cm_GetCmdState((before + 1 + k) & 0x7fff), CM_SUCCESS);
    }
    std::vector<uint8_t> big(1023);
    EXPECT_EQ(cm_AttachData(1023, big.data()), 0);
    EXPECT_EQ(cm_AttachData(10, big.data()), 1);
    EXPECT_EQ(cm_AttachData(10, big.data()), 0);    // one attachment at a time
}

TEST_F(CmdQueue, ContinuationLinksChainTheCounts)
{
    std::vector<uint8_t> bytes(300, 5);
    cm_AttachData(300, bytes.data());
    int32_t c = cm_RequCount + 1;
    put(1);
    cm_Send();
    cm_Command* cmd = cm_ExecFirst();
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(+cmd->count, c);
    EXPECT_EQ(+cmd->link, c + 1);
    cm_Command* k1 = cm_ExecNext(cmd);
    cm_Command* k2 = cm_ExecNext(k1);
    cm_Command* k3 = cm_ExecNext(k2);
    EXPECT_EQ(+k1->type, CM_CONTINUATION);
    EXPECT_EQ(cm_U16(k1, 16), 300);
    EXPECT_EQ(+k1->link, c + 2);
    EXPECT_EQ(+k2->link, c + 3);
    EXPECT_EQ(+k3->link, 0);
    EXPECT_EQ(cm_ExecNext(k3), nullptr);
}

// A command whose data is still missing holds the pass: what stands behind it
// waits too, so the order is the arrival order on every machine.
TEST_F(CmdQueue, IncompleteCommandStopsThePass)
{
    receiveHead();
    receiveProbe(2);
    cm_ExecCommand();
    EXPECT_TRUE(g_ran.empty());
    receiveContinuation(4);
    cm_ExecCommand();
    EXPECT_EQ(g_ran, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(g_sizes, (std::vector<int>{4, 0}));     // the later one never sees the data before
    EXPECT_EQ(cm_ExecFirst(), nullptr);
}

// This machine's own synchronisation record ends the pass: the wait that sent it
// goes on before what the server put behind it (a clock tick) runs, on every machine
// alike however the records were split into reads. A peer's passes through.
TEST_F(CmdQueue, OwnSynchronisationRecordEndsThePass)
{
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own" : "a peer's");
        g_ran.clear();
        cm_Command sync = cmt_Record(CM_SYS_MESSAGE);
        cm_SetU8(&sync, 16, 14);
        int slot = -1;
        if (own) {
            slot = cm_PutCommand(&sync);
            ASSERT_GE(slot, 0);
            cm_Send();
        } else {
            sync.slot = -1;
            sync.sender = 4;
            cm_EnqueueReceived(&sync);
        }
        receiveProbe(7);    // what the server put behind it
        cm_ExecCommand();
        if (own) {
            EXPECT_EQ(cm_GetCmdState(slot), CM_SUCCESS);
            EXPECT_TRUE(g_ran.empty()) << "the record behind waits for the next pass";
            cm_ExecCommand();
        }
        EXPECT_EQ(g_ran, (std::vector<int32_t>{7}));
        EXPECT_EQ(cm_ExecFirst(), nullptr);
    }
}

TEST_F(CmdQueue, OversizedAttachmentFromAPeerIsDropped)
{
    receiveHead();
    receiveContinuation(1023);
    cm_Command later = cmt_Record(kProbe);
    cm_SetI32(&later, 16, 2);
    later.slot = -1;
    cm_EnqueueReceived(&later);
    cm_ExecCommand();
    EXPECT_EQ(g_ran, (std::vector<int32_t>{2}));
    EXPECT_TRUE(cmt_LogHas("attachment"));
    EXPECT_EQ(cm_ExecFirst(), nullptr);
}

TEST_F(CmdQueue, BatchDoneWaitsForEveryMember)
{
    cm_SetExecutor(kProbe2, cm_ExUnregistered);     // fails
    cm_BeginBatch();
    cm_Command bad = cmt_Record(kProbe2);
    cm_PutCommand(&bad);
    int good = put(1);
    cm_EndBatch();
    EXPECT_EQ(cm_BatchDone(), 0);
    // Run only the failing one: one failed, one pending.
    cm_Send();
    cm_Command* first = cm_ExecFirst();
    ASSERT_NE(first, nullptr);
    cm_Command* second = cm_ExecNext(first);
    cm_Command keep = *second;
    cm_FreeReceived(second);
    cm_ExecCommand();
    EXPECT_EQ(cm_BatchDone(), 0);
    cm_EnqueueReceived(&keep);
    cm_ExecCommand();
    EXPECT_EQ(cm_GetCmdState(good), CM_SUCCESS);
    EXPECT_EQ(cm_BatchDone(), -1);
    cm_BeginBatch();
    cm_EndBatch();
    EXPECT_EQ(cm_BatchDone(), 1);
}

TEST_F(CmdQueue, ExecutorsMayPutCommandsWhileThePassRuns)
{
    cm_SetExecutor(kProbe2, putter);
    cm_Command r = cmt_Record(kProbe2);
    cm_SetI32(&r, 16, 5);
    EXPECT_EQ(cmt_Run(r), CM_SUCCESS);
    for (int i = 0; i < 4; ++i)
        cmt_Step();
    EXPECT_EQ(g_ran, (std::vector<int32_t>{1005}));
}

TEST_F(CmdQueue, ExecutorThatStepsTheQueuesKeepsItsRecord)
{
    cm_SetExecutor(kProbe2, putAndSend);
    cm_Command r = cmt_Record(kProbe2);
    cm_SetI32(&r, 16, 5);
    EXPECT_EQ(cmt_Run(r), CM_SUCCESS);
    cmt_Step();
    EXPECT_EQ(g_ran, (std::vector<int32_t>{1, -7}));
}

TEST_F(CmdQueue, ResetEmptiesTheQueues)
{
    put(1);
    put(2);
    cm_Reset();
    EXPECT_EQ(cm_SendListLength(), 0);
    cmt_Step();
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(cm_RequCount, 1);
}

}  // namespace
