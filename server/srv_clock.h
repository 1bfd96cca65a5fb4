// The server's game clock, its synchronisation barrier and the rounds: one minute of
// game time per interval of the speed once every player is ready, the round's end at
// 23:00, and the server's executor of the system messages (type 32).
#pragma once
#include <cstdint>

#include "world/cm_record.h"
#include "world/gm_time.h"

enum { SRV_SPEEDS = 5, SRV_SPEED_START = 2 };

extern GameTime srv_GameTime;
extern int32_t srv_ClockRunning;
extern uint32_t srv_NextTick;
extern int32_t srv_TickInterval;
extern int32_t srv_SpeedIndex;
// Milliseconds per game minute, by speed 0..4.
extern const int32_t srv_SpeedTable[SRV_SPEEDS];

// Stopped, speed 2, the time left as it is.
void srv_ResetClock();
// The barrier: answers the held requests once every used slot has one. True when it
// holds the clock for this pass; -1 in *failed when an outgoing pool is full.
bool srv_SyncBarrier(int* failed);
// The clock step of a pass at the time now (milliseconds); 0, or -1 when an outgoing
// pool is full.
int srv_ClockStep(uint32_t now, bool held);
// One minute on: the time to every used slot, and the round's end at 23:00.
int srv_Tick();
// Barrier and clock step of one pass; 0 or -1.
int srv_ClockPass(uint32_t now);

// Type 32 on the server: 1 ready for the clock, 14 synchronisation request, 18 speed.
int srv_ExSysMessage(cm_Command* record, cm_CmdStatus* status);
