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

void d3_ReleaseAnimMesh(D3StockMesh* stock)
{
    if (stock) stock->animMesh = nullptr;
}

DxMesh* d3_GetAnimatedMesh(D3MeshInstance*, float* margin)
{
    if (margin) *margin = 0.0f;
    return nullptr;
}

// The DirectDraw client keeps no device textures yet.
void d3d_PreLoadTexture(const D3TextureEntry*) {}
