// The robbers' ambush on passing carts (72, shared) and the attack on a building (73):
// both end in a combat cutscene, or the attack takes its loot at once when one side
// has nobody to fight.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

enum : int { HE_ANGRIFF = 73 };
// Type 72: the place name in bytes 0..31; the end of the ambush at byte 32; the words.
enum : int { HU_END_BYTE = 32, HU_CUT = 13, HU_MEAN = 14 };
// Type 73's words.
enum : int { HA_TARGET = 0, HA_HOME = 1, HA_CUT = 3 };

void he_AllocUeberfall(HeEvent* e);
void he_RunUeberfall(HeEvent* e);
void he_AllocAngriff(HeEvent* e);
void he_RunAngriff(HeEvent* e);

// Whether robbers of a mean attribute 2 take a cart of m units, near the place or not.
bool ht_AmbushTakes(int meanAttribute, int units, bool near);
// They strike at carts in range on a draw of rnd_Int (100) above 30 with a robber
// knight about, above 80 without.
bool ht_AmbushStrikes(int draw, bool robberKnight);
// The attack goes on when the defence D x 125 is below the draw (0..74) plus the
// knowledge S x 100.
bool ht_AttackGoesOn(float defence, float knowledge, int draw);
