// The talent record of a profession-and-grade code: what the profession asks of
// each of the five talents and its level.
#pragma once
#include <cstdint>

enum : int { GM_BERUF_CODES = 95, GM_TALENT_RECORD = 6 };

// Copies the six-byte record of a code (five talent bytes, multiples of 21 up to 231,
// then the level 1-4). Codes outside 0-94 get the record of code 0 (all zero) and
// return 0; the others return 1.
int gm_GetBerufTalente(uint8_t out[GM_TALENT_RECORD], int code);
