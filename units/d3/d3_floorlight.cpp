#include "units/d3/d3_floorlight.h"

#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"

void d3fl_Refresh(int flag)
{
    (void)flag;
    if (!d3_Work.floor) return;
    d3_RenderLock++;
    d3fl_BuildTiles(d3_Work.floor);
    d3_RenderLock--;
}
