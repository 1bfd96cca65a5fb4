// The server's executor table: the client's executors, read from the command layer's
// tables when a record runs (so executors registered later are taken as they come),
// except the rows the server decides in its own way; and the client's checks.
#pragma once
#include "world/cm_exec.h"

// The executor the server runs for a type: its own row, else the command layer's
// entry in force. Types out of range get the refusing no-op.
cm_Executor srv_ExecutorOf(int type);
cm_Check srv_CheckOf(int type);
// Runs the record through the server's table under the server's rules; 0 accepted.
int srv_Execute(cm_Command* record, cm_CmdStatus* status);
// Replaces the server's own row of a type (the clock's system messages ...); null
// gives the type back to the command layer's entry. 0 for a type out of range.
int srv_SetExecutor(int type, cm_Executor executor);
// Restores the server's rows as built.
void srv_ResetExecutors();

// Rows of the server.
int srv_ExAccept(cm_Command* record, cm_CmdStatus* status);      // accepted, no effect
int srv_ExNop(cm_Command* record, cm_CmdStatus* status);         // 0, 3, 5, 6, 7 and unknown
int srv_ExChrDelete(cm_Command* record, cm_CmdStatus* status);   // 87
// 8, 9, 30 from the server only (30 then moves the model's clock), 31 from the server
// or the host; else refused with a log line naming the slot.
int srv_ExSenderRule(cm_Command* record, cm_CmdStatus* status);
