// Surfaces: creation on the device, locks, blits with clipping, clears and
// pixel primitives.
#include "units/d2.v1/gfx_surface.h"

#include <cstring>

#include "base/display.h"
#include "base/memory.h"
#include "platform/d3dx.h"
#include "units/d2.v1/gfx_screen.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"

// Wraps Direct3D textures and surfaces in GfxSurface records and copies, clears and writes pixels
// through them. gfx_CreateSurface picks format and allocated size from the kind flags and
// gfx_Caps, so gfx_ReadDeviceCaps has to run before it for the device's size rules to count.
// Direct pixel access needs gfx_LockSurface, which fills pixels and pitch until gfx_UnlockSurface
// clears them. Blits are clipped against both surfaces, then done by the device where it can reach
// both, or else row by row in memory. Copies into render targets share gfx_RenderToSurface, which
// must be told when the device is lost and reset.
static_assert(uint32_t(GFX_FORMAT_ARGB32) == uint32_t(D8FMT_A8R8G8B8) &&
              uint32_t(GFX_FORMAT_XRGB32) == uint32_t(D8FMT_X8R8G8B8));

GfxCaps gfx_Caps = {0, 0, 1024};
DxRenderToSurface* gfx_RenderToSurface = nullptr;

namespace {

// Falls back to 32 bits without alpha while no display mode has been set.
uint32_t screenFormat() { return dd_CurrentMode.format ? dd_CurrentMode.format : (uint32_t)D8FMT_X8R8G8B8; }

bool is16(uint32_t format) {
    return format == D8FMT_R5G6B5 || format == D8FMT_A1R5G5B5 || format == D8FMT_X1R5G5B5 ||
           format == D8FMT_A4R4G4B4 || format == D8FMT_X4R4G4B4;
}

// 100 gives 128 and 256 stays 256. Zero and negative sizes give 1, and the search stops at 1 << 23
// so that the shift cannot overflow.
int32_t pow2Up(int32_t n) {
    int32_t p = 1;
    while (p < n && p < (1 << 23)) p <<= 1;
    return p;
}

int bytesPer(const GfxSurface* s) {
    switch (s->bpp) {
    case 8: return 1;
    case 15: case 16: return 2;
    case 24: return 3;
    default: return 4;
    }
}

// Level 0 of the texture, fetched once and kept.
D8Surface* levelOf(GfxSurface* s) {
    // Direct3D counts this as a reference of its own, so the level has to be released separately
    // from the texture.
    if (!s->level && s->texture) s->texture->GetSurfaceLevel(0, &s->level);
    return s->level;
}

// Takes one of two ways: a textured quad drawn into a render target, or CopyRects for the rest.
// CopyRects neither stretches nor converts formats, so surfaces of different formats make it fail
// and the result is false. Both surfaces must be unlocked.
bool deviceCopy(int32_t sx, int32_t sy, int32_t w, int32_t h, GfxSurface* src, int32_t dx, int32_t dy,
                GfxSurface* dst) {
    D8Surface* from = levelOf(src);
    D8Surface* to = levelOf(dst);
    if (!from || !to || !d3d_Device) return false;
    if ((dst->kind & GFX_RENDERTARGET) && gfx_RenderToSurface && src->texture) {
        PlyQuad q;
        plyshp_BuildQuad(&q, (float)dx, (float)dy, (float)w, (float)h, 1.0f);
        if (!plyshp_WriteQuads(&q, 1)) return false;
        d3d_SetMaterialStates(254, 0, 0, 1, 1);
        d3d_Device->SetRenderState(D8RS_DepthMode, D8ZB_FALSE);
        D8Viewport vp = {0, 0, (uint32_t)dst->allocWidth, (uint32_t)dst->allocHeight, 0.0f, 1.0f};
        bool ok = !d8_Failed(gfx_RenderToSurface->BeginScene(to, &vp));
        if (ok) {
            // Each copy of this kind starts from a cleared target, so its earlier contents are
            // lost.
            d3d_Device->Clear(0, nullptr, D8CLEAR_TARGET, 0x000000FF, 1.0f, 0);
            d3d_Device->SetTexture(0, src->texture);
            ok = !d8_Failed(d3d_Device->DrawPrimitive(D8PT_TRIANGLELIST, 0, 2));
            // Unbound so that the device keeps no hold on the source after the copy.
            d3d_Device->SetTexture(0, nullptr);
            gfx_RenderToSurface->EndScene();
        }
        // Stands outside the branch so that depth testing comes back even when BeginScene failed.
        d3d_Device->SetRenderState(D8RS_DepthMode, D8ZB_TRUE);
        return ok;
    }
    D8Rect r = {sx, sy, sx + w, sy + h};
    int32_t pt[2] = {dx, dy};
    return !d8_Failed(d3d_Device->CopyRects(from, &r, 1, to, pt));
}

} // namespace

