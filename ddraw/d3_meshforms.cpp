// What the engine asks of device meshes, in the DirectDraw client: it keeps none,
// so the stock's own points serve and no animation mesh is made.
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"

bool d3_ReadDeviceMesh(D3StockMesh*, std::vector<D3Vector>& points, std::vector<int>& faces)
{
    points.clear();
    faces.clear();
    return false;
}

DxMesh* d3_CreateAnimMesh(D3StockMesh*) { return nullptr; }

// As without a device: no device mesh, and the stock keeps no position copies of it.
void d3io_CreateDeviceMesh(D3StockMesh*) {}
void d3io_ReleaseDeviceMesh(D3StockMesh*) {}

void d3_ReleaseAnimMesh(D3StockMesh* stock)
{
    if (stock) stock->animMesh = nullptr;
}

DxMesh* d3_GetAnimatedMesh(D3MeshInstance*, float* margin)
{
    if (margin) *margin = 0.0f;
    return nullptr;
}

// The DirectDraw client keeps no device textures yet: the table's entries stay without one.
void d3d_LoadEntryTexture(D3TextureEntry* e, const char*, uint8_t, bool) { e->texture = nullptr; }
void d3d_CreateEntryTexture(D3TextureEntry* e, uint32_t, uint32_t, uint32_t, uint8_t) { e->texture = nullptr; }
void d3d_ReleaseEntryTexture(D3TextureEntry*) {}
void d3d_PreLoadTexture(const D3TextureEntry*) {}
