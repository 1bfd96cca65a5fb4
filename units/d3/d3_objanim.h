// Key-frame animation of scene objects.
#pragma once
#include "units/d3/d3_types.h"

struct D3ObjKey;

struct D3ObjAnim {
    int32_t count;
    D3ObjKey* keys;
};

D3ObjAnim* d3_FreeObjectAnim(D3SceneObject* object);
