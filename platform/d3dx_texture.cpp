// Texture helpers: BMP bytes to textures, creation, mip filtering, surface
// copies with conversion, saving a surface as BMP.
#include "platform/d3dx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace {

// Turns BMP bytes into textures, fills mip chains, copies pixels between surfaces and arrays, and
// redirects a scene into a surface. Pixels pass through one form, a packed array of 0xAARRGGBB
// values: decodeBmp and readSurface produce it, resample fits it to the target size, and writeRect
// stores it in the surface's own format. writeRect checks no bounds, so callers validate the
// rectangle or pass the whole surface. The render-to-surface object saves the device's targets and
// viewport in BeginScene and puts them back in EndScene, so a scene must be ended before the next
// can begin.
struct Image {
    uint32_t w = 0, h = 0;
    // True only after a full decode of a file with a non-zero alpha mask; a header-only decode
    // leaves it false and px empty.
    bool alpha = false;
    std::vector<uint32_t> px; // 0xAARRGGBB, top row first
};

int lowBit(uint32_t m) { int n = 0; while (m && !(m & 1)) { m >>= 1; n++; } return n; }
int bitCount(uint32_t m) { int n = 0; while (m) { n += m & 1; m >>= 1; } return n; }
// Widens a channel to 8 bits by repeating its bits, so full scale stays full scale. A 5-bit 22
// gives 22 << 3 = 176, then 22 >> 2 = 5, together 181; a 5-bit 31 gives 248 | 7 = 255.
uint32_t maskChannel(uint32_t v, uint32_t m) {
    if (!m) return 0;
    uint32_t x = (v & m) >> lowBit(m);
    int bits = bitCount(m);
    if (bits >= 8) return x >> (bits - 8);
    uint32_t r = 0;
    for (int s = 8 - bits; s > -bits; s -= bits) r |= s >= 0 ? x << s : x >> -s;
    return r & 0xFF;
}

