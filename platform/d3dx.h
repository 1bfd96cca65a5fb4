// Helpers over the device stand-in: matrices, vectors and planes
// (row-vector convention), textures from BMP bytes in memory, texture
// creation and filtering, surface loading, render-to-surface drawers, the
// debug font and saving a surface as a BMP file. Meshes are in d3dx_mesh.h.
#pragma once
#include "platform/d3d8.h"

// ---------------------------------------------------------------------------
// Matrices. Every function returns its out argument.
D8Matrix* dx_MatrixIdentity(D8Matrix* out);
// out = a x b (a applied first). out may alias a or b.
D8Matrix* dx_MatrixMultiply(D8Matrix* out, const D8Matrix* a, const D8Matrix* b);
// Null when the matrix cannot be inverted; det may be null.
D8Matrix* dx_MatrixInverse(D8Matrix* out, float* det, const D8Matrix* m);
D8Matrix* dx_MatrixTranspose(D8Matrix* out, const D8Matrix* m);
D8Matrix* dx_MatrixTranslation(D8Matrix* out, float x, float y, float z);
D8Matrix* dx_MatrixScaling(D8Matrix* out, float x, float y, float z);
D8Matrix* dx_MatrixRotationX(D8Matrix* out, float angle);
D8Matrix* dx_MatrixRotationY(D8Matrix* out, float angle);
D8Matrix* dx_MatrixRotationZ(D8Matrix* out, float angle);
D8Matrix* dx_MatrixRotationAxis(D8Matrix* out, const D8Vec3* axis, float angle);
D8Matrix* dx_MatrixRotationYawPitchRoll(D8Matrix* out, float yaw, float pitch, float roll);
// Left-handed perspective: fovy in radians, aspect = width / height.
D8Matrix* dx_MatrixPerspectiveFovLH(D8Matrix* out, float fovy, float aspect, float zn, float zf);
D8Matrix* dx_MatrixOrthoLH(D8Matrix* out, float w, float h, float zn, float zf);
D8Matrix* dx_MatrixOrthoOffCenterLH(D8Matrix* out, float l, float r, float b, float t, float zn,
                                    float zf);
D8Matrix* dx_MatrixLookAtLH(D8Matrix* out, const D8Vec3* eye, const D8Vec3* at, const D8Vec3* up);
// Reflection in a plane (normalised first).
D8Matrix* dx_MatrixReflect(D8Matrix* out, const D8Plane* plane);

// ---------------------------------------------------------------------------
// Vectors.
float dx_Vec3Length(const D8Vec3* v);
float dx_Vec3Dot(const D8Vec3* a, const D8Vec3* b);
D8Vec3* dx_Vec3Cross(D8Vec3* out, const D8Vec3* a, const D8Vec3* b);
D8Vec3* dx_Vec3Normalize(D8Vec3* out, const D8Vec3* v);
// Point through the matrix, divided by w.
D8Vec3* dx_Vec3TransformCoord(D8Vec3* out, const D8Vec3* v, const D8Matrix* m);
// Direction through the upper 3 x 3.
D8Vec3* dx_Vec3TransformNormal(D8Vec3* out, const D8Vec3* v, const D8Matrix* m);
D8Vec4* dx_Vec3Transform(D8Vec4* out, const D8Vec3* v, const D8Matrix* m);

// ---------------------------------------------------------------------------
// Planes (a x + b y + c z + d = 0).
D8Plane* dx_PlaneFromPoints(D8Plane* out, const D8Vec3* p1, const D8Vec3* p2, const D8Vec3* p3);
D8Plane* dx_PlaneFromPointNormal(D8Plane* out, const D8Vec3* p, const D8Vec3* n);
D8Plane* dx_PlaneNormalize(D8Plane* out, const D8Plane* p);
// Plane through a matrix; m is the inverse transpose of the point transform.
D8Plane* dx_PlaneTransform(D8Plane* out, const D8Plane* p, const D8Matrix* m);
float dx_PlaneDotCoord(const D8Plane* p, const D8Vec3* v);
float dx_PlaneDotNormal(const D8Plane* p, const D8Vec3* v);
// Null when the line runs parallel to the plane.
D8Vec3* dx_PlaneIntersectLine(D8Vec3* out, const D8Plane* p, const D8Vec3* a, const D8Vec3* b);

// ---------------------------------------------------------------------------
// Textures.
constexpr uint32_t DX_DEFAULT = 0xFFFFFFFFu;
enum : uint32_t {
    DX_FILTER_NONE = 1, DX_FILTER_POINT = 2, DX_FILTER_LINEAR = 3, DX_FILTER_TRIANGLE = 4,
    DX_FILTER_BOX = 5,
};
struct DxImageInfo { uint32_t Width, Height, Depth, MipLevels, Format; };

