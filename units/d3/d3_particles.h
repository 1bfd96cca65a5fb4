// Particle systems of the universes.
#pragma once
#include "units/d3/d3_types.h"

struct D3ParticleSystem;
typedef int (*D3ParticleStep)(D3ParticleSystem* system, uint32_t tick);

struct D3ParticleSystem {
    int32_t user[8];
    int32_t dead;
    int32_t lastStep;
    void* particles;
    D3TextureEntry** drawTextures;
    void** drawParticles;
    void* params;
    int32_t count;
    D3TextureEntry* texture;
    int32_t textureIndex;
    float baseSize;
    D3SceneObject object;           // its parent is the owner object
    D3ParticleStep step;
    D3ParticleSystem* next;
    D3ParticleSystem* prev;
};

void d3par_Init();
void d3par_Exit();
void d3par_Dispose(D3ParticleSystem* system);
