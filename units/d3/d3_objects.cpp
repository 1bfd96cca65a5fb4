#include "units/d3/d3_objects.h"

#include "units/d3/d3_engine.h"
#include "units/d3/d3_shadows.h"
#include "units/d3/d3_transform.h"

namespace {

void markMoved(D3SceneObject* o, int full)
{
    if (o == d3_ActiveCamera)
        d3_InvalidateUniverse(full);
    else
        d3_InvalidateObject(o, full);
}

void tellShadows(D3SceneObject* o)
{
    d3_ForEachObjectCall(nullptr, o, D3M_MESH | D3M_HIDDEN, d3s_InvalidateObjectShadows);
}

}  // namespace

int d3_RemoveObject(D3SceneObject* object)
{
    if (!object) return 0;
    d3_DetachObject(object);
    d3_DisposeObject(object);
    return 1;
}

void d3_SetPosition(D3SceneObject* object, const D3Vector* position)
{
    markMoved(object, 1);
    tellShadows(object);
    object->position = *position;
}

void d3_SetPosition3f(D3SceneObject* object, float x, float y, float z)
{
    D3Vector v = {x, y, z};
    d3_SetPosition(object, &v);
}

void d3_SetOffset(D3SceneObject* object, const D3Vector* offset)
{
    d3_InvalidateObject(object, 1);
    tellShadows(object);
    object->offset = *offset;
}

void d3_SetRotation(D3SceneObject* object, const D3Vector* angles)
{
    d3_InvalidateObject(object, 1);
    object->rotation = *angles;
    if (object->type == D3_CAMERA) {
        if (object == d3_ActiveCamera) d3_InvalidateUniverse(0);
        D3Vector neg = {-angles->x, -angles->y, -angles->z};
        d3_EulerToMatrix(&neg, &object->matrix);
    } else {
        d3_EulerToMatrix(angles, &object->matrix);
        tellShadows(object);
    }
}

void d3_SetRotation3f(D3SceneObject* object, float x, float y, float z)
{
    D3Vector v = {x, y, z};
    d3_SetRotation(object, &v);
}
