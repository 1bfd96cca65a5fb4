// The transport watcher of a computer-run business's cart (11), the mission
// supervisor (76) and the mission-done message (77).
#pragma once
#include "events/core/he_records.h"

enum : int { HE_AI_WATCH_TRANSPORT = 11, HE_TRANSPORT = 15, HE_MISSION_SUPERVISOR = 76, HE_MISSION_DONE_MSG = 77 };

void he_AllocAiWatchTransport(HeEvent* e);
void he_RunAiWatchTransport(HeEvent* e);
void he_AllocMissionSupervisor(HeEvent* e);
void he_RunMissionSupervisor(HeEvent* e);
void he_AllocMissionDoneMsg(HeEvent* e);
void he_RunMissionDoneMsg(HeEvent* e);
// The empty hook that the person removal calls.
void he_NoOp(HeEvent* e);

// Type 11 data: the goods container of a cart (object 477, else the cart).
int32_t he_CartHold(int32_t cart);
