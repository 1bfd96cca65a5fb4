#include "units/d3/d3_lights.h"

#include "units/d3/d3_engine.h"

void d3l_Init(int capacity, int slots)
{
    (void)capacity;
    (void)slots;
    d3_RenderLock = 0;
}

void d3l_Exit() {}
