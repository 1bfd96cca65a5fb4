// Queries over the open crimes and the evidence on them: a person's count and penalty
// sum, and the perpetrators a holder of evidence knows of.
#pragma once
#include <cstdint>

enum { GS_TAETER_MAX = 32 };

// Open crimes (state 1) of the perpetrator.
int gs_CountStraftaten(int32_t personId);
// The sum of the penalty values of his open crimes.
float gs_SumStraftatStrafe(int32_t personId);
// Perpetrators of open crimes on which the holder (person index) holds evidence, at
// most 32, most crimes first (first seen on ties), with their crime counts.
int gs_GetTaeterListe(int32_t* ids, int32_t* counts, int holderIndex);
