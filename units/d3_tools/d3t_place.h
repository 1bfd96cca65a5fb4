// Tools on scene objects: height ranges, ground plans, bounding spheres and
// boxes, floor height ranges, the terrain height around a point, setting an
// object down on the floor and the meshes around it, tint and highlight, and
// two universe lookups.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

// 0 with the lowest and highest world y of the object's box; 1 when it is not a mesh or has no box.
int d3t_GetObjectHeightRange(D3SceneObject* object, float* lowest, float* highest);
// 0 with the four world corners of the ground plan cut at height; 1 when it has none.
int d3t_GetFootprint(D3SceneObject* object, float height, D3Vector* c1, D3Vector* c2, D3Vector* c3, D3Vector* c4);
// 1 with the world box's centre and the radius over its corners; 0 when there is none.
int d3t_GetBoundingSphere(D3SceneObject* object, D3SceneObject* camera, D3Vector* centre, float* radius);
void d3t_GetObjectBounds(D3Vector* minimum, D3Vector* maximum, D3SceneObject* object);
void d3t_GetObjectBox(D3Vector* minimum, D3Vector* maximum, D3SceneObject* object);
// 0 with the height range of the floor under the quadrilateral; 1 when it lies wholly off the floor.
int d3t_QuadHeightRange(const D3Floor* floor, float* lowest, float* highest, const D3Vector* c1, const D3Vector* c2,
                        const D3Vector* c3, const D3Vector* c4);
int d3t_TriangleHeightRange(const D3Floor* floor, float* lowest, float* highest, const D3Vector* c1,
                            const D3Vector* c2, const D3Vector* c3);
// Widens the byte range by the cells first..last of the row; 0 when the row lies off the floor.
int d3t_RowHeightRange(const D3Floor* floor, int* lowest, int* highest, int first, int last, int row);
float d3t_GetTerrainHeight(const D3Vector* position);
// 0 when the object was set down.
int d3t_PlaceOnGround(D3SceneObject* object, int floorOnly, int useHighest, int unused);
void d3t_SetObjectColor(D3SceneObject* object, int red, int green, int blue);
void d3t_HighlightObject(D3SceneObject* object, int on);
void d3t_SetObjectTreeColor(D3SceneObject* object, int red, int green, int blue);
int d3t_FindFreeUniverse();
int d3t_UniverseIndex(const D3Universe* universe);
void d3t_InflateTree(D3SceneObject* object);
