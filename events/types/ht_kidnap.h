// Kidnapping: the raid of a thieves' den on a person (60), the prisoner held in the
// den's cell (61, shared, run at every round end) and the ransom demand (62).
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

enum : int { HE_ENTFUEHREN = 60, HE_SPIELER_ENTFUEHRT = 61, HE_LOESEGELD = 62 };
// Type data words.
enum : int { HK_VICTIM = 0, HK_TARGET = 1, HK_DEN = 2 };        // 60
enum : int { HKE_VICTIM = 0, HKE_DEN = 1, HKE_TIME_BYTE = 8 };  // 61: the kidnapping's time at byte 8
enum : int { HL_VICTIM = 0, HL_KIDNAPPER = 1, HL_RANSOM = 2 };  // 62
enum : int { HK_CELL_PROT = 101, HK_HELD_ROUNDS = 5, HK_RANSOM_CAP = 1604000 };

void he_AllocEntfuehren(HeEvent* e);
void he_RunEntfuehren(HeEvent* e);
void he_AllocSpielerEntfuehrt(HeEvent* e);
void he_RunSpielerEntfuehrt(HeEvent* e);
void he_AllocLoesegeld(HeEvent* e);
void he_RunLoesegeld(HeEvent* e);

// The raid's chance: the gang's attribute-3 sum and count, the den's production value
// of kind 15 and the victim's attribute 3 (held at 1 at least).
float ht_KidnapChance(int sum, int count, int32_t denValue, int victimAttribute);
// The ransom a computer master asks: a share of the victim's wealth by the rounds left.
int32_t ht_RansomDemand(int32_t wealth, int roundsLeft);
// A computer victim pays on a draw of rnd_Int (100) above 20.
bool ht_RansomPaid(int draw);
// The den's prisoner (-1 none).
int32_t ht_DenPrisoner(const struct GebaeudeInst* den);
