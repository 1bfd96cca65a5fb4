// Mesh welding and optimising. Welding merges equal vertices and drops the
// copies; optimising sorts faces by attribute (building the attribute table)
// and drops unused vertices; the vertex-cache order is the face order kept
// by the sort.
#include "platform/d3dx_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <string>

// Rewrites the vertex, index and attribute data of an existing mesh, through a helper struct that
// the mesh class befriends so that free functions can reach its private buffers. Welding finds a
// representative for each vertex, shrinks the vertex buffer to the representatives and then
// redirects the indices. Optimising sorts faces by attribute, renumbers vertices by first use and
// rebuilds the attribute table from the new order. Both fill the output adjacency last, because it
// is computed from the finished buffers. The remap arrays they return give the old number for each
// new position.
struct DxMeshOps {
    static uint32_t index(const DxMesh* m, uint32_t i) {
        return m->ib_->Format() == D8FMT_INDEX32 ? ((const uint32_t*)m->ib_->Data())[i]
                                                 : (uint32_t)((const uint16_t*)m->ib_->Data())[i];
    }
    static void setIndex(DxMesh* m, uint32_t i, uint32_t v) {
        uint8_t* p = nullptr;
        m->ib_->Lock(0, 0, &p, 0);
        if (m->ib_->Format() == D8FMT_INDEX32) ((uint32_t*)p)[i] = v;
        else ((uint16_t*)p)[i] = (uint16_t)v;
        m->ib_->Unlock();
    }
    static uint8_t* vertices(DxMesh* m) {
        uint8_t* p = nullptr;
        m->vb_->Lock(0, 0, &p, 0);
        m->vb_->Unlock();
        return p;
    }
    static std::vector<uint32_t>& attrs(DxMesh* m) { return m->attrs_; }
    static D8VertexBuffer* vb(DxMesh* m) { return m->vb_; }
    static D8IndexBuffer* ib(DxMesh* m) { return m->ib_; }
    // Takes over the caller's reference to vb and drops the one on the old buffer, so anything
    // needed from the old buffer has to be copied beforehand. The indices aren't adjusted here;
    // the caller must rewrite them.
    static void replaceVertices(DxMesh* m, D8VertexBuffer* vb, uint32_t count) {
        m->vb_->Release();
        m->vb_ = vb;
        m->verts_ = count;
    }
    static std::vector<DxAttributeRange>& table(DxMesh* m) { return m->attrTable_; }
};

