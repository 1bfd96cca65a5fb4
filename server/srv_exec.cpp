// Rows of the server's executor table and the run of a record through it.
#include "server/srv_exec.h"

#include <cstdio>

#include "base/error.h"
#include "server/srv_clock.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_spieler.h"

namespace {

// Command types the server accepts without doing anything: what they change lives only
// in what the server lacks (figures, events, cutscenes, laws, chat, routes, statistics)
// or is handled by the server itself (transfer, clock).
constexpr int kAccepted[] = {
    4, 28, 29, 34, 35, 36, 37, 38, 39, 40, 41, 42,
    46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 60, 62, 63, 64, 65, 66, 67, 70, 71, 72,
    75, 77, 78, 79, 80, 81, 82, 85, 86, 88, 95, 101, 102, 103, 104, 105,
};

struct Rows {
    cm_Executor ex[CM_TYPES];
    constexpr Rows() : ex{}
    {
        for (int t : kAccepted)
            ex[t] = srv_ExAccept;
        ex[CM_NOP] = srv_ExNop;
        ex[CM_START_MARKER] = srv_ExNop;
        ex[CM_GROUP_BEGIN] = srv_ExNop;
        ex[CM_GROUP_END] = srv_ExNop;
        ex[CM_CONTINUATION] = srv_ExNop;
        ex[87] = srv_ExChrDelete;
        ex[CM_SYS_MESSAGE] = srv_ExSysMessage;
        ex[CM_LOAD_BUF] = srv_ExSenderRule;
        ex[CM_LOAD_BUF_DATA] = srv_ExSenderRule;
        ex[CM_SET_TIME] = srv_ExSenderRule;
        ex[CM_RETURN_TO_SESSION] = srv_ExSenderRule;
    }
};

constexpr Rows kRows;
Rows s_rows = kRows;

}  // namespace

int srv_ExAccept(cm_Command* record, cm_CmdStatus* status)
{
    (void)record;
    (void)status;
    return 0;
}

int srv_ExNop(cm_Command* record, cm_CmdStatus* status)
{
    (void)status;
    switch (record->type) {
    case CM_NOP: case CM_GROUP_BEGIN: case CM_GROUP_END: case CM_CONTINUATION:
        return 0;
    default:
        std::printf("Invalid Commandtype in Execution\n");
        std::fflush(stdout);
        return 1;
    }
}

int srv_ExSenderRule(cm_Command* record, cm_CmdStatus* status)
{
    // The game file and the clock come from the server alone (the upload of the file
    // is taken before the game); the end of the modal loops from the server or the host.
    const bool allowed = record->type == CM_RETURN_TO_SESSION ? cm_FromServerOrHost(record)
                                                              : cm_FromServer(record);
    if (!allowed) {
        char text[120];
        std::snprintf(text, sizeof text, "srv_ExSenderRule(): type %i from slot %i refused", record->type,
                      record->sender);
        err_Message(text);
        return 1;
    }
    // The server's own time command moves its model's clock as every client's.
    return record->type == CM_SET_TIME ? cm_ExSetTime(record, status) : 0;
}

int srv_ExChrDelete(cm_Command* record, cm_CmdStatus* status)
{
    (void)status;
    return gm_GetSpieler(cm_I32(record, 16)) ? 0 : 1;
}

cm_Executor srv_ExecutorOf(int type)
{
    if (type < 0 || type >= CM_TYPES)
        return srv_ExNop;
    if (s_rows.ex[type])
        return s_rows.ex[type];
    return cm_ExecTable[type] ? cm_ExecTable[type] : cm_ExUnregistered;
}

cm_Check srv_CheckOf(int type)
{
    if (type < 0 || type >= CM_TYPES || !cm_CheckTable[type])
        return cm_CheckNone;
    return cm_CheckTable[type];
}

int srv_Execute(cm_Command* record, cm_CmdStatus* status)
{
    bool was = cm_ServerRules();
    cm_SetServerRules(true);
    int result = srv_ExecutorOf(record->type)(record, status);
    cm_SetServerRules(was);
    return result;
}

int srv_SetExecutor(int type, cm_Executor executor)
{
    if (type < 0 || type >= CM_TYPES)
        return 0;
    s_rows.ex[type] = executor;
    return 1;
}

void srv_ResetExecutors()
{
    s_rows = kRows;
}
