// Meshes: creation, buffers, cloning, adjacency and drawing by subset.
#include "platform/d3dx_mesh.h"

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace {
// System memory wins when both pool bits are set for a buffer, and neither bit means the default
// pool. The vertex and index buffers have separate bits, so they can live in different pools.
uint32_t poolOf(uint32_t options, bool index) {
    uint32_t sys = index ? DX_MESH_IB_SYSTEMMEM : DX_MESH_VB_SYSTEMMEM;
    uint32_t man = index ? DX_MESH_IB_MANAGED : DX_MESH_VB_MANAGED;
    if (options & sys) return D8POOL_SYSTEMMEM;
    if (options & man) return D8POOL_MANAGED;
    return D8POOL_DEFAULT;
}
uint32_t usageOf(uint32_t options, bool index) {
    uint32_t u = 0;
    if (options & (index ? DX_MESH_IB_WRITEONLY : DX_MESH_VB_WRITEONLY)) u |= D8USAGE_WRITEONLY;
    if (options & (index ? DX_MESH_IB_DYNAMIC : DX_MESH_VB_DYNAMIC)) u |= D8USAGE_DYNAMIC;
    return u;
}
} // namespace

// On failure *out is null whenever out itself was given. A new mesh starts with one reference,
// which belongs to the caller.
D8Result dx_CreateMeshFVF(uint32_t faces, uint32_t vertices, uint32_t options, uint32_t fvf, D8Device* dev,
                          DxMesh** out) {
    if (out) *out = nullptr;
    if (!dev || !out || faces == 0 || vertices == 0 || d8_FvfSize(fvf) == 0) return D8ERR_INVALIDCALL;
    // Keeps each valid index within 16 bits: 65535 vertices means a highest index of 65534.
    if (!(options & DX_MESH_32BIT) && vertices > 65535) return D8ERR_INVALIDCALL;
    DxMesh* m = new DxMesh;
    // No reference is taken on the device, so it has to outlive the mesh.
    m->dev_ = dev;
    m->faces_ = faces;
    m->verts_ = vertices;
    m->fvf_ = fvf;
    m->options_ = options;
    uint32_t isz = (options & DX_MESH_32BIT) ? 4 : 2;
    // The index buffer is attempted only if the vertex buffer succeeded. Its size is three indices
    // a face, so 10 faces take 60 bytes with 16-bit indices and 120 with 32-bit ones.
    if (d8_Failed(dev->CreateVertexBuffer(vertices * d8_FvfSize(fvf), usageOf(options, false), fvf,
                                          poolOf(options, false), &m->vb_)) ||
        d8_Failed(dev->CreateIndexBuffer(faces * 3 * isz, usageOf(options, true),
                                         isz == 4 ? D8FMT_INDEX32 : D8FMT_INDEX16, poolOf(options, true), &m->ib_))) {
        // Drops the only reference, which runs the destructor; that skips buffers still null.
        m->Release();
        return D8ERR_OUTOFMEMORY;
    }
    // All faces start in subset 0, so a mesh whose ids are never set draws completely with
    // DrawSubset(0).
    m->attrs_.assign(faces, 0);
    *out = m;
    return D8_OK;
}

DxMesh::~DxMesh() {
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
}

