// The masters of farms, mines and quarries (building group 2): raw goods are mined
// from found deposits or harvested from the farm's plant slots.
#pragma once
#include <cstdint>

struct AiJob;
struct Spieler;

// AI flag bit of the farm master: planting done in the current odd hour.
enum : uint32_t { AI_MF_PLANTED = 0x20 };

void ai_CalcMeisterAbbau(Spieler* master);
// The harvest job (type 40) of ai_AssignJob with its quota: false when no ripe slot is
// left (the hand-out ends, the job index stays).
bool ai_AssignHarvest(AiJob* job, int32_t quota);
