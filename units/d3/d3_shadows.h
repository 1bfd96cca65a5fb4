// Projected and fixed shadows of mesh objects: four entries per object, a
// cache of render-target textures, receivers over the floor or the shadow
// super map, and the two frame passes.
#pragma once
#include "units/d3/d3_types.h"

struct D3ShadowCacheSlot {
    D3TextureEntry* texture;        // the render-target texture "*shadow"
    D3ShadowEntry* owner;
    uint32_t lastUse;
    int32_t size;                   // 0: empty
    uint8_t mode;
};

// Receiver vertex: position, colour, one texture coordinate pair.
struct D3ShadowVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(D3ShadowVertex) == 24, "position, colour, texture pair");

extern int d3s_MapSize;             // size of the shadow super map
extern uint8_t d3s_ShadowsOn;       // shadows are drawn
extern int d3s_BaseSize;            // S; 0: no shadow textures
extern int d3s_MaxSize;
extern D3ShadowCacheSlot* d3s_Cache;
extern int d3s_CacheSlots;
extern uint8_t d3s_AlphaFormat;

void d3s_Init(int setupSize, int maxSize, int cacheSlots, int cacheAge, int textureMode,
              int alphaWanted, int mapSize);
void d3s_Exit();
// The shadow level: every shadow released, S set (0: off), the drawers made again.
void d3s_SetShadowSize(int size);
void d3s_FreeShadowEntry(D3ShadowEntry* entry);
void d3s_ReleaseObjectShadows(D3SceneObject* object);
void d3s_ReleaseLightShadows(D3SceneObject* object, D3SceneObject* light);
void d3s_InvalidateObjectShadows(D3SceneObject* object);
void d3s_ReleaseAllShadows();
void d3s_ReleaseRenderTargets();
void d3s_CreateRenderTargets();
// Releases the cache's textures (render targets live in the device's default pool);
// the entries that held them are drawn again on demand.
void d3s_ReleaseCache();

void d3s_UpdateShadow(D3SceneObject* object, D3SceneObject* light, D3Floor* floor, float planeHeight);
float d3s_ShadowGroundHeight(D3SceneObject* object, D3MeshInstance* mesh, D3SceneObject* light);
// False when the shadow cannot be placed (the light parallel to the ground, or out of reach).
bool d3s_ProjectShadow(D3SceneObject* object, D3MeshInstance* mesh, D3MeshInstance* shadowMesh, D3Floor* floor,
                       const D3Vector* direction, const D3Vector* lightPosition, D3SceneObject* light,
                       D3ShadowEntry* entry, float planeHeight);
bool d3s_BuildReceiver(D3ShadowEntry* entry, D3Floor* floor);
D3TextureEntry* d3s_GetCachedTexture(D3ShadowEntry* entry, int mode, int size, uint32_t frame);
D3TextureEntry* d3s_GetShadowTexture(D3ShadowCacheSlot* slot, D3ShadowEntry* entry, int mode, int size,
                                     uint32_t frame);

// Frame passes: update the shadow textures, draw the shadows.
void d3s_RenderShadows();
void d3s_DrawShadows(D3SceneObject* camera);
