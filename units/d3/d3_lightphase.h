// The seven light phases of the day: lights and the universe's light
// environment blended between a phase and the next, and the fog mixed from
// two of the universe's six fog entries.
#pragma once
#include "units/d3/d3_types.h"

extern int d3_LastLightPhase;       // -1 until the first blend
extern int d3_LastFogEntry;         // -1 until the first mix
extern float d3_FogScale;           // 1 - option x 0.01, set by the game

int d3_BlendLightPreset(int phase, float fraction, float scale, int refresh);
int d3_BlendLight(D3SceneObject* light, int phase, float fraction);
int d3_MixLightPresets(int a, int b, float fraction);
