// Stock meshes: meshes loaded once and shared by name.
#pragma once
#include "units/d3/d3_types.h"

struct D3StockPoint {
    char name[64];
    D3Vector position;
    D3Vector rotation;
};

struct D3StockMesh {
    char name[64];
    void* vertices;
    int32_t vertexCount;
    void* faces;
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
    void* deviceMesh;
    void* animMesh;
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

void d3io_InitStock();              // empties the stock list
D3StockMesh* d3io_FindStock(const char* name);
void d3io_ReleaseStock(D3StockMesh* stock);
void d3io_DeleteStockObject(D3StockMesh* stock);
void d3io_ReleaseAllStock();
void d3io_AttachStockToObject(D3SceneObject* object, D3MeshInstance* instance, const char* name);
void d3io_AttachStock(D3SceneObject* object, D3MeshInstance* instance, const char* name);
float d3io_GetStockRadius(D3SceneObject* object, D3MeshInstance* instance);
void d3io_AppendStock(D3StockMesh* stock);   // appends a ready record to the list
