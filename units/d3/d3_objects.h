// Everyday operations on scene objects: placement setters and removal.
#pragma once
#include "units/d3/d3_types.h"

int d3_RemoveObject(D3SceneObject* object);
void d3_SetPosition(D3SceneObject* object, const D3Vector* position);
void d3_SetPosition3f(D3SceneObject* object, float x, float y, float z);
void d3_SetOffset(D3SceneObject* object, const D3Vector* offset);
void d3_SetRotation(D3SceneObject* object, const D3Vector* angles);
void d3_SetRotation3f(D3SceneObject* object, float x, float y, float z);
