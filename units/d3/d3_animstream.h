// Vertex animation streams shared by name.
#pragma once
#include "units/d3/d3_types.h"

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
};

void d3_InitAnimStreams();          // empties the stream list
void d3_ReleaseAnimStream(D3AnimStream* stream, int freeNow);
void d3_ReleaseAllAnimStreams();
