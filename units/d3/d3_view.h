// Cameras, the view and the cached object matrices.
#pragma once
#include "units/d3/d3_types.h"

struct D3View {
    float width, height, x, y;
    int32_t left, top, right, bottom;
    float halfWidth, halfHeight, centreX, centreY;
    float nearZ, farZ, keptFarZ, recipFar;
    float distance, aspect, verticalScale;
    float halfAngleH, halfAngleV;
    float screenWidth, screenHeight;
};

// The fog as set (colour, start, end) is the current universe's working state.
struct D3Fog {
    int32_t on;
    float rangeStart, rangeEnd;     // in use
    float factor;
    float startSquared;
    uint8_t floorDistance;          // the game's floor-distance fog flag
};

extern D3View d3_View;
extern D3Fog d3_FogState;

void d3_CreateCameras();
void d3_SetActiveCamera(D3SceneObject* camera);
void d3_SetView(float width, float height, float x, float y, float nearZ, float farZ, float distance,
                float screenWidth, float screenHeight);
void d3_SetFog(float start, float end, uint32_t colour);
void d3_SetFogRange(float start, float end);
D3MeshInstance* d3_SelectLod(D3SceneObject* object);
void d3_UpdateObjectMatrix(D3SceneObject* object, D3SceneObject* camera, int force);
void d3_FreeTranslucentPool();
