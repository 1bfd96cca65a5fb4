#include "units/d3/d3_sky.h"

#include "base/memory.h"
#include "units/d3/d3_engine.h"

void d3sky_Dispose(D3Sky* sky) { m_free(sky); }

void d3sky_Exit()
{
    d3sky_Dispose(d3_Work.sky);
    d3_Work.sky = nullptr;
}

void d3sky_Reset(D3Sky* sky, int headings)
{
    (void)sky;
    (void)headings;
}

void d3sky_SetDefaultColors() {}
