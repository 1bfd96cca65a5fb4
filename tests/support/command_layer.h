// A command layer for tests: memory and the error handler opened once, the
// queues reset in loop-back, and commands run synchronously through the real
// executors.
#pragma once
#include <string>

#include "world/cm_record.h"

// Memory table and error handler (log files in a temporary folder), once per
// test program; then loop-back, fresh queues and session state, time 0.
void cmt_Open();
// Text written to the error channel since the last take.
std::string cmt_TakeLog();
bool cmt_LogHas(const char* text);

// A zeroed record of the type.
cm_Command cmt_Record(int type);
// A delta record setting one 4-byte value at a byte offset of the thing.
cm_Command cmt_Delta(int32_t thing, int offset, int32_t value);
// One command step: send, receive, execute.
void cmt_Step();
// Steps until the slot is no longer pending (a bounded number of steps);
// its state, or -1 for a slot of -1.
int cmt_Wait(int slot);
// Puts the record and waits for it.
int cmt_Run(const cm_Command& record);
