#include "units/d3/d3_view.h"

#include <cmath>

#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_transform.h"

D3View d3_View;
D3Fog d3_FogState;

void d3_CreateCameras()
{
    D3SceneObject* cam = d3_SpawnObject(D3_CAMERA, "MegaCam");
    if (!cam) return;
    d3_SetPosition3f(cam, 0.0f, 0.0f, -256.0f);
    d3_SetRotation3f(cam, 0.0f, 0.0f, 0.0f);
    d3_LinkObject(cam);
    d3_Work.megaCam = cam;
}

void d3_SetActiveCamera(D3SceneObject* camera)
{
    if (!camera || camera->type != D3_CAMERA || camera == d3_ActiveCamera) return;
    d3_ActiveCamera = camera;
    d3_InvalidateUniverse(0);
}

void d3_SetView(float width, float height, float x, float y, float nearZ, float farZ, float distance,
                float screenWidth, float screenHeight)
{
    D3View& v = d3_View;
    if (v.width == width && v.height == height && v.x == x && v.y == y && v.nearZ == nearZ &&
        v.farZ == farZ && v.distance == distance && v.screenWidth == screenWidth &&
        v.screenHeight == screenHeight)
        return;
    v.screenWidth = screenWidth;
    v.screenHeight = screenHeight;
    v.width = width;
    v.height = height;
    v.x = x;
    v.y = y;
    v.nearZ = nearZ;
    v.farZ = farZ;
    v.distance = distance;
    v.halfWidth = width * 0.5f;
    v.halfHeight = height * 0.5f;
    v.centreX = x + v.halfWidth;
    v.centreY = y + v.halfHeight;
    v.recipFar = farZ != 0.0f ? 1.0f / farZ : 0.0f;
    v.aspect = screenWidth != 0.0f ? 4.0f * screenHeight / (3.0f * screenWidth) : 1.0f;
    v.verticalScale = -(distance * v.aspect);
    v.left = int32_t(x + 0.5f);
    v.top = int32_t(y + 0.5f);
    v.right = int32_t(x + width);
    v.bottom = int32_t(y + height);
    v.halfAngleH = std::atan2(v.halfWidth, distance);
    v.halfAngleV = std::atan2(v.halfHeight, distance * v.aspect);
    d3d_SetViewProjection(2.0f * v.halfAngleV, height != 0.0f ? width / height : 1.0f, width, height, x, y,
                          nearZ, farZ);
    d3_InvalidateUniverse(0);
}

void d3_SetFogRange(float start, float end)
{
    D3Fog& f = d3_FogState;
    if (f.rangeStart == start && f.rangeEnd == end) return;
    f.rangeStart = start;
    f.rangeEnd = end;
    f.factor = end != start ? 255.0f / (end - start) : 0.0f;
    f.startSquared = start * start;
    if (!f.on) d3_View.keptFarZ = d3_View.farZ;
    const D3View v = d3_View;
    if (end < v.keptFarZ)
        d3_SetView(v.width, v.height, v.x, v.y, v.nearZ, end, v.distance, v.screenWidth, v.screenHeight);
    d3_InvalidateUniverse(0);
}

void d3_SetFog(float start, float end, uint32_t colour)
{
    D3Fog& f = d3_FogState;
    if (start < end) {
        d3_SetFogRange(start, end);
        f.on = 1;
    } else {
        if (f.on) {
            const D3View v = d3_View;
            d3_SetView(v.width, v.height, v.x, v.y, v.nearZ, v.keptFarZ, v.distance, v.screenWidth,
                       v.screenHeight);
        }
        f.on = 0;
    }
    d3_Work.fogStart = start;
    d3_Work.fogEnd = end;
    d3_Work.fogColour = colour;
}

D3MeshInstance* d3_SelectLod(D3SceneObject* o)
{
    D3DrawData* d = o ? o->draw : nullptr;
    if (!d || d->levels == 0) return nullptr;
    int level = 0;
    if (d->levels > 1) {
        int fixed = (o->flagsD & D3D_FIXEDLOD) >> 2;
        if (fixed) {
            level = fixed - 1 < d->levels - 1 ? fixed - 1 : d->levels - 1;
        } else if (d3_ActiveCamera && d3_View.farZ > 0.0f) {
            D3Vector a = o->position, b = d3_ActiveCamera->position;
            float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            level = int(dist * float(d->levels) / d3_View.farZ);
            if (level < 0) level = 0;
            if (level > d->levels - 1) level = d->levels - 1;
        }
    }
    D3MeshInstance* inst = &d->lod[level];
    if (inst->vertexCount <= 0 || inst->faceCount <= 0) return nullptr;
    if (inst != o->chosen) o->flagsA |= D3A_LODCHANGED;
    return inst;
}

void d3_UpdateObjectMatrix(D3SceneObject* o, D3SceneObject* camera, int force)
{
    D3DrawData* d = o ? o->draw : nullptr;
    if (!d) return;
    if (!(o->flagsC & D3C_WORLDOK) || force) {
        d3_GetRelativeMatrix(o, nullptr, 0, &d->world);
        o->flagsC |= D3C_WORLDOK;
    }
    if ((o->flagsC & D3C_RELOK) && !force && d->matrixCamera == camera) return;
    if (!camera || (o->flagsA & D3A_CAMSPACE)) {
        d->relative = d->world;
    } else {
        D3Matrix w = d->world;
        w.m[3][0] -= camera->position.x + camera->offset.x;
        w.m[3][1] -= camera->position.y + camera->offset.y;
        w.m[3][2] -= camera->position.z + camera->offset.z;
        D3Matrix r = camera->matrix;
        r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
        d3_MatrixMultiply(&w, &r, &d->relative);
    }
    d->matrixCamera = camera;
    o->flagsC |= D3C_RELOK;
}

void d3_FreeTranslucentPool() {}
