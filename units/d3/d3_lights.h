// The engine's lights per frame: collection of the current universe's lights
// and meshes into the frame lists, flicker, and the choice of the lights that
// go into the device's slots for each drawn object.
#pragma once
#include "units/d3/d3_types.h"

struct D3LightSlot {
    D3SceneObject* light;           // last light put into the slot
    int32_t on;
};

struct D3LightEntry {
    float weight;
    D3SceneObject* light;
    int32_t word;
};

// Light parameters the game sets for some views.
struct D3LightParams {
    float attBase[3];
    float attFactor[3];
    float directedScale;
    float pointScale;
};

// Lists rebuilt by every collection, linked through the objects' frame links.
struct D3FrameLists {
    D3SceneObject* draw;
    D3SceneObject* culled;
    D3SceneObject* shadow;
    D3SceneObject* directed;
    D3SceneObject* point;
    int32_t drawCount, culledCount, shadowCount, directedCount, pointCount;
};

enum : uint32_t { D3L_AMBIENT = 0x80000000u };
enum { D3L_MAXSHADOWLIGHTS = 4 };

extern D3LightParams d3l_Params;
extern D3FrameLists d3l_Frame;
extern D3LightSlot* d3l_Slots;
extern int d3l_SlotCount;
extern float d3l_Shading[1024];

void d3l_Init(int capacity, int slots);
void d3l_Exit();
void d3l_ResetParams();
void d3l_CollectLights(D3SceneObject* camera, int shadowLights);
void d3l_FlickerAll();
void d3l_Flicker(D3SceneObject* light, D3LightInfo* info);
// samples: nine camera-space points, the ninth the centre. Matrices may be null.
void d3l_SelectLights(float radius, float scale, const D3Vector* samples, const D3Matrix* positionMatrix,
                      const D3Matrix* directionMatrix);
void d3l_DisableAll();
void d3l_SetLight(uint32_t slot, D3SceneObject* light, float scale, const D3Matrix* positionMatrix,
                  const D3Matrix* directionMatrix);

// One light as the device's slot takes it (colours r, g, b, a).
struct D3DeviceLight {
    bool directional;               // else a point light
    float diffuse[4], ambient[4];
    D3Vector position, direction;
    float range;
    float attenuation[3];
};
// The drawing library's light slots (nothing without a device).
void d3d_SetLightSlot(uint32_t slot, const D3DeviceLight& light);
void d3d_EnableLightSlot(uint32_t slot, bool on);
