// Command queues: the numbered send ring with its status entries, the receive
// pool with the execution list, attached data, loop-back and the TCP stream,
// the start handshake.
#pragma once
#include "world/cm_record.h"

// The start marker of the handshake, shared with the server.
constexpr int32_t CM_START_MARKER_VALUE = 0x4b4d5453;

// The count of the last record put (0 after a reset).
extern int32_t cm_RequCount;
// The tick after which the next command step may run.
extern uint32_t cm_StepTick;

// Queues a built record (type and payload are taken). Slot 0..32767 or -1.
int cm_PutCommand(const cm_Command* record);
// Attaches n bytes (at most 1022) to the next cm_PutCommand; 0 when refused.
int cm_AttachData(int n, const void* bytes);
// 0 pending, 1 success, 2 failure; -1 for a slot outside 0..32767.
int cm_GetCmdState(int slot);
// The record that the command created or changed; null when none or out of range.
void* cm_GetCmdResult(int slot);
// Result kind of the slot's status entry (0 when out of range).
int cm_GetCmdResultKind(int slot);

int cm_BeginBatch();
void cm_EndBatch();
// 0 while a request of the batch is pending; 1 all succeeded; -1 one failed.
int cm_BatchDone();

// One step of sending and of receiving; 1 reports an exhausted receive pool.
int cm_Send();
int cm_Receive();

// Empties every queue and runs the start handshake.
void cm_Reset();
void cm_ClearQueues();
void cm_ClearQueuesAtExit();

// Runs cm_Send and cm_Receive until a record of the type stands in the
// execution list (returned, left there) or the ticks have passed.
cm_Command* cm_WaitForType(int type, int ticks);

// Single player: closes any connection and clears the lost mark, so the
// next cm_Reset loops commands back.
void cm_SetNoConnection();
// A connection to the server is open.
bool cm_IsNetworkGame();
// The connection was closed after it had been open.
bool cm_IsConnectionLost();

// The execution list, in arrival order (used by the execution step).
cm_Command* cm_ExecFirst();
cm_Command* cm_ExecNext(const cm_Command* record);
// Copies a record into the execution list; 0, or 1 when the pool is exhausted.
int cm_EnqueueReceived(const cm_Command* record);
// Unlinks a record from the execution list and returns it to the pool.
void cm_FreeReceived(cm_Command* record);
// 1 complete, 0 continuation records still missing, -1 malformed attachment
// (longer than 1022 bytes or a broken chain of continuation records).
int cm_AttachState(const cm_Command* record);
bool cm_IsComplete(const cm_Command* record);
// Joins the continuation records into the incoming attachment; its length.
int cm_GatherAttached(cm_Command* record);
// Rewrites the continuation records found for a refused command as no-ops.
void cm_DiscardAttached(cm_Command* record);
// The incoming attachment of the command being executed.
const uint8_t* cm_AttachedData(int* length);
// Sets the incoming attachment (a server that joins continuation records itself);
// at most 1022 bytes are kept.
void cm_SetAttachedData(const void* bytes, int length);

// Status entry of a slot (null out of range); executors set results through it.
cm_CmdStatus* cm_StatusEntry(int slot);
void cm_SetResult(cm_CmdStatus* status, int kind, void* result);
// State 2, kind 0, no result.
void cm_SetFailed(cm_CmdStatus* status);
// Sets the state of all 32768 entries (used after a lost connection).
void cm_SetAllStates(int state);

// Records counted by cm_Receive, and records refused on receipt.
int cm_ReceivedCount();
int cm_RefusedCount();
// Records waiting in the send list.
int cm_SendListLength();

// The whole queue state as the savegame holds it: records with their links as
// indexes into their own table (-1 none), the list heads, the request count, the
// status entries (results as the savegame's identifiers), the batch bounds and the
// placeholder identifiers.
struct cm_QueueImage {
    cm_Command pool[CM_POOL];
    int32_t execHead;
    int32_t freeHead;
    cm_Command ring[CM_RING];
    int32_t sendHead;
    int32_t requCount;
    cm_CmdStatus status[CM_RING];
    int32_t batchStart;
    int32_t batchEnd;
    int32_t placeholders[3];
};
void cm_GetQueueImage(cm_QueueImage* out);
// Checks the lists of an image (indexes in their table, no loops, no record in two
// lists); 0 and a log line when they do not hold, else 1.
int cm_CheckQueueImage(const cm_QueueImage* image);
// Takes an image over (after cm_CheckQueueImage); nothing is being sent or received
// then, and every live result reference is none until cm_SetResultRef sets it.
int cm_SetQueueImage(const cm_QueueImage* image);
// The live result reference of a status entry (the savegame's fix-up).
void cm_SetResultRef(int slot, void* result);
// One round of every wait: send, receive, execute one record, the wait hook.
// 0 once the connection is lost, else 1.
int cm_WaitStep();
// One step of the network and command layer for the model's own waits, without the
// tick gate: send, the wait hook, receive, execute one record.
void cm_ModelStep();
// Steps until the command of a slot has ended, at most maxSteps times: its state,
// CM_FAILURE for a slot below 0 or a wait that never ends.
int cm_WaitSlot(int slot, int maxSteps);

// The time base's tick as the command layer reads it.
uint32_t cm_Tick();
