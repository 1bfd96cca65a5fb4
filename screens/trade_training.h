// The training screen of the fighters' buildings (three trainings as action events)
// and their equipment screen (weapons and items between the storage and the fighters).
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct HeEvent;

enum : int {
    TRAINING_ROWS = 3, TRAINING_LIMIT = 3, HE_TRAINING = 22, HE_TRAINING_FIGHT = 108,
    TEXT_NOT_A_WEAPON = 6621, TEXT_NO_STORAGE = 6622, TEXT_ARMED = 6623, TEXT_NOT_HERE = 6624,
};

void lc_Training(GebaeudeInst* building);
void lc_Ausruestung(GebaeudeInst* building);

// What the training screen reads and does, for its loop and the tests.
// Whether the row's training is offered at the building.
bool trade_TrainingAvailable(const GebaeudeInst* building, int row);
// The running trainings at the building: row 0 and 1 the type-22 events of kind 2 and
// 3, row 2 the type-108 events.
int trade_CountTrainings(const GebaeudeInst* building, int row);
// A row's click with the given selected persons (person indices in table order): the
// requests sent and the persons taken out of their events. The count v the Part keeps:
// 0 nothing started, above 3 the limit stopped it.
int trade_StartTrainings(GebaeudeInst* building, int row, const uint16_t* selected, int n);
// The trainees of the row's running events at the building, at most max.
int trade_Trainees(const GebaeudeInst* building, int row, uint16_t* out, int max);

// The equipment screen's moves. Storage to fighter: the storage slots' picks to the
// fighter, one batch; the text shown last (0 none).
int trade_EquipFighter(GebaeudeInst* building, uint16_t fighter);
// Fighter to storage: one unit per fighter input with a pick, one batch; the number
// of moves.
int trade_UnequipFighters(GebaeudeInst* building);
