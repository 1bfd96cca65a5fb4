// The masters' shared steps: staff (hiring, promotion, the graveyard's undead),
// trainings, grave care, storage slots and size, renovation and parts.
#pragma once
#include <cstdint>

struct Spieler;
struct ObjektInst;

// AI flag bits of the master state block used by these steps.
enum : uint32_t {
    AI_MF_STAFF_ALLOWED = 0x2,      // a human owner lets the master manage staff
    AI_MF_UPGRADE_ALLOWED = 0x8,    // a human owner allows renovation and parts
    AI_MF_STAFF_HOUR = 0x40,        // staff step done in this hour
    AI_MF_UPGRADE_HOUR = 0x400,     // upgrade step done in this hour
    AI_MF_CARE_HOUR = 0x800,        // grave care done in this hour
};
// Worker AI flag (the worker's master state block): marked for training.
enum : uint32_t { AI_WF_TRAIN = 0x10 };

void ai_ManagePersonal(Spieler* master);
void ai_ManageUntote(Spieler* master);
// 1 when workers were marked for training, else 0.
int ai_PlanTraining(Spieler* master);
int ai_PlanTrainingFriedhof(Spieler* master);
void ai_StartTraining(Spieler* master);
void ai_StartTrainingFriedhof(Spieler* master);
void ai_PlanGrabpflege(Spieler* master);

void ai_MeisterLagerSlots(ObjektInst* storage, Spieler* master, int threshold);
void ai_MeisterLagerKapazitaet(ObjektInst* storage, Spieler* master, int threshold);
void ai_MeisterUpgrade(Spieler* master);

// True at hours 7, 12 and 18 the first time the flag is asked in that hour; the flag
// is cleared at any other hour.
bool ai_StaffHour(Spieler* master, uint32_t flag);
// A running event of the type whose value is the workplace (the first), or null.
struct HeEvent;
struct GebaeudeInst;
HeEvent* ai_RunningEventOf(int type, const GebaeudeInst* work);
