// Ready-made particle effects: the fountain thrown up from an object, blood,
// the explosion ball, smoke and earth clods. Each creation makes a particle
// system with its texture, count and step; the step returns false to end it.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

struct D3ParticleSystem;

// Colour words: base red, green, blue in bits 16-23, 8-15, 0-7, a random mask in bits 24-31.
D3ParticleSystem* d3t_CreateParticleEffect(D3SceneObject* object, const char* textureName, int flags,
                                           uint32_t colour, const D3Vector* centre, int count, int unused,
                                           float size, float speed, float slowLimit, float bounce, float gravity);
D3ParticleSystem* d3t_CreateBlood(D3SceneObject* object, int burst, float factorZ, float spread, float factorY,
                                  float height);
D3ParticleSystem* d3t_CreateExplosion(D3SceneObject* object, const D3Vector* position, int count, float radius,
                                      float height, float lift, float size, int duration);
D3ParticleSystem* d3t_CreateSmoke(D3SceneObject* object, const D3Vector* position, int count, float size, int unused,
                                  float rise, float startHeight, float peakAlpha, float spread, const D3Vector* drift,
                                  int duration, int startStep, uint32_t colour);
D3ParticleSystem* d3t_CreateEarthClods(D3SceneObject* object, const D3Vector* position, int count, float size,
                                       float sizeSpread, float gravity, float fade, float ground, float radius,
                                       float heightBase, float heightSpread, uint32_t colour);

int d3t_StepFountain(D3ParticleSystem* system, uint32_t tick);
int d3t_StepBlood(D3ParticleSystem* system, uint32_t tick);
int d3t_StepExplosion(D3ParticleSystem* system, uint32_t tick);
int d3t_StepSmoke(D3ParticleSystem* system, uint32_t tick);
int d3t_StepEarthClods(D3ParticleSystem* system, uint32_t tick);

// The system's user word i as a float (the effects keep their values there).
float d3t_UserFloat(const D3ParticleSystem* system, int i);
