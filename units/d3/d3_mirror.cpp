// The mirror pass: every mesh of the universe drawn again through the
// reflection in the mirror's plane, with clockwise culling; translucent parts
// join the translucent list marked with bit 31.
#include "units/d3/d3_mirror.h"

#include <cstring>

#include "base/display.h"
#include "platform/d3dx.h"
#include "platform/d3dx_mesh.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

D3Matrix d3_MirrorPositions;
D3Matrix d3_MirrorDirections;
D3MirrorStats d3_MirrorStats;

namespace {

// Set only for the length of the walk in d3_DrawMirror, so that mirroredOne can leave the mirror
// out of its own image; null at other times.
D3SceneObject* s_mirror;

inline const D8Matrix* dx(const D3Matrix* m) { return reinterpret_cast<const D8Matrix*>(m); }
inline D8Matrix* dx(D3Matrix* m) { return reinterpret_cast<D8Matrix*>(m); }
static_assert(sizeof(D8Matrix) == sizeof(D3Matrix), "matrices share a layout");

// The reflection in the stock plane taken through a point transform.
void reflection(const float* plane, const D3Matrix* transform, D3Matrix* out)
{
    // A plane is moved by the inverse transpose of the matrix that moves points. With the plane
    // (0, 1, 0, 0) and a transform that lifts by 5, the moved plane is (0, 1, 0, -5), and its
    // reflection takes y = 7 to y = 3.
    D3Matrix inverse, inverseT;
    float det = 0.0f;
    dx_MatrixInverse(dx(&inverse), &det, dx(transform));
    dx_MatrixTranspose(dx(&inverseT), dx(&inverse));
    const D8Plane local = {plane[0], plane[1], plane[2], plane[3]};
    D8Plane moved;
    dx_PlaneTransform(&moved, &local, dx(&inverseT));
    dx_MatrixReflect(dx(out), &moved);
}

// Opaque means a low byte of exactly 255 without the additive bit; 254, or 255 with TS_ADDITIVE,
// sends the material to the translucent list.
inline bool opaqueKey(uint32_t key) { return (key & 0xff) > 254 && !(key & TS_ADDITIVE); }

void materialStates(const D3TextureEntry* t, uint32_t key, uint32_t emissive)
{
    uint8_t flags = (key & TS_ADDITIVE) ? 1 : 0;
    uint8_t twoSided = 0;
    if (t) {
        if (t->flags & TS_ENV) flags |= 2;
        twoSided = (t->flags & TS_TWOSIDED) ? 1 : 0;
    }
    d3d_SetMaterialStates(uint8_t(key & 0xff), flags, emissive, (key & TS_ALPHATEST) ? 1 : 0, twoSided);
}

D3Matrix s_reflection;

int8_t mirroredOne(D3SceneObject* o, void*)
{
    if (o != s_mirror) d3_DrawMirroredMesh(o, &s_reflection);
    return 1;
}

}  // namespace