D8Result dx_WeldVertices(DxMesh* mesh, uint32_t flags, const DxWeldEpsilons* eps, const uint32_t*,
                         uint32_t* adjacencyOut, uint32_t* faceRemap, void* vertexRemap) {
    if (!mesh) return D8ERR_INVALIDCALL;
    uint32_t stride = mesh->GetNumBytesPerVertex(), n = mesh->GetNumVertices(), faces = mesh->GetNumFaces();
    uint8_t* vb = DxMeshOps::vertices(mesh);
    // Tolerances count only when the flag is set and at least one is not zero; otherwise vertices
    // must match exactly.
    bool exact = true;
    if (eps && (flags & DX_WELD_EPSILONS)) {
        const float* e = &eps->Position;
        for (size_t i = 0; i < sizeof(DxWeldEpsilons) / sizeof(float); i++)
            if (e[i] != 0.0f) exact = false;
    }
    std::vector<uint32_t> rep(n);
    if (exact) {
        std::map<std::string, uint32_t> seen;
        for (uint32_t v = 0; v < n; v++) {
            // The key is the vertex's raw bytes, so all its elements must agree and 0.0 differs
            // from -0.0.
            std::string key((const char*)vb + (size_t)v * stride, stride);
            auto it = seen.emplace(key, v).first;
            rep[v] = it->second;
        }
    } else {
        float tol = eps->Position;
        for (uint32_t v = 0; v < n; v++) {
            rep[v] = v;
            const float* p = (const float*)(vb + (size_t)v * stride);
            for (uint32_t u = 0; u < v; u++) {
                // Comparing only with representatives stops drift along a chain: positions 0, 0.9
                // and 1.8 with tolerance 1 leave 0 and 1.8 as separate vertices.
                if (rep[u] != u) continue;
                const float* q = (const float*)(vb + (size_t)u * stride);
                bool same = true;
                for (uint32_t k = 0; k < stride / 4 && same; k++)
                    same = std::fabs(p[k] - q[k]) <= (k < 3 ? tol : eps->Normal + 1e-6f);
                if (same) { rep[v] = u; break; }
            }
        }
    }
    // The vertices left are the first of each kind, in their old order.
    std::vector<uint32_t> newOf(n, ~0u), oldOf;
    // With rep 0, 0, 2, 0 the kept vertices are 0 and 2, so oldOf is {0, 2} and newOf maps 0 to 0
    // and 2 to 1.
    for (uint32_t v = 0; v < n; v++)
        if (rep[v] == v) { newOf[v] = (uint32_t)oldOf.size(); oldOf.push_back(v); }
    // If nothing merged, the existing buffer stays. If the smaller buffer can't be created, the
    // function returns before the mesh has been changed.
    if (oldOf.size() < n) {
        D8VertexBuffer* old = DxMeshOps::vb(mesh);
        D8VertexBuffer* fresh = nullptr;
        if (d8_Failed(mesh->GetDevice()->CreateVertexBuffer((uint32_t)oldOf.size() * stride, old->Usage(), old->Fvf(),
                                                            old->Pool(), &fresh)))
            return D8ERR_OUTOFMEMORY;
        uint8_t* p = nullptr;
        fresh->Lock(0, 0, &p, 0);
        // The copy must come before replaceVertices, which releases the buffer being read.
        for (size_t i = 0; i < oldOf.size(); i++) std::memcpy(p + i * stride, old->Data() + (size_t)oldOf[i] * stride, stride);
        fresh->Unlock();
        DxMeshOps::replaceVertices(mesh, fresh, (uint32_t)oldOf.size());
    }
    uint8_t* ip = nullptr;
    DxMeshOps::ib(mesh)->Lock(0, 0, &ip, 0);
    bool wide = DxMeshOps::ib(mesh)->Format() == D8FMT_INDEX32;
    for (uint32_t i = 0; i < faces * 3; i++) {
        uint32_t v = wide ? ((uint32_t*)ip)[i] : ((uint16_t*)ip)[i];
        // A representative is always a kept vertex, so newOf has a real number for it. n is still
        // the count from before welding, which is what the old indices refer to.
        uint32_t nv = v < n ? newOf[rep[v]] : v;
        if (wide) ((uint32_t*)ip)[i] = nv;
        else ((uint16_t*)ip)[i] = (uint16_t)nv;
    }
    DxMeshOps::ib(mesh)->Unlock();
    // Welding neither drops nor moves faces, so the face remap is the identity.
    if (faceRemap) std::iota(faceRemap, faceRemap + faces, 0u);
    if (vertexRemap) {
        // Each new vertex's old index; the places of dropped ones stay unused.
        std::vector<uint32_t> map(n, 0xFFFFFFFFu);
        std::copy(oldOf.begin(), oldOf.end(), map.begin());
        // The caller's array must hold one 32-bit entry for each vertex there was before welding,
        // not just for those kept.
        std::memcpy(vertexRemap, map.data(), n * 4);
    }
    // Adjacency compares positions alone, so faces still count as neighbours where their vertices
    // stayed apart over another element.
    if (adjacencyOut) mesh->GenerateAdjacency(0.0f, adjacencyOut);
    return D8_OK;
}

