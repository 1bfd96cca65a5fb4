/*
 * Creates, finds, shows, moves, reparents and re-textures scene objects, on top of the engine's
 * object walk and stock meshes. Setters write position, offset or rotation relative to the parent
 * and mark the matrices and shadows that depend on them as stale. World poses go through
 * d3_WorldToParent, which uses the object's current parent, so the parent link must be settled
 * before a world pose is set. Material textures lie in two halves of one array, and both the
 * texture sets and the alpha variants rewrite the halves together.
 */
#include "units/d3/d3_objects.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "units/d3/d3_engine.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_rootmotion.h"
#include "units/d3/d3_shadows.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"

namespace {

// Moving the active camera changes how every object is seen, so the whole universe is invalidated
// instead of one object.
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


struct FindArgs {
    D3SceneObject* object;
    const char* name;
    bool ignoreCase;
    D3SceneObject* found;
};

int8_t findVisit(D3SceneObject* o, void* user)
{
    FindArgs* a = static_cast<FindArgs*>(user);
    bool match;
    // Given both a name and an object, both must match; with a name alone the first hit wins. A
    // leading '!' in the object's name is skipped, so "lamp" also finds "!lamp".
    if (a->name) {
        const char* n = o->name[0] == '!' ? o->name + 1 : o->name;
        match = (a->ignoreCase ? strcasecmp(n, a->name) : std::strcmp(n, a->name)) == 0;
        if (match && a->object) match = o == a->object;
    } else {
        match = o == a->object;
    }
    if (!match) return 1;
    a->found = o;
    // Zero ends the walk; the other visitors here return 1 to go on.
    return 0;
}

D3SceneObject* find(D3SceneObject* root, uint32_t mask, D3SceneObject* object, const char* name, bool ignoreCase)
{
    if (!object && !name) return nullptr;
    FindArgs a = {object, name, ignoreCase, nullptr};
    if (root) {
        // The root's sibling link is cut for the walk and restored after it, which keeps the
        // search to the root and what hangs below it.
        D3SceneObject* next = root->next;
        root->next = nullptr;
        d3_ForEachObject(nullptr, root, mask | D3M_ONLY, findVisit, &a);
        root->next = next;
    } else {
        d3_ForEachObject(nullptr, nullptr, mask | D3M_ONLY, findVisit, &a);
    }
    return a.found;
}

void showOne(D3SceneObject* o, int show, bool flickerToo)
{
    if (!show) {
        // Hiding twice must not store D3_HIDDEN as the real type, or the object could not be shown
        // again as what it was.
        if (o->type != D3_HIDDEN) {
            o->realType = o->type;
            o->type = D3_HIDDEN;
        }
        return;
    }
    if (o->type != D3_HIDDEN) return;
    // The length counted with the '!' equals the rest of the name plus its terminator: for "!lamp"
    // the 5 bytes moved are "lamp" and the zero.
    if (o->name[0] == '!') std::memmove(o->name, o->name + 1, std::strlen(o->name));
    const bool lamp = o->realType == D3_LIGHT || (flickerToo && o->realType == D3_FLICKER);
    o->type = o->realType;
    // The floor is relit with the light shown, so that it counts at once.
    if (lamp) d3fl_Refresh(1);
}

D3Vector flat(D3Vector v)
{
    v.y = 0.0f;
    d3_VecNormalize(&v);
    return v;
}

void rotationOnlyWorld(D3SceneObject* o, D3Matrix* out)
{
    D3Matrix id;
    d3_MatrixIdentity(&id);
    d3_BuildWorldMatrix(o, 1, &id, out);
}

}  // namespace

