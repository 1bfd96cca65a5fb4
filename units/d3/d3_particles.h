// Particle systems of the universes: point sprites at an owner object, the
// three built-in behaviours (spray, stream, box) and the one shared dynamic
// vertex buffer every system draws through. Main thread only.
#pragma once
#include "units/d3/d3_types.h"

class D8VertexBuffer;
struct D3ParticleSystem;
// False disposes the system.
typedef int (*D3ParticleStep)(D3ParticleSystem* system, uint32_t tick);

struct D3Particle {
    D3Vector velocity;
    float alphaPhase;
    float wobble[4];                // x, y, z and size phases
    D3Vector base;
    int32_t lastUpdate;
    int32_t birth;
    D3Vector position;              // drawn
    float alpha;                    // 0..255 before clamping
    float size;
    uint8_t colour[4];              // blue, green, red, alpha (the drawn alpha)
    uint8_t frame;
    uint8_t flags;                  // bit 0 alive
};

enum : uint8_t { D3PAR_ALIVE = 0x01 };
enum : int32_t { D3PAR_SPRAY = 0, D3PAR_STREAM = 1, D3PAR_BOX = 2 };
// flags: bits 0-4 ticks per frame; flags2: finite, burst permission.
enum : uint8_t {
    D3PAR_FRAMEMASK = 0x1f, D3PAR_FIRSTAGE = 0x20, D3PAR_RANDOMAGE = 0x40, D3PAR_BURST = 0x80,
};
enum : uint8_t { D3PAR_FINITE = 0x01, D3PAR_BURSTOK = 0x02 };

struct D3ParticleParams {
    int32_t kind;
    float work[4];                  // written by every step
    float wobbleAmp[4];             // x, y, z, size
    float wobbleSpeed[4];
    float spawn[3];                 // A, B, C
    D3Vector direction;             // its length is the start speed
    D3Vector drift;
    D3Vector randomVelocity;
    D3Vector acceleration;
    D3Vector bounce;
    float limit;                    // z plane: below 0 a floor, above 0 a ceiling
    float burstFraction;
    float alphaWobbleAmp, alphaWobbleSpeed, baseAlpha;
    int32_t fadeInEnd, fullAlphaEnd, lifeEnd;
    uint8_t colourBase[3];          // blue, green, red
    uint8_t colourMask;
    uint8_t flags;
    uint8_t flags2;
};

struct D3ParticleSystem {
    int32_t user[8];
    int32_t dead;
    int32_t lastStep;
    D3Particle* particles;
    D3TextureEntry** drawTextures;
    D3Particle** drawParticles;
    D3ParticleParams params;
    int32_t count;
    D3TextureEntry* texture;
    int32_t textureIndex;
    float baseSize;
    D3SceneObject object;           // its parent is the owner object
    D3ParticleStep step;
    D3ParticleSystem* next;
    D3ParticleSystem* prev;
};

// The shared buffer's size in vertices.
enum { D3PAR_BUFFER = 4096 };

// What the drawing counted: the frame counters and the points sent.
struct D3ParStats {
    uint32_t faces, vertices, points;
};
extern D3ParStats d3par_Stats;

void d3par_Init();
void d3par_Exit();
void d3par_ReleaseBuffer();
void d3par_RestoreBuffer();
// The shared buffer (null without a device) and its write position in vertices.
D8VertexBuffer* d3par_Buffer();
int d3par_WritePosition();

// count is clamped to the shared buffer's size.
D3ParticleSystem* d3par_Create(int count, const char* textureName, uint32_t textureKey, float baseSize,
                               D3SceneObject* owner, D3ParticleStep step);
D3ParticleSystem* d3par_CreateKind(D3SceneObject* owner, const D3Vector* position, int count,
                                   const char* textureName, uint32_t textureKey, float baseSize,
                                   const D3ParticleParams* params);
void d3par_SetPosition(D3ParticleSystem* system, const D3Vector* position);
void d3par_SetDirection(D3ParticleSystem* system, const D3Vector* direction, float roll);
void d3par_Dispose(D3ParticleSystem* system);
// Steps and draws one system; disposes it when its step says so.
void d3par_Draw(D3ParticleSystem* system);
// Frame pass: draws every particle system of the current universe.
void d3par_DrawAll();

int d3par_StepSpray(D3ParticleSystem* system, uint32_t tick);
int d3par_StepStream(D3ParticleSystem* system, uint32_t tick);
int d3par_StepBox(D3ParticleSystem* system, uint32_t tick);