// Returns null without a description, without memory or when the texture gives no level. A record
// can still come back without a device surface, if there is no device or the creation failed;
// locking it then succeeds but leaves pixels null, which is why users test pixels too.
GfxSurface* gfx_CreateSurface(const GfxSurface* desc, uint32_t kind) {
    if (!desc) return nullptr;
    GfxSurface* s = (GfxSurface*)m_alloc_debug(sizeof(GfxSurface), "gfx:gfx_CreateSurface:s");
    if (!s) return nullptr;
    *s = *desc;
    s->lockable = 1;
    s->kind = kind;
    s->locked = 0;
    s->pixels = nullptr;
    s->pitch = 0;
    if (kind & GFX_EXTERNAL) s->external = 1;

    if (kind & GFX_SCREENFORMAT) {
        s->format = screenFormat();
        // The requested depth is dropped here and filled in below from the format chosen.
        s->bpp = 0;
    } else if (s->bpp == 16) {
        s->format = D8FMT_R5G6B5;
    } else if (s->bpp == 24 || s->bpp == 32) {
        s->format = D8FMT_A8R8G8B8;
        s->bpp = 32;
    }
    // Every 2-byte format gets 16 bits, so pixel writes stay inside the rows.
    if (s->bpp == 0) s->bpp = is16(s->format) ? 16 : 32;

    int32_t w = desc->width, h = desc->height;
    if (gfx_Caps.pow2) { w = pow2Up(w); h = pow2Up(h); }
    // Squaring follows the rounding, so the larger side is already a power of two: 200 by 100
    // becomes 256 by 128 and then 256 by 256.
    if (gfx_Caps.square || (kind & GFX_RENDERTARGET)) w = h = w > h ? w : h;

    if (kind & GFX_EXTERNAL) {
        // A wrapped surface reports its own size and format, which replace those in the
        // description. It is marked as not lockable, so gfx_LockSurface refuses it.
        if (desc->level) {
            D8SurfaceDesc d;
            desc->level->GetDesc(&d);
            s->width = (int32_t)d.Width;
            s->height = (int32_t)d.Height;
            s->format = d.Format;
            if (d.Format == D8FMT_X8R8G8B8) s->bpp = 32;
            if (d.Format == D8FMT_R5G6B5) s->bpp = 16;
            w = s->width;
            h = s->height;
            s->lockable = 0;
        }
        s->allocWidth = w;
        s->allocHeight = h;
    } else {
        // The description was copied whole and may carry another surface's pointers; dropping them
        // keeps this record from releasing what it does not own.
        s->texture = nullptr;
        s->level = nullptr;
        if (d3d_Device && w > 0 && h > 0) {
            if (kind & GFX_RENDERTARGET)
                dx_CreateTexture(d3d_Device, (uint32_t)w, (uint32_t)h, 1, D8USAGE_RENDERTARGET, s->format,
                                 D8POOL_DEFAULT, &s->texture);
            else if (kind & GFX_IMAGE)
                d3d_Device->CreateImageSurface((uint32_t)w, (uint32_t)h, s->format, &s->level);
            else
                dx_CreateTexture(d3d_Device, (uint32_t)w, (uint32_t)h, 1, 0, s->format, D8POOL_MANAGED, &s->texture);
        }
        if (s->texture) {
            // Without its level the texture could be neither locked nor copied, so the creation is
            // undone.
            if (!levelOf(s)) {
                s->texture->Release();
                m_free(s);
                return nullptr;
            }
            D8SurfaceDesc d;
            s->level->GetDesc(&d);
            s->memSize = (int32_t)(d.Size + sizeof(GfxSurface));
            // The device may have made the texture larger than asked. The loops over pixels rely
            // on allocWidth and allocHeight being the true size.
            w = (int32_t)d.Width;
            h = (int32_t)d.Height;
        }
        s->allocWidth = w;
        s->allocHeight = h;
    }
    // The clip covers the size asked for, not the padding: a 200 by 100 surface in a 256 by 256
    // texture is clipped at 200 and 100.
    s->clipLeft = 0;
    s->clipTop = 0;
    s->clipRight = desc->width;
    s->clipBottom = desc->height;
    if ((kind & GFX_EXTERNAL) && desc->level) {
        s->clipRight = s->width;
        s->clipBottom = s->height;
    }
    s->pitchPixels = 0;
    return s;
}

