// The sky of a universe: textured layers drawn first in each frame onto a
// coarse screen grid whose points carry the world direction the camera looks
// through them; layers scroll and fade, points below the horizon are left out.
#pragma once
#include "units/d3/d3_types.h"

class D8VertexBuffer;
class D8IndexBuffer;

enum { D3SKY_ROWS = 6, D3SKY_COLUMNS = 8, D3SKY_POINTS = 48, D3SKY_INDICES = 210 };

struct D3SkyLayer {
    float uRepeat;                  // wraps around the full circle
    float uOffset;                  // 0..1
    float speed;                    // per tick
    float progress;                 // of the fade, 0..1
    float rate;                     // per tick
    float vBase, vScale;
    D3TextureEntry* texture;
    D3SkyLayer* next;
    uint32_t key;                   // low byte the initial alpha, 0x10000 additive, 0x20000 alpha test
    uint8_t fadeStart, fadeTarget, alpha;
};

struct D3Sky {
    D8VertexBuffer* vertices;
    D8IndexBuffer* indices;
    uint32_t colour;                // bytes blue, green, red, brightness (0xAARRGGBB, alpha the brightness)
    int32_t grid;                   // points once built, -1 to rebuild
    int32_t indexCount;
    float heading;                  // of the camera, 0..2 pi
    float horizon, fadeBase, fadeScale;
    D3SkyLayer* first;
    int32_t lastTick;
    float lastDt;
    uint8_t above[D3SKY_POINTS];
    uint8_t fade[D3SKY_POINTS];
    D3Vector world[D3SKY_POINTS];
    float viewHeading[D3SKY_POINTS];
};

// Sky colours of the light phases 0 to 5 (0xAARRGGBB, the alpha byte the brightness).
extern uint32_t d3sky_PhaseColours[6];

D3Sky* d3sky_Create(float horizon, float fadeBase, float fadeScale);
void d3sky_Dispose(D3Sky* sky);
void d3sky_Exit();
D3SkyLayer* d3sky_CreateLayer(D3Sky* sky, int first, const char* textureName, uint32_t textureKey, float uRepeat,
                              float uOffset, float vScale, float vBase);
void d3sky_RemoveLayer(D3Sky* sky, D3SkyLayer* layer);
void d3sky_SetLayerSpeed(D3Sky* sky, D3SkyLayer* layer, float speed);
void d3sky_FadeLayer(D3Sky* sky, D3SkyLayer* layer, int alpha, int ticks);
void d3sky_SetLayerTexture(D3SkyLayer* layer, const char* textureName);
void d3sky_Reset(D3Sky* sky, int headings);
void d3sky_ReleaseBuffers(D3Sky* sky);
void d3sky_RestoreBuffers(D3Sky* sky);
void d3sky_SetDefaultColors();

// Frame pass: draws the sky behind everything; false for a null sky.
bool d3sky_Draw(D3Sky* sky);
// Sets the sky colour to the blend of the colours kept for two light phases.
void d3sky_BlendPhaseColours(D3Sky* sky, int phase, int next, float fraction);
