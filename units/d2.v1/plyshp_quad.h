// Shapes as textured quads: banks converted into texture atlases or square
// tiles, a queue of 1024 pre-transformed quads drawn in runs of equal
// textures, and quads drawn at once (fades, backgrounds).
#pragma once
#include <cstdint>

#include "platform/d3d8.h"

struct GfxSurface;
class DxRenderToSurface;

constexpr int PLY_QUEUE = 1024;
constexpr uint32_t PLY_FVF = 0x144; // position with rhw, diffuse, one texture pair

struct PlyVertex {
    float x, y, z, rhw;
    uint32_t color; // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(PlyVertex) == 28, "vertex layout");

struct PlyQuad {
    PlyVertex v[6];
    D8Texture* texture;
};

struct PlyCoord {
    float u, v;
    GfxSurface* tile;
};

struct PlyShape {
    uint16_t left, width, top, height;
    uint8_t header[24];   // second box and markers of the source shape (atlas shapes)
    int32_t tileCount;
    GfxSurface** tiles;
    int32_t coordCount;
    PlyCoord* coords;
    int32_t tileSize;
};

struct PlyBank {
    uint32_t hint;
    uint16_t count;
    uint16_t maxWidth, maxHeight;
    uint8_t animMode;
    uint16_t frameCount;
    PlyShape** shapes;
    int32_t mayCompress;
    uint16_t capacity;    // slots of shapes
};

struct PlyPlan {
    int32_t count;
    int32_t sides[512];
};

// Module settings and counters.
extern int32_t plyshp_Compress;      // tiles are made DXT5 while set
extern uint32_t plyshp_TileFormat;   // A1R5G5B5
extern int32_t plyshp_TileTextures;  // tile textures alive
extern int64_t plyshp_TileMemory;    // their memory
extern int32_t plyshp_QueueLength;
extern int32_t plyshp_FrameQuads;
extern PlyQuad plyshp_Queue[PLY_QUEUE];

int plyshp_Open();
void plyshp_Close();
int plyshp_ReleaseQuadBuffer();
int plyshp_RestoreQuadBuffer();

// Plans textures for n cells of w x h; appends to plan.
void plyshp_PlanTextures(int32_t n, int32_t w, int32_t h, PlyPlan* plan, int remainder);
PlyBank* plyshp_FromBank(const uint8_t* bank);
PlyShape* plyshp_FromSurface(int32_t x, int32_t y, int32_t w, int32_t h, GfxSurface* s, int32_t side);
void plyshp_FreeBank(PlyBank* bank);
void plyshp_Free(PlyShape* shape);
PlyShape* plyshp_GetShape(PlyBank* bank, int n);

// Writes a 24-bit shape into a locked surface: 32-bit pixels with edge alpha,
// or A1R5G5B5 pixels.
void plyshp_DrawShape(const uint8_t* shape, GfxSurface* s, int32_t x, int32_t y);
void plyshp_DrawShape16(const uint8_t* shape, GfxSurface* s, int32_t x, int32_t y);

PlyQuad* plyshp_DrawShapeAt(int32_t x, int32_t y, PlyShape* shape, float scale, uint8_t r, uint8_t g, uint8_t b);
PlyQuad* plyshp_DrawQuad(int32_t x, int32_t y, int32_t w, int32_t h, D8Texture* tex, const D8Rect* repeat);
// The surface's texture on a quad at x, y, w x h, its picture repeated every
// repeatW x repeatH pixels; null when the surface has no texture.
PlyQuad* plyshp_DrawSurfaceQuad(int32_t x, int32_t y, int32_t w, int32_t h, const GfxSurface* s, int32_t repeatW,
                                int32_t repeatH);
PlyQuad* plyshp_DrawTileQuad(float u, float v, int32_t tileW, int32_t tileH, GfxSurface* tile, int32_t x, int32_t y);
void plyshp_SetQuadColor(PlyQuad* q, uint8_t r, uint8_t g, uint8_t b);
void plyshp_SetQuadAlpha(PlyQuad* q, uint8_t alpha);
int plyshp_Flush(int first, DxRenderToSurface* rts, GfxSurface* dst);
void plyshp_ResetQueue();
void plyshp_DrawTextureNow(int32_t x, int32_t y, int32_t w, int32_t h, D8Texture* tex, float alpha);
void plyshp_DrawTextureRepeat(int32_t x, int32_t y, int32_t w, int32_t h, D8Texture* tex, float alpha);

// Six vertices over (x, y, w x scale, h x scale), white, texture 0..1.
void plyshp_BuildQuad(PlyQuad* q, float x, float y, float w, float h, float scale);
// Writes quads at the start of the quad vertex buffer (discarding it) and
// binds it as the stream; false when it cannot be locked.
bool plyshp_WriteQuads(const PlyQuad* quads, int count);

int shp_ShowShape(int32_t x, int32_t y, GfxSurface* s, PlyBank* bank, int n);
int shp_ShowShapeLight(int32_t x, int32_t y, GfxSurface* s, PlyShape* shape);
int shp_ShowShapeDark(int32_t x, int32_t y, GfxSurface* s, PlyBank* bank, int n);
int shp_ShowShapeBright(int32_t x, int32_t y, GfxSurface* s, PlyBank* bank, int n);
int shp_ShowShapeTinted(int32_t x, int32_t y, GfxSurface* s, PlyBank* bank, int n);
PlyQuad* shp_ShowShapeScaled(int32_t x, int32_t y, GfxSurface* s, PlyBank* bank, int n, float scale);
int shp_ShowShapeScaledEx(int32_t x, int32_t y, GfxSurface* s, PlyBank* bank, int n, float scale, int white);