// Decodes BMP bytes; false for anything it cannot read safely.
bool decodeBmp(const uint8_t* d, uint32_t n, Image& img, bool headerOnly = false) {
    if (n < 26 || d[0] != 'B' || d[1] != 'M') return false;
    uint32_t off = by_GetU32(d + 10), hs = by_GetU32(d + 14);
    int64_t w, h; // 64 bits: a height of INT_MIN still negates
    uint32_t bpp, comp = 0, used = 0, palEntry = 4;
    if (hs == 12) {
        w = by_GetU16(d + 18); h = (int16_t)by_GetU16(d + 20); bpp = by_GetU16(d + 24); palEntry = 3;
    } else if (hs >= 40 && n >= 14 + 40) {
        w = (int32_t)by_GetU32(d + 18); h = (int32_t)by_GetU32(d + 22); bpp = by_GetU16(d + 28);
        comp = by_GetU32(d + 30); used = by_GetU32(d + 46);
    } else return false;
    bool topDown = h < 0;
    if (h < 0) h = -h;
    // The limit keeps the pixel buffer to at most 16384 * 16384 * 4 bytes, 1 GiB.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    img.w = (uint32_t)w;
    img.h = (uint32_t)h;
    // Stops before compression, depth and palette are checked, so success here does not promise
    // that a full decode will succeed.
    if (headerOnly) return true;
    if (!(comp == 0 || (comp == 1 && bpp == 8) || (comp == 3 && (bpp == 16 || bpp == 32)))) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    uint32_t masks[4] = {0x7C00, 0x3E0, 0x1F, 0};
    if (bpp == 32) { masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF; masks[3] = 0; }
    if (comp == 3) {
        if (n < 14 + 40 + 12) return false;
        masks[0] = by_GetU32(d + 54); masks[1] = by_GetU32(d + 58); masks[2] = by_GetU32(d + 62);
        // The alpha mask is read only when the header is long enough to hold it; otherwise those
        // bytes belong to whatever follows the header.
        masks[3] = hs >= 56 && n >= 14 + 56 ? by_GetU32(d + 66) : 0;
    }
    std::vector<uint32_t> pal;
    if (bpp <= 8) {
        uint32_t count = used ? used : (1u << bpp);
        if (count > 256) return false;
        uint64_t p0 = 14 + (uint64_t)hs;
        // Summed in 64 bits because hs comes from the file: near 2^32 a 32-bit sum would wrap and
        // pass the test.
        if (p0 + (uint64_t)count * palEntry > n) return false;
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* e = d + p0 + (size_t)i * palEntry;
            pal.push_back(0xFF000000u | ((uint32_t)e[2] << 16) | ((uint32_t)e[1] << 8) | e[0]);
        }
    }
    // Opaque black is what pixels skipped by a run-length stream keep.
    img.px.assign((size_t)img.w * img.h, 0xFF000000u);
    img.alpha = masks[3] != 0;
    auto row = [&](uint32_t y) { return topDown ? y : img.h - 1 - y; }; // file row to picture row
    // A file may carry fewer colours than its depth can index, so a high index gives opaque black
    // instead of reading past pal.
    auto palette = [&](uint32_t i) { return i < pal.size() ? pal[i] : 0xFF000000u; };
    // Run-length data comes in byte pairs. A non-zero first byte repeats a colour that many times;
    // after a zero, the second byte means end of line (0), end of picture (1), a move (2) or that
    // many literal indices (3 and up). A stream that runs out between pairs still succeeds with
    // what it has drawn.
    if (comp == 1) {
        uint64_t p = off;
        uint32_t x = 0, y = 0;
        while (p + 1 < n && y < img.h) {
            uint32_t c = d[p], v = d[p + 1];
            p += 2;
            if (c) {
                for (uint32_t i = 0; i < c && x < img.w; i++, x++) img.px[(size_t)row(y) * img.w + x] = palette(v);
            } else if (v == 0) { x = 0; y++; }
            else if (v == 1) break;
            else if (v == 2) {
                if (p + 1 >= n) return false;
                // A move may leave the picture; the x test at each write and the y test of the
                // loop keep later pixels inside px.
                x += d[p]; y += d[p + 1]; p += 2;
            } else {
                if (p + v > n) return false;
                for (uint32_t i = 0; i < v; i++, x++)
                    if (x < img.w) img.px[(size_t)row(y) * img.w + x] = palette(d[p + i]);
                // Literal runs are padded to an even length: 3 indices take 4 bytes.
                p += v + (v & 1);
            }
        }
        return true;
    }
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 = 3 words,
    // or 12 bytes.
    uint64_t stride = (((uint64_t)img.w * bpp + 31) / 32) * 4;
    // One test covers the whole pixel area, so the loops below index r without further checks.
    if ((uint64_t)off + stride * img.h > n) return false;
    for (uint32_t y = 0; y < img.h; y++) {
        const uint8_t* r = d + off + stride * y;
        uint32_t* o = &img.px[(size_t)row(y) * img.w];
        for (uint32_t x = 0; x < img.w; x++) {
            switch (bpp) {
            case 1: o[x] = palette((r[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: o[x] = palette((r[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
            case 8: o[x] = palette(r[x]); break;
            case 24: o[x] = 0xFF000000u | ((uint32_t)r[x * 3 + 2] << 16) | ((uint32_t)r[x * 3 + 1] << 8) | r[x * 3]; break;
            case 16: case 32: {
                uint32_t v = bpp == 16 ? by_GetU16(r + x * 2) : by_GetU32(r + x * 4);
                uint32_t a = masks[3] ? maskChannel(v, masks[3]) : 0xFF;
                o[x] = (a << 24) | (maskChannel(v, masks[0]) << 16) | (maskChannel(v, masks[1]) << 8) |
                       maskChannel(v, masks[2]);
                break;
            }
            }
        }
    }
    return true;
}

// Resamples: area average when shrinking, nearest when growing.
std::vector<uint32_t> resample(const std::vector<uint32_t>& src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh,
                               bool point) {
    if (sw == dw && sh == dh) return src;
    std::vector<uint32_t> out((size_t)dw * dh);
    for (uint32_t y = 0; y < dh; y++)
        for (uint32_t x = 0; x < dw; x++) {
            // An output pixel covers source columns x0 up to but not including x1, and rows
            // likewise. Shrinking 4 columns to 2, output 1 averages columns 2 and 3; growing 2 to
            // 4, output 1 covers column 0 alone. The products are 64-bit so they do not wrap.
            uint32_t x0 = (uint32_t)((uint64_t)x * sw / dw), y0 = (uint32_t)((uint64_t)y * sh / dh);
            // At least one column, and below one row, is kept when growing; otherwise cnt would be
            // 0 and the averaging would divide by it.
            uint32_t x1 = std::max(x0 + 1, (uint32_t)((uint64_t)(x + 1) * sw / dw));
            uint32_t y1 = std::max(y0 + 1, (uint32_t)((uint64_t)(y + 1) * sh / dh));
            if (point) { out[(size_t)y * dw + x] = src[(size_t)y0 * sw + x0]; continue; }
            uint64_t acc[4] = {0, 0, 0, 0}, cnt = 0;
            for (uint32_t yy = y0; yy < y1 && yy < sh; yy++)
                for (uint32_t xx = x0; xx < x1 && xx < sw; xx++) {
                    uint32_t c = src[(size_t)yy * sw + xx];
                    for (int k = 0; k < 4; k++) acc[k] += (c >> (k * 8)) & 0xFF;
                    cnt++;
                }
            uint32_t c = 0;
            // Half the count is added to round to nearest: a sum of 7 over 4 pixels gives (7 + 2)
            // / 4 = 2.
            for (int k = 0; k < 4; k++) c |= (uint32_t)((acc[k] + cnt / 2) / cnt) << (k * 8);
            out[(size_t)y * dw + x] = c;
        }
    return out;
}

void readSurface(D8Surface* s, std::vector<uint32_t>& out) {
    s->SyncFromGpu();
    uint32_t n = s->Width() * s->Height(), bpp = d8_FormatBytes(s->Format());
    out.resize(n);
    const uint8_t* p = s->Bits();
    for (uint32_t i = 0; i < n; i++) out[i] = d8_PixelToArgb(s->Format(), p + (size_t)i * bpp);
}

// px is packed to the rectangle's width, not the surface's. Nothing is synced here, so the
// functions that may write only part of a surface call SyncFromGpu first.
void writeRect(D8Surface* s, const D8Rect& r, const std::vector<uint32_t>& px) {
    uint32_t bpp = d8_FormatBytes(s->Format());
    uint32_t w = (uint32_t)(r.right - r.left);
    for (int32_t y = r.top; y < r.bottom; y++)
        for (int32_t x = r.left; x < r.right; x++)
            d8_ArgbToPixel(s->Format(), px[(size_t)(y - r.top) * w + (x - r.left)],
                           s->Bits() + ((size_t)y * s->Width() + x) * bpp);
    s->Touch();
}

bool validRect(const D8Rect& r, uint32_t w, uint32_t h) {
    return r.left >= 0 && r.top >= 0 && r.right <= (int32_t)w && r.bottom <= (int32_t)h && r.left < r.right &&
           r.top < r.bottom;
}

} // namespace

D8Result dx_GetImageInfoFromFileInMemory(const void* data, uint32_t size, DxImageInfo* info) {
    Image img;
    // Only the header is read, so the pixels may still be refused at load time, and the format
    // reported is X8R8G8B8 even for a file with alpha.
    if (!data || !decodeBmp((const uint8_t*)data, size, img, true)) return D8ERR_INVALIDCALL;
    if (info) *info = {img.w, img.h, 1, 1, D8FMT_X8R8G8B8};
    return D8_OK;
}

D8Result dx_CreateTexture(D8Device* dev, uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t usage,
                          uint32_t format, uint32_t pool, D8Texture** out) {
    if (!dev || !out) return D8ERR_INVALIDCALL;
    D8Caps caps;
    dev->GetDeviceCaps(&caps);
    if (width == 0 || width == DX_DEFAULT) width = 256;
    if (height == 0 || height == DX_DEFAULT) height = 256;
    // The size is clamped without an error, so the texture can be smaller than asked for.
    width = std::min(width, caps.MaxTextureWidth);
    height = std::min(height, caps.MaxTextureHeight);
    if (mipLevels == DX_DEFAULT) mipLevels = 0;
    if (format == D8FMT_UNKNOWN || format == DX_DEFAULT) format = D8FMT_A8R8G8B8;
    return dev->CreateTexture(width, height, mipLevels, usage, format, pool, out);
}

D8Result dx_CreateTextureFromFileInMemoryEx(D8Device* dev, const void* data, uint32_t size, uint32_t width,
                                            uint32_t height, uint32_t mipLevels, uint32_t usage, uint32_t format,
                                            uint32_t pool, uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                            DxImageInfo* info, void*, D8Texture** out) {
    if (out) *out = nullptr;
    if (!dev || !data || !out) return D8ERR_INVALIDCALL;
    Image img;
    // A source larger than the device takes is refused before its pixels are decoded:
    // a run-length file of a few bytes can claim any size.
    D8Caps caps;
    dev->GetDeviceCaps(&caps);
    if (!decodeBmp((const uint8_t*)data, size, img, true) || img.w > caps.MaxTextureWidth ||
        img.h > caps.MaxTextureHeight)
        return D8ERR_INVALIDCALL;
    if (!decodeBmp((const uint8_t*)data, size, img)) return D8ERR_INVALIDCALL;
    if (info) *info = {img.w, img.h, 1, 1, img.alpha ? (uint32_t)D8FMT_A8R8G8B8 : (uint32_t)D8FMT_X8R8G8B8};
    // A key of 0 turns keying off. Alpha takes part in the compare, so opaque magenta is matched
    // by 0xFFFF00FF and not by 0x00FF00FF. Keying comes before scaling, because averaging would
    // blend the key colour into its neighbours.
    if (colorKey)
        for (uint32_t& c : img.px)
            if (c == colorKey) c = 0;
    if (width == 0 || width == DX_DEFAULT) width = img.w;
    if (height == 0 || height == DX_DEFAULT) height = img.h;
    width = std::max(1u, width);
    height = std::max(1u, height);
    if (format == D8FMT_UNKNOWN || format == DX_DEFAULT)
        format = (img.alpha || colorKey) ? D8FMT_A8R8G8B8 : D8FMT_X8R8G8B8;
    D8Texture* t = nullptr;
    D8Result r = dx_CreateTexture(dev, width, height, mipLevels, usage, format, pool, &t);
    if (d8_Failed(r)) return r;
    // Scales to the real size of level 0, since creation may have clamped the requested one.
    D8Surface* l0 = t->Level(0);
    std::vector<uint32_t> px = resample(img.px, img.w, img.h, l0->Width(), l0->Height(), filter == DX_FILTER_POINT);
    writeRect(l0, {0, 0, (int32_t)l0->Width(), (int32_t)l0->Height()}, px);
    dx_FilterTexture(t, nullptr, 0, mipFilter);
    *out = t;
    return D8_OK;
}

// Builds each smaller level from the one before it. px carries the unconverted result along, so
// rounding to the surface format does not add up down the chain. With no level after srcLevel,
// nothing changes and the call succeeds.
D8Result dx_FilterTexture(D8Texture* tex, const void*, uint32_t srcLevel, uint32_t filter) {
    if (!tex || srcLevel == DX_DEFAULT) srcLevel = 0;
    if (!tex || srcLevel >= tex->GetLevelCount()) return D8ERR_INVALIDCALL;
    std::vector<uint32_t> px;
    D8Surface* prev = tex->Level(srcLevel);
    readSurface(prev, px);
    for (uint32_t l = srcLevel + 1; l < tex->GetLevelCount(); l++) {
        D8Surface* s = tex->Level(l);
        px = resample(px, prev->Width(), prev->Height(), s->Width(), s->Height(), filter == DX_FILTER_POINT);
        writeRect(s, {0, 0, (int32_t)s->Width(), (int32_t)s->Height()}, px);
        prev = s;
    }
    return D8_OK;
}

D8Result dx_LoadSurfaceFromSurface(D8Surface* dst, const void*, const D8Rect* dstRect, D8Surface* src, const void*,
                                   const D8Rect* srcRect, uint32_t filter, uint32_t colorKey) {
    if (!dst || !src || dst->Bits() == nullptr || src->Bits() == nullptr) return D8ERR_INVALIDCALL;
    D8Rect sr = srcRect ? *srcRect : D8Rect{0, 0, (int32_t)src->Width(), (int32_t)src->Height()};
    D8Rect dr = dstRect ? *dstRect : D8Rect{0, 0, (int32_t)dst->Width(), (int32_t)dst->Height()};
    if (!validRect(sr, src->Width(), src->Height()) || !validRect(dr, dst->Width(), dst->Height()))
        return D8ERR_INVALIDCALL;
    std::vector<uint32_t> all, part;
    // The source is copied out before anything is written, so src and dst may be the same surface.
    readSurface(src, all);
    uint32_t sw = (uint32_t)(sr.right - sr.left), sh = (uint32_t)(sr.bottom - sr.top);
    part.resize((size_t)sw * sh);
    for (uint32_t y = 0; y < sh; y++)
        for (uint32_t x = 0; x < sw; x++) {
            uint32_t c = all[(size_t)(sr.top + y) * src->Width() + sr.left + x];
            if (colorKey && c == colorKey) c = 0;
            part[(size_t)y * sw + x] = c;
        }
    dst->SyncFromGpu();
    // DX_FILTER_NONE also picks single pixels here, while texture loading does so only for
    // DX_FILTER_POINT.
    std::vector<uint32_t> px = resample(part, sw, sh, (uint32_t)(dr.right - dr.left), (uint32_t)(dr.bottom - dr.top),
                                        filter == DX_FILTER_POINT || filter == DX_FILTER_NONE);
    writeRect(dst, dr, px);
    return D8_OK;
}

D8Result dx_LoadSurfaceFromArgb(D8Surface* dst, const D8Rect* dstRect, const uint32_t* argb, uint32_t width,
                                uint32_t height) {
    if (!dst || !argb || width == 0 || height == 0 || dst->Bits() == nullptr) return D8ERR_INVALIDCALL;
    D8Rect dr = dstRect ? *dstRect : D8Rect{0, 0, (int32_t)dst->Width(), (int32_t)dst->Height()};
    if (!validRect(dr, dst->Width(), dst->Height())) return D8ERR_INVALIDCALL;
    dst->SyncFromGpu();
    std::vector<uint32_t> src(argb, argb + (size_t)width * height);
    writeRect(dst, dr, resample(src, width, height, (uint32_t)(dr.right - dr.left), (uint32_t)(dr.bottom - dr.top), false));
    return D8_OK;
}

D8Result dx_SaveSurfaceToBMP(const char* path, D8Surface* s) {
    if (!path || !s || s->Bits() == nullptr) return D8ERR_INVALIDCALL;
    std::vector<uint32_t> px;
    readSurface(s, px);
    uint32_t w = s->Width(), h = s->Height(), stride = (w * 3 + 3) & ~3u, size = 54 + stride * h;
    std::vector<uint8_t> f(size, 0);
    f[0] = 'B'; f[1] = 'M';
    by_SetU32(f, 2, size); by_SetU32(f, 10, 54); by_SetU32(f, 14, 40);
    by_SetU32(f, 18, w); by_SetU32(f, 22, h); by_SetU16(f, 26, 1); by_SetU16(f, 28, 24);
    by_SetU32(f, 34, stride * h); by_SetU32(f, 38, 2835); by_SetU32(f, 42, 2835);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            // A positive height means rows run from the bottom up, so file row 0 takes picture row
            // h - 1.
            uint32_t c = px[(size_t)(h - 1 - y) * w + x];
            uint8_t* o = &f[54 + (size_t)y * stride + x * 3];
            o[0] = (uint8_t)c; o[1] = (uint8_t)(c >> 8); o[2] = (uint8_t)(c >> 16);
        }
    // Written under a temporary name and renamed once complete, so a failed write leaves no
    // partial file under path.
    std::string tmp = std::string(path) + ".tmp";
    FILE* fp = std::fopen(tmp.c_str(), "wb");
    if (!fp) return D8ERR_INVALIDCALL;
    bool ok = std::fwrite(f.data(), 1, f.size(), fp) == f.size();
    // fclose stands first so the file is closed even after a short write; it can also report
    // buffered data that did not reach the file.
    ok = std::fclose(fp) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return D8ERR_INVALIDCALL;
    }
    return D8_OK;
}

// ---------------------------------------------------------------------------
// Render-to-surface

D8Result dx_CreateRenderToSurface(D8Device* dev, uint32_t width, uint32_t height, uint32_t format, bool depth,
                                  uint32_t depthFormat, DxRenderToSurface** out) {
    if (out) *out = nullptr;
    if (!dev || !out || width == 0 || height == 0) return D8ERR_INVALIDCALL;
    DxRenderToSurface* r = new DxRenderToSurface;
    // No AddRef is made on dev and the destructor releases none, so the device must outlive this
    // object.
    r->dev_ = dev;
    r->w_ = width;
    r->h_ = height;
    r->format_ = format;
    r->depth_ = depth;
    r->depthFormat_ = depthFormat;
    if (depth && d8_Failed(dev->CreateDepthStencilSurface(width, height, depthFormat, &r->depthSurface_))) {
        delete r;
        return D8ERR_NOTAVAILABLE;
    }
    *out = r;
    return D8_OK;
}

DxRenderToSurface::~DxRenderToSurface() {
    // Ending an open scene takes our depth surface off the device and puts the old one back before
    // ours is released.
    if (active_) EndScene();
    if (depthSurface_) depthSurface_->Release();
}

uint32_t DxRenderToSurface::Release() {
    if (refs_ == 0) return 0;
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

void DxRenderToSurface::GetDesc(uint32_t* w, uint32_t* h, uint32_t* format, bool* depth, uint32_t* depthFormat) const {
    if (w) *w = w_;
    if (h) *h = h_;
    if (format) *format = format_;
    if (depth) *depth = depth_;
    if (depthFormat) *depthFormat = depthFormat_;
}

D8Result DxRenderToSurface::BeginScene(D8Surface* target, const D8Viewport* vp) {
    if (!target || active_ || lost_) return D8ERR_INVALIDCALL;
    D8SurfaceDesc d;
    target->GetDesc(&d);
    if (!(d.Usage & D8USAGE_RENDERTARGET)) return D8ERR_INVALIDCALL;
    dev_->GetRenderTarget(&oldTarget_);
    if (d8_Failed(dev_->GetDepthStencilSurface(&oldDepth_))) oldDepth_ = nullptr;
    dev_->GetViewport(&oldVp_);
    // On failure the saved references are dropped here, because active_ is still false and
    // EndScene would return without releasing them.
    if (d8_Failed(dev_->SetRenderTarget(target, depthSurface_))) {
        if (oldTarget_) oldTarget_->Release();
        if (oldDepth_) oldDepth_->Release();
        oldTarget_ = oldDepth_ = nullptr;
        return D8ERR_INVALIDCALL;
    }
    if (vp) dev_->SetViewport(vp);
    D8Result r = dev_->BeginScene();
    // Set whatever the device returned: the target is already switched, so EndScene must be called
    // even after a failure at this point.
    active_ = true;
    scenes_++;
    return r;
}

D8Result DxRenderToSurface::EndScene() {
    if (!active_) return D8ERR_INVALIDCALL;
    D8Result r = dev_->EndScene();
    // The target goes back before the viewport, since setting a target in Direct3D 8 resets the
    // viewport. The saved references are released only once the device has its old surfaces again.
    dev_->SetRenderTarget(oldTarget_, oldDepth_);
    dev_->SetViewport(&oldVp_);
    if (oldTarget_) oldTarget_->Release();
    if (oldDepth_) oldDepth_->Release();
    oldTarget_ = oldDepth_ = nullptr;
    active_ = false;
    return r;
}

// Direct3D 8 needs depth surfaces released before a device reset. lost_ then blocks BeginScene
// until OnResetDevice succeeds.
D8Result DxRenderToSurface::OnLostDevice() {
    if (active_) EndScene();
    if (depthSurface_) { depthSurface_->Release(); depthSurface_ = nullptr; }
    lost_ = true;
    return D8_OK;
}

D8Result DxRenderToSurface::OnResetDevice() {
    if (!lost_) return D8_OK;
    // On failure lost_ stays set, so the call can be tried again.
    if (depth_ && d8_Failed(dev_->CreateDepthStencilSurface(w_, h_, depthFormat_, &depthSurface_))) return D8ERR_NOTAVAILABLE;
    lost_ = false;
    return D8_OK;
}