// For an external surface only the record is freed; its level and texture remain with their owner.
// A lock still held is ended first, while the level exists.
int gfx_FreeSurface(GfxSurface* s) {
    if (!s) return 0;
    if (s->locked) gfx_UnlockSurface(s);
    if (!s->external) {
        if (s->level) s->level->Release();
        if (s->texture) s->texture->Release();
    }
    m_free(s);
    return 1;
}

// Locks are not counted: locking twice succeeds, and a single unlock ends both. Callers therefore
// note the locked state beforehand and unlock only what they locked themselves.
int gfx_LockSurface(GfxSurface* s) {
    if (!s || !s->lockable) return 0;
    if (s->locked) return 1;
    D8Surface* l = levelOf(s);
    if (l) {
        D8LockedRect lr;
        if (d8_Failed(l->LockRect(&lr, nullptr, 0))) return 0;
        s->pitch = lr.Pitch;
        s->pixels = (uint8_t*)lr.pBits;
        // The pitch can be wider than the row itself; 1024 bytes at 4 bytes a pixel make 256
        // pixels.
        s->pitchPixels = lr.Pitch / bytesPer(s);
    }
    s->locked = 1;
    return 1;
}

// Pointers taken from pixels are invalid after this. Returns 0 if the surface was not locked.
int gfx_UnlockSurface(GfxSurface* s) {
    if (!s || !s->locked) return 0;
    if (s->level && s->level->IsLocked()) s->level->UnlockRect();
    s->locked = 0;
    s->pixels = nullptr;
    s->pitch = 0;
    s->pitchPixels = 0;
    return 1;
}

int gfx_Blit(int32_t sx, int32_t sy, int32_t w, int32_t h, GfxSurface* src, int32_t dx, int32_t dy,
             GfxSurface* dst) {
    return gfx_BlitEx(sx, sy, w, h, src, dx, dy, dst, 0);
}

