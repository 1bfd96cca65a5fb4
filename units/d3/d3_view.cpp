/*
 * Keeps the view window, its frustum and the fog range, and draws the scene of the active camera
 * pass by pass. An object first goes through d3_PrepareMesh, which picks a detail level, refreshes
 * its matrices and tests its box; d3_DrawMesh then relies on that choice. Opaque materials are
 * drawn at once, while translucent ones wait in a pooled list until the opaque pass is over.
 * Changes of view or camera invalidate the universe, because cached matrices and cull results
 * depend on them. Drawing and animation share d3_RenderLock, so neither can run inside the other.
 */
#include "units/d3/d3_view.h"

#include <cmath>
#include <cstring>

#include "base/display.h"
#include "base/memory.h"
#include "base/timebase.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_mirror.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_particles.h"
#include "units/d3/d3_shadows.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"

D3View d3_View;
D3Fog d3_FogState;
D3Frustum d3_Frustum;
float d3_FrameFarDepth;
D3SceneObject* d3_MirrorObject;
D3Translucent* d3_TranslucentList;
D3PassHook d3_PassHook;

namespace {

constexpr int kBlock = 16;

// Pool storage for queued translucent draws. Blocks are chained instead of resized, because list
// entries point at each other and must not move.
struct TranslucentBlock {
    D3Translucent entries[kBlock];
    TranslucentBlock* next;
};

TranslucentBlock* firstBlock;
// Null means that the pool is empty, not that it has no memory: the blocks stay chained from
// firstBlock for reuse.
TranslucentBlock* currentBlock;
int usedInBlock;

inline void pass(const char* name)
{
    if (d3_PassHook) d3_PassHook(name);
}

// The low byte has to be 255 and the additive bit clear. A low byte of 254 already counts as
// translucent.
inline bool opaqueKey(uint32_t key) { return (key & 0xff) > 254 && !(key & TS_ADDITIVE); }

// The texture's material states; key and emissive as the caller chose them.
void materialStates(const D3TextureEntry* t, uint32_t key, uint32_t emissive)
{
    uint8_t flags = (key & TS_ADDITIVE) ? 1 : 0;
    uint8_t twoSided = 0;
    if (t) {
        if (t->flags & TS_ENV) flags |= 2;
        twoSided = (t->flags & TS_TWOSIDED) ? 1 : 0;
    }
    // Opacity, additive blending and alpha test come from the key, not from the texture, so an
    // object's own alpha word can replace them. Environment mapping and two-sidedness stay with
    // the texture.
    d3d_SetMaterialStates(uint8_t(key & 0xff), flags, emissive, (key & TS_ALPHATEST) ? 1 : 0, twoSided);
}

void setViewOnly(float farZ)
{
    // Hands back each current value except the far plane, so d3_SetView returns early when that is
    // unchanged too.
    const D3View v = d3_View;
    d3_SetView(v.width, v.height, v.x, v.y, v.nearZ, farZ, v.distance, v.screenWidth, v.screenHeight);
}

int8_t animateOne(D3SceneObject* o, void* user)
{
    d3_AnimateObject(o, *static_cast<uint32_t*>(user));
    return 1;
}

}  // namespace

void d3_CreateCameras()
{
    // The camera is placed and linked before it is published in d3_Work. If spawning fails,
    // d3_Work.megaCam keeps its former value.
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
    // Relative matrices and cull results were made for the previous camera, so they may not be
    // reused.
    d3_InvalidateUniverse(0);
}

