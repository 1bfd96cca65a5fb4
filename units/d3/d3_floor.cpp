#include "units/d3/d3_floor.h"

#include "base/memory.h"

uint8_t d3fl_DetailOption;
uint8_t d3fl_StartOption;

void d3_SetDetailOption(uint8_t detail) { d3fl_DetailOption = detail; }

void d3fl_Free(D3Floor* floor) { m_free(floor); }

void d3fl_Exit() {}

int d3fl_CullTiles(D3Floor* floor)
{
    (void)floor;
    return 0;
}

void d3fl_Draw(D3Floor* floor) { (void)floor; }

void d3fl_DrawWater(D3Floor* floor, int animate)
{
    (void)floor;
    (void)animate;
}

float d3fl_ViewDistance(D3Floor* floor, const D3Vector* cameraPosition, const D3Matrix* cameraMatrix)
{
    (void)floor;
    (void)cameraPosition;
    (void)cameraMatrix;
    return 3.4028235e38f;
}

void d3fl_BuildTiles(D3Floor* floor) { (void)floor; }