D8Result DxMesh::OptimizeInplace(uint32_t flags, const uint32_t*, uint32_t* adjacencyOut, uint32_t* faceRemap,
                                 void* vertexRemap) {
    std::vector<uint32_t> order(faces_);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<uint32_t>& at = attrs_;
    // A stable sort keeps the earlier order inside each attribute. Ids 1, 0, 1, 0 give the order
    // 1, 3, 0, 2, where each entry is the old face now at that place.
    if (flags & (DX_MESHOPT_ATTRSORT | DX_MESHOPT_VERTEXCACHE | DX_MESHOPT_STRIPREORDER))
        std::stable_sort(order.begin(), order.end(), [&at](uint32_t a, uint32_t b) { return at[a] < at[b]; });
    std::vector<uint32_t> idx(faces_ * 3), nat(faces_);
    for (uint32_t f = 0; f < faces_; f++) {
        // Indices are gathered into a separate array because the faces are being permuted; writing
        // straight back would overwrite ones not yet read.
        for (int k = 0; k < 3; k++) idx[f * 3 + k] = DxMeshOps::index(this, order[f] * 3 + k);
        nat[f] = at[order[f]];
    }
    std::vector<uint32_t> vmap(verts_);
    std::iota(vmap.begin(), vmap.end(), 0u);
    if (flags & (DX_MESHOPT_COMPACT | DX_MESHOPT_ATTRSORT | DX_MESHOPT_VERTEXCACHE)) {
        // Vertices in first-use order; unused ones go to the end.
        std::vector<uint32_t> newOf(verts_, ~0u), oldOf;
        // Corners using vertices 4, 2, 7 in that order renumber them 0, 1, 2. ~0u marks a vertex
        // not seen yet.
        for (uint32_t i : idx)
            if (newOf[i] == ~0u) { newOf[i] = (uint32_t)oldOf.size(); oldOf.push_back(i); }
        for (uint32_t v = 0; v < verts_; v++)
            if (newOf[v] == ~0u) { newOf[v] = (uint32_t)oldOf.size(); oldOf.push_back(v); }
        uint32_t stride = d8_FvfSize(fvf_);
        // The vertices move within the same buffer, so a full copy is the source; otherwise a slot
        // could be overwritten before it was read.
        std::vector<uint8_t> copy(vb_->Data(), vb_->Data() + (size_t)verts_ * stride);
        uint8_t* p = nullptr;
        vb_->Lock(0, 0, &p, 0);
        for (uint32_t v = 0; v < verts_; v++) std::memcpy(p + (size_t)v * stride, copy.data() + (size_t)oldOf[v] * stride, stride);
        vb_->Unlock();
        // The indices must follow the vertices to their new places, and the ranges below are
        // measured on these new numbers.
        for (uint32_t& i : idx) i = newOf[i];
        vmap = oldOf;
    }
    for (uint32_t i = 0; i < faces_ * 3; i++) DxMeshOps::setIndex(this, i, idx[i]);
    attrs_ = nat;
    // Attribute table: one range per attribute value.
    attrTable_.clear();
    for (uint32_t f = 0; f < faces_;) {
        uint32_t s = f, lo = ~0u, hi = 0;
        while (f < faces_ && attrs_[f] == attrs_[s]) {
            for (int k = 0; k < 3; k++) { lo = std::min(lo, idx[f * 3 + k]); hi = std::max(hi, idx[f * 3 + k]); }
            f++;
        }
        // VertexStart is the lowest index the run uses and VertexCount spans up to the highest:
        // indices from 4 to 9 give 4 and 6.
        attrTable_.push_back({attrs_[s], s, f - s, lo, hi - lo + 1});
    }
    // The caller's arrays need one 32-bit entry per face and per vertex.
    if (faceRemap) std::memcpy(faceRemap, order.data(), faces_ * 4);
    if (vertexRemap) std::memcpy(vertexRemap, vmap.data(), verts_ * 4);
    if (adjacencyOut) GenerateAdjacency(0.0f, adjacencyOut);
    return D8_OK;
}
