/*
 * Holds the floor's starting light colours; d3fl_Refresh keeps the counter d3_RenderLock raised
 * while the tiles are rebuilt.
 */
#include "units/d3/d3_floorlight.h"

#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"

float d3fl_Ambient[3] = {64.0f, 64.0f, 64.0f};
float d3fl_LampColour[3] = {96.0f, 80.0f, 48.0f};

void d3fl_Refresh(int flag)
{
    (void)flag;
    if (!d3_Work.floor) return;
    d3_RenderLock++;
    d3fl_BuildTiles(d3_Work.floor);
    d3_RenderLock--;
}