// Returns 0 when clipping leaves nothing to copy or the device copy fails. Coordinates refer to
// each surface's own pixels, and the size is the same on both sides, so nothing is scaled.
int gfx_BlitEx(int32_t sx, int32_t sy, int32_t w, int32_t h, GfxSurface* src, int32_t dx, int32_t dy,
               GfxSurface* dst, uint32_t) {
    if (!src || !dst) return 0;
    int64_t d;
    // A cut at the top or left moves source and target together so that the pixels still match: dy
    // -5 with clipTop 0 and h 20 becomes dy 0, sy 5 more and h 15.
    if (dy < dst->clipTop) { d = (int64_t)dst->clipTop - dy; sy += (int32_t)d; dy += (int32_t)d; h -= (int32_t)d; }
    if (dx < dst->clipLeft) { d = (int64_t)dst->clipLeft - dx; sx += (int32_t)d; dx += (int32_t)d; w -= (int32_t)d; }
    if (sy < src->clipTop) { d = (int64_t)src->clipTop - sy; sy += (int32_t)d; dy += (int32_t)d; h -= (int32_t)d; }
    if (sx < src->clipLeft) { d = (int64_t)src->clipLeft - sx; sx += (int32_t)d; dx += (int32_t)d; w -= (int32_t)d; }
    // Cuts at the far edges only shorten the area. The sums are made in 64 bits so that large
    // values cannot wrap.
    if ((int64_t)dy + h > dst->clipBottom) h = dst->clipBottom - dy;
    if ((int64_t)sy + h > src->clipBottom) h = src->clipBottom - sy;
    if ((int64_t)dx + w > dst->clipRight) w = dst->clipRight - dx;
    if ((int64_t)sx + w > src->clipRight) w = src->clipRight - sx;
    if (h <= 0 || w <= 0) return 0;

    int srcWas = src->locked, dstWas = dst->locked;
    bool device = ((src->texture && dst->texture) || (levelOf(src) && levelOf(dst))) && !src->noDeviceCopy &&
                  !dst->noDeviceCopy;
    if (device) {
        // The device cannot copy a locked surface, so locks are lifted and then taken again. The
        // memory may lie elsewhere afterwards, so callers must read pixels anew after a blit.
        if (srcWas) gfx_UnlockSurface(src);
        if (dstWas) gfx_UnlockSurface(dst);
        bool ok = deviceCopy(sx, sy, w, h, src, dx, dy, dst);
        if (srcWas) gfx_LockSurface(src);
        if (dstWas) gfx_LockSurface(dst);
        return ok ? 1 : 0;
    }
    if (gfx_LockSurface(src) && gfx_LockSurface(dst) && src->pixels && dst->pixels) {
        int sb = bytesPer(src), db = bytesPer(dst);
        // Rows stay inside both allocations.
        int32_t row = w * sb;
        if ((int64_t)dx * db + row > (int64_t)dst->pitch) row = dst->pitch - dx * db;
        if ((int64_t)sx * sb + row > (int64_t)src->pitch) row = src->pitch - sx * sb;
        for (int32_t y = 0; y < h && row > 0; y++) {
            if (sy + y >= src->allocHeight || dy + y >= dst->allocHeight) break;
            std::memcpy(dst->pixels + (size_t)(dy + y) * dst->pitch + (size_t)dx * db,
                        src->pixels + (size_t)(sy + y) * src->pitch + (size_t)sx * sb, (size_t)row);
        }
    }
    // Ends only the locks taken here and leaves those of the caller in place.
    if (!srcWas) gfx_UnlockSurface(src);
    if (!dstWas) gfx_UnlockSurface(dst);
    return 1;
}

// Negative origins are cut on both sides: dx -5 with w 20 becomes dx 0, x 5 more and w 15. The far
// edges are not cut, so the area must fit within both textures.
int gfx_BlitFromTexture(int32_t x, int32_t y, int32_t w, int32_t h, D8Texture* tex, int32_t dx, int32_t dy,
                        GfxSurface* dst) {
    if (x < 0) { dx -= x; w += x; x = 0; }
    if (y < 0) { dy -= y; h += y; y = 0; }
    if (dx < 0) { x -= dx; w += dx; dx = 0; }
    if (dy < 0) { y -= dy; h += dy; dy = 0; }
    if (w <= 0 || h <= 0 || !tex || !dst || !dst->texture) return 0;
    GfxSurface desc{};
    desc.texture = tex;
    D8SurfaceDesc d;
    tex->GetLevelDesc(0, &d);
    desc.width = (int32_t)d.Width;
    desc.height = (int32_t)d.Height;
    desc.format = d.Format;
    // Wrapped as external so that gfx_FreeSurface leaves the caller's texture alone. For the same
    // reason it does not release the level that deviceCopy fetches, which is done by hand below.
    GfxSurface* wrap = gfx_CreateSurface(&desc, GFX_EXTERNAL);
    if (!wrap) return 0;
    int dstWas = dst->locked;
    if (dstWas) gfx_UnlockSurface(dst);
    bool ok = deviceCopy(x, y, w, h, wrap, dx, dy, dst);
    if (dstWas) gfx_LockSurface(dst);
    // The wrapper took a level reference of its own.
    if (wrap->level) wrap->level->Release();
    gfx_FreeSurface(wrap);
    return ok ? 1 : 0;
}

// Clears the whole allocation, padding included, whatever the clip rectangle. It goes row by row
// because the pitch may be wider than a row.
int gfx_ClearSurface(GfxSurface* s) {
    if (!s) return 0;
    int was = s->locked;
    if (gfx_LockSurface(s) && s->pixels) {
        int b = bytesPer(s);
        for (int32_t y = 0; y < s->allocHeight; y++)
            std::memset(s->pixels + (size_t)y * s->pitch, 0, (size_t)s->allocWidth * b);
    }
    if (!was) gfx_UnlockSurface(s);
    return 1;
}

