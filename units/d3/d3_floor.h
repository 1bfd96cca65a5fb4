// Floors: the terrain grid of a universe.
#pragma once
#include "units/d3/d3_types.h"

struct D3Floor {
    int32_t size;
    uint8_t flags;                  // bit 0: maps or layers changed
    uint8_t detail;
};

extern uint8_t d3fl_DetailOption;   // detail level of new floors
extern uint8_t d3fl_StartOption;    // the floors' start-up option byte

void d3_SetDetailOption(uint8_t detail);
void d3fl_Free(D3Floor* floor);
void d3fl_Exit();