// Needs the half angles, half sizes and aspect of d3_View, so d3_SetView calls it after setting
// them. The four side planes pass through the viewer with normals pointing inwards. At a
// horizontal half angle of 45 degrees, the point (-2, 0, 1) gives about -1.41 + 0.71 = -0.71 on
// plane 0 and lies outside.
void d3_BuildFrustum()
{
    const float ch = std::cos(d3_View.halfAngleH), sh = std::sin(d3_View.halfAngleH);
    const float cv = std::cos(d3_View.halfAngleV), sv = std::sin(d3_View.halfAngleV);
    D3Frustum& f = d3_Frustum;
    // The tiny distances settle points exactly on a plane: they count as inside for planes 0 and 3
    // and outside for planes 1 and 2.
    f.planes[0] = {{ch, 0.0f, sh}, -1e-7f};
    f.planes[1] = {{-ch, 0.0f, sh}, 1e-7f};
    f.planes[2] = {{0.0f, cv, sv}, 1e-7f};
    f.planes[3] = {{0.0f, -cv, sv}, -1e-7f};
    // Edges of the view pyramid: x / z = half width / (d a), y / z = half height / (d a).
    const float d = d3_View.distance != 0.0f ? d3_View.distance : 1.0f;
    // A zero distance or aspect is replaced by 1, so the corner divisions stay finite before a
    // usable view is set.
    const float da = d * (d3_View.aspect != 0.0f ? d3_View.aspect : 1.0f);
    const float ex = d3_View.halfWidth / da, ey = d3_View.halfHeight / da;
    // Directions through the view corners at depth 1, in the order upper left, upper right, lower
    // right, lower left; y points up here.
    const D3Vector c[4] = {{-ex, ey, 1.0f}, {ex, ey, 1.0f}, {ex, -ey, 1.0f}, {-ex, -ey, 1.0f}};
    for (int i = 0; i < 4; i++) {
        f.corners[i] = c[i];
        d3_VecNormalize(&f.corners[i]);
    }
    f.direction = {0.0f, 0.0f, 1.0f};
}

void d3_SetView(float width, float height, float x, float y, float nearZ, float farZ, float distance,
                float screenWidth, float screenHeight)
{
    D3View& v = d3_View;
    // An identical view must cost nothing, since the code below rebuilds the frustum, sets the
    // projection and invalidates the universe.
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
    // Screen shape relative to 4:3. A 1024 x 768 screen gives 3072 / 3072 = 1, and 1280 x 1024
    // gives 4096 / 3840, about 1.07.
    v.aspect = screenWidth != 0.0f ? 4.0f * screenHeight / (3.0f * screenWidth) : 1.0f;
    v.verticalScale = -(distance * v.aspect);
    v.horizontalScale = distance * v.aspect;
    // The left and top edges are rounded while right and bottom are cut off, and the last two are
    // exclusive. With x = 10.6 and width 100 the columns run from 11 to 109.
    v.left = int32_t(x + 0.5f);
    v.top = int32_t(y + 0.5f);
    v.right = int32_t(x + width);
    v.bottom = int32_t(y + height);
    // Half the width seen at the scaled viewing distance: width 640, distance 320 and aspect 1
    // give atan2(320, 320), or 45 degrees.
    v.halfAngleH = std::atan2(v.halfWidth, v.horizontalScale);
    v.halfAngleV = std::atan2(v.halfHeight, distance * v.aspect);
    d3_BuildFrustum();
    d3d_SetViewProjection(2.0f * v.halfAngleV, height != 0.0f ? width / height : 1.0f, width, height, x, y,
                          nearZ, farZ);
    d3_InvalidateUniverse(0);
}

// Sets the fog range and pulls the far plane in to its end, never beyond the kept far plane. With
// a far plane of 10000, a fog end of 6000 moves it to 6000, a later end of 8000 moves it to 8000,
// and an end of 12000 restores 10000.
void d3_SetFogRange(float start, float end)
{
    D3Fog& f = d3_FogState;
    if (f.rangeStart == start && f.rangeEnd == end) return;
    f.rangeStart = start;
    f.rangeEnd = end;
    // Scales a depth past the fog start to 0 to 255. A range from 1000 to 3500 gives 255 / 2500 =
    // 0.102 per unit; an empty range gives 0 instead of a division by zero.
    f.factor = end != start ? 255.0f / (end - start) : 0.0f;
    f.startSquared = start * start;
    // Saved only while fog is off. Once fog is on, farZ may already be shortened, and saving it
    // would lose the real limit.
    if (!f.on) d3_View.keptFarZ = d3_View.farZ;
    // Nothing beyond the fog end is drawn; a range that grows gives back what it took.
    const float reference = d3_View.keptFarZ;
    if (end < reference)
        setViewOnly(end);
    else if (d3_View.farZ != reference)
        setViewOnly(reference);
    d3_InvalidateUniverse(0);
}

