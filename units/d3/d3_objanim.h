// Key-frame animation of scene objects and the per-object animation pass.
#pragma once
#include "units/d3/d3_types.h"

struct D3ObjKey;

struct D3ObjAnim {
    int32_t count;
    D3ObjKey* keys;
};

D3ObjAnim* d3_FreeObjectAnim(D3SceneObject* object);
// The per-object step of the frame's animation walk; bit 31 of the tick: not the current universe.
int8_t d3_AnimateObject(D3SceneObject* object, uint32_t tick);
// The frame that follows current in a range first..last of count frames (mode byte of the flags).
int d3_NextAnimFrame(int32_t playFlags, int32_t user, int32_t state, int current, int first, int last, int count);
