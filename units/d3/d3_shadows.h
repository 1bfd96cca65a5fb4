// Projected and fixed shadows of mesh objects.
#pragma once
#include "units/d3/d3_types.h"

extern int d3s_MapSize;             // size of the shadow super map

void d3s_Init(int setupSize, int maxSize, int cacheSlots, int cacheAge, int textureMode,
              int alphaWanted, int mapSize);
void d3s_Exit();
void d3s_FreeShadowEntry(D3ShadowEntry* entry);
void d3s_ReleaseObjectShadows(D3SceneObject* object);
void d3s_ReleaseLightShadows(D3SceneObject* object, D3SceneObject* light);
void d3s_InvalidateObjectShadows(D3SceneObject* object);
