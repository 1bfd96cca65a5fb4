// The mirror pass: meshes drawn a second time, reflected in a mirror mesh's plane.
#pragma once
#include "units/d3/d3_types.h"

// The mirror's light matrices of the frame: positions and directions in camera space.
extern D3Matrix d3_MirrorPositions;
extern D3Matrix d3_MirrorDirections;

// What the last pass reflected: meshes walked and their triangles and vertices, drawn or not.
struct D3MirrorStats {
    int32_t meshes, triangles, vertices;
};
extern D3MirrorStats d3_MirrorStats;

void d3_DrawMirror(D3SceneObject* mirror);
void d3_DrawMirroredMesh(D3SceneObject* object, const D3Matrix* worldReflection);
