// Cameras, the view and its frustum, box classification, levels of detail,
// the cached object matrices, fog, and the frame: the opaque pass, the
// translucent list and the order of the passes.
#pragma once
#include "units/d3/d3_types.h"

struct D3View {
    float width, height, x, y;
    int32_t left, top, right, bottom;
    float halfWidth, halfHeight, centreX, centreY;
    float nearZ, farZ, keptFarZ, recipFar;
    float distance, aspect, verticalScale;
    // Pixels per unit of x / z on the screen: d x a, as the device's projection draws
    // (the same as the vertical scale; d itself off 4:3 would not match the picture).
    float horizontalScale;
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

struct D3Plane {
    D3Vector normal;
    float distance;                 // a point is outside when normal . point < distance
};

struct D3Frustum {
    D3Plane planes[4];              // left, right, bottom, top
    D3Vector corners[4];            // directions of the view pyramid's edges
    D3Vector direction;             // (0, 0, 1)
};

// Outcode bits of a box classification.
enum : uint8_t {
    D3O_LEFT = 0x01, D3O_RIGHT = 0x02, D3O_BELOW = 0x04, D3O_ABOVE = 0x08, D3O_NEAR = 0x10,
    D3O_FAR = 0x20, D3O_CULLED = 0x40, D3O_ALLPLANES = 0x3f,
};

// One deferred translucent material.
struct D3Translucent {
    D3SceneObject* object;
    const D3Matrix* matrix;
    void* drawObject;
    D3TextureEntry* texture;
    float lightSelect;
    float lightFactor;
    uint32_t material;              // bit 31: queued by the mirror pass
    uint32_t key;
    uint32_t emissive;
    D3Translucent* next;
};

// Called with the name of every pass of a frame as it runs (tests and tools).
typedef void (*D3PassHook)(const char* pass);

extern D3View d3_View;
extern D3Fog d3_FogState;
extern D3Frustum d3_Frustum;
extern float d3_FrameFarDepth;      // farthest classified depth of the frame
extern D3SceneObject* d3_MirrorObject;
extern D3Translucent* d3_TranslucentList;
extern D3PassHook d3_PassHook;

void d3_CreateCameras();
void d3_SetActiveCamera(D3SceneObject* camera);
void d3_SetView(float width, float height, float x, float y, float nearZ, float farZ, float distance,
                float screenWidth, float screenHeight);
void d3_BuildFrustum();
void d3_SetFog(float start, float end, uint32_t colour);
void d3_SetFogRange(float start, float end);
// corners: eight view-space points; nearest and farthest may be null.
uint8_t d3_ClassifyBox(const D3Vector* corners, float* nearest, float* farthest);
uint8_t d3_ClassifyObject(D3SceneObject* object);
D3MeshInstance* d3_SelectLod(D3SceneObject* object);
void d3_UpdateObjectMatrix(D3SceneObject* object, D3SceneObject* camera, int force);
// The per-mesh preparation of the frame's collection; 0x40 in the result: culled.
uint8_t d3_PrepareMesh(D3SceneObject* object);
void d3_DrawMesh(D3SceneObject* object);
void d3_QueueTranslucent(D3SceneObject* object, const D3Matrix* matrix, void* drawObject,
                         D3TextureEntry* texture, float lightSelect, float lightFactor, uint32_t material,
                         uint32_t key, uint32_t emissive);
void d3_DrawTranslucent();
void d3_EmptyTranslucentPool();
void d3_FreeTranslucentPool();
int d3_ObjectToScreen(D3SceneObject* object, int32_t* rectangle);
void d3_DrawFrame(int lights);
void d3_Render();
int d3_Animate(uint32_t mask, int animate, int countFrame, int allUniverses);
void d3_NextFrameStamp();

// The drawing library's part of the frame (nothing without a device): the world
// matrix, the texture of stage 0, one subset of a device mesh, the device's fog
// range, the clear of target and depth, the ambient colour, lighting on or off,
// and the culling the state cache holds.
void d3d_SetWorld(const D3Matrix* matrix);
void d3d_BindTexture(const D3TextureEntry* texture);
void d3d_DrawSubset(void* drawObject, uint32_t material);
void d3d_SetFogRange(float start, float end);
void d3d_ClearScene(uint32_t colour);
void d3d_SetSceneAmbient(uint32_t colour);
void d3d_SetLighting(bool on);
void d3d_ApplyCulling();
