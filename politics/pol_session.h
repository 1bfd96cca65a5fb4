// What the session loop calls of the offices, the history texts, the missions,
// the alchemists and the random events. Least forms until their modules are
// built (pol_session_pending.cpp).
#pragma once
#include <cstdint>

#include "politics/core/gs_tables.h"
#include "politics/mis_records.h"
#include "politics/offices/amt_elections.h"

void hst_LoadTexts();
void hst_UnloadTexts();
void amt_NotifyOffeneAemter(int32_t personId);
void ahm_DealAngebote();
void rnd_CreateEvents(int count, int32_t personId);