D3SceneObject* d3_CreateObject(D3SceneObject* parent, const D3Vector* position, const D3Vector* rotation,
                               const char* meshName)
{
    if (!meshName) return nullptr;
    D3SceneObject* o = d3_SpawnObject(D3_MESH, meshName);
    if (!o) return nullptr;
    if (parent) d3_AttachObject(parent, o);
    if (!d3io_FindStock(meshName)) d3io_LoadStockNoRef(meshName, meshName);
    d3io_AttachStockToObject(o, nullptr, meshName);
    // Without a mesh at the first level the object is of no use: it is unlinked from its parent
    // and disposed of, and the caller gets null.
    if (!o->draw || !o->draw->lod[0].stock) {
        d3_DetachObject(o);
        d3_DisposeObject(o);
        return nullptr;
    }
    for (D3MeshInstance& inst : o->draw->lod) {
        if (!inst.stock || !inst.textures) continue;
        for (int i = 0; i < inst.stock->materialCount; i++)
            if (inst.textures[i]) ts_EnsureTexture(inst.textures[i]);
    }
    if (position) d3_SetPosition(o, position);
    if (rotation) d3_SetRotation(o, rotation);
    // An object with a parent already hangs in the tree through d3_AttachObject; only one without
    // is linked at the top level.
    if (!parent) d3_LinkObject(o);
    return o;
}

int d3_RemoveObject(D3SceneObject* object)
{
    if (!object) return 0;
    d3_DetachObject(object);
    d3_DisposeObject(object);
    return 1;
}

D3SceneObject* d3_FindObject(D3SceneObject* root, uint32_t mask, D3SceneObject* object, const char* name)
{
    return find(root, mask, object, name, false);
}

D3SceneObject* d3_FindObjectRef(D3SceneObject* root, uint32_t mask, D3SceneObject* object, const char* name)
{
    return find(root, mask, object, name, true);
}

int d3_ShowObject(D3SceneObject* object, int show)
{
    if (!object) return 0;
    showOne(object, show, true);
    return 1;
}

int d3_ShowTree(D3SceneObject* object, int show)
{
    if (!object) return 0;
    // Objects are collected first and changed afterwards, because showOne alters the type that the
    // walk's mask selects by. Flicker lights shown this way do not relight the floor, unlike in
    // d3_ShowObject.
    std::vector<D3SceneObject*> all;
    d3_ForEachObject(nullptr, object, D3M_ALL | D3M_ONLY, [](D3SceneObject* o, void* user) -> int8_t {
        static_cast<std::vector<D3SceneObject*>*>(user)->push_back(o);
        return 1;
    }, &all);
    for (D3SceneObject* o : all) showOne(o, show, false);
    return 1;
}

int SelectTextureSet(D3SceneObject* object, D3MeshInstance* inst, int set, int addReference)
{
    if (!object || !object->draw || !inst) return 0;
    if (int(inst->textureSet) == set) return 1;
    object->flagsA |= D3A_DIRTY;
    D3StockMesh* s = inst->stock;
    if (!s || set < 0 || set >= s->setCount || set > 255 || !s->setNames) return 0;
    const int m = s->materialCount;
    int result = 1;
    for (int i = 0; i < m; i++) {
        inst->textureSet = uint8_t(set);
        // Names are stored set after set, one per material: with 3 materials, material 1 of set 2
        // is name 7. An empty name leaves that material as it is.
        const char* name = s->setNames[set * m + i];
        if (!name[0] || !inst->textures || !inst->textures[i]) continue;
        D3TextureEntry* old = inst->textures[m + i] ? inst->textures[m + i] : inst->textures[i];
        uint8_t loadFlags = 0, scroll = 0;
        ts_GetSelectBytes(old, &loadFlags, &scroll);
        D3TextureEntry* e = ts_LoadTexture(name, old->key, loadFlags, scroll);
        if (!e) {
            // A failed load keeps the old texture and its reference, and the remaining materials
            // are still switched; the result 0 tells that the set is incomplete.
            result = 0;
            continue;
        }
        if (addReference) ts_IncRef(e, 1);
        inst->textures[i] = inst->textures[m + i] = e;
        ts_ReleaseTexture(old);
    }
    return result;
}

