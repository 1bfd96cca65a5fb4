// The mirror pass: meshes drawn a second time, reflected in a mirror mesh's plane.
#pragma once
#include "units/d3/d3_types.h"

// The mirror's light matrices of the frame: positions and directions in camera space.
extern D3Matrix d3_MirrorPositions;
extern D3Matrix d3_MirrorDirections;

void d3_DrawMirror(D3SceneObject* mirror);
