// The engine's layer over the display device: default states, scenes with
// fog and depth mode, viewport and projection, Z or W buffer, the material
// states behind a cache, device textures and the render options in the
// registry. Main thread only.
#pragma once
#include <cstdint>

#include "platform/d3d8.h"

// Flag byte: bit 0 mirrors, bit 1 anisotropic minification, bits 2-4 the
// shadow level. Fill mode 1 point, 2 wireframe, 3 solid.
struct D3RenderFlags {
    uint8_t flags;
    uint32_t fillMode;
};
constexpr D3RenderFlags d3d_DefaultRenderFlags = {7, 3};

struct D3dStateCache {
    uint8_t textureReduction; // halvings of texture sizes at creation
    uint8_t wBuffer;
    uint8_t blending;
    uint8_t additive;
    uint8_t alphaTest;
    uint8_t sceneFog;
    uint8_t cullingOff;
    uint8_t envMap;
    uint8_t mirrored;         // set by the mirror pass while it draws reflections
    uint8_t anisotropic;      // remembered filter wish
};
extern D3dStateCache d3d_StateCache;
extern uint8_t d3d_DepthOn;           // the current scene draws with depth testing
extern float d3d_MatAlpha;            // material cache: alpha 0..1
extern uint32_t d3d_MatEmissive;      // 0x00RRGGBB
extern uint8_t d3d_MatFlags;
extern float d3d_AmbientColor[3];     // 0..255 scale
extern float d3d_DiffuseColor[3];     // 0..1 scale
extern D3RenderFlags d3d_RenderFlags; // the engine's render options

D8Result d3d_InitRenderStates(const D3RenderFlags* flags);
void d3d_SetViewProjection(float fov, float aspect, float width, float height, float left, float top, float zNear,
                           float zFar);
// The view's viewport given to the device again: the 2D step sets the whole screen
// after each frame, behind the cache of d3d_SetViewProjection.
void d3d_ApplyViewport();
void d3d_SetZBufferMode(uint8_t useW);
void d3d_BeginScene(uint8_t fog, uint32_t fogColor, uint8_t depth);
void d3d_EndScene();
// Material flags: bit 0 additive blending, bit 1 environment mapping.
void d3d_SetMaterialStates(uint8_t alpha, uint8_t flags, uint32_t emissive, uint8_t alphaTest, uint8_t twoSided);
D8Result d3d_LoadTexture(const char* path, uint32_t format, D8Texture** slot, uint8_t mipLevels, uint32_t width,
                         uint32_t height);
D8Result d3d_CreateTexture(uint32_t size, uint32_t format, uint32_t usage, D8Texture** slot, uint8_t extraMips);
D8Result d3d_FilterTexture(D8Texture* texture);
bool d3d_ReadOptions(D3RenderFlags* out, const char* subKey, const D3RenderFlags* defaults);
void d3d_WriteOptions(uint8_t flags, uint32_t fillMode, const char* subKey);
int d3d_ReturnTrue();
// Forgets the viewport and projection caches and sets the state cache to
// its start (engine start and tests).
void d3d_ResetCaches();