void d3_SetInstanceAlpha(D3SceneObject* object, D3MeshInstance* inst, uint32_t value)
{
    if (!object || !inst) return;
    const int m = inst->stock ? inst->stock->materialCount : 0;
    D3TextureEntry** t = inst->textures;
    // Full alpha without the additive bit means opaque: the variants are reverted and the
    // object-wide alpha flag is cleared.
    if ((value & 0xff) == 255 && !(value & TS_ADDITIVE)) {
        object->flagsB &= uint8_t(~D3B_ALPHA);
        inst->alpha = 255;
        for (int i = 0; t && i < m; i++)
            if (t[m + i]) t[i] = t[m + i] = ts_RevertVariant(t[m + i], 1);
        return;
    }
    // Variants are made only on the change from opaque. Going from 255 to 128 swaps the textures;
    // going on from 128 to 64 only stores the new value, which is what the translucent list is
    // given as key.
    if ((inst->alpha & 0xff) == 255 && !(inst->alpha & TS_ADDITIVE)) {
        object->flagsB |= D3B_ALPHA;
        // A full table gives no variant: the material keeps its texture and its reference.
        for (int i = 0; t && i < m; i++)
            if (t[m + i])
                if (D3TextureEntry* v = ts_VariantFor(t[m + i], value, 1)) t[i] = t[m + i] = v;
    }
    inst->alpha = value;
}

void d3_SetTreeAlpha(D3SceneObject* object, const uint32_t* value)
{
    if (!object || !value) return;
    uint32_t v = *value;
    d3_ForEachObject(nullptr, object, D3M_MESH | D3M_ONLY, [](D3SceneObject* o, void* user) -> int8_t {
        if (o->draw)
            for (D3MeshInstance& inst : o->draw->lod) d3_SetInstanceAlpha(o, &inst, *static_cast<uint32_t*>(user));
        return 1;
    }, &v);
}

void d3_MarkUsedTextures()
{
    // One mark per slot of the texture table, so a texture shared by several meshes is preloaded
    // once. Only the level of detail chosen at present counts.
    std::vector<uint8_t> marked(ts_Table.capacity, 0);
    d3_ForEachObject(nullptr, nullptr, D3M_MESH, [](D3SceneObject* o, void* user) -> int8_t {
        auto& marks = *static_cast<std::vector<uint8_t>*>(user);
        D3MeshInstance* c = o->chosen;
        if (!c || !c->stock || !c->textures) return 1;
        for (int i = 0; i < c->stock->materialCount; i++) {
            D3TextureEntry* e = c->textures[i];
            const int n = e ? ts_Index(e) : -1;
            if (n < 0 || size_t(n) >= marks.size() || marks[size_t(n)]) continue;
            d3d_PreLoadTexture(e);
            marks[size_t(n)] = 1;
        }
        return 1;
    }, &marked);
}

