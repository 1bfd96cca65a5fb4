// Water ambience: scans the floor around the listener for flowing water and drives two looping
// water sounds (and the odd splash) from what it finds.
#pragma once

#include "sound/d3snd_source.h"

// Set while the ambience of the current place may play (the ambience module switches it).
extern int snd_AmbientActive;

int d3sndw_Init(int n);  // 1 done, 0 for n <= 4 or no memory
void d3sndw_Exit();
void d3sndw_Update();
// The two water sources (index 0 or 1), for the ambience module and tests.
D3sndSource* d3sndw_Source(int index);
