// Key-frame animation of scene objects.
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
