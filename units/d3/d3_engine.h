// The engine's universes and the scene object tree: universe slots and the
// switch between them, spawning, linking, walking and disposing objects,
// engine start and shut-down.
#pragma once
#include "units/d3/d3_types.h"

// Working state of the current universe; copied into its slot when another
// universe is selected. The root list itself runs between the sentinels.
struct D3WorkState {
    D3ParticleSystem* firstSystem;
    D3ParticleSystem* lastSystem;
    D3Floor* floor;
    D3Sky* sky;
    D3SceneObject* megaCam;
    uint32_t fogColour;
    float fogStart;
    float fogEnd;
    float ambient[3];
    float second[3];
    D3FogEntry fog[6];
    D3LightPreset presets[7];
    int32_t suspend;
};

extern D3Settings d3_Settings;
extern D3Universe d3_Universes[D3_UNIVERSES];
extern int d3_CurrentUniverse;
extern D3Universe* d3_Universe;           // slot of the current universe
extern D3WorkState d3_Work;
extern D3SceneObject* d3_ActiveCamera;
extern D3SceneObject d3_Head;             // next link: first root object
extern D3SceneObject d3_Tail;             // previous link: last root object
extern int d3_Running;
extern D3SuperMap* d3_ShadowMap;          // super map while a floorless universe is current
extern uint32_t d3_FrameCounter;
extern int d3_RenderLock;
extern int d3_TextureReduction;

// Returns 0 to stop the walk, a negative value to skip the children, a positive one to go on.
typedef int8_t (*D3ObjectProc)(D3SceneObject* object, void* user);
typedef void (*D3ObjectCall)(D3SceneObject* object);

int d3_Init(const D3Settings* settings, void* window, void* instance);
void d3_Exit();

int d3_SelectUniverse(int number, int quiet);
int d3_InitUniverse(D3Universe* slot);
void d3_ClearUniverse();
int d3_DeleteUniverse(int number);
int d3_MoveToUniverse(D3SceneObject* object, D3Universe* from, D3Universe* to);
int d3_UniverseNumber(const D3Universe* slot);

D3SceneObject* d3_SpawnObject(int type, const char* name);
D3SceneObject* d3_CloneObject(D3SceneObject* object);
void d3_ResetObject(D3SceneObject* object);
void d3_LinkObject(D3SceneObject* object);
void d3_AttachObject(D3SceneObject* parent, D3SceneObject* object);
void d3_AppendSibling(D3SceneObject* member, D3SceneObject* object);
void d3_UnlinkObject(D3SceneObject* object);
void d3_DetachObject(D3SceneObject* object);
void d3_DisposeObject(D3SceneObject* object);
void d3_FreeObjectData(D3SceneObject* object);
void d3_AddObjectDrawData(D3SceneObject* object);
void d3_FreeDrawData(D3SceneObject* object);
void d3_FreeMeshInstance(D3MeshInstance* instance);

// universe null: the current one.
int d3_ForEachObject(D3Universe* universe, D3SceneObject* object, uint32_t mask, D3ObjectProc callback,
                     void* user);
int d3_ForEachObjectCall(D3Universe* universe, D3SceneObject* object, uint32_t mask,
                         D3ObjectCall callback);
D3SceneObject* d3_NextSibling(D3SceneObject* object);
int d3_TypeInMask(int type, uint32_t mask);

void d3_InvalidateObject(D3SceneObject* object, int full);
void d3_InvalidateUniverse(int full);

// Called for every object just before its record is freed (null: nobody listens).
extern void (*d3_ObjectGone)(D3SceneObject* object);