// The count is held in a local because the members are gone after the delete.
uint32_t DxMesh::Release() {
    if (refs_ == 0) return 0;
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

uint32_t DxMesh::GetNumBytesPerVertex() const { return d8_FvfSize(fvf_); }

D8Result DxMesh::LockVertexBuffer(uint32_t flags, uint8_t** out) { return vb_->Lock(0, 0, out, flags); }
D8Result DxMesh::UnlockVertexBuffer() { return vb_->Unlock(); }
D8Result DxMesh::LockIndexBuffer(uint32_t flags, uint8_t** out) { return ib_->Lock(0, 0, out, flags); }
D8Result DxMesh::UnlockIndexBuffer() { return ib_->Unlock(); }
// Hands out the vector's own storage, so writes take effect at once and the unlock has nothing to
// do. Even a lock meant for reading drops the table, and DrawSubset then scans the ids until a new
// table is set or built.
D8Result DxMesh::LockAttributeBuffer(uint32_t, uint32_t** out) {
    if (!out) return D8ERR_INVALIDCALL;
    *out = attrs_.data();
    attrTable_.clear(); // ranges no longer known once the ids may change
    return D8_OK;
}
D8Result DxMesh::UnlockAttributeBuffer() { return D8_OK; }

// The caller must release the buffer it receives.
D8Result DxMesh::GetVertexBuffer(D8VertexBuffer** out) {
    if (!out) return D8ERR_INVALIDCALL;
    vb_->AddRef();
    *out = vb_;
    return D8_OK;
}
D8Result DxMesh::GetIndexBuffer(D8IndexBuffer** out) {
    if (!out) return D8ERR_INVALIDCALL;
    ib_->AddRef();
    *out = ib_;
    return D8_OK;
}

// The ranges are stored unchecked and DrawSubset follows them instead of the ids, so they must
// match the current face order. A count of 0 goes back to scanning the ids.
D8Result DxMesh::SetAttributeTable(const DxAttributeRange* table, uint32_t count) {
    attrTable_.assign(table, table + count);
    return D8_OK;
}

D8Result DxMesh::DrawSubset(uint32_t attrib) {
    dev_->SetVertexShader(fvf_);
    dev_->SetStreamSource(0, vb_, d8_FvfSize(fvf_));
    dev_->SetIndices(ib_, 0);
    if (!attrTable_.empty()) {
        // Drawing stops at the first range with this id, so the table should hold one range per
        // id. An id that isn't listed draws nothing and still succeeds.
        for (const DxAttributeRange& r : attrTable_)
            if (r.AttribId == attrib && r.FaceCount)
                return dev_->DrawIndexedPrimitive(D8PT_TRIANGLELIST, r.VertexStart, r.VertexCount, r.FaceStart * 3,
                                                  r.FaceCount);
        return D8_OK;
    }
    // Without a table: each run of faces with the attribute.
    D8Result res = D8_OK;
    // Ids 0, 1, 1, 0 drawn for subset 0 give two calls, one face from index 0 and one from index
    // 9. Scattered ids therefore cost extra draw calls, which sorting by attribute avoids.
    uint32_t f = 0;
    while (f < faces_) {
        if (attrs_[f] != attrib) { f++; continue; }
        uint32_t s = f;
        while (f < faces_ && attrs_[f] == attrib) f++;
        res = dev_->DrawIndexedPrimitive(D8PT_TRIANGLELIST, 0, verts_, s * 3, f - s);
        if (d8_Failed(res)) break;
    }
    return res;
}

D8Result DxMesh::CloneMeshFVF(uint32_t options, uint32_t fvf, D8Device* dev, DxMesh** out) const {
    if (out) *out = nullptr;
    if (!out) return D8ERR_INVALIDCALL;
    // A null device means the clone is made on this mesh's own device.
    if (!dev) dev = dev_;
    DxMesh* m = nullptr;
    D8Result r = dx_CreateMeshFVF(faces_, verts_, options, fvf, dev, &m);
    if (d8_Failed(r)) return r;
    // Vertices: copy each element that both formats have, zero the rest.
    uint32_t ss = d8_FvfSize(fvf_), ds = d8_FvfSize(fvf);
    // Fills off with the byte offset of each element, ~0u marking one the format lacks; off[5] is
    // where texture coordinates begin. Position, normal, diffuse and one texture set give 0, 12,
    // ~0u, 24, ~0u, 28.
    auto layout = [](uint32_t f, uint32_t* off) { // position, normal, psize, diffuse, specular, tex0
        uint32_t o = 0;
        off[0] = 0; o = (f & D8FVF_XYZRHW) ? 16 : (f & D8FVF_XYZ) ? 12 : 0;
        off[1] = (f & D8FVF_NORMAL) ? o : ~0u; if (f & D8FVF_NORMAL) o += 12;
        off[2] = (f & D8FVF_PSIZE) ? o : ~0u; if (f & D8FVF_PSIZE) o += 4;
        off[3] = (f & D8FVF_DIFFUSE) ? o : ~0u; if (f & D8FVF_DIFFUSE) o += 4;
        off[4] = (f & D8FVF_SPECULAR) ? o : ~0u; if (f & D8FVF_SPECULAR) o += 4;
        off[5] = o;
    };
    uint32_t so[6], dofs[6];
    layout(fvf_, so);
    layout(fvf, dofs);
    static const uint32_t sizes[5] = {12, 12, 4, 4, 4};
    uint32_t stex = (fvf_ & D8FVF_TEXCOUNT_MASK) >> D8FVF_TEXCOUNT_SHIFT, dtex = (fvf & D8FVF_TEXCOUNT_MASK) >> D8FVF_TEXCOUNT_SHIFT;
    const uint8_t* src = vb_->Data();
    uint8_t* dst = nullptr;
    m->vb_->Lock(0, 0, &dst, 0);
    for (uint32_t v = 0; v < verts_; v++) {
        const uint8_t* s = src + (size_t)v * ss;
        uint8_t* d = dst + (size_t)v * ds;
        uint32_t posS = (fvf_ & D8FVF_XYZRHW) ? 16 : 12, posD = (fvf & D8FVF_XYZRHW) ? 16 : 12;
        // The smaller position size is copied, so the fourth float goes over only when both
        // formats have it.
        std::memcpy(d, s, std::min(posS, posD));
        for (int k = 1; k < 5; k++)
            if (so[k] != ~0u && dofs[k] != ~0u) std::memcpy(d + dofs[k], s + so[k], sizes[k]);
        for (uint32_t t = 0; t < std::min(stex, dtex); t++) std::memcpy(d + dofs[5] + t * 8, s + so[5] + t * 8, 8);
    }
    m->vb_->Unlock();
    // Indices (widened or narrowed) and attributes.
    uint32_t sIs = ib_->Format() == D8FMT_INDEX32 ? 4 : 2, dIs = m->ib_->Format() == D8FMT_INDEX32 ? 4 : 2;
    uint8_t* di = nullptr;
    m->ib_->Lock(0, 0, &di, 0);
    for (uint32_t i = 0; i < faces_ * 3; i++) {
        // Narrowing loses nothing for valid indices, because creating the clone with 16-bit
        // indices already failed if there were too many vertices.
        uint32_t x = sIs == 4 ? ((const uint32_t*)ib_->Data())[i] : ((const uint16_t*)ib_->Data())[i];
        if (dIs == 4) ((uint32_t*)di)[i] = x;
        else ((uint16_t*)di)[i] = (uint16_t)x;
    }
    m->ib_->Unlock();
    // Faces keep their order in the clone, so both the ids and the ranges still apply.
    m->attrs_ = attrs_;
    m->attrTable_ = attrTable_;
    *out = m;
    return D8_OK;
}

// adj needs room for three entries a face; entry f * 3 + e belongs to the edge from corner e to
// the next corner.
D8Result DxMesh::GenerateAdjacency(float epsilon, uint32_t* adj) const {
    if (!adj) return D8ERR_INVALIDCALL;
    uint32_t stride = d8_FvfSize(fvf_), isz = ib_->Format() == D8FMT_INDEX32 ? 4 : 2;
    auto idx = [&](uint32_t i) { return isz == 4 ? ((const uint32_t*)ib_->Data())[i] : (uint32_t)((const uint16_t*)ib_->Data())[i]; };
    // Vertices with equal positions (within epsilon) share a representative.
    std::vector<uint32_t> rep(verts_);
    if (epsilon <= 0.0f) {
        // Exactly equal positions: one look-up each.
        std::map<std::tuple<float, float, float>, uint32_t> seen;
        for (uint32_t v = 0; v < verts_; v++) {
            const float* p = (const float*)(vb_->Data() + (size_t)v * stride);
            // emplace keeps an entry that already exists, so each later vertex at a position gets
            // the first one's number.
            rep[v] = seen.emplace(std::make_tuple(p[0], p[1], p[2]), v).first->second;
        }
    } else for (uint32_t v = 0; v < verts_; v++) {
        rep[v] = v;
        const float* p = (const float*)(vb_->Data() + (size_t)v * stride);
        for (uint32_t u = 0; u < v; u++) {
            const float* q = (const float*)(vb_->Data() + (size_t)u * stride);
            if (std::fabs(p[0] - q[0]) <= epsilon && std::fabs(p[1] - q[1]) <= epsilon && std::fabs(p[2] - q[2]) <= epsilon) {
                // Taking u's representative rather than u joins chains: at x = 0, 0.9 and 1.8 with
                // epsilon 1, all three share vertex 0 although the ends are 1.8 apart.
                rep[v] = rep[u];
                break;
            }
        }
    }
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> edges; // (a, b) -> face*3+edge
    for (uint32_t f = 0; f < faces_; f++)
        for (int e = 0; e < 3; e++) {
            uint32_t a = rep[idx(f * 3 + e)], b = rep[idx(f * 3 + (e + 1) % 3)];
            edges[{a, b}].push_back(f * 3 + e);
        }
    for (uint32_t i = 0; i < faces_ * 3; i++) adj[i] = 0xFFFFFFFFu;
    for (uint32_t f = 0; f < faces_; f++)
        for (int e = 0; e < 3; e++) {
            uint32_t a = rep[idx(f * 3 + e)], b = rep[idx(f * 3 + (e + 1) % 3)];
            // Two neighbours wound the same way run along their shared edge in opposite
            // directions, so the reversed pair is looked up. Faces (0,1,2) and (2,1,3) meet this
            // way: edge 1 of the first is (1,2), edge 0 of the second is (2,1).
            auto it = edges.find({b, a});
            if (it == edges.end()) continue;
            // When several faces share the edge, the lowest-numbered one other than f is taken.
            for (uint32_t other : it->second)
                if (other / 3 != f) { adj[f * 3 + e] = other / 3; break; }
        }
    return D8_OK;
}
