// The execution pass: groups, checks, placeholders, foreign records.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/command_layer.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"

namespace {

constexpr int kExecProbe = 40;       // executor records its value
constexpr int kChecked = 41;     // check fails when the value is negative
constexpr int kCreate = 42;      // "creates" the object named by its value

// Executors are plain functions without access to the fixture, so what they see is kept at file
// level. SetUp empties the list.
std::vector<int32_t> g_execRan;
bool g_sawStatus;

// Notes the value after placeholders are resolved, so a record sent with -4 shows up under the
// real identifier. The status pointer is null for records that belong to a peer.
int execProbe(cm_Command* r, cm_CmdStatus* status)
{
    g_execRan.push_back(cm_MapIdField(r, 16));
    g_sawStatus = status != nullptr;
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

// Maps the field before testing it: a placeholder is negative in the record but passes once it
// resolves to a real identifier.
int failNegative(cm_Command* r)
{
    return cm_MapIdField(r, 16) < 0 ? 1 : 0;
}

// Makes no object; it only notes the raw value as the last one created, which is all that
// placeholders need.
int create(cm_Command* r, cm_CmdStatus* status)
{
    cm_NoteCreated(CM_RESULT_OBJECT, cm_I32(r, 16));
    cm_SetResult(status, CM_RESULT_OBJECT, nullptr);
    return 0;
}

class CmdExec : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        cm_SetExecutor(kExecProbe, execProbe);
        cm_SetExecutor(kChecked, execProbe);
        cm_SetCheck(kChecked, failNegative);
        cm_SetExecutor(kCreate, create);
        g_execRan.clear();
    }
    void TearDown() override
    {
        // The registrations outlive the fixture object, so they are removed to keep the probes out
        // of other tests.
        for (int t : {kExecProbe, kChecked, kCreate}) {
            cm_SetExecutor(t, nullptr);
            cm_SetCheck(t, nullptr);
        }
    }
    // Only queues the record and returns its slot; running it is left to cmt_Step or cmt_Wait.
    int put(int type, int32_t value)
    {
        cm_Command r = cmt_Record(type);
        cm_SetI32(&r, 16, value);
        return cm_PutCommand(&r);
    }
};

TEST_F(CmdExec, GroupsPassOrFailWhole)
{
    // In the second case the member 1 is valid and comes first, yet it must not run either. An
    // empty group counts as passed.
    struct Case {
        std::vector<int32_t> members;     // values of checked members
        bool passes;
    } cases[] = {{{1, 2, 3}, true}, {{1, -2, 3}, false}, {{-1}, false}, {{}, true}};
    for (const Case& c : cases) {
        g_execRan.clear();
        int open = cm_RequestGroupBegin("group");
        std::vector<int> slots;
        for (int32_t v : c.members)
            slots.push_back(put(kChecked, v));
        int close = cm_RequestGroupEnd("group");
        int want = c.passes ? CM_SUCCESS : CM_FAILURE;
        // Waiting for the closing bracket is enough: by then the opening bracket and every member
        // carry the same state.
        EXPECT_EQ(cmt_Wait(close), want);
        EXPECT_EQ(cm_GetCmdState(open), want);
        for (int s : slots)
            EXPECT_EQ(cm_GetCmdState(s), want);
        // Members run in the order they were queued, or not at all.
        EXPECT_EQ(g_execRan, c.passes ? c.members : std::vector<int32_t>{});
    }
}

TEST_F(CmdExec, OpenGroupHoldsBackEverythingBehindIt)
{
    cm_RequestGroupBegin("g");
    int member = put(kChecked, 1);
    int outsider = put(kExecProbe, 9);
    // Several passes are made to show that the group stays held for as long as its end is absent.
    for (int i = 0; i < 3; ++i)
        cmt_Step();
    EXPECT_TRUE(g_execRan.empty());
    EXPECT_EQ(cm_GetCmdState(outsider), CM_PENDING);
    int close = cm_RequestGroupEnd("g");
    EXPECT_EQ(cmt_Wait(close), CM_SUCCESS);
    EXPECT_EQ(cm_GetCmdState(member), CM_SUCCESS);
    EXPECT_EQ(cm_GetCmdState(outsider), CM_SUCCESS);
    // Every record between the brackets is a member, the outsider included.
    EXPECT_EQ(g_execRan, (std::vector<int32_t>{1, 9}));
}

TEST_F(CmdExec, PlaceholdersResolveToTheLastCreated)
{
    put(kCreate, 777);
    // The -4 stands for the object created last. The create command is ahead in the queue, so
    // waiting for this slot covers both.
    int use = put(kChecked, -4);
    EXPECT_EQ(cmt_Wait(use), CM_SUCCESS);
    EXPECT_EQ(g_execRan, (std::vector<int32_t>{777}));
    cm_Command r = cmt_Record(kExecProbe);
    EXPECT_EQ(cm_MapPlayerId(&r, -2), -1);     // no person created yet
    // -5 is not a placeholder, so it comes back unchanged, just like the ordinary identifier 12.
    EXPECT_EQ(cm_MapPlayerId(&r, -5), -5);
    EXPECT_EQ(cm_MapPlayerId(&r, 12), 12);
    int32_t p[3];
    cm_GetPlaceholders(p);
    EXPECT_EQ(p[2], 777);
}

TEST_F(CmdExec, ForeignRecordsTouchNoStatusEntry)
{
    cm_Command r = cmt_Record(kExecProbe);
    cm_SetI32(&r, 16, 5);
    // With slot -1 there is no entry to report to, and the executor must still run.
    r.slot = -1;
    r.sender = 2;
    cm_EnqueueReceived(&r);
    cm_ExecCommand();
    EXPECT_EQ(g_execRan, (std::vector<int32_t>{5}));
    EXPECT_FALSE(g_sawStatus);
}

TEST_F(CmdExec, UnknownTypesAreConsumedAndUnregisteredOnesFail)
{
    cm_Command r = cmt_Record(200);
    r.slot = 77;
    // The entry is set to pending by hand so that any report from the unknown type would be
    // visible. The record leaves the queue and the state stays as it was.
    cm_StatusEntry(77)->state = CM_PENDING;
    cm_EnqueueReceived(&r);
    cm_ExecCommand();
    EXPECT_EQ(cm_ExecFirst(), nullptr);
    EXPECT_EQ(cm_GetCmdState(77), CM_PENDING);
    // Type 60 has no executor registered, and this time the sender does learn of the failure.
    cm_Command u = cmt_Record(60);
    EXPECT_EQ(cmt_Run(u), CM_FAILURE);
    cm_Command start = cmt_Record(CM_START_MARKER);
    EXPECT_EQ(cmt_Run(start), CM_FAILURE);
}

}  // namespace