// Cut to the allocation, not to the clip rectangle: x -10 with w 30 clears columns 0 to 19.
void gfx_ClearRect(int32_t x, int32_t y, int32_t w, int32_t h, GfxSurface* s) {
    if (!s || (s->bpp != 16 && s->bpp != 24 && s->bpp != 32)) return;
    int was = s->locked;
    if (gfx_LockSurface(s) && s->pixels) {
        int b = bytesPer(s);
        int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
        int64_t x1 = (int64_t)x + w, y1 = (int64_t)y + h;
        if (x1 > s->allocWidth) x1 = s->allocWidth;
        if (y1 > s->allocHeight) y1 = s->allocHeight;
        for (int64_t yy = y0; yy < y1 && x1 > x0; yy++)
            std::memset(s->pixels + (size_t)yy * s->pitch + (size_t)x0 * b, 0, (size_t)(x1 - x0) * b);
    }
    if (!was) gfx_UnlockSurface(s);
}

// The surface must be locked. For a point outside it, or a depth other than 24 or 32, rgb is left
// untouched. Red comes first in memory at 24 bits and blue first at 32.
void gfx_GetPixel(int32_t x, int32_t y, GfxSurface* s, uint8_t* rgb) {
    if (!s || !rgb || !s->pixels || x < 0 || y < 0 || x >= s->allocWidth || y >= s->allocHeight) return;
    const uint8_t* p = s->pixels + (size_t)y * s->pitch + (size_t)x * bytesPer(s);
    if (s->bpp == 24) { rgb[0] = p[0]; rgb[1] = p[1]; rgb[2] = p[2]; }
    else if (s->bpp == 32) { rgb[0] = p[2]; rgb[1] = p[1]; rgb[2] = p[0]; }
}

// Returns 0 only for a point outside the clip or a null surface; inside the clip it returns 1 even
// if the surface is not locked and nothing is written.
int gfx_PutPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, GfxSurface* s) {
    if (!s || x < s->clipLeft || y < s->clipTop || x >= s->clipRight || y >= s->clipBottom) return 0;
    if (!s->pixels || x >= s->allocWidth || y >= s->allocHeight) return 1;
    uint8_t* p = s->pixels + (size_t)y * s->pitch + (size_t)x * bytesPer(s);
    switch (s->bpp) {
    // Stores the average as a grey level: 30, 60 and 90 give 60.
    case 8: p[0] = (uint8_t)((r + g + b) / 3); break;
    case 15: case 16: {
        uint16_t v = (uint16_t)dd_PackColor(r, g, b);
        std::memcpy(p, &v, 2);
        break;
    }
    case 24: p[0] = r; p[1] = g; p[2] = b; break;
    // Alpha is set to 255, so painted pixels are opaque on a surface that was cleared to
    // transparent.
    case 32: p[0] = b; p[1] = g; p[2] = r; p[3] = 255; break;
    default: break;
    }
    return 1;
}

// The offset assumes 2 bytes a pixel, so the surface must be a 16-bit one.
int gfx_PutPixel16Unclipped(int32_t x, int32_t y, uint16_t value, GfxSurface* s) {
    // Unclipped by the clip rectangle; still kept inside the allocation.
    if (s && s->pixels && x >= 0 && y >= 0 && x < s->allocWidth && y < s->allocHeight)
        std::memcpy(s->pixels + (size_t)y * s->pitch + (size_t)x * 2, &value, 2);
    return 1;
}

void gfx_DrawRect(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b, GfxSurface* s) {
    if (b == 0 || h < 1 || !s) return;
    for (int32_t i = 0; i < h; i++) {
        gfx_PutPixel(x, y + i, r, g, b, s);
        gfx_PutPixel(x + w - 1, y + i, r, g, b, s);
    }
    for (int32_t i = 0; i < w; i++) {
        gfx_PutPixel(x + i, y, r, g, b, s);
        gfx_PutPixel(x + i, y + h - 1, r, g, b, s);
    }
}

// Right and bottom are exclusive. The values are stored as given, even beyond the surface, so
// pixel writers check the allocation as well.
void gfx_SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h, GfxSurface* s) {
    if (!s) return;
    s->clipLeft = x;
    s->clipTop = y;
    s->clipRight = x + w;
    s->clipBottom = y + h;
}