void d3_SetFog(float start, float end, uint32_t colour)
{
    D3Fog& f = d3_FogState;
    if (start < end) {
        // Must run before f.on is set, because it keeps the unshortened far plane only while fog
        // is still off.
        d3_SetFogRange(start, end);
        d3d_SetFogRange(d3_FogState.rangeStart, d3_FogState.rangeEnd);
        f.on = 1;
    } else {
        if (f.on) setViewOnly(d3_View.keptFarZ);
        f.on = 0;
        // Forget the range, so that the same fog set again pulls the far plane in again.
        f.rangeStart = f.rangeEnd = 0.0f;
        f.factor = f.startSquared = 0.0f;
    }
    // The requested values are kept apart from the range in use, because d3_DrawFrame may narrow
    // that range and later needs the originals to widen it again.
    d3_Work.fogStart = start;
    d3_Work.fogEnd = end;
    d3_Work.fogColour = colour;
}

// Returns the planes that at least one corner fails, and adds D3O_CULLED only when all eight
// corners fail the same plane. A box whose corners fail different planes is kept, since it may
// still cross the view. Corners must be in camera space.
uint8_t d3_ClassifyBox(const D3Vector* c, float* nearest, float* farthest)
{
    uint8_t orBits = 0, andBits = 0x3f;
    const D3View& v = d3_View;
    for (int i = 0; i < 8; i++) {
        uint8_t bits = 0;
        for (int p = 0; p < 4; p++) {
            const D3Plane& pl = d3_Frustum.planes[p];
            if (pl.normal.x * c[i].x + pl.normal.y * c[i].y + pl.normal.z * c[i].z < pl.distance)
                bits |= uint8_t(1u << p);
        }
        if (c[i].z < v.nearZ) bits |= D3O_NEAR;
        if (c[i].z > v.farZ) bits |= D3O_FAR;
        orBits |= bits;
        andBits &= bits;
    }
    // Leaves before the depths are taken, so a culled box changes neither the caller's values nor
    // d3_FrameFarDepth.
    if (andBits) return uint8_t(orBits | D3O_CULLED);
    float lo = c[0].z, hi = c[0].z;
    for (int i = 1; i < 8; i++) {
        if (c[i].z < lo) lo = c[i].z;
        if (c[i].z > hi) hi = c[i].z;
    }
    if (nearest) *nearest = lo;
    if (farthest) {
        *farthest = hi;
        if (hi > d3_FrameFarDepth) d3_FrameFarDepth = hi;
    }
    return orBits;
}

// Expects a current relative matrix, so d3_PrepareMesh updates that first. Objects with D3B_NOCULL
// return before any box is built, which leaves their corners and depths as they were.
uint8_t d3_ClassifyObject(D3SceneObject* o)
{
    if (o->flagsB & D3B_NOCULL) return D3O_ALLPLANES;
    D3MeshInstance* inst = o->chosen;
    if (!o->draw || !inst || !inst->stock) return D3O_CULLED;
    D3StockMesh* s = inst->stock;
    D3MeshInstance* boxed = s->worldBox ? s->worldBox(o, inst, &o->draw->relative)
                                        : d3_GetWorldBox(o, inst, &o->draw->relative);
    if (!boxed) return D3O_CULLED;
    return d3_ClassifyBox(inst->corners, &o->draw->nearDepth, &o->draw->farDepth);
}

D3MeshInstance* d3_SelectLod(D3SceneObject* o)
{
    D3DrawData* d = o ? o->draw : nullptr;
    if (!d || d->levels == 0) return nullptr;
    int level = 0;
    if (d->levels > 1) {
        // A two-bit setting: 0 chooses by distance, 1 to 3 ask for level 0 to 2. A setting of 3 on
        // an object with two levels is cut to level 1.
        int fixed = (o->flagsD & D3D_FIXEDLOD) >> 2;
        if (fixed) {
            level = fixed - 1 < d->levels - 1 ? fixed - 1 : d->levels - 1;
        } else if (d3_ActiveCamera && d3_View.farZ > 0.0f) {
            D3Vector a = o->position, b = d3_ActiveCamera->position;
            float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Divides the view depth into equal bands, one per level. With 3 levels and a far
            // plane of 9000, a distance of 4000 gives 1.33, so level 1; at 9000 the result 3 is
            // cut to 2.
            level = int(dist * float(d->levels) / d3_View.farZ);
            if (level < 0) level = 0;
            if (level > d->levels - 1) level = d->levels - 1;
        }
    }
    D3MeshInstance* inst = &d->lod[level];
    // An empty level gives null with no fallback to another level, and d3_PrepareMesh then reports
    // the object as culled.
    if (inst->vertexCount <= 0 || inst->faceCount <= 0) return nullptr;
    // Compares with the previous choice, so a caller must store the result in o->chosen only after
    // this call.
    if (inst != o->chosen) o->flagsA |= D3A_LODCHANGED;
    return inst;
}

