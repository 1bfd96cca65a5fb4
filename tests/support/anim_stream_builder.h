// Vertex animation streams made in memory for tests: the offsets of every
// vertex per frame quantised as the engine stores them.
#pragma once
#include <functional>

#include "units/d3/d3_animstream.h"

struct AsbDesc {
    const char* name = "walk";
    int vertexCount = 1;
    int frames = 2;
    int stampStep = 1;                  // frame stamps in 3-tick units: 0, step, 2 step ...
    int loopStart = 0;
    int loopEnd = -1;                   // -1: the last frame
    bool floats = false;                // also keep the float offsets
    // Offset of a vertex in a frame; null: (frame, 0, 0).
    std::function<D3Vector(int frame, int vertex)> offset;
    std::function<D3Vector(int frame)> root;
};

// A stream not yet listed (d3_AppendAnimStream lists it); its memory comes from the engine's
// allocator, so the engine frees it with the stream list.
D3AnimStream* asb_Build(const AsbDesc& desc);
