// Everyday operations on scene objects: creation from stock meshes, look-up
// by name, showing and hiding, texture sets and transparency, attachment
// points, placement setters, reparenting and mesh replacement.
#pragma once
#include "units/d3/d3_types.h"

D3SceneObject* d3_CreateObject(D3SceneObject* parent, const D3Vector* position, const D3Vector* rotation,
                               const char* meshName);
int d3_RemoveObject(D3SceneObject* object);
// Name compared exactly (FindObject) or ignoring case (FindObjectRef); one
// leading '!' of an object's name is ignored.
D3SceneObject* d3_FindObject(D3SceneObject* root, uint32_t mask, D3SceneObject* object, const char* name);
D3SceneObject* d3_FindObjectRef(D3SceneObject* root, uint32_t mask, D3SceneObject* object, const char* name);
int d3_ShowObject(D3SceneObject* object, int show);
int d3_ShowTree(D3SceneObject* object, int show);
int SelectTextureSet(D3SceneObject* object, D3MeshInstance* instance, int set, int addReference);
void d3_SetInstanceAlpha(D3SceneObject* object, D3MeshInstance* instance, uint32_t value);
void d3_SetTreeAlpha(D3SceneObject* object, const uint32_t* value);
void d3_MarkUsedTextures();
int d3_AttachToPoint(D3SceneObject* object, const char* pointName);
void d3_SetPosition(D3SceneObject* object, const D3Vector* position);
void d3_SetPosition3f(D3SceneObject* object, float x, float y, float z);
void d3_SetOffset(D3SceneObject* object, const D3Vector* offset);
void d3_SetRotation(D3SceneObject* object, const D3Vector* angles);
void d3_SetRotation3f(D3SceneObject* object, float x, float y, float z);
void d3_WorldToParent(D3SceneObject* object, const D3Vector* worldPoint, const D3Matrix* worldRotation,
                      D3Vector* outPoint, D3Vector* outAngles);
void d3_SetWorldTransform(D3SceneObject* object, const D3Vector* worldPoint, const D3Matrix* worldRotation);
int d3_Reparent(D3SceneObject* object, D3SceneObject* newParent);
int d3_ReplaceMesh(D3SceneObject* object, const char* meshName);
float d3_AngleToPoint(D3SceneObject* object, const D3Vector* point);
