// The cutscene random generator: the one source of every draw that decides a
// cutscene's outcome, seeded from the request, equal on every machine.
#pragma once
#include <cstdint>

void cut_randseed(uint32_t value);
uint32_t cut_getrandseed();
// 0..n-1 (n up to 32767); 0 for n = 0 without a draw.
uint32_t cut_rnd(uint32_t n);
float cut_rndfloat();
