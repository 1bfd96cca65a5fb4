// Weather effects of the 3D tools: rain drops and snow flakes with wind, the
// sun rays and the lightning flash (the camera's frame step lives in
// d3t_motion.h, included here for the frame step's callers). The
// effects proper are built with the 3D tools; until then an effect keeps the
// targets it is given, so the weather steps can be followed.
#pragma once
#include <cstdint>

#include "units/d3_tools/d3t_motion.h"

struct D3SceneObject;

struct D3tPrecipitation {
    int32_t amount;                 // drops or flakes asked for
    int32_t windX, windZ;
    int32_t time;                   // ticks over which the last change runs
    uint32_t frames;                // frames moved
};

// The town's effects: each exists only while it rains or snows.
extern D3tPrecipitation* d3t_RainEffect;
extern D3tPrecipitation* d3t_SnowEffect;
// The sun-ray light object, null when none.
extern D3SceneObject* d3t_SunRays;

// what 1: amount a over time; what 2: wind a, b over time.
void d3t_AddRainDrops(D3tPrecipitation* effect, int mode, int what, int a, int b, int time);
void d3t_AddSnowFlakes(D3tPrecipitation* effect, int mode, int what, int a, int b, int time);
void d3t_UpdateRain(D3tPrecipitation* effect);
void d3t_UpdateSnow(D3tPrecipitation* effect);
D3SceneObject* d3t_CreateSunRays();
void d3t_StartFlash(D3SceneObject* light, int strength);
// One step of the sun rays (the camera's frame step calls it).
void d3t_StepSunRays(D3SceneObject* rays);
