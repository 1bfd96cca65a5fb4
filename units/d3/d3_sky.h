// The sky of a universe.
#pragma once
#include "units/d3/d3_types.h"

void d3sky_Dispose(D3Sky* sky);
void d3sky_Exit();
void d3sky_Reset(D3Sky* sky, int headings);
void d3sky_SetDefaultColors();
