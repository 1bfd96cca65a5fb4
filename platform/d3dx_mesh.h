// Meshes over the device stand-in: a vertex buffer, a 16-bit (or 32-bit)
// index buffer and one attribute id a face, drawn subset by subset.
// Creation, locking, cloning and drawing live in d3dx_mesh.cpp; welding and
// optimising are the mesh module's (d3dx_mesh_ops.cpp).
#pragma once
#include "platform/d3d8.h"

enum : uint32_t {
    DX_MESH_32BIT = 0x001,
    DX_MESH_VB_SYSTEMMEM = 0x008,
    DX_MESH_VB_MANAGED = 0x010,
    DX_MESH_VB_WRITEONLY = 0x040,
    DX_MESH_VB_DYNAMIC = 0x080,
    DX_MESH_IB_SYSTEMMEM = 0x100,
    DX_MESH_IB_MANAGED = 0x200,
    DX_MESH_IB_WRITEONLY = 0x400,
    DX_MESH_IB_DYNAMIC = 0x800,
    DX_MESH_SYSTEMMEM = DX_MESH_VB_SYSTEMMEM | DX_MESH_IB_SYSTEMMEM,
    DX_MESH_MANAGED = DX_MESH_VB_MANAGED | DX_MESH_IB_MANAGED,
    DX_MESH_WRITEONLY = DX_MESH_VB_WRITEONLY | DX_MESH_IB_WRITEONLY,
    DX_MESH_DYNAMIC = DX_MESH_VB_DYNAMIC | DX_MESH_IB_DYNAMIC,
};
// Optimise flags.
enum : uint32_t {
    DX_MESHOPT_COMPACT = 0x01000000,
    DX_MESHOPT_ATTRSORT = 0x02000000,
    DX_MESHOPT_VERTEXCACHE = 0x04000000,
    DX_MESHOPT_STRIPREORDER = 0x08000000,
    DX_MESHOPT_IGNOREVERTS = 0x10000000,
};
// Weld tolerances: position, blend weights, normal, ..., texture sets.
struct DxWeldEpsilons {
    float Position, BlendWeights, Normal, PSize, Specular, Diffuse;
    float Texcoord[8];
};
enum : uint32_t { DX_WELD_ALLOWMODIFY = 0x1, DX_WELD_PARTIALMATCHES = 0x2, DX_WELD_EPSILONS = 0x4 };

struct DxAttributeRange { uint32_t AttribId, FaceStart, FaceCount, VertexStart, VertexCount; };

class DxMesh {
public:
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release();
    uint32_t GetNumFaces() const { return faces_; }
    uint32_t GetNumVertices() const { return verts_; }
    uint32_t GetFVF() const { return fvf_; }
    uint32_t GetOptions() const { return options_; }
    uint32_t GetNumBytesPerVertex() const;
    D8Device* GetDevice() const { return dev_; }
    D8Result LockVertexBuffer(uint32_t flags, uint8_t** out);
    D8Result UnlockVertexBuffer();
    D8Result LockIndexBuffer(uint32_t flags, uint8_t** out);
    D8Result UnlockIndexBuffer();
    D8Result LockAttributeBuffer(uint32_t flags, uint32_t** out);
    D8Result UnlockAttributeBuffer();
    // The buffers themselves (a reference added).
    D8Result GetVertexBuffer(D8VertexBuffer** out);
    D8Result GetIndexBuffer(D8IndexBuffer** out);
    // Draws the faces whose attribute is attrib (through the attribute
    // table when the mesh was optimised with attribute sorting).
    D8Result DrawSubset(uint32_t attrib);
    D8Result CloneMeshFVF(uint32_t options, uint32_t fvf, D8Device* dev, DxMesh** out) const;
    // Three entries a face: the neighbouring face across each edge, or
    // 0xFFFFFFFF. Edges are matched by vertex positions within epsilon.
    D8Result GenerateAdjacency(float epsilon, uint32_t* adjacency) const;
    // Reorders faces (and vertices) in place; see d3dx_mesh_ops.cpp.
    D8Result OptimizeInplace(uint32_t flags, const uint32_t* adjacencyIn, uint32_t* adjacencyOut,
                             uint32_t* faceRemap, void* vertexRemap);
    const std::vector<DxAttributeRange>& AttributeTable() const { return attrTable_; }
    D8Result SetAttributeTable(const DxAttributeRange* table, uint32_t count);

private:
    DxMesh() = default;
    ~DxMesh();
    D8Device* dev_ = nullptr;
    uint32_t faces_ = 0, verts_ = 0, fvf_ = 0, options_ = 0;
    D8VertexBuffer* vb_ = nullptr;
    D8IndexBuffer* ib_ = nullptr;
    std::vector<uint32_t> attrs_;
    std::vector<DxAttributeRange> attrTable_;
    uint32_t refs_ = 1;
    friend D8Result dx_CreateMeshFVF(uint32_t, uint32_t, uint32_t, uint32_t, D8Device*, DxMesh**);
    friend D8Result dx_WeldVertices(DxMesh*, uint32_t, const DxWeldEpsilons*, const uint32_t*,
                                    uint32_t*, uint32_t*, void*);
    friend struct DxMeshOps;
};

D8Result dx_CreateMeshFVF(uint32_t faces, uint32_t vertices, uint32_t options, uint32_t fvf,
                          D8Device* dev, DxMesh** out);
// Merges vertices that are equal within the tolerances (all 0: exactly
// equal) and rewrites the indices; fills the adjacency of the result.
// See d3dx_mesh_ops.cpp.
D8Result dx_WeldVertices(DxMesh* mesh, uint32_t flags, const DxWeldEpsilons* eps,
                         const uint32_t* adjacencyIn, uint32_t* adjacencyOut, uint32_t* faceRemap,
                         void* vertexRemap);