// Refreshes the two cached matrices on demand; force rebuilds both. The relative matrix also
// depends on the camera, so it is checked against matrixCamera as well as its flag.
void d3_UpdateObjectMatrix(D3SceneObject* o, D3SceneObject* camera, int force)
{
    D3DrawData* d = o ? o->draw : nullptr;
    if (!d) return;
    if (!(o->flagsC & D3C_WORLDOK) || force) {
        d3_GetRelativeMatrix(o, nullptr, 0, &d->world);
        o->flagsC |= D3C_WORLDOK;
    }
    if ((o->flagsC & D3C_RELOK) && !force && d->matrixCamera == camera) return;
    // Objects placed directly in camera space already have the wanted matrix as their world
    // matrix, so the camera's movement must not be applied to them.
    if (!camera || (o->flagsA & D3A_CAMSPACE)) {
        d->relative = d->world;
    } else {
        D3Matrix w = d->world;
        // The camera's place is subtracted before rotating, and the camera row is zeroed below so
        // that it isn't added as well. An object at z = 100 and an unrotated camera at z = -256
        // with no offset give a relative depth of 356.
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

// Makes an object ready for drawing and returns its cull bits. It sets o->chosen, which
// d3_DrawMesh and d3_ObjectToScreen read, so it has to come before them.
uint8_t d3_PrepareMesh(D3SceneObject* o)
{
    D3MeshInstance* inst = d3_SelectLod(o);
    if (!inst) return D3O_CULLED;
    D3DrawData* d = o->draw;
    o->chosen = inst;
    const bool wasDirty = o->flagsA & D3A_DIRTY;
    o->flagsA = uint8_t((o->flagsA & ~(D3A_DIRTY | D3A_WASDIRTY)) | (wasDirty ? D3A_WASDIRTY : 0));
    if (d->classFrame == int32_t(d3_FrameCounter)) {
        // Culled by its cluster: left marked, so that a frame the cluster passes tests it again.
        d->outcode |= D3O_CULLED;
        o->flagsA |= D3A_DIRTY;
        return d->outcode;
    }
    // A clean object at an unchanged level keeps its old cull bits and samples. This works only if
    // whatever moves the object or the view marks it dirty and clears the matrix flags, since the
    // update is not forced.
    if (wasDirty || (o->flagsA & D3A_LODCHANGED)) {
        o->flagsA &= ~D3A_LODCHANGED;
        d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
        d->outcode = d3_ClassifyObject(o);
        // The box corners in view space are the light sample points, their mean the ninth.
        D3Vector sum = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < 8; i++) {
            inst->samples[i] = inst->corners[i];
            sum.x += inst->corners[i].x;
            sum.y += inst->corners[i].y;
            sum.z += inst->corners[i].z;
        }
        inst->samples[8] = {sum.x / 8.0f, sum.y / 8.0f, sum.z / 8.0f};
    }
    return d->outcode;
}

void d3_DrawMesh(D3SceneObject* o)
{
    D3MeshInstance* inst = o->chosen;
    if (!o->draw || !inst || !inst->stock || !inst->stock->deviceMesh) return;
    D3StockMesh* s = inst->stock;
    // The blended mesh of an animated instance; its radius margin widens the light choice.
    float margin = 0.0f;
    void* drawObject = d3_GetAnimatedMesh(inst, &margin);
    const float lightSelect = margin + s->radius;
    // If several such meshes are drawn, the last one is kept, and d3_DrawFrame draws a single
    // mirror after the opaque pass.
    if (s->flags & 0x04) d3_MirrorObject = o;
    const float lightFactor = o->ownerKind == 1 ? -o->draw->lightFactor : o->draw->lightFactor;
    bool lit = false;
    for (int m = 0; m < s->materialCount; m++) {
        D3TextureEntry* t = inst->textures ? inst->textures[m] : nullptr;
        // A material without a texture gets the key 0xff and is therefore opaque.
        const uint32_t textureKey = t ? t->key : 0xffu;
        const uint32_t emissive = uint32_t(t ? t->emissive : 0) | (inst->tint & 0xffffffu);
        // Translucent materials wait for the translucent list, on static meshes too, so that
        // they blend over everything opaque.
        if (opaqueKey(textureKey)) {
            // Lights and world matrix are set once, at the first opaque material. A mesh with only
            // translucent materials leaves them to d3_DrawTranslucent.
            if (!lit) {
                d3l_SelectLights(lightSelect, lightFactor, inst->samples, nullptr, nullptr);
                d3d_SetWorld(&o->draw->relative);
                lit = true;
            }
            d3d_BindTexture(t);
            materialStates(t, textureKey, emissive);
            d3d_DrawSubset(drawObject, uint32_t(m));
        } else {
            // The object's alpha word applies only here, after the test on the texture's key, so
            // it does not make an opaque material translucent.
            const uint32_t key = (o->flagsB & D3B_ALPHA) ? inst->alpha : textureKey;
            d3_QueueTranslucent(o, &o->draw->relative, drawObject, t, lightSelect, lightFactor, uint32_t(m), key,
                                emissive);
        }
    }
}

// Keeps pointers rather than copies of the matrix, texture and draw object, so these must stay
// valid until d3_DrawTranslucent has run.
void d3_QueueTranslucent(D3SceneObject* object, const D3Matrix* matrix, void* drawObject, D3TextureEntry* texture,
                         float lightSelect, float lightFactor, uint32_t material, uint32_t key, uint32_t emissive)
{
    // Moves on when no block is open or all 16 entries are used, so the 17th entry starts a second
    // block. Blocks left from earlier frames are taken before new memory is requested.
    if (!currentBlock || usedInBlock == kBlock) {
        TranslucentBlock* next = currentBlock ? currentBlock->next : firstBlock;
        if (!next) {
            next = static_cast<TranslucentBlock*>(m_alloc_debug(sizeof(TranslucentBlock), "d3:TranslucentPool"));
            // When memory runs out this one draw is dropped; the list and the blocks already in
            // use stay intact.
            if (!next) return;
            if (currentBlock)
                currentBlock->next = next;
            else
                firstBlock = next;
        }
        currentBlock = next;
        usedInBlock = 0;
    }
    D3Translucent* e = &currentBlock->entries[usedInBlock++];
    *e = {object, matrix, drawObject, texture, lightSelect, lightFactor, material, key, emissive, d3_TranslucentList};
    // New entries go in front, so the list is drawn in reverse order of queueing: A, B, C are
    // drawn as C, B, A. There is no sorting by depth.
    d3_TranslucentList = e;
}

void d3_DrawTranslucent()
{
    for (D3Translucent* e = d3_TranslucentList; e; e = e->next) {
        d3d_SetWorld(e->matrix);
        // The top bit of the material number marks a mirrored draw, which uses the mirrored light
        // positions and directions. It is masked off for the subset, so 0x80000002 draws subset 2.
        const bool mirrored = e->material & 0x80000000u;
        D3MeshInstance* inst = e->object ? e->object->chosen : nullptr;
        d3l_SelectLights(e->lightSelect, e->lightFactor, inst ? inst->samples : nullptr,
                         mirrored ? &d3_MirrorPositions : nullptr, mirrored ? &d3_MirrorDirections : nullptr);
        d3d_BindTexture(e->texture);
        materialStates(e->texture, e->key, e->emissive);
        d3d_DrawSubset(e->drawObject, e->material & 0x7fffffffu);
    }
}

// Forgets the entries but keeps the blocks, so the next frame can fill them without allocating.
void d3_EmptyTranslucentPool()
{
    d3_TranslucentList = nullptr;
    currentBlock = nullptr;
    usedInBlock = 0;
}

void d3_FreeTranslucentPool()
{
    // Clears the list and the current block first, so neither still points into memory freed
    // below.
    d3_EmptyTranslucentPool();
    while (firstBlock) {
        TranslucentBlock* n = firstBlock->next;
        m_free(firstBlock);
        firstBlock = n;
    }
}

// Writes left, top, right, bottom into r and returns 1; on 0, r is unchanged. Points are projected
// directly and not clipped to the view. Other objects need a detail level and cull result from
// d3_PrepareMesh.
int d3_ObjectToScreen(D3SceneObject* o, int32_t* r)
{
    if (!o || !r) return 0;
    const D3View& v = d3_View;
    if (o->type == D3_POINT) {
        D3Vector p;
        d3_ParentToCamera(o, d3_ActiveCamera, &o->position, &p);
        if (p.z <= 0.0f) return 0;
        const float sx = v.centreX + v.horizontalScale * p.x / p.z;
        const float sy = v.centreY - v.distance * v.aspect * p.y / p.z;
        // The radius field acts as the full projected width. With a scale of 640, radius 20 and
        // depth 100, h is 12800 / 200 = 64, so the rectangle is 128 pixels wide.
        const float h = v.horizontalScale * o->radius / (2.0f * p.z);
        r[0] = int32_t(sx - h);
        r[1] = int32_t(sy - h);
        r[2] = int32_t(sx + h);
        r[3] = int32_t(sy + h);
        return 1;
    }
    D3DrawData* d = o->draw;
    D3MeshInstance* inst = o->chosen;
    if (!d || (d->outcode & D3O_CULLED) || !inst || !inst->stock) return 0;
    d3_UpdateObjectMatrix(o, (o->flagsA & D3A_CAMSPACE) ? nullptr : d3_ActiveCamera, 0);
    if (!d3_GetWorldBox(o, inst, &d->relative)) return 0;
    // The limits start inverted, so ordinary screen coordinates replace them at the first corner
    // in front of the viewer.
    float x0 = 65536.0f, y0 = 65536.0f, x1 = -65536.0f, y1 = -65536.0f;
    bool inFront = false;
    for (const D3Vector& c : inst->corners) {
        // A corner at or behind the viewer has no place on the screen.
        if (c.z <= 0.0f) continue;
        inFront = true;
        const float sx = v.centreX + v.horizontalScale * c.x / c.z;
        const float sy = v.centreY - v.distance * v.aspect * c.y / c.z;
        if (sx < x0) x0 = sx;
        if (sx > x1) x1 = sx;
        if (sy < y0) y0 = sy;
        if (sy > y1) y1 = sy;
    }
    if (!inFront) return 0;
    r[0] = int32_t(x0);
    r[1] = int32_t(y0);
    r[2] = int32_t(x1);
    r[3] = int32_t(y1);
    if (r[0] < v.left) r[0] = v.left;
    if (r[1] < v.top) r[1] = v.top;
    // Right and bottom of the view are exclusive while the result names the last pixel inside,
    // hence the minus one.
    if (r[2] > v.right - 1) r[2] = v.right - 1;
    if (r[3] > v.bottom - 1) r[3] = v.bottom - 1;
    return 1;
}

// Draws one frame; the order of the passes matters. Collecting comes before the opaque pass, which
// walks the frame's draw list and queues the translucent materials. The lights argument only
// switches the flicker update, not lighting itself.
void d3_DrawFrame(int lights)
{
    if (d3_RenderLock < 0) d3_RenderLock = 0;
    if (!d3_Running || d3_RenderLock != 0 || !d3_ActiveCamera) return;
    // Held until the end of the frame, so a nested d3_DrawFrame or d3_Animate returns at once. A
    // new early return below this line would have to release it.
    d3_RenderLock = 1;
    D3SceneObject* cam = d3_ActiveCamera;
    const bool shadows = d3s_ShadowsOn != 0;

    pass("clear");
    // The whole screen is cleared (the 2D step left its viewport), the scene is drawn
    // into the view's: where picking and the projection put it.
    d3d_ClearScene(d3_Work.fogColour);
    d3d_ApplyViewport();
    // d3_ClassifyBox only ever raises this value, so it has to start from zero for each frame.
    d3_FrameFarDepth = 0.0f;
    if (d3_Work.floor) {
        pass("floor-cull");
        d3fl_CullTiles(d3_Work.floor);
    }
    d3_MirrorObject = nullptr;

    pass("collect");
    d3l_CollectLights(cam, shadows);
    if (lights) d3l_FlickerAll();
    if (shadows) {
        pass("shadow-update");
        d3s_RenderShadows();
    }
    if (D3Floor* floor = d3_Work.floor) {
        if (d3_FogState.on && d3_FogState.floorDistance) {
            const float dist = d3fl_ViewDistance(floor, &cam->position, &cam->matrix);
            // Shrinks the fog to the visible floor and keeps the ratio of start to end. A
            // requested range of 2000 to 8000 with a floor distance of 4000 becomes 1000 to 4000.
            // A floor reaching past the fog end gets the requested range back.
            if (dist < d3_Work.fogEnd && d3_Work.fogEnd > 0.0f)
                d3_SetFogRange(d3_Work.fogStart * dist / d3_Work.fogEnd, dist);
            else
                d3_SetFogRange(d3_Work.fogStart, d3_Work.fogEnd);
        }
        d3d_SetFogRange(d3_FogState.rangeStart, d3_FogState.rangeEnd);
    }
    pass("begin");
    d3d_SetSceneAmbient(0xffffffffu);
    d3d_BeginScene(d3_FogState.on ? 1 : 0, d3_Work.fogColour, 1);
    if (d3_Work.sky) {
        pass("sky");
        d3sky_Draw(d3_Work.sky);
    }
    if (d3_Work.floor) {
        pass("floor");
        d3fl_Draw(d3_Work.floor);
    }
    pass("opaque");
    d3d_SetLighting(true);
    for (D3SceneObject* o = d3l_Frame.draw; o; o = o->frameLink) d3_DrawMesh(o);
    if (d3_MirrorObject) {
        pass("mirror");
        d3_DrawMirror(d3_MirrorObject);
    }
    pass("translucent");
    d3_DrawTranslucent();
    d3d_ApplyCulling();
    d3d_SetLighting(false);
    if (shadows) {
        pass("shadows");
        d3s_DrawShadows(cam);
    }
    if (d3_Work.floor) {
        pass("water");
        d3fl_DrawWater(d3_Work.floor, 1);
    }
    // Safe only after the translucent pass, since the entries it releases are overwritten by the
    // next ones queued.
    d3_EmptyTranslucentPool();
    pass("particles");
    d3par_DrawAll();
    pass("end");
    d3d_EndScene();
    d3_RenderLock--;
}

// Draws first and animates afterwards, so a frame shows the poses of the previous step. The two
// calls take the render lock one after the other.
void d3_Render()
{
    if (!d3_Running || d3_RenderLock > 0) return;
    d3_DrawFrame(1);
    d3_Animate(D3M_MESH, 1, 1, 1);
}

// Returns the render lock: 0 after a normal run, and also when the engine is stopped or has no
// camera while the lock is free. A positive result means that the lock was held and nothing was
// done.
int d3_Animate(uint32_t mask, int animate, int countFrame, int allUniverses)
{
    if (d3_RenderLock < 0) d3_RenderLock = 0;
    if (!d3_Running || d3_RenderLock != 0 || !d3_ActiveCamera) return d3_RenderLock;
    d3_RenderLock = 1;
    if (animate) {
        uint32_t tick = tb_Tick.load();
        ts_UpdateScroll(tick);
        // Cameras, hidden objects and groups are animated whatever mask the caller gives.
        const uint32_t walkMask = mask | D3M_CAMERA | D3M_HIDDEN | D3M_GROUP;
        d3_ForEachObject(nullptr, nullptr, walkMask, animateOne, &tick);
        if (allUniverses) {
            // Objects of other universes get the tick with its top bit set, so 0x1234 arrives as
            // 0x80001234 and d3_AnimateObject can tell them apart.
            uint32_t foreign = tick | 0x80000000u;
            for (int n = 0; n < D3_UNIVERSES; n++) {
                D3Universe* u = &d3_Universes[n];
                // The current universe was already walked above; visiting it again would animate
                // its objects twice.
                if (u == d3_Universe || !u->first) continue;
                d3_ForEachObject(u, nullptr, walkMask, animateOne, &foreign);
            }
        }
    }
    if (countFrame) d3_NextFrameStamp();
    return --d3_RenderLock;
}

// Moving the counter on also ends cluster culling marks, because d3_PrepareMesh honours a
// classFrame only while it equals this number.
void d3_NextFrameStamp() { d3_FrameCounter++; }
