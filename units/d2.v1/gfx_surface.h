// Surfaces of the 2D interface: pictures on device textures, image
// surfaces or wrapped device surfaces; locking, clearing, blits and pixels.
#pragma once
#include <cstdint>

#include "platform/d3d8.h"

class DxRenderToSurface;

// Kind flags of gfx_CreateSurface.
enum : uint32_t {
    GFX_SCREENFORMAT = 0x01,
    GFX_INTERFACE = 0x02,
    GFX_EXTERNAL = 0x04,
    GFX_WINDOW = 0x08,
    GFX_RENDERTARGET = 0x10,
    GFX_IMAGE = 0x20,
};

// The two 32-bit pixel formats a surface's format names (A8R8G8B8 and X8R8G8B8).
enum : uint32_t { GFX_FORMAT_ARGB32 = 21, GFX_FORMAT_XRGB32 = 22 };

struct GfxSurface {
    uint32_t kind;
    int32_t width, height;
    int32_t pitch;
    int32_t pitchPixels;
    uint8_t bpp;
    uint8_t* pixels;
    D8Texture* texture;
    D8Surface* level;
    uint32_t format;
    int32_t clipLeft, clipTop, clipRight, clipBottom;
    int32_t locked;
    int32_t external;
    int32_t noDeviceCopy;
    int32_t tileRefs;
    int32_t memSize;
    int32_t lockable;
    int32_t allocWidth, allocHeight;
};

// Device capabilities the surfaces and the texture tiles follow; d2_Open
// copies them from the device.
struct GfxCaps {
    int32_t pow2;       // textures need power-of-two sides
    int32_t square;     // textures need to be square
    int32_t maxSide;    // largest texture side
};
extern GfxCaps gfx_Caps;
extern DxRenderToSurface* gfx_RenderToSurface;

GfxSurface* gfx_CreateSurface(const GfxSurface* desc, uint32_t kind);
int gfx_FreeSurface(GfxSurface* s);
int gfx_LockSurface(GfxSurface* s);
int gfx_UnlockSurface(GfxSurface* s);
int gfx_Blit(int32_t sx, int32_t sy, int32_t w, int32_t h, GfxSurface* src, int32_t dx, int32_t dy,
             GfxSurface* dst);
int gfx_BlitEx(int32_t sx, int32_t sy, int32_t w, int32_t h, GfxSurface* src, int32_t dx, int32_t dy,
               GfxSurface* dst, uint32_t flags);
int gfx_BlitFromTexture(int32_t x, int32_t y, int32_t w, int32_t h, D8Texture* tex, int32_t dx, int32_t dy,
                        GfxSurface* dst);
int gfx_ClearSurface(GfxSurface* s);
void gfx_ClearRect(int32_t x, int32_t y, int32_t w, int32_t h, GfxSurface* s);
void gfx_GetPixel(int32_t x, int32_t y, GfxSurface* s, uint8_t* rgb);
int gfx_PutPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, GfxSurface* s);
int gfx_PutPixel16Unclipped(int32_t x, int32_t y, uint16_t value, GfxSurface* s);
void gfx_DrawRect(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b, GfxSurface* s);
void gfx_SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h, GfxSurface* s);
int gfx_CreateRenderToSurface();
void gfx_ReleaseRenderToSurface();
void gfx_OnLostDevice();
void gfx_OnResetDevice();
uint32_t gfx_NextPow2(uint32_t n);
void gfx_SwapBytes16(void* buffer, int32_t count);
int gfx_SameRGB(const uint8_t* a, const uint8_t* b);
uint8_t* gfx_MakeRGB(uint8_t* buffer, uint8_t r, uint8_t g, uint8_t b);
