#include "units/d3/d3_floor.h"

#include "base/memory.h"

uint8_t d3fl_DetailOption;
uint8_t d3fl_StartOption;

void d3_SetDetailOption(uint8_t detail) { d3fl_DetailOption = detail; }

void d3fl_Free(D3Floor* floor) { m_free(floor); }

void d3fl_Exit() {}
