// The points and faces of a stock mesh's device mesh (the Direct3D 8 client's).
#include <cstring>

#include "platform/d3d8.h"
#include "platform/d3dx_mesh.h"
#include "units/d3/d3_stock.h"

// Appends a stock mesh's vertex positions and triangle indices, read from its device mesh, to the
// caller's vectors without clearing them. It returns false without a mesh or when a lock fails; if
// the index lock is the one that fails, the points have already been added.
bool d3_ReadDeviceMesh(D3StockMesh* s, std::vector<D3Vector>& points, std::vector<int>& faces)
{
    DxMesh* m = s ? s->deviceMesh : nullptr;
    if (!m) return false;
    uint8_t* vb = nullptr;
    uint8_t* ib = nullptr;
    if (d8_Failed(m->LockVertexBuffer(D8LOCK_READONLY, &vb))) return false;
    const uint32_t stride = m->GetNumBytesPerVertex();
    for (uint32_t i = 0; i < m->GetNumVertices(); i++) {
        float p[3];
        // The position is the first three floats of a vertex; the stride steps over whatever
        // follows.
        std::memcpy(p, vb + i * stride, sizeof p);
        points.push_back({p[0], p[1], p[2]});
    }
    m->UnlockVertexBuffer();
    if (d8_Failed(m->LockIndexBuffer(D8LOCK_READONLY, &ib))) return false;
    const bool wide = m->GetOptions() & DX_MESH_32BIT;
    for (uint32_t i = 0; i < m->GetNumFaces() * 3; i++) {
        uint32_t v;
        if (wide)
            std::memcpy(&v, ib + i * 4, 4);
        else {
            uint16_t w;
            std::memcpy(&w, ib + i * 2, 2);
            v = w;
        }
        faces.push_back(int(v));
    }
    m->UnlockIndexBuffer();
    return true;
}
