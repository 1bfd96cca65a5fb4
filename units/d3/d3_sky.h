// The sky of a universe.
#pragma once
#include "units/d3/d3_types.h"

void d3sky_Dispose(D3Sky* sky);
void d3sky_Exit();
void d3sky_Reset(D3Sky* sky, int headings);
void d3sky_SetDefaultColors();

// Frame pass: draws the sky behind everything.
void d3sky_Draw(D3Sky* sky);
// Sets the sky colour to the blend of the colours kept for two light phases.
void d3sky_BlendPhaseColours(D3Sky* sky, int phase, int next, float fraction);
