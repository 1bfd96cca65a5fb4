// The sun rays: one mesh object at the camera that turns slowly towards the
// heading of the light "pLicht", shown by where the camera looks and how far
// it is tilted down, fading in when made and out before it is removed.
#pragma once
#include "units/d3/d3_types.h"

// The sun-ray object, null when none.
extern D3SceneObject* d3t_SunRays;

// Fade states.
enum : int { D3T_RAYS_OUT = -1, D3T_RAYS_STEADY = 0, D3T_RAYS_IN = 1 };

D3SceneObject* d3t_CreateSunRays();
void d3t_FadeInSunRays();
void d3t_FadeOutSunRays(D3SceneObject* rays, int strength);
// One step (the camera's frame step calls it); may remove the object at the end of a fade-out.
void d3t_StepSunRays(D3SceneObject* rays);
void d3t_RemoveSunRays(D3SceneObject* rays);
float d3t_SmoothStep(float a, float b, float x);
int d3t_SunRayFade();

