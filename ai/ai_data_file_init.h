// The computer characters' start at engine opening: the scheduler's start values,
// the method table from the method file and the masters' equipment lists.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/gm_time.h"

#pragma pack(push, 1)
// The scheduler's state, saved as one 24-byte block as it lies.
struct AiSchedulerState {
    int32_t cursor;         // next person slot to step (0..767)
    GameTime last;          // last scheduled time
    uint8_t pad[2];
    float carry;            // fraction of the persons owed by earlier steps
};
#pragma pack(pop)
static_assert(sizeof(AiSchedulerState) == 24, "the scheduler block is saved whole");
static_assert(offsetof(AiSchedulerState, last) == 4 && offsetof(AiSchedulerState, carry) == 20);

extern AiSchedulerState ai_Scheduler;
// The masters' equipment ladders, each ended by 0 (all 0 when the methods failed).
extern int32_t ai_EquipmentA[6];
extern int32_t ai_EquipmentB[5];

// Scheduler start values, method table, equipment lists. 1 on success, 0 when the
// method table cannot be loaded (reported; the engine goes on).
int ai_Init();
