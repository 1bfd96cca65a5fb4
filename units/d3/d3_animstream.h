// Vertex animation streams shared by name, the three animation slots of a
// mesh instance, their blending into the drawn vertices and the stream cache.
#pragma once
#include "units/d3/d3_types.h"

class DxMesh;

struct D3AnimFrame {
    int32_t stamp;
    int32_t duration;
    float offset[3];
    float step[3];
    D3Vector rootPosition;
    D3Vector rootRotation;
    float radiusMargin;
    D3Vector boxMin, boxMax;
    D3Vector pointPoses[4][2];
    uint8_t* quantised;
    uint8_t* normals;
    float* floats;
};

struct D3AnimStream {
    char name[64];
    char points[4][64];
    int32_t vertexCount;
    int32_t pointCount;
    int32_t frameCount;
    int32_t references;
    int32_t loopStart;
    int32_t loopEnd;
    uint32_t lastUse;
    D3AnimFrame* frames;
    D3AnimStream* next;
    D3AnimStream* prev;
    uint8_t normalsDone;
    uint8_t continuousRoot;
    uint8_t counted;            // mark of the memory statistics
};

// Play-flag mode bits (in the 32-bit word) and slot state bits.
enum : int32_t {
    D3AF_PINGPONG = 0x100, D3AF_BACKWARD = 0x200, D3AF_EASE = 0x400, D3AF_KEEP = 0x800,
    D3AF_STOP = 0x1000, D3AF_ENDED = 0x2000,
};
enum : int32_t {
    D3AS_ACTIVE = 0x02, D3AS_TARGET = 0x04, D3AS_REACHED = 0x08, D3AS_FIRSTPASS = 0x10, D3AS_CARRYING = 0x40,
};
// Unreferenced streams the cache keeps.
enum : int32_t { D3A_CACHE_BUDGET = 4194304 };

void d3_InitAnimStreams();          // empties the stream list
void d3_ReleaseAllAnimStreams();
// Lists a ready stream with no references; frame durations below one tick become one.
void d3_AppendAnimStream(D3AnimStream* stream);
// Frees a stream that is not listed (or unlinks and frees a listed one).
void d3_FreeAnimStream(D3AnimStream* stream);
D3AnimStream* d3_FindAnimStream(const char* name);
D3AnimStream* d3_FirstAnimStream();
int d3_AnimStreamSize(const D3AnimStream* stream);
void d3_ReleaseAnimStream(D3AnimStream* stream, int freeNow);
bool d3_TrimAnimCache(int target, int total);

D3AnimSlot* d3_StartAnim(D3MeshInstance* instance, const char* name, int32_t playFlags, int32_t rootMode,
                         int32_t state);
void d3_StopAnim(D3MeshInstance* instance, const char* name);
void d3_HaltAnim(D3MeshInstance* instance, const char* name);
void d3_SetAnimActive(D3MeshInstance* instance, const char* name, int on);
void d3_SetAnimFrame(D3SceneObject* object, D3AnimSlot* slot, int index);
void d3_FadeAnimWeight(D3AnimSlot* slot, float from, float to, uint32_t startTick, uint32_t endTick);
// One step of a slot by elapsed ticks (the animation pass calls it for active slots).
void d3_StepAnimSlot(D3SceneObject* object, D3MeshInstance* instance, D3AnimSlot* slot, int32_t elapsed);
D3AnimSlot* d3_DominantAnimSlot(D3MeshInstance* instance);
void d3_AnimBlendFactors(const D3AnimSlot* slot, float* weightNext, float* weightCur);
// Writes 32-byte vertices (position, normal, texture pair) into buffer.
void d3_BlendAnimVertices(D3MeshInstance* instance, const uint8_t* repeat, uint8_t* buffer, float* margin);
// The mesh to draw for the instance; margin (may be null) gets the radius margin.
DxMesh* d3_GetAnimatedMesh(D3MeshInstance* instance, float* margin);
DxMesh* d3_CreateAnimMesh(D3StockMesh* stock);
// Releases the stock's animation mesh (made again when it is next drawn).
void d3_ReleaseAnimMesh(D3StockMesh* stock);
void d3_CalculateAnimNormals(D3AnimStream* stream, const D3StockMesh* stock);
float d3_MaxPointRadius(const D3Vector* points, int count);
D3AnimStream* d3_CreateMorphAnim(const D3StockMesh* base, const D3AnimStream* source, int sourceFrame,
                                 const D3AnimStream* target, int targetFrame, const D3StockMesh* targetMesh,
                                 const char* name, int duration);