void d3_DrawMirroredMesh(D3SceneObject* o, const D3Matrix* reflect)
{
    D3MeshInstance* inst = o ? o->chosen : nullptr;
    if (!inst || !o->draw || !inst->stock || inst->stock->materialCount <= 0 || !reflect) return;
    D3StockMesh* s = inst->stock;
    D3SceneObject* cam = d3_ActiveCamera;
    if (!cam) return;
    d3_MirrorStats.meshes++;
    d3_MirrorStats.triangles += s->faceCount;
    d3_MirrorStats.vertices += s->vertexCount;
    float margin = 0.0f;
    void* drawObject = d3_GetAnimatedMesh(inst, &margin);
    // The world matrix enters the product below, so a stale one is rebuilt first.
    if (!(o->flagsC & D3C_WORLDOK)) d3_UpdateObjectMatrix(o, cam, 0);
    // World x reflection x the camera's view (translation, then rotation); kept with the
    // object for the translucent list.
    D3Matrix view = cam->matrix;
    // The translation row is cleared because the camera's position and offset are subtracted from
    // step below, ahead of the rotation: a reflected origin at x = 10 seen from x = 4 becomes 6
    // before it is turned.
    view.m[3][0] = view.m[3][1] = view.m[3][2] = 0.0f;
    D3Matrix step, m;
    d3_MatrixMultiply(&o->draw->world, reflect, &step);
    step.m[3][0] -= cam->position.x + cam->offset.x;
    step.m[3][1] -= cam->position.y + cam->offset.y;
    step.m[3][2] -= cam->position.z + cam->offset.z;
    d3_MatrixMultiply(&step, &view, &m);
    o->draw->mirror = m;
    // The visibility test below needs the box of the reflected mesh in inst->corners. The corners
    // held so far are saved here and put back before the culled return, so the mirror pass leaves
    // them unchanged for other users.
    const D3Vector saved[8] = {inst->corners[0], inst->corners[1], inst->corners[2], inst->corners[3],
                               inst->corners[4], inst->corners[5], inst->corners[6], inst->corners[7]};
    D3MeshInstance* boxed = s->worldBox ? s->worldBox(o, inst, &o->draw->mirror) : d3_GetWorldBox(o, inst, &o->draw->mirror);
    const bool culled = !boxed || (d3_ClassifyBox(inst->corners, nullptr, nullptr) & D3O_CULLED);
    std::memcpy(inst->corners, saved, sizeof saved);
    if (culled) return;
    const float lightSelect = margin + s->radius;
    const float lightFactor = o->ownerKind == 1 ? -o->draw->lightFactor : o->draw->lightFactor;
    // Lights and the world transform are set once, at the first opaque material; a mesh with
    // translucent materials only leaves the device's world transform alone and passes its light
    // values on with the queue entry.
    bool lit = false;
    for (int k = 0; k < s->materialCount; k++) {
        D3TextureEntry* t = inst->textures ? inst->textures[k] : nullptr;
        const uint32_t textureKey = t ? t->key : 0xffu;
        const uint32_t emissive = uint32_t(t ? t->emissive : 0) | (inst->tint & 0xffffffu);
        // Translucent materials wait for the translucent list, on static meshes too, as in the
        // opaque pass, so that they blend over what lies behind them.
        if (opaqueKey(textureKey)) {
            if (!lit) {
                d3l_SelectLights(lightSelect, lightFactor, inst->samples, &d3_MirrorPositions, &d3_MirrorDirections);
                if (d3d_Device) d3d_Device->SetTransform(D8TS_WORLD, dx(&o->draw->mirror));
                lit = true;
            }
            if (d3d_Device) d3d_Device->SetTexture(0, t ? t->texture : nullptr);
            materialStates(t, textureKey, emissive);
            if (d3d_Device && drawObject) static_cast<DxMesh*>(drawObject)->DrawSubset(uint32_t(k));
        } else {
            // An object faded as a whole (D3B_ALPHA) is queued with the instance's alpha in place
            // of the texture's own key. The material index stays in the low bits: material 2 is
            // queued as 0x80000002.
            const uint32_t key = (o->flagsB & D3B_ALPHA) ? inst->alpha : textureKey;
            d3_QueueTranslucent(o, &o->draw->mirror, drawObject, t, lightSelect, lightFactor, uint32_t(k) | 0x80000000u,
                                key, emissive);
        }
    }
}

void d3_DrawMirror(D3SceneObject* mirror)
{
    D3MeshInstance* inst = mirror ? mirror->chosen : nullptr;
    if (!inst || !inst->stock || !(inst->stock->flags & D3IO_MIRROR) || !mirror->draw || !d3_ActiveCamera) return;
    // A plane without a normal reflects nothing (its matrix would be all NaN).
    const float* pl = inst->stock->mirrorPlane;
    // Written as a negated comparison so that a NaN in the normal also leaves here. The limit
    // applies to the squared length, so normals up to a length of about 1e-6 are refused.
    if (!(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2] > 1e-12f)) return;
    // Both matrices must be current: the world matrix places the reflection for the meshes, the
    // relative one places it for the lights.
    if ((mirror->flagsC & (D3C_WORLDOK | D3C_RELOK)) != (D3C_WORLDOK | D3C_RELOK))
        d3_UpdateObjectMatrix(mirror, d3_ActiveCamera, 0);
    d3_MirrorStats = {0, 0, 0};
    reflection(inst->stock->mirrorPlane, &mirror->draw->world, &s_reflection);
    reflection(inst->stock->mirrorPlane, &mirror->draw->relative, &d3_MirrorPositions);
    D3Matrix inverse;
    float det = 0.0f;
    // Directions need the inverse transpose of the matrix used for positions.
    dx_MatrixInverse(dx(&inverse), &det, dx(&d3_MirrorPositions));
    dx_MatrixTranspose(dx(&d3_MirrorDirections), dx(&inverse));
    // A reflection reverses the winding of triangles, so the cull mode is swapped for the walk and
    // put back after it. With culling switched off both settings stay at none.
    d3d_StateCache.mirrored = 1;
    if (d3d_Device) d3d_Device->SetRenderState(D8RS_CullMode, d3d_StateCache.cullingOff ? D8CULL_NONE : D8CULL_CW);
    s_mirror = mirror;
    d3_ForEachObject(nullptr, nullptr, D3M_MESH, mirroredOne, nullptr);
    s_mirror = nullptr;
    d3d_StateCache.mirrored = 0;
    if (d3d_Device) d3d_Device->SetRenderState(D8RS_CullMode, d3d_StateCache.cullingOff ? D8CULL_NONE : D8CULL_CCW);
}