int d3_AttachToPoint(D3SceneObject* object, const char* pointName)
{
    if (!object || !pointName || !object->parent || !object->draw) return 0;
    // The old attachment is cleared before the search, so a name the parent's mesh does not have
    // leaves the object attached to no point.
    object->draw->attachment[0] = 0;
    D3SceneObject* p = object->parent;
    D3StockMesh* s = p->draw ? p->draw->lod[0].stock : nullptr;
    if (!s) return 0;
    for (int i = 0; i < s->pointCount && i < 4; i++) {
        if (std::strcmp(s->points[i].name, pointName) != 0) continue;
        std::strncpy(object->draw->attachment, pointName, sizeof object->draw->attachment - 1);
        d3_InvalidateObject(object, 1);
        // The parent's animation is reset and its children are placed at once, so the object sits
        // at the point without waiting for the next animation pass.
        d3_ResetObjectAnim(p);
        d3_PlaceAttachedChildren(p);
        return 1;
    }
    return 0;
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
        // A camera keeps the matrix of the negated angles, which the mirror pass multiplies by as
        // the view's rotation. Other objects keep the matrix of the angles themselves.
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

// Turns a world pose into position and angles relative to the object's parent. For an unrotated
// parent at (10, 0, 0), the world point (12, 0, 0) becomes (2, 0, 0). If the parent's matrix has
// no inverse, the point is passed on unchanged.
void d3_WorldToParent(D3SceneObject* object, const D3Vector* worldPoint, const D3Matrix* worldRotation,
                      D3Vector* outPoint, D3Vector* outAngles)
{
    D3SceneObject* p = object->parent;
    if (!p) {
        *outPoint = *worldPoint;
        d3_MatrixToEuler(worldRotation, outAngles);
        return;
    }
    D3Matrix id, world;
    d3_MatrixIdentity(&id);
    d3_BuildWorldMatrix(p, 0, &id, &world);
    D3Matrix inv;
    if (d3_MatrixInverse(&world, &inv)) {
        d3_TransformPoint(worldPoint, &inv, outPoint);
    } else {
        *outPoint = *worldPoint;
    }
    D3Matrix rot, t, product;
    rotationOnlyWorld(p, &rot);
    // The transpose of a pure rotation is its inverse, so multiplying by it takes the parent's
    // rotation out of the world rotation.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) t.m[r][c] = rot.m[c][r];
    d3_MatrixMultiply(worldRotation, &t, &product);
    d3_MatrixToEuler(&product, outAngles);
}

void d3_SetWorldTransform(D3SceneObject* object, const D3Vector* worldPoint, const D3Matrix* worldRotation)
{
    D3Vector p, a;
    d3_WorldToParent(object, worldPoint, worldRotation, &p, &a);
    d3_SetPosition(object, &p);
    d3_SetRotation(object, &a);
}

int d3_Reparent(D3SceneObject* object, D3SceneObject* newParent)
{
    if (!object || object == newParent) return 0;
    if (newParent) {
        if (object->parent == newParent) return 1;
        // A new parent found within the object's own subtree would close a loop in the tree, so
        // the call is refused.
        if (d3_FindObject(object, D3M_ALL, newParent, nullptr)) return 0;
    }
    D3LightInfo* light = object->type >= D3_LIGHT ? object->light : nullptr;
    D3Vector slotPos[7];
    D3Matrix slotRot[7];
    if (light) {
        const D3Vector keep = object->rotation;
        // The world rotation is built from the object's own matrix, so each preset's rotation is
        // put there in turn and the real matrix is restored afterwards.
        const D3Matrix keepMatrix = object->matrix;
        for (int i = 0; i < 7; i++) {
            d3_ParentToWorld(object, &light->presets[i].position, &slotPos[i]);
            d3_EulerToMatrix(&light->presets[i].rotation, &object->matrix);
            rotationOnlyWorld(object, &slotRot[i]);
        }
        object->rotation = keep;
        object->matrix = keepMatrix;
    }
    D3Vector world;
    D3Matrix rotation;
    // The world pose is taken while the old parent is still linked; once the new one is in place
    // it is converted back, so the object does not move visibly.
    d3_ParentToWorld(object, &object->position, &world);
    rotationOnlyWorld(object, &rotation);
    d3_DetachObject(object);
    d3_AttachObject(newParent, object);
    d3_SetWorldTransform(object, &world, &rotation);
    if (light)
        for (int i = 0; i < 7; i++)
            d3_WorldToParent(object, &slotPos[i], &slotRot[i], &light->presets[i].position,
                             &light->presets[i].rotation);
    return 1;
}

int d3_ReplaceMesh(D3SceneObject* object, const char* meshName)
{
    if (!object) return 0;
    if (object->child) d3_DisposeObject(object->child);
    d3_FreeDrawData(object);
    // With a null name the object simply loses its mesh, and the result is 0.
    if (meshName) {
        d3io_LoadStockNoRef(meshName, meshName);
        d3io_AttachStockToObject(object, nullptr, meshName);
    }
    ts_ReloadAll(nullptr);
    d3_InvalidateObject(object, 1);
    return object->draw && object->draw->lod[0].stock ? 1 : 0;
}

// Signed angle in radians, in the horizontal plane, between the object's forward direction (+z)
// and the point. Facing +z with the point towards +x, the cross term is 1 and the result is about
// -1.571.
float d3_AngleToPoint(D3SceneObject* object, const D3Vector* point)
{
    const D3Vector ahead = {0.0f, 0.0f, 1.0f};
    D3Vector facing, base;
    d3_LocalToWorld(object, &ahead, &facing);
    d3_ParentToWorld(object, &object->position, &base);
    const D3Vector f = flat({facing.x - base.x, facing.y - base.y, facing.z - base.z});
    const D3Vector p = flat({point->x - base.x, point->y - base.y, point->z - base.z});
    float d = f.x * p.x + f.y * p.y + f.z * p.z;
    // Rounding can push the product of two unit vectors just past 1, where acos would return NaN.
    if (d > 1.0f) d = 1.0f;
    if (d < -1.0f) d = -1.0f;
    const float a = std::acos(d);
    return f.z * p.x - f.x * p.z > 0.0f ? -a : a;
}
