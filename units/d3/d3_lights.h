// The engine's light list and device light slots.
#pragma once
#include "units/d3/d3_types.h"

void d3l_Init(int capacity, int slots);
void d3l_Exit();