// Can be called again at no cost, as an existing helper is kept. Returns 0 without a device or
// when the creation fails; deviceCopy then uses CopyRects for render targets too.
int gfx_CreateRenderToSurface() {
    if (gfx_RenderToSurface || !d3d_Device) return gfx_RenderToSurface != nullptr;
    return !d8_Failed(dx_CreateRenderToSurface(d3d_Device, 256, 256, screenFormat(), false, 0, &gfx_RenderToSurface));
}

void gfx_ReleaseRenderToSurface() {
    if (gfx_RenderToSurface) gfx_RenderToSurface->Release();
    gfx_RenderToSurface = nullptr;
}

// Has to run before the device is reset, since the helper holds video memory that would block the
// reset; gfx_OnResetDevice follows once it has succeeded.
void gfx_OnLostDevice() {
    if (gfx_RenderToSurface) gfx_RenderToSurface->OnLostDevice();
}

void gfx_OnResetDevice() {
    if (gfx_RenderToSurface) gfx_RenderToSurface->OnResetDevice();
}

// Gives the power of two above n: 100 gives 128 and 256 gives 512. Zero gives 1.
uint32_t gfx_NextPow2(uint32_t n) {
    int bits = 0;
    while (bits < 24 && (n >> bits)) bits++;
    uint32_t p = 1u << bits;
    if (p < n) p <<= 1;
    return p;
}

// count is the number of 16-bit values, not of bytes. A null buffer is ignored.
void gfx_SwapBytes16(void* buffer, int32_t count) {
    uint8_t* p = (uint8_t*)buffer;
    for (int32_t i = 0; p && i < count; i++) {
        uint8_t t = p[i * 2];
        p[i * 2] = p[i * 2 + 1];
        p[i * 2 + 1] = t;
    }
}

int gfx_SameRGB(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3) != 0; }

// The buffer needs room for three bytes and is returned so that the call can stand as an argument.
uint8_t* gfx_MakeRGB(uint8_t* buffer, uint8_t r, uint8_t g, uint8_t b) {
    buffer[0] = r;
    buffer[1] = g;
    buffer[2] = b;
    return buffer;
}

// Wraps the back buffer as an external surface, so size and format come from the device. The
// record keeps the reference taken by GetBackBuffer, which gfx_ReattachScreen gives back when it
// fetches a new one.
int32_t gfx_CreateScreen(GfxSurface** out) {
    *out = nullptr;
    D8Surface* bb = nullptr;
    if (!d3d_Device || d8_Failed(d3d_Device->GetBackBuffer(0, 0, &bb))) return GFX_SCREEN_NO_FRAME;
    GfxSurface desc{};
    desc.level = bb;
    *out = gfx_CreateSurface(&desc, GFX_EXTERNAL);
    if (!*out) {
        // No record holds the back buffer now, so its reference is given back here.
        bb->Release();
        return GFX_SCREEN_FAILED;
    }
    return GFX_SCREEN_MADE;
}

// Swaps only the level; size, format and clip stay as they were. If the back buffer cannot be
// fetched, level remains null.
void gfx_ReattachScreen(GfxSurface* screen) {
    if (!screen || !d3d_Device) return;
    if (screen->level) {
        screen->level->Release();
        screen->level = nullptr;
    }
    D8Surface* bb = nullptr;
    if (!d8_Failed(d3d_Device->GetBackBuffer(0, 0, &bb))) screen->level = bb;
}

// dd_Caps must be filled in before this. One limit serves both directions, so the smaller side
// counts: 2048 by 1024 gives 1024. A device that reports 0 gets 1024 too.
void gfx_ReadDeviceCaps() {
    if (!d3d_Device) return;
    gfx_Caps.pow2 = (dd_Caps.TextureCaps & D8PTEXTURECAPS_POW2) != 0;
    gfx_Caps.square = (dd_Caps.TextureCaps & D8PTEXTURECAPS_SQUAREONLY) != 0;
    const uint32_t m =
        dd_Caps.MaxTextureWidth < dd_Caps.MaxTextureHeight ? dd_Caps.MaxTextureWidth : dd_Caps.MaxTextureHeight;
    gfx_Caps.maxSide = m ? (int32_t)m : 1024;
}
