// The masters' upkeep steps that the production strategies call in order: staff,
// storage slots and size, upgrades and the graveyard's own staff and care. Least
// forms: each does nothing yet.
#pragma once

struct Spieler;
struct ObjektInst;

void ai_ManagePersonal(Spieler* master);
void ai_ManageUntote(Spieler* master);
void ai_MeisterLagerSlots(ObjektInst* storage, Spieler* master, int limit);
void ai_MeisterLagerKapazitaet(ObjektInst* storage, Spieler* master, int limit);
void ai_MeisterUpgrade(Spieler* master);
void ai_PlanTrainingFriedhof(Spieler* master);
void ai_StartTrainingFriedhof(Spieler* master);
void ai_PlanGrabpflege(Spieler* master);
