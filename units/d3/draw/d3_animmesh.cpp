// The device meshes of animated stock meshes: the mesh the animation blends into
// and its fill for each drawing (the Direct3D 8 client's).
#include <cstring>

#include "base/display.h"
#include "platform/d3d8.h"
#include "platform/d3dx_mesh.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_stock.h"

// Safe to repeat, since the pointer is cleared after release; the next animated request then
// builds a new mesh.
void d3_ReleaseAnimMesh(D3StockMesh* stock)
{
    if (!stock) return;
    if (stock->animMesh) stock->animMesh->Release();
    stock->animMesh = nullptr;
}

// Sets up materials and indices but leaves the vertices unwritten; d3_GetAnimatedMesh blends them
// in at each request.
DxMesh* d3_CreateAnimMesh(D3StockMesh* stock)
{
    if (!stock || !d3d_Device || stock->faceCount <= 0 || stock->expandedCount <= 0 || !stock->expandedIndices)
        return nullptr;
    DxMesh* m = nullptr;
    if (d8_Failed(dx_CreateMeshFVF(uint32_t(stock->faceCount), uint32_t(stock->expandedCount), 0x6C0, 0x112,
                                   d3d_Device, &m)) || !m)
        return nullptr;
    uint32_t* attrs = nullptr;
    if (!d8_Failed(m->LockAttributeBuffer(0, &attrs)) && attrs) {
        for (int f = 0; f < stock->faceCount; f++) attrs[f] = stock->faceMaterials ? uint32_t(stock->faceMaterials[f]) : 0;
        m->UnlockAttributeBuffer();
    }
    uint8_t* ib = nullptr;
    if (!d8_Failed(m->LockIndexBuffer(0, &ib)) && ib) {
        std::memcpy(ib, stock->expandedIndices, sizeof(uint16_t) * 3 * size_t(stock->faceCount));
        m->UnlockIndexBuffer();
    }
    return m;
}

// Instances of one stock share its single blended mesh, so the result holds this instance's pose
// only until the next animated request for that stock: draw it before asking again. An instance
// that isn't animated gets the plain device mesh, which is also the fallback when no blended mesh
// can be made.
DxMesh* d3_GetAnimatedMesh(D3MeshInstance* inst, float* margin)
{
    if (margin) *margin = 0.0f;
    if (!inst || !inst->stock) return nullptr;
    D3StockMesh* s = inst->stock;
    if (!inst->animated) return s->deviceMesh;
    if (!s->animMesh) s->animMesh = d3_CreateAnimMesh(s);
    if (!s->animMesh) return s->deviceMesh;
    uint8_t* vb = nullptr;
    if (!d8_Failed(s->animMesh->LockVertexBuffer(D8LOCK_DISCARD, &vb)) && vb) {
        // The margin stays at zero unless this blend runs.
        d3_BlendAnimVertices(inst, s->vertexRepeat, vb, margin);
        s->animMesh->UnlockVertexBuffer();
    }
    return s->animMesh;
}
