#include "units/d3/d3_shadows.h"

#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_textures.h"

int d3s_MapSize;

void d3s_Init(int setupSize, int maxSize, int cacheSlots, int cacheAge, int textureMode,
              int alphaWanted, int mapSize)
{
    (void)setupSize;
    (void)maxSize;
    (void)cacheSlots;
    (void)cacheAge;
    (void)textureMode;
    (void)alphaWanted;
    d3s_MapSize = mapSize;
}

void d3s_Exit()
{
    d3sm_Destroy(d3_ShadowMap);
    d3_ShadowMap = nullptr;
}

void d3s_FreeShadowEntry(D3ShadowEntry* entry)
{
    if (!entry) return;
    ts_ReleaseTexture(entry->texture);
    entry->texture = nullptr;
}

void d3s_ReleaseObjectShadows(D3SceneObject* object)
{
    if (!object || !object->draw) return;
    for (D3ShadowEntry& e : object->draw->shadows) {
        d3s_FreeShadowEntry(&e);
        e.light = nullptr;
        e.lightDir = {0.0f, 0.0f, 0.0f};
    }
}

void d3s_ReleaseLightShadows(D3SceneObject* object, D3SceneObject* light)
{
    if (!object || !object->draw) return;
    for (D3ShadowEntry& e : object->draw->shadows) {
        if (e.light != light) continue;
        d3s_FreeShadowEntry(&e);
        e.light = nullptr;
        e.lightDir = {0.0f, 0.0f, 0.0f};
    }
}

void d3s_InvalidateObjectShadows(D3SceneObject* object)
{
    if (!object || !object->draw) return;
    for (D3ShadowEntry& e : object->draw->shadows)
        if (e.texture) e.lightDir = {0.0f, 0.0f, 0.0f};
}
