// The stock meshes' device meshes: the welded, sorted mesh each stock mesh draws
// with, and its release (the Direct3D 8 client's).
#include <cstring>

#include "base/display.h"
#include "base/memory.h"
#include "platform/d3d8.h"
#include "platform/d3dx.h"
#include "platform/d3dx_mesh.h"
#include "units/d3/d3_stock.h"

// Builds the mesh a stock mesh is drawn with from its vertex and face lists, and releases it
// through a second function. Each face corner first becomes a vertex of its own in a system-memory
// mesh, which is then welded, sorted and cloned into a managed mesh kept in deviceMesh. Plain
// position and index arrays are filled beside it.
void d3io_CreateDeviceMesh(D3StockMesh* s)
{
    const int f = s->faceCount, v = s->vertexCount;
    if (!d3d_Device || f <= 0 || v <= 0 || !s->vertices || !s->faces) return;
    const uint32_t fvf = D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1;
    // Unwelded, each face takes three vertices: 21845 faces make 65535 and fit 16-bit indices,
    // while 21846 make 65538 and need 32-bit ones.
    const uint32_t wide = uint64_t(f) * 3 > 65535 ? uint32_t(DX_MESH_32BIT) : 0u;
    DxMesh* sys = nullptr;
    if (d8_Failed(dx_CreateMeshFVF(uint32_t(f), uint32_t(f) * 3, DX_MESH_SYSTEMMEM | wide, fvf, d3d_Device, &sys)) || !sys)
        return;
    s->positions = static_cast<float*>(m_alloc_debug(sizeof(float) * 3 * size_t(v), "d3io:StockObjectVertices"));
    s->indices = static_cast<uint16_t*>(m_alloc_debug(sizeof(uint16_t) * 3 * size_t(f), "d3io:Indices"));
    for (int i = 0; s->positions && i < v; i++) {
        s->positions[i * 3] = s->vertices[i].x;
        s->positions[i * 3 + 1] = s->vertices[i].y;
        s->positions[i * 3 + 2] = s->vertices[i].z;
    }
    uint8_t* vb = nullptr;
    uint8_t* ib = nullptr;
    uint32_t* attrs = nullptr;
    sys->LockVertexBuffer(0, &vb);
    sys->LockIndexBuffer(0, &ib);
    sys->LockAttributeBuffer(0, &attrs);
    for (int k = 0; k < f; k++) {
        const D3IoFace& face = s->faces[k];
        for (int c = 0; c < 3; c++) {
            const D3IoVertex& p = s->vertices[face.v[c]];
            // The field order must follow fvf: position, normal, one texture pair. Texture
            // coordinates come from the face, so a shared vertex can differ from face to face.
            const float rec[8] = {p.x, p.y, p.z, p.nx, p.ny, p.nz, face.uv[c * 2], face.uv[c * 2 + 1]};
            std::memcpy(vb + (size_t(k) * 3 + size_t(c)) * sizeof rec, rec, sizeof rec);
            const uint32_t n = uint32_t(k) * 3 + uint32_t(c);
            if (wide) reinterpret_cast<uint32_t*>(ib)[n] = n;
            else reinterpret_cast<uint16_t*>(ib)[n] = uint16_t(n);
            // This array keeps the stock mesh's own vertex numbers, to go with positions; the
            // device mesh numbers corners instead.
            if (s->indices) s->indices[k * 3 + c] = uint16_t(face.v[c]);
        }
        attrs[k] = uint32_t(face.material);
    }
    sys->UnlockAttributeBuffer();
    sys->UnlockIndexBuffer();
    sys->UnlockVertexBuffer();
    DxWeldEpsilons eps{};
    auto* adjacency = static_cast<uint32_t*>(m_alloc_debug(sizeof(uint32_t) * 3 * size_t(f), "d3io:Adjacency"));
    if (adjacency) {
        // With all epsilons zero, this is meant to join just the corners that agree. It also fills
        // the adjacency that the optimiser needs, so it must run first.
        dx_WeldVertices(sys, 0, &eps, nullptr, adjacency, nullptr, nullptr);
        sys->OptimizeInplace(DX_MESHOPT_ATTRSORT | DX_MESHOPT_VERTEXCACHE, adjacency, nullptr, nullptr, nullptr);
        DxMesh* dev = nullptr;
        // If the clone fails, deviceMesh is left as it was.
        if (!d8_Failed(sys->CloneMeshFVF(DX_MESH_MANAGED | DX_MESH_WRITEONLY | wide, fvf, d3d_Device, &dev)))
            s->deviceMesh = dev;
        m_free(adjacency);
    }
    sys->Release();
}

void d3io_ReleaseDeviceMesh(D3StockMesh* s)
{
    if (s && s->deviceMesh) s->deviceMesh->Release();
}
