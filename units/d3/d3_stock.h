// Stock meshes: meshes loaded once and shared by name.
#pragma once
#include <vector>

#include "units/d3/d3_meshfile.h"
#include "units/d3/d3_types.h"

class DxMesh;

struct D3StockPoint {
    char name[64];
    D3Vector position;
    D3Vector rotation;
};

struct D3StockMesh {
    char name[64];
    D3IoVertex* vertices;           // vertexCount + 8 (the box corners); only while prepared
    int32_t vertexCount;
    D3IoFace* faces;                // only while prepared
    int32_t faceCount;
    D3Vector centre;
    D3StockPoint points[4];
    float radius;
    float diagonal;
    float centreRadius;
    int32_t references;
    int32_t materialCount;
    int32_t setCount;
    void (*release)(D3StockMesh* stock);
    D3MeshInstance* (*worldBox)(D3SceneObject* object, D3MeshInstance* instance, const D3Matrix* m);
    float (*getRadius)(D3SceneObject* object, D3MeshInstance* instance);
    D3StockMesh* next;
    D3StockMesh* prev;
    char (*setNames)[64];
    D3Vector corners[8];
    DxMesh* deviceMesh;
    DxMesh* animMesh;
    float mirrorPlane[4];
    float* positions;
    uint16_t* indices;
    D3TextureEntry** textures;
    int32_t* faceMaterials;
    float* faceUVs;
    int32_t expandedCount;
    float* expandedUVs;
    uint16_t* expandedIndices;
    uint8_t* vertexRepeat;
    uint8_t pointCount;
    uint8_t flags;
};

// Stock flags.
enum : uint8_t { D3IO_COUNTED = 0x01, D3IO_ANIMATED = 0x02, D3IO_MIRROR = 0x04 };

// Level-of-detail mode: 2 loads the lowest-detail variant of each mesh, 4 (and 0) the full one.
enum { d3io_LOD_LOW = 2, d3io_LOD_HIGH = 4 };
extern int d3io_LODMode;

void d3io_InitStock();              // empties the stock list
D3StockMesh* d3io_FindStock(const char* name);
D3StockMesh* d3io_FirstStock();      // the head of the stock list
void d3io_ReleaseStock(D3StockMesh* stock);
void d3io_DeleteStockObject(D3StockMesh* stock);
void d3io_ReleaseAllStock();
void d3io_AttachStockToObject(D3SceneObject* object, D3MeshInstance* instance, const char* name);
void d3io_AttachStock(D3SceneObject* object, D3MeshInstance* instance, const char* name);
float d3io_GetStockRadius(D3SceneObject* object, D3MeshInstance* instance);
void d3io_AppendStock(D3StockMesh* stock);   // appends a ready record to the list

// The file of that name and extension anywhere below the 3D data folder; the
// path lives in a buffer that the next call overwrites.
const char* d3io_FindFile(const char* name, const char* extension);
// Names under which a mesh is loaded (level of detail); the outputs hold 128 bytes.
int d3io_LodName(const char* fileName, const char* stockName, char* fileOut, char* stockOut);
D3StockMesh* d3io_LoadStock(const char* fileName, const char* stockName);
D3StockMesh* d3io_LoadStockNoRef(const char* fileName, const char* stockName);
D3StockMesh* d3io_LoadStockFile(const char* fileName, const char* stockName);
D3StockMesh* d3io_LoadBGF(const char* path, const char* stockName, char (*table)[64], int setCount,
                          int tableMaterials);
// The in-memory conversion of a mesh file into a prepared stock (not listed).
D3StockMesh* d3io_LoadBGIStock(const char* path, const char* stockName, char (*table)[64], int setCount,
                               int tableMaterials, int isStatic);
void d3io_PrepareStock(D3StockMesh* stock, int computeNormals);
// The drawing library's: the stock's device mesh (and its position and index copies)
// made from its faces, and released (the stock is freed after).
void d3io_CreateDeviceMesh(D3StockMesh* stock);
void d3io_ReleaseDeviceMesh(D3StockMesh* stock);
// The object-space points and faces of the stock's device mesh; false without one
// (the DirectDraw client keeps no device meshes).
bool d3_ReadDeviceMesh(D3StockMesh* stock, std::vector<D3Vector>& points, std::vector<int>& faces);
void d3io_GenerateVertexExpandedMesh(D3StockMesh* stock);
