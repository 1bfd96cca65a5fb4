// Weather effect records (targets only) and the empty sun-ray step.
#include "units/d3_tools/d3t_weather.h"

D3tPrecipitation* d3t_RainEffect = nullptr;
D3tPrecipitation* d3t_SnowEffect = nullptr;
D3SceneObject* d3t_SunRays = nullptr;

namespace {

void add(D3tPrecipitation* e, int what, int a, int b, int time)
{
    if (!e)
        return;
    if (what == 1) {
        e->amount = a;
    } else if (what == 2) {
        e->windX = a;
        e->windZ = b;
    }
    e->time = time;
}

}  // namespace

void d3t_AddRainDrops(D3tPrecipitation* effect, int, int what, int a, int b, int time)
{
    add(effect, what, a, b, time);
}

void d3t_AddSnowFlakes(D3tPrecipitation* effect, int, int what, int a, int b, int time)
{
    add(effect, what, a, b, time);
}

void d3t_UpdateRain(D3tPrecipitation* effect)
{
    if (effect)
        ++effect->frames;
}

void d3t_UpdateSnow(D3tPrecipitation* effect)
{
    if (effect)
        ++effect->frames;
}

D3SceneObject* d3t_CreateSunRays()
{
    return nullptr;
}

void d3t_StartFlash(D3SceneObject*, int) {}
void d3t_StepSunRays(D3SceneObject*) {}
