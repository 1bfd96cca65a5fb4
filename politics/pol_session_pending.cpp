// Least forms of the offices, history, missions, alchemists and random events
// that the session loop calls: they keep only what the loop reads back.
#include "politics/pol_session.h"

#include <cstring>

namespace {

enum { MISSIONS = 128 };
struct Mission {
    int32_t type;       // 0 free
    int32_t personId;
    uint8_t done;
};
Mission s_missions[MISSIONS];

}  // namespace

void gs_Init() {}
void hst_LoadTexts() {}
void hst_UnloadTexts() {}

void mis_Init()
{
    std::memset(s_missions, 0, sizeof s_missions);
}

void mis_Reset()
{
    mis_Init();
}

int mis_AddMission(int32_t personId, int32_t mission)
{
    for (int i = 0; i < MISSIONS; ++i) {
        if (s_missions[i].type == 0) {
            s_missions[i] = Mission{mission ? mission : -1, personId, 0};
            return i;
        }
    }
    return -1;
}

int amt_PlanSitzungen()
{
    return 0;
}

void amt_ResetAemterStatus() {}
void amt_NotifyOffeneAemter(int32_t) {}
void rnd_CreateEvents(int, int32_t) {}
