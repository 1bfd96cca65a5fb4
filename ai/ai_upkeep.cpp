// Least forms of the masters' upkeep steps.
#include "ai/ai_upkeep.h"

void ai_ManagePersonal(Spieler*) {}
void ai_ManageUntote(Spieler*) {}
void ai_MeisterLagerSlots(ObjektInst*, Spieler*, int) {}
void ai_MeisterLagerKapazitaet(ObjektInst*, Spieler*, int) {}
void ai_MeisterUpgrade(Spieler*) {}
void ai_PlanTrainingFriedhof(Spieler*) {}
void ai_StartTrainingFriedhof(Spieler*) {}
void ai_PlanGrabpflege(Spieler*) {}
