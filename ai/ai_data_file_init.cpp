// ai_Init: the scheduler's start values, the method table and the equipment lists.
#include "ai/ai_data_file_init.h"

#include <cstring>

#include "ai/ai_data_file.h"
#include "ai/ai_planning.h"
#include "base/error.h"
#include "world/gm_time.h"

// Puts the computer characters' shared state into its starting form. Scheduler, plans and
// equipment lists are reset before the method table is loaded, so a failed load leaves the lists
// empty.
AiSchedulerState ai_Scheduler;
int32_t ai_EquipmentA[6];
int32_t ai_EquipmentB[5];

int ai_Init()
{
    ai_Scheduler = AiSchedulerState{};
    gm_SetTime(&ai_Scheduler.last, 6, 0, 0);
    ai_ClearPlans();
    std::memset(ai_EquipmentA, 0, sizeof ai_EquipmentA);
    std::memset(ai_EquipmentB, 0, sizeof ai_EquipmentB);
    if (!am_LoadMethods()) {
        err_LogText("ai_Init(): the method table could not be loaded; computer characters choose no method");
        return 0;
    }
    // The closing 0 counts towards the size: six and five entries match the global arrays exactly.
    static const int32_t a[] = {342, 340, 344, 370, 366, 0};
    static const int32_t b[] = {372, 374, 350, 352, 0};
    std::memcpy(ai_EquipmentA, a, sizeof a);
    std::memcpy(ai_EquipmentB, b, sizeof b);
    return 1;
}
