// Picking in the active camera's view: the object nearest the cursor, an
// object's bounding sphere in view space, and the texture coordinate under
// the cursor on the faces that show a texture (forms drawn into textures).
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

// The centre of a world box's eight corners and the farthest corner's distance.
void d3_CornerSphere(const D3MeshInstance* inst, D3Vector* centre, float* radius);
// Centre in the camera's view space and radius; 0 when the object has no sphere.
int d3_GetObjectSphere(D3SceneObject* object, D3SceneObject* camera, D3Vector* centre, float* radius);
// The object of the mask nearest the cursor, or null; filter (not 0): owner-state bits of which one must be set.
D3SceneObject* d3_PickObject(int32_t x, int32_t y, uint32_t mask, int32_t ownerFilter);
// Non-zero when the cursor lies on a face of the root's subtree (the whole universe
// when null) that shows the texture; u and v from the left and top edge of the textured area.
int d3_PickTexturePoint(int32_t x, int32_t y, D3SceneObject* root, D3TextureEntry* texture, float* u, float* v);
// The reverse: where the point (u, v) of a texture shows on the screen, from the
// corners of the faces that show it (interpolated between them); 0 when none shows.
int d3_TexturePointToScreen(D3TextureEntry* texture, float u, float v, int32_t* x, int32_t* y);
