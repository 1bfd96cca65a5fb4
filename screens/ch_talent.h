// A talent's step on the character screens' rules: the higher the talent, the smaller
// the random step.
#pragma once
#include <cstdint>

// Raises the person's talent (0..4) by 1 + a draw below (252 - talent) / 21 + 1, kept at
// most 252, by command. Nothing for a missing person or talent.
void ch_RaiseTalent(int32_t personId, int talent);
// The largest step at a talent value.
int ch_TalentStepMax(int value);
