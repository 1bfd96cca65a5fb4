// The conversion rules that turn a read mesh file into engine geometry:
// vertex merge, coordinate change, material clean-up and order, texture
// coordinate transform, bounds, normals and the texture look-up.
#pragma once
#include "units/d3/d3_meshfile.h"
#include "units/d3/d3_types.h"

struct D3StockMesh;

struct D3IoConverted {
    int32_t vertexCount;
    int32_t faceCount;
    int32_t materialCount;
    D3IoVertex* vertices;       // vertexCount + 8: the box corners follow
    D3IoFace* faces;
    D3IoMaterial* materials;
    float radius;
};

struct D3IoBounds {
    float radius;
    float diagonal;
    D3Vector centre;
    float centreRadius;
    D3Vector corners[8];
    int hasBox;
};

// Steps 1 to 6; merge 0 keeps every vertex (animated meshes). fastTags picks
// the allocation tags of the fast-chunk writer. 0 when memory ran out.
int d3io_Convert(const D3MeshReadBuffer* b, int merge, int fastTags, D3IoConverted* out);
void d3io_FreeConverted(D3IoConverted* c);
// Removes vertices within 0.001 of an earlier kept one in x, y and z; returns the new count.
int d3io_MergeVertices(D3IoVertex* vertices, int count, D3IoFace* faces, int faceCount);
// Radius, box (its corners written behind the vertices, which need count + 8 records).
void d3io_ComputeBounds(D3IoVertex* vertices, int count, D3IoBounds* out);
void d3io_ComputeNormals(D3IoVertex* vertices, int count, D3IoFace* faces, int faceCount);
// Texture-set table and material textures (steps 7 and 8): the stock takes the
// table when it fits, else gets one default set; faces get their texture index.
void d3io_ApplyTextures(D3StockMesh* stock, D3IoFace* faces, int faceCount, const D3IoMaterial* materials,
                        int materialCount, char (*table)[64], int setCount, int tableMaterials,
                        int fromFastChunk, const char* defaultTag);
