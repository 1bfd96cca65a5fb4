// What the session loop calls of the offices, the history texts, the missions,
// the alchemists and the random events. Least forms until their modules are
// built (pol_session_pending.cpp).
#pragma once
#include <cstdint>

void gs_Init();
void hst_LoadTexts();
void hst_UnloadTexts();
void mis_Init();
void mis_Reset();
// Enters the mission for the person: its record, -1 when none is free.
int mis_AddMission(int32_t personId, int32_t mission);
// Nonzero when a council session is due.
int amt_PlanSitzungen();
void amt_ResetAemterStatus();
void amt_NotifyOffeneAemter(int32_t personId);
void ahm_DealAngebote();
void rnd_CreateEvents(int count, int32_t personId);
