// The super map: a grid of ground heights and classes over a universe.
#pragma once
#include "units/d3/d3_types.h"

struct D3SuperMap {
    int32_t size;
    uint32_t mask;
    uint8_t* heights;
    void* entries;
};

D3SuperMap* d3sm_Create(D3Floor* floor, int size, uint32_t mask);
void d3sm_Destroy(D3SuperMap* map);
int d3sm_Build(D3SuperMap* map, D3Floor* floor);
