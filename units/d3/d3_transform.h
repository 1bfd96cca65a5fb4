// Placement of scene objects through their parent chains, world and
// camera-relative matrices, and the shared vector and angle operations.
#pragma once
#include "units/d3/d3_types.h"

#define D3_PI 3.1415927f
#define D3_TWO_PI 6.2831855f

void d3_ParentToWorld(const D3SceneObject* object, const D3Vector* point, D3Vector* out);
void d3_LocalToWorld(const D3SceneObject* object, const D3Vector* point, D3Vector* out);
void d3_ParentToCamera(const D3SceneObject* object, const D3SceneObject* camera,
                       const D3Vector* point, D3Vector* out);
void d3_DirToCamera(const D3SceneObject* object, const D3SceneObject* camera,
                    const D3Vector* dir, D3Vector* out);
void d3_DirToWorld(const D3SceneObject* object, const D3Vector* dir, D3Vector* out);

// Writes the matrix rows 3 of the object and its ancestors as a side effect.
void d3_BuildWorldMatrix(D3SceneObject* object, int rotationOnly, const D3Matrix* accumulated,
                         D3Matrix* out);
void d3_GetRelativeMatrix(D3SceneObject* object, const D3SceneObject* camera, int rotationOnly,
                          D3Matrix* out);
void d3_GetViewAngles(D3SceneObject* object, D3Vector* angles);
D3MeshInstance* d3_GetWorldBox(D3SceneObject* object, D3MeshInstance* instance, const D3Matrix* m);

void d3_EulerToMatrix(const D3Vector* angles, D3Matrix* out);
void d3_MatrixToEuler(const D3Matrix* m, D3Vector* angles);
void d3_AxisRotation(const D3Vector* axis, float angle, D3Matrix* m);

void d3_VecLerp(const D3Vector* a, const D3Vector* b, float t, D3Vector* out);
float d3_VecAngle(const D3Vector* a, const D3Vector* b);
float d3_VecAngleWrapped(const D3Vector* a, const D3Vector* b);
void d3_AngleWrapNearest(const D3Vector* a, const D3Vector* b, D3Vector* outA, D3Vector* outB);
float d3_Hermite(float p0, float p1, float m0, float m1, float t);
int d3_VecEqual(const D3Vector* a, const D3Vector* b, float tolerance);
void d3_VecNormalize(D3Vector* v);
void d3_TriangleNormal(const D3Vector* p0, const D3Vector* p1, const D3Vector* p2, D3Vector* out);

// Matrix helpers of the engine.
void d3_MatrixIdentity(D3Matrix* m);
// out = a x b (out may be a or b). Each client links its own: the Direct3D 8 one the
// full product, the DirectDraw one the affine product (fourth column 0, 0, 0, 1).
void d3_MatrixMultiply(const D3Matrix* a, const D3Matrix* b, D3Matrix* out);
// The inverse; a singular matrix gives its transpose and false. Each client links its
// own (the Direct3D 8 one by elimination, the DirectDraw one by cofactors).
bool d3_MatrixInverse(const D3Matrix* source, D3Matrix* destination);
void d3_TransformPoint(const D3Vector* p, const D3Matrix* m, D3Vector* out);   // with translation
void d3_RotateVector(const D3Vector* v, const D3Matrix* m, D3Vector* out);     // rows 0 to 2 only