// Creates a texture from the bytes of a BMP file (1, 4, 8, 24 or 32 bits,
// uncompressed or RLE8). width/height DX_DEFAULT or 0: the file's size.
// mipLevels 0 or DX_DEFAULT: a full chain. Texels equal to colorKey
// (0xAARRGGBB, compared with alpha 0xFF for opaque files) become 0.
D8Result dx_CreateTextureFromFileInMemoryEx(D8Device* dev, const void* data, uint32_t size,
                                            uint32_t width, uint32_t height, uint32_t mipLevels,
                                            uint32_t usage, uint32_t format, uint32_t pool,
                                            uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                            DxImageInfo* info, void* palette, D8Texture** out);
// Reads only the header of BMP bytes.
D8Result dx_GetImageInfoFromFileInMemory(const void* data, uint32_t size, DxImageInfo* info);
D8Result dx_CreateTexture(D8Device* dev, uint32_t width, uint32_t height, uint32_t mipLevels,
                          uint32_t usage, uint32_t format, uint32_t pool, D8Texture** out);
// Rebuilds the levels below srcLevel from it (box filter).
D8Result dx_FilterTexture(D8Texture* tex, const void* palette, uint32_t srcLevel, uint32_t filter);
// Copies a rectangle of one surface into one of another, converting the
// format and scaling (point or box filter). Null rectangles: the whole surface.
D8Result dx_LoadSurfaceFromSurface(D8Surface* dst, const void* dstPalette, const D8Rect* dstRect,
                                   D8Surface* src, const void* srcPalette, const D8Rect* srcRect,
                                   uint32_t filter, uint32_t colorKey);
// Copies pixels in memory (0xAARRGGBB rows) into a surface rectangle.
D8Result dx_LoadSurfaceFromArgb(D8Surface* dst, const D8Rect* dstRect, const uint32_t* argb,
                                uint32_t width, uint32_t height);
// Writes a surface as a 24-bit BMP file (through a temporary name).
D8Result dx_SaveSurfaceToBMP(const char* path, D8Surface* surface);

// ---------------------------------------------------------------------------
// Render-to-surface: draws into a surface (a render-target texture level or
// an image surface) between BeginScene and EndScene.
class DxRenderToSurface {
public:
    uint32_t Release();
    D8Result BeginScene(D8Surface* target, const D8Viewport* viewport);
    D8Result EndScene();
    D8Result OnLostDevice();
    D8Result OnResetDevice();
    void GetDesc(uint32_t* w, uint32_t* h, uint32_t* format, bool* depth, uint32_t* depthFormat) const;
    uint32_t Scenes() const { return scenes_; }
private:
    DxRenderToSurface() = default;
    ~DxRenderToSurface();
    D8Device* dev_ = nullptr;
    uint32_t w_ = 0, h_ = 0, format_ = 0, depthFormat_ = 0;
    bool depth_ = false, lost_ = false, active_ = false;
    D8Surface* depthSurface_ = nullptr;
    D8Surface* oldTarget_ = nullptr;
    D8Surface* oldDepth_ = nullptr;
    D8Surface* target_ = nullptr;
    D8Viewport oldVp_{};
    uint32_t scenes_ = 0;
    uint32_t refs_ = 1;
    friend D8Result dx_CreateRenderToSurface(D8Device*, uint32_t, uint32_t, uint32_t, bool, uint32_t,
                                             DxRenderToSurface**);
};
D8Result dx_CreateRenderToSurface(D8Device* dev, uint32_t width, uint32_t height, uint32_t format,
                                  bool depth, uint32_t depthFormat, DxRenderToSurface** out);

// ---------------------------------------------------------------------------
// The debug font: a built-in variable-width bitmap font drawn as
// pre-transformed quads.
enum : uint32_t { DX_DT_LEFT = 0, DX_DT_TOP = 0, DX_DT_SINGLELINE = 0x20, DX_DT_NOCLIP = 0x100,
                  DX_DT_CALCRECT = 0x400 };
class DxFont {
public:
    uint32_t Release();
    // Draws count characters (-1: up to the terminator) into the rectangle;
    // returns the height drawn in pixels, 0 on failure.
    int32_t DrawText(const char* text, int32_t count, D8Rect* rect, uint32_t format, uint32_t color);
    D8Result OnLostDevice();
    D8Result OnResetDevice();
    bool Lost() const { return lost_; }
    // Width of a text in pixels.
    int32_t TextWidth(const char* text, int32_t count) const;
    uint32_t Draws() const { return draws_; }
private:
    DxFont() = default;
    ~DxFont();
    D8Device* dev_ = nullptr;
    D8Texture* glyphs_ = nullptr;
    bool lost_ = false;
    uint32_t draws_ = 0;
    uint32_t refs_ = 1;
    friend D8Result dx_CreateStockFont(D8Device*, DxFont**);
};
// The font that stands in for the system's variable-width ANSI font.
D8Result dx_CreateStockFont(D8Device* dev, DxFont** out);
