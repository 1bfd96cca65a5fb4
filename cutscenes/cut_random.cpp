/*
 * Draws pseudo-random numbers from one 32-bit state that next() advances, so putting a saved state
 * back replays the same sequence.
 */
#include "cutscenes/cut_random.h"

namespace {
uint32_t s_state = 0;

uint32_t next()
{
    s_state = s_state * 1103515245u + 12345u;
    return ((s_state >> 16) & 0xFFFFu) % 32767u;
}
}  // namespace

void cut_randseed(uint32_t value)
{
    s_state = value;
}

uint32_t cut_getrandseed()
{
    return s_state;
}

uint32_t cut_rnd(uint32_t n)
{
    return n == 0 ? 0 : next() % n;
}

float cut_rndfloat()
{
    // next() gives at most 32766, so the result stays below 1.
    return float(next()) / 32767.0f;
}
