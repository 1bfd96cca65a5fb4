// The device stand-in: keeps every state, counts calls, draws through GL when
// it has a context.
#include "platform/d3d8.h"
#include "platform/bytes.h"
#include "platform/gl_backend.h"
#include "platform/frame_pace.h"
#include "platform/run_switch.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Formats

uint32_t d8_FormatBytes(uint32_t f) {
    switch (f) {
    case D8FMT_R8G8B8: return 3;
    case D8FMT_A8R8G8B8: case D8FMT_X8R8G8B8: case D8FMT_A2B10G10R10: case D8FMT_D32:
    case D8FMT_D24X8: case D8FMT_INDEX32: return 4;
    case D8FMT_R5G6B5: case D8FMT_X1R5G5B5: case D8FMT_A1R5G5B5: case D8FMT_A4R4G4B4:
    case D8FMT_A8R3G3B2: case D8FMT_X4R4G4B4: case D8FMT_D16: case D8FMT_INDEX16: return 2;
    case D8FMT_R3G3B2: case D8FMT_A8: case D8FMT_L8: return 1;
    // DXT surfaces are held as plain 32-bit pixels rather than compressed blocks, so they take
    // four bytes each, and both pixel converters below treat them like A8R8G8B8.
    case D8FMT_DXT1: case D8FMT_DXT3: case D8FMT_DXT5: return 4;
    // An unlisted format counts as four bytes, which agrees with the default branches of the
    // converters, where the value passes through as it is.
    default: return 4;
    }
}

// DXT1 is in the list because its pixels are kept with a full alpha byte here. The X formats are
// left out, as their top bits carry no alpha.
bool d8_FormatHasAlpha(uint32_t f) {
    switch (f) {
    case D8FMT_A8R8G8B8: case D8FMT_A1R5G5B5: case D8FMT_A4R4G4B4: case D8FMT_A8:
    case D8FMT_A8R3G3B2: case D8FMT_A2B10G10R10: case D8FMT_DXT1: case D8FMT_DXT3:
    case D8FMT_DXT5: return true;
    default: return false;
    }
}

// Widens a channel of a few bits to eight by repeating its bit pattern, so the top value becomes
// 255 and zero stays 0. With 5 bits, 22 (10110) gives 176, then 176 >> 5 adds 5, making 181. The
// value must already fit in the given number of bits.
static uint32_t expand(uint32_t v, int bits) {
    if (bits == 0) return 0;
    if (bits >= 8) return v;
    uint32_t r = v << (8 - bits);
    // Narrow channels need several rounds: with 2 bits, the value 2 gives 128, then 32, 8 and 2
    // are added, making 170.
    for (int s = bits; s < 8; s += bits) r |= (v << (8 - bits)) >> s;
    return r & 0xFF;
}

// Turns one stored pixel into 0xAARRGGBB. Formats without alpha come out opaque.
uint32_t d8_PixelToArgb(uint32_t f, const uint8_t* p) {
    uint32_t v16 = by_GetU16(p);
    uint32_t v32 = 0;
    // Copying the bytes lets p sit at any alignment, which a cast to a 32-bit pointer would not.
    if (d8_FormatBytes(f) == 4) std::memcpy(&v32, p, 4);
    switch (f) {
    // The three bytes lie in memory as blue, green, red.
    case D8FMT_R8G8B8: return 0xFF000000u | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
    case D8FMT_A8R8G8B8: case D8FMT_DXT1: case D8FMT_DXT3: case D8FMT_DXT5: return v32;
    case D8FMT_X8R8G8B8: return v32 | 0xFF000000u;
    case D8FMT_A2B10G10R10: {
        // Red sits in the lowest ten bits and blue above green, the reverse of the other formats.
        // Dropping two bits takes 1023 to 255.
        uint32_t r = (v32 & 0x3FF) >> 2, g = ((v32 >> 10) & 0x3FF) >> 2, b = ((v32 >> 20) & 0x3FF) >> 2;
        return (expand(v32 >> 30, 2) << 24) | (r << 16) | (g << 8) | b;
    }
    case D8FMT_R5G6B5:
        return 0xFF000000u | (expand(v16 >> 11, 5) << 16) | (expand((v16 >> 5) & 63, 6) << 8) |
               expand(v16 & 31, 5);
    case D8FMT_X1R5G5B5: case D8FMT_A1R5G5B5: {
        // The single alpha bit becomes either 0 or 255; the X variant ignores that bit and is
        // opaque.
        uint32_t a = f == D8FMT_A1R5G5B5 ? ((v16 & 0x8000) ? 0xFF : 0) : 0xFF;
        return (a << 24) | (expand((v16 >> 10) & 31, 5) << 16) | (expand((v16 >> 5) & 31, 5) << 8) |
               expand(v16 & 31, 5);
    }
    case D8FMT_A4R4G4B4: case D8FMT_X4R4G4B4: {
        uint32_t a = f == D8FMT_A4R4G4B4 ? expand(v16 >> 12, 4) : 0xFF;
        return (a << 24) | (expand((v16 >> 8) & 15, 4) << 16) | (expand((v16 >> 4) & 15, 4) << 8) |
               expand(v16 & 15, 4);
    }
    case D8FMT_A8R3G3B2: case D8FMT_R3G3B2: {
        // The colour is packed into the first byte, and A8R3G3B2 keeps its alpha in the second.
        uint32_t c = p[0];
        uint32_t a = f == D8FMT_A8R3G3B2 ? p[1] : 0xFF;
        return (a << 24) | (expand(c >> 5, 3) << 16) | (expand((c >> 2) & 7, 3) << 8) | expand(c & 3, 2);
    }
    // An alpha-only pixel reads as white with that alpha.
    case D8FMT_A8: return (uint32_t)p[0] << 24 | 0xFFFFFF;
    // The multiplication copies the grey value into all three channels: 0x40 becomes 0x404040.
    case D8FMT_L8: return 0xFF000000u | p[0] * 0x010101u;
    default: return v32;
    }
}

// The way back from d8_PixelToArgb. Narrow channels keep just their top bits, so a round trip
// through a 16-bit or 8-bit format can lose the lower ones.
void d8_ArgbToPixel(uint32_t f, uint32_t c, uint8_t* p) {
    uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    uint32_t v = 0;
    switch (f) {
    case D8FMT_R8G8B8: p[0] = (uint8_t)b; p[1] = (uint8_t)g; p[2] = (uint8_t)r; return;
    case D8FMT_A8R8G8B8: case D8FMT_DXT1: case D8FMT_DXT3: case D8FMT_DXT5: v = c; break;
    case D8FMT_X8R8G8B8: v = c | 0xFF000000u; break;
    // Colours are scaled by 1023/255, so 255 reaches the full 1023, and 128 becomes 513, which
    // reads back as 128. Alpha keeps its top two bits.
    case D8FMT_A2B10G10R10: v = ((a >> 6) << 30) | ((b * 1023 / 255) << 20) | ((g * 1023 / 255) << 10) | (r * 1023 / 255); break;
    case D8FMT_R5G6B5: v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); break;
    // The unused top bit is written as one, so the pixel stays opaque if the same bits are read as
    // A1R5G5B5.
    case D8FMT_X1R5G5B5: v = 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
    // One bit of alpha means a threshold: 127 turns transparent and 128 turns opaque.
    case D8FMT_A1R5G5B5: v = (a >= 128 ? 0x8000 : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
    case D8FMT_A4R4G4B4: v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4); break;
    case D8FMT_X4R4G4B4: v = 0xF000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4); break;
    case D8FMT_R3G3B2: p[0] = (uint8_t)(((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6)); return;
    case D8FMT_A8R3G3B2: p[0] = (uint8_t)(((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6)); p[1] = (uint8_t)a; return;
    case D8FMT_A8: p[0] = (uint8_t)a; return;
    // The weights add up to 256, so white stays 255 after the shift, while pure green gives 38505
    // >> 8 = 150.
    case D8FMT_L8: p[0] = (uint8_t)((r * 77 + g * 151 + b * 28) >> 8); return;
    default: v = c; break;
    }
    // The first n bytes of v are its low ones on a little-endian machine, so a 16-bit format takes
    // the low half. The formats of one and three bytes have already returned above.
    uint32_t n = d8_FormatBytes(f);
    std::memcpy(p, &v, n);
}

// Adds up the bytes of one vertex from its FVF bits. Position, normal and one texture set give 12
// + 12 + 8 = 32; a pre-transformed position with diffuse colour and one set gives 16 + 4 + 8 = 28.
uint32_t d8_FvfSize(uint32_t fvf) {
    uint32_t n = 0;
    if (fvf & D8FVF_XYZRHW) n += 16;
    else if (fvf & D8FVF_XYZ) n += 12;
    if (fvf & D8FVF_NORMAL) n += 12;
    if (fvf & D8FVF_PSIZE) n += 4;
    if (fvf & D8FVF_DIFFUSE) n += 4;
    if (fvf & D8FVF_SPECULAR) n += 4;
    // Each texture coordinate set is counted as two floats.
    n += ((fvf & D8FVF_TEXCOUNT_MASK) >> D8FVF_TEXCOUNT_SHIFT) * 8;
    return n;
}

// Gives the number of vertices, or of indices in an indexed draw, that n primitives use up. An
// unknown type gives 0, which the draw calls take as nothing to draw.
uint32_t d8_PrimitiveVertexCount(D8PrimitiveType t, uint32_t n) {
    switch (t) {
    case D8PT_POINTLIST: return n;
    case D8PT_LINELIST: return n * 2;
    // Three joined segments share their inner points and need 4 vertices. Zero stays zero, as
    // otherwise an empty draw would ask for one vertex.
    case D8PT_LINESTRIP: return n ? n + 1 : 0;
    case D8PT_TRIANGLELIST: return n * 3;
    // After the first triangle each further one adds a single vertex, so 4 triangles need 6.
    case D8PT_TRIANGLESTRIP: case D8PT_TRIANGLEFAN: return n ? n + 2 : 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Resources

D8Resource::D8Resource(D8Device* dev, uint32_t pool, bool counted) : dev_(dev), pool_(pool) {
    // The count of live default-pool resources is what Reset checks before it goes ahead. The flag
    // is remembered, so the destructor takes back exactly what was added here.
    counted_ = counted && dev_ && pool_ == D8POOL_DEFAULT;
    if (counted_) dev_->defaultPool_++;
}
D8Resource::~D8Resource() {
    if (counted_ && dev_ && dev_->defaultPool_) dev_->defaultPool_--;
}
// The object deletes itself when the last reference goes, so a caller must not touch it after a
// return of 0.
uint32_t D8Resource::Release() {
    if (refs_ == 0) return 0;
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

D8Surface::D8Surface(D8Device* dev, uint32_t pool, uint32_t w, uint32_t h, uint32_t format,
                     uint32_t usage, D8Texture* owner, uint32_t level)
    : D8Resource(dev, pool, owner == nullptr), width_(w), height_(h), format_(format), usage_(usage),
      owner_(owner), level_(level) {
    // Depth surfaces get no memory copy. Their empty pixel array is what makes LockRect and
    // CopyRects refuse them.
    bool isDepth = format == D8FMT_D16 || format == D8FMT_D24X8 || format == D8FMT_D32;
    if (!isDepth) pixels_.assign((size_t)w * h * d8_FormatBytes(format), 0);
}
D8Surface::~D8Surface() {
    // The device pointer is tested because DropBackBuffer detaches its surfaces, and a holder may
    // release them after the device is gone.
    if (gl_ && dev_ && dev_->gl_) dev_->gl_->FreeSurface(this);
}

// A texture level has no life of its own: its references are counted on the texture, and the
// texture deletes its levels when that count runs out. A surface without an owner counts for
// itself.
uint32_t D8Surface::AddRef() { return owner_ ? owner_->AddRef() : ++refs_; }
uint32_t D8Surface::Release() { return owner_ ? owner_->Release() : D8Resource::Release(); }

D8Result D8Surface::GetDesc(D8SurfaceDesc* out) const {
    if (!out) return D8ERR_INVALIDCALL;
    out->Format = format_;
    out->Type = D8RTYPE_SURFACE;
    out->Usage = usage_;
    out->Pool = pool_;
    // Size is that of the memory copy, so a depth surface reports 0.
    out->Size = (uint32_t)pixels_.size();
    out->MultiSampleType = 0;
    out->Width = width_;
    out->Height = height_;
    return D8_OK;
}

// Brings the memory copy up to date when GL has drawn to or cleared the surface since the last
// full read. Code that reads the pixels must call this first, as LockRect and CopyRects do.
void D8Surface::SyncFromGpu(const D8Rect* rect) {
    if (!gpuNewer_) return;
    // A rectangle that covers the surface counts as a full read, which is what allows the flag to
    // be cleared below.
    bool whole = !rect || (rect->left <= 0 && rect->top <= 0 && rect->right >= (int32_t)width_ &&
                           rect->bottom >= (int32_t)height_);
    if (dev_ && dev_->gl_) dev_->gl_->ReadBack(this, whole ? nullptr : rect);
    // A part read back leaves the rest to be read when asked for.
    if (whole) gpuNewer_ = false;
}

// Announces that the memory copy was changed. A texture level collects the changed area and flags
// its texture for later, while a free-standing surface with a GL side is written back at once.
void D8Surface::Touch(const D8Rect* rect) {
    D8Rect r = rect ? *rect : D8Rect{0, 0, (int32_t)width_, (int32_t)height_};
    // An empty rectangle changes nothing and must not mark the texture.
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (owner_) {
        owner_->dirty_ = true;
        // An empty dirty_ means no change is pending, so it is replaced. Merging with it would
        // stretch the area to its stale corner.
        if (dirty_.right <= dirty_.left || dirty_.bottom <= dirty_.top) dirty_ = r;
        else {
            // The area grows to the box around both changes: 0,0-8,8 and 16,16-32,32 become
            // 0,0-32,32, including pixels that were not written.
            dirty_.left = std::min(dirty_.left, r.left); dirty_.top = std::min(dirty_.top, r.top);
            dirty_.right = std::max(dirty_.right, r.right); dirty_.bottom = std::max(dirty_.bottom, r.bottom);
        }
    } else if (gl_ && dev_ && dev_->gl_) dev_->gl_->WriteBack(this, rect);
}

D8Result D8Surface::LockRect(D8LockedRect* out, const D8Rect* rect, uint32_t flags) {
    (void)flags;
    // One lock at a time per surface; a second one fails until UnlockRect.
    if (!out || locked_ || pixels_.empty()) return D8ERR_INVALIDCALL;
    // The rectangle is refused, not clipped, when it leaves the surface. An empty one with equal
    // edges is accepted.
    if (rect && (rect->left < 0 || rect->top < 0 || rect->right > (int32_t)width_ ||
                 rect->bottom > (int32_t)height_ || rect->left > rect->right || rect->top > rect->bottom))
        return D8ERR_INVALIDCALL;
    // Kept for UnlockRect, which reports this area as changed.
    lockRect_ = rect ? *rect : D8Rect{0, 0, (int32_t)width_, (int32_t)height_};
    // Only the part asked for is read back; a discarding lock reads nothing.
    if (!(flags & D8LOCK_DISCARD)) SyncFromGpu(&lockRect_);
    uint32_t bpp = d8_FormatBytes(format_);
    // The pitch is that of a full row even for a partial lock. In a 16-bit surface 64 wide it is
    // 128, and a lock at left 4, top 2 starts at byte 2 * 128 + 4 * 2 = 264.
    out->Pitch = (int32_t)(width_ * bpp);
    uint8_t* p = pixels_.data();
    if (rect) p += (size_t)rect->top * out->Pitch + (size_t)rect->left * bpp;
    out->pBits = p;
    locked_ = true;
    lockFlags_ = flags;
    return D8_OK;
}

D8Result D8Surface::UnlockRect() {
    if (!locked_) return D8ERR_INVALIDCALL;
    locked_ = false;
    // The whole locked area is taken as written, since there is no telling which pixels the caller
    // changed. A read-only lock skips this, so it causes no upload.
    if (!(lockFlags_ & D8LOCK_READONLY)) Touch(&lockRect_);
    return D8_OK;
}

D8Texture::D8Texture(D8Device* dev, uint32_t pool, uint32_t w, uint32_t h, uint32_t levels,
                     uint32_t usage, uint32_t format)
    : D8Resource(dev, pool, true), usage_(usage), format_(format) {
    // Each level halves the one before and stops at 1 in either direction: level 5 of a 64 by 16
    // texture is 2 by 1. Passing this as owner ties the levels' references to the texture and
    // keeps them out of the default-pool count.
    for (uint32_t i = 0; i < levels; i++) {
        levels_.push_back(new D8Surface(dev, pool, std::max(1u, w >> i), std::max(1u, h >> i), format,
                                        usage, this, i));
    }
}
D8Texture::~D8Texture() {
    // The order matters: the device forgets the texture and GL frees its side while the levels
    // still exist, and then the levels go.
    if (dev_) dev_->Unbind(this);
    if (dev_ && dev_->gl_) dev_->gl_->FreeTexture(this);
    // Levels are deleted directly, because their Release would go to the texture that is being
    // destroyed.
    for (D8Surface* s : levels_) delete s;
}

D8Result D8Texture::GetLevelDesc(uint32_t level, D8SurfaceDesc* out) const {
    if (level >= levels_.size() || !out) return D8ERR_INVALIDCALL;
    levels_[level]->GetDesc(out);
    out->Type = D8RTYPE_SURFACE;
    return D8_OK;
}

D8Result D8Texture::GetSurfaceLevel(uint32_t level, D8Surface** out) {
    if (!out) return D8ERR_INVALIDCALL;
    *out = nullptr;
    if (level >= levels_.size()) return D8ERR_INVALIDCALL;
    AddRef(); // a level keeps its texture alive
    *out = levels_[level];
    return D8_OK;
}

D8Result D8Texture::LockRect(uint32_t level, D8LockedRect* out, const D8Rect* rect, uint32_t flags) {
    if (level >= levels_.size()) return D8ERR_INVALIDCALL;
    // The lock state lives in the level, so different levels can be locked at the same time.
    return levels_[level]->LockRect(out, rect, flags);
}
D8Result D8Texture::UnlockRect(uint32_t level) {
    if (level >= levels_.size()) return D8ERR_INVALIDCALL;
    return levels_[level]->UnlockRect();
}
// Just counts the request; no upload is started here.
void D8Texture::PreLoad() { preloads_++; }

D8VertexBuffer::D8VertexBuffer(D8Device* dev, uint32_t pool, uint32_t length, uint32_t usage, uint32_t fvf)
    : D8Resource(dev, pool, true), data_(length, 0), usage_(usage), fvf_(fvf) {}
D8VertexBuffer::~D8VertexBuffer() {
    // Clears the device's slots before the storage goes, so no draw can find a dead buffer.
    if (dev_) dev_->Unbind(this);
    if (glBuf_ && dev_ && dev_->gl_) dev_->gl_->FreeBuffer(glBuf_);
}

// Hands out a pointer straight into the memory copy. A size of 0 means from the offset to the end,
// and the range is kept so that Unlock can mark it. While the lock is held, DrawPrimitive and
// DrawIndexedPrimitive refuse the buffer.
D8Result D8VertexBuffer::Lock(uint32_t offset, uint32_t size, uint8_t** out, uint32_t flags) {
    if (!out || locked_ || offset > data_.size()) return D8ERR_INVALIDCALL;
    // The sum is taken in 64 bits: offset 16 with size 0xFFFFFFF8 would wrap to 8 in 32 bits and
    // pass the test.
    if (size && offset + (uint64_t)size > data_.size()) return D8ERR_INVALIDCALL;
    *out = data_.data() + offset;
    locked_ = true;
    locks_++;
    lockLo_ = offset;
    lockHi_ = size ? offset + size : (uint32_t)data_.size();
    lockFlags_ = flags;
    return D8_OK;
}
D8Result D8VertexBuffer::Unlock() {
    if (!locked_) return D8ERR_INVALIDCALL;
    locked_ = false;
    // The part written under the lock is what the GL copy takes up.
    if (!(lockFlags_ & D8LOCK_READONLY)) {
        // The discard mark stays set through later locks, just as the changed range keeps growing,
        // so several locks can pass before the GL copy is refreshed.
        if (lockFlags_ & D8LOCK_DISCARD) discard_ = true;
        // An empty range is replaced, otherwise both are joined: bytes 0-32 and 96-128 become
        // 0-128, with the gap included.
        if (dirtyHi_ <= dirtyLo_) { dirtyLo_ = lockLo_; dirtyHi_ = lockHi_; }
        else { dirtyLo_ = std::min(dirtyLo_, lockLo_); dirtyHi_ = std::max(dirtyHi_, lockHi_); }
    }
    return D8_OK;
}

D8IndexBuffer::D8IndexBuffer(D8Device* dev, uint32_t pool, uint32_t length, uint32_t usage, uint32_t format)
    : D8Resource(dev, pool, true), data_(length, 0), usage_(usage), format_(format) {}
D8IndexBuffer::~D8IndexBuffer() {
    if (dev_) dev_->Unbind(this);
    if (glBuf_ && dev_ && dev_->gl_) dev_->gl_->FreeBuffer(glBuf_);
}
// Follows the same rules as the vertex buffer's Lock: size 0 reaches to the end, and one lock is
// allowed at a time.
D8Result D8IndexBuffer::Lock(uint32_t offset, uint32_t size, uint8_t** out, uint32_t flags) {
    if (!out || locked_ || offset > data_.size()) return D8ERR_INVALIDCALL;
    if (size && offset + (uint64_t)size > data_.size()) return D8ERR_INVALIDCALL;
    *out = data_.data() + offset;
    locked_ = true;
    lockLo_ = offset;
    lockHi_ = size ? offset + size : (uint32_t)data_.size();
    lockFlags_ = flags;
    return D8_OK;
}
D8Result D8IndexBuffer::Unlock() {
    if (!locked_) return D8ERR_INVALIDCALL;
    locked_ = false;
    // The part written under the lock is what the GL copy takes up.
    if (!(lockFlags_ & D8LOCK_READONLY)) {
        // Discard and range build up over several locks here too, as for vertex buffers.
        if (lockFlags_ & D8LOCK_DISCARD) discard_ = true;
        if (dirtyHi_ <= dirtyLo_) { dirtyLo_ = lockLo_; dirtyHi_ = lockHi_; }
        else { dirtyLo_ = std::min(dirtyLo_, lockLo_); dirtyHi_ = std::max(dirtyHi_, lockHi_); }
    }
    return D8_OK;
}

// ---------------------------------------------------------------------------
// Device

D8Device::D8Device(uint32_t adapter, const D8Caps& caps, uint32_t flags, const D8PresentParams& pp,
                   bool withGl)
    : adapter_(adapter), caps_(caps), createFlags_(flags), pp_(pp) {
    // Without a window or a wish for GL no backend is made. The device then still keeps its states
    // and counts its calls, and Clear works on the memory copy.
    if (withGl && pp.DeviceWindow) {
        if (!pp.Windowed) pl_SetFullscreen(pp.DeviceWindow, true, (int32_t)pp.BackBufferWidth, (int32_t)pp.BackBufferHeight);
        gl_ = D8Gl::Create(pp.DeviceWindow, pp.BackBufferWidth, pp.BackBufferHeight,
                           pp.EnableAutoDepthStencil != 0);
    }
    for (int i = 0; i < 256; i++) {
        // A straight ramp over the full 16-bit range: multiplying by 257 takes 0 to 0, 128 to
        // 32896 and 255 to 65535.
        uint16_t v = (uint16_t)(i * 257);
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = v;
    }
    // Comes after the backend is created, since the new surfaces are attached to it there.
    MakeBackBuffer();
    SetDefaults();
}

D8Device::~D8Device() {
    // Bound resources go first, while the device and its backend still work, because their
    // destructors call back into both. The backend is destroyed last.
    for (auto& t : tex_) if (t) { t->Release(); t = nullptr; }
    if (stream_) { stream_->Release(); stream_ = nullptr; }
    if (indices_) { indices_->Release(); indices_ = nullptr; }
    DropBackBuffer();
    if (gl_) D8Gl::Destroy(gl_);
}

// Counts like D8Resource::Release, but the device is not a resource and has its own counter.
uint32_t D8Device::Release() {
    if (refs_ == 0) return 0;
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// The device's own surfaces: a holder that keeps a reference after the
// device is gone finds them detached.
void D8Device::DropBackBuffer() {
    // The references held by the current binding are separate from those in backBuffer_ and
    // depth_, so both kinds have to be given up.
    if (target_) { target_->Release(); target_ = nullptr; }
    if (targetDepth_) { targetDepth_->Release(); targetDepth_ = nullptr; }
    for (D8Surface** s : {&backBuffer_, &depth_}) {
        if (!*s) continue;
        // GL's side has to be freed now: once the pointers below are cleared, the surface's
        // destructor can no longer do it.
        if (gl_) gl_->FreeSurface(*s);
        (*s)->gl_ = nullptr;
        (*s)->dev_ = nullptr;
        (*s)->Release();
        *s = nullptr;
    }
}

// Builds the back buffer and, if asked for, its depth surface from pp_, and binds them as the
// current target. The constructor and Reset both use it, so pp_ must be filled in beforehand.
bool D8Device::MakeBackBuffer() {
    DropBackBuffer();
    // A size of 0 is raised to 1, so the surface has at least one pixel.
    uint32_t w = std::max(1u, pp_.BackBufferWidth), h = std::max(1u, pp_.BackBufferHeight);
    uint32_t fmt = pp_.BackBufferFormat ? pp_.BackBufferFormat : (uint32_t)D8FMT_X8R8G8B8;
    // Not counted among the default-pool resources that block a reset.
    backBuffer_ = new D8Surface(this, D8POOL_DEFAULT, w, h, fmt, D8USAGE_RENDERTARGET, nullptr, 0);
    // The surface constructor has just counted it, as it has no owner. Taking that back needs both
    // steps: the flag, so the destructor does not subtract again, and the count itself.
    backBuffer_->counted_ = false;
    defaultPool_--;
    if (pp_.EnableAutoDepthStencil) {
        depth_ = new D8Surface(this, D8POOL_DEFAULT, w, h, pp_.AutoDepthStencilFormat,
                               D8USAGE_DEPTHSTENCIL, nullptr, 0);
        depth_->counted_ = false;
        defaultPool_--;
    }
    if (gl_) gl_->AttachBackBuffer(backBuffer_, depth_);
    target_ = backBuffer_;
    // The binding takes a reference of its own, so SetRenderTarget can release the old target
    // without destroying the back buffer.
    target_->AddRef();
    targetDepth_ = depth_;
    if (targetDepth_) targetDepth_->AddRef();
    if (gl_) gl_->BindTarget(target_, targetDepth_);
    dirty_ = D8DIRTY_ALL;
    return true;
}

static const D8Matrix kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Puts the states back to their starting values. Bound textures, stream and indices are not
// touched here; Reset releases them before it calls this.
void D8Device::SetDefaults() {
    std::memset(rs_, 0, sizeof rs_);
    // Depth testing starts switched on just when the device makes its own depth surface.
    rs_[D8RS_DepthMode] = pp_.EnableAutoDepthStencil ? D8ZB_TRUE : D8ZB_FALSE;
    rs_[D8RS_FillMode] = D8FILL_SOLID;
    rs_[D8RS_ShadeMode] = 2;
    rs_[D8RS_DepthWrite] = 1;
    rs_[D8RS_SrcBlend] = D8BLEND_ONE;
    rs_[D8RS_DestBlend] = D8BLEND_ZERO;
    rs_[D8RS_CullMode] = D8CULL_CCW;
    rs_[D8RS_DepthFunc] = D8CMP_LESSEQUAL;
    rs_[D8RS_AlphaFunc] = D8CMP_ALWAYS;
    // rs_ holds 32-bit integers, so float values go through d8_F2U first.
    rs_[D8RS_FogEnd] = d8_F2U(1.0f);
    rs_[D8RS_FogDensity] = d8_F2U(1.0f);
    rs_[D8RS_StencilFail] = rs_[D8RS_StencilDepthFail] = rs_[D8RS_StencilPass] = D8STENCILOP_KEEP;
    rs_[D8RS_StencilFunc] = D8CMP_ALWAYS;
    rs_[D8RS_StencilMask] = rs_[D8RS_StencilWriteMask] = 0xFFFFFFFFu;
    rs_[D8RS_TextureFactor] = 0xFFFFFFFFu;
    rs_[D8RS_Clipping] = 1;
    rs_[D8RS_Lighting] = 1;
    rs_[D8RS_ColorVertex] = 1;
    rs_[D8RS_LocalViewer] = 1;
    rs_[D8RS_DiffuseSource] = D8MCS_COLOR1;
    rs_[D8RS_SpecularSource] = D8MCS_COLOR2;
    rs_[D8RS_PointSize] = d8_F2U(1.0f);
    rs_[D8RS_PointSizeMin] = d8_F2U(0.0f);
    rs_[D8RS_PointScaleA] = d8_F2U(1.0f);
    rs_[D8RS_PointSizeMax] = d8_F2U(64.0f);
    rs_[D8RS_ColorWriteMask] = 0xF;
    rs_[D8RS_BlendOp] = 1;
    for (int s = 0; s < D8_MAX_STAGES; s++) {
        uint32_t* t = tss_[s];
        // The size is taken from tss_[s], because t is a pointer and its own size would clear too
        // little.
        std::memset(t, 0, sizeof tss_[s]);
        // Stage 0 starts by multiplying the texture with the incoming colour; the later stages
        // stay off until they are set.
        t[D8TSS_ColorOp] = s == 0 ? D8TOP_MODULATE : D8TOP_DISABLE;
        t[D8TSS_ColorArg1] = D8TA_TEXTURE;
        t[D8TSS_ColorArg2] = D8TA_CURRENT;
        t[D8TSS_AlphaOp] = s == 0 ? D8TOP_SELECTARG1 : D8TOP_DISABLE;
        t[D8TSS_AlphaArg1] = D8TA_TEXTURE;
        t[D8TSS_AlphaArg2] = D8TA_CURRENT;
        // Each stage starts out reading the coordinate set with its own number.
        t[D8TSS_TexCoordIndex] = (uint32_t)s;
        t[D8TSS_AddressU] = t[D8TSS_AddressV] = t[D8TSS_AddressW] = D8TADDRESS_WRAP;
        t[D8TSS_MagFilter] = D8TEXF_POINT;
        t[D8TSS_MinFilter] = D8TEXF_POINT;
        t[D8TSS_MipFilter] = D8TEXF_NONE;
        t[D8TSS_MaxAnisotropy] = 1;
        t[D8TSS_ColorArg0] = t[D8TSS_AlphaArg0] = t[D8TSS_ResultArg] = D8TA_CURRENT;
    }
    for (auto& m : xf_) m = kIdentity;
    // The viewport starts as the whole back buffer with the full depth range from 0 to 1.
    vp_ = {0, 0, pp_.BackBufferWidth, pp_.BackBufferHeight, 0.0f, 1.0f};
    std::memset(&mat_, 0, sizeof mat_);
    std::memset(lights_, 0, sizeof lights_);
    // Lights start as white directional ones shining along +z, all switched off by the loop below.
    for (auto& l : lights_) { l.Type = D8LIGHT_DIRECTIONAL; l.Diffuse = {1, 1, 1, 0}; l.Direction = {0, 0, 1}; }
    for (auto& on : lightOn_) on = false;
    std::memset(clip_, 0, sizeof clip_);
    fvf_ = 0;
    dirty_ = D8DIRTY_ALL;
}

// Called from resource destructors. The slots are cleared without a Release, because the object is
// already on its way out.
void D8Device::Unbind(const void* r) {
    for (auto& t : tex_) if (t == r) t = nullptr;
    if (stream_ == r) stream_ = nullptr;
    if (indices_ == r) indices_ = nullptr;
}

// Starts the statistics afresh: calls by kind, sets by render state, and primitives drawn. The
// states themselves are left alone.
void D8Device::ResetCalls() {
    std::memset(calls_, 0, sizeof calls_);
    std::memset(stateSets_, 0, sizeof stateSets_);
    prims_ = 0;
}

D8Result D8Device::GetDeviceCaps(D8Caps* out) const {
    if (!out) return D8ERR_INVALIDCALL;
    *out = caps_;
    return D8_OK;
}

D8Result D8Device::GetDisplayMode(D8DisplayMode* out) const {
    if (!out) return D8ERR_INVALIDCALL;
    *out = {pp_.BackBufferWidth, pp_.BackBufferHeight, 0, pp_.BackBufferFormat};
    return D8_OK;
}

bool D8Device::DrawsToWindow() const { return gl_ && gl_->DrawsToWindow(); }

void D8Device::FinishFrame() {
    if (gl_) gl_->Finish();
}

// A lost device reports that it is ready for a reset. Present refuses to work until Reset has
// succeeded and cleared lost_.
D8Result D8Device::TestCooperativeLevel() const { return lost_ ? D8ERR_DEVICENOTRESET : D8_OK; }

D8Result D8Device::Reset(D8PresentParams* params) {
    calls_[D8C_Reset]++;
    if (!params) return D8ERR_INVALIDCALL;
    // A scene left open is ended, so BeginScene works again after the reset.
    inScene_ = false;
    // The device's own references are dropped before the count is tested, as they could be what
    // keeps a default-pool resource alive. This means that a refused Reset has still cleared the
    // bindings.
    for (auto& t : tex_) if (t) { t->Release(); t = nullptr; }
    if (stream_) { stream_->Release(); stream_ = nullptr; }
    if (indices_) { indices_->Release(); indices_ = nullptr; }
    // A foreign target is replaced by the device's own for the same reason. Releasing first is
    // harmless even if one of the two is already the device's own, as backBuffer_ and depth_ hold
    // references too.
    if (target_ != backBuffer_ || targetDepth_ != depth_) {
        if (target_) target_->Release();
        if (targetDepth_) targetDepth_->Release();
        target_ = backBuffer_;
        targetDepth_ = depth_;
        if (target_) target_->AddRef();
        if (targetDepth_) targetDepth_->AddRef();
        if (gl_) gl_->BindTarget(target_, targetDepth_);
    dirty_ = D8DIRTY_ALL;
    }
    // Every default-pool resource must be gone first.
    if (defaultPool_ > 0) return D8ERR_INVALIDCALL;
    // The corrected count is written back into the caller's structure.
    if (params->BackBufferCount == 0) params->BackBufferCount = 1;
    // Must come before the calls below, which take size, format and window from pp_.
    pp_ = *params;
    if (gl_) {
        pl_SetFullscreen(pp_.DeviceWindow, !pp_.Windowed, (int32_t)pp_.BackBufferWidth, (int32_t)pp_.BackBufferHeight);
        gl_->ResizeBackBuffer(pp_.BackBufferWidth, pp_.BackBufferHeight, pp_.EnableAutoDepthStencil != 0);
    }
    MakeBackBuffer();
    // As in Direct3D 8, the caller has to set its states again after a reset.
    SetDefaults();
    lost_ = false;
    return D8_OK;
}

// The rectangles and the last argument are ignored. A null window means the device's own.
D8Result D8Device::Present(const D8Rect*, const D8Rect*, PlWindow* window, const void*) {
    calls_[D8C_Present]++;
    if (lost_) return D8ERR_DEVICELOST;
    // A frame can be shown only between scenes, after EndScene.
    if (inScene_) return D8ERR_INVALIDCALL;
    pl_RunSwitchPresent(this, window ? window : pp_.DeviceWindow);
    if (gl_) gl_->Present(window ? window : pp_.DeviceWindow);
    pl_FramePace();
    return D8_OK;
}

void D8Device::SetGammaRamp(uint32_t, const D8GammaRamp* ramp) {
    calls_[D8C_SetGammaRamp]++;
    if (!ramp) return;
    // The ramp is kept in gamma_ even when there is no backend to apply it.
    gamma_ = *ramp;
    if (gl_) gl_->SetGamma(gamma_);
}

D8Result D8Device::GetBackBuffer(uint32_t index, uint32_t, D8Surface** out) {
    if (!out) return D8ERR_INVALIDCALL;
    *out = nullptr;
    // There is one real back buffer: with a count of 2, indices 0 and 1 both give the same
    // surface.
    if (index >= std::max(1u, pp_.BackBufferCount) || !backBuffer_) return D8ERR_INVALIDCALL;
    backBuffer_->AddRef();
    *out = backBuffer_;
    return D8_OK;
}

D8Result D8Device::GetRenderTarget(D8Surface** out) {
    if (!out) return D8ERR_INVALIDCALL;
    *out = target_;
    // The caller gets a reference of its own and must release it.
    if (target_) target_->AddRef();
    return target_ ? D8_OK : D8ERR_NOTAVAILABLE;
}

D8Result D8Device::GetDepthStencilSurface(D8Surface** out) {
    if (!out) return D8ERR_INVALIDCALL;
    *out = targetDepth_;
    if (targetDepth_) targetDepth_->AddRef();
    // Having no depth surface bound is reported as not available, with a null pointer.
    return targetDepth_ ? D8_OK : D8ERR_NOTAVAILABLE;
}

// The two arguments treat null differently: a null target keeps the current one, while a null
// depth takes the depth surface away.
D8Result D8Device::SetRenderTarget(D8Surface* target, D8Surface* depth) {
    calls_[D8C_SetRenderTarget]++;
    if (target && !(target->usage_ & D8USAGE_RENDERTARGET)) return D8ERR_INVALIDCALL;
    if (target) {
        // The new reference is taken before the old one is dropped, so that setting the same
        // surface again cannot destroy it in between.
        target->AddRef();
        if (target_) target_->Release();
        target_ = target;
    }
    if (depth) depth->AddRef();
    if (targetDepth_) targetDepth_->Release();
    targetDepth_ = depth;
    // A change of target also resets the viewport to the full target, so a smaller viewport must
    // be set afterwards.
    vp_ = {0, 0, target_->width_, target_->height_, 0.0f, 1.0f};
    if (gl_) gl_->BindTarget(target_, targetDepth_);
    dirty_ = D8DIRTY_ALL;
    return D8_OK;
}

D8Result D8Device::CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
                                 uint32_t pool, D8Texture** out) {
    calls_[D8C_CreateTexture]++;
    if (!out) return D8ERR_INVALIDCALL;
    *out = nullptr;
    if (w == 0 || h == 0 || w > caps_.MaxTextureWidth || h > caps_.MaxTextureHeight) return D8ERR_INVALIDCALL;
    // Render targets must be in the default pool, so they also count against Reset.
    if ((usage & D8USAGE_RENDERTARGET) && pool != D8POOL_DEFAULT) return D8ERR_INVALIDCALL;
    uint32_t full = 1;
    // Counts the levels down to 1 by 1 from the longer side: for 64 by 16 that is 64, 32, 16, 8,
    // 4, 2, 1, so full is 7.
    for (uint32_t s = std::max(w, h); s > 1; s >>= 1) full++;
    // Zero asks for the full chain, and a larger number is cut down to it, which also keeps the
    // shifts in the texture's constructor small.
    if (levels == 0 || levels > full) levels = full;
    if (usage & D8USAGE_RENDERTARGET) levels = std::min(levels, full);
    *out = new D8Texture(this, pool, w, h, levels, usage, format);
    return D8_OK;
}

D8Result D8Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                      D8VertexBuffer** out) {
    calls_[D8C_CreateVertexBuffer]++;
    if (!out) return D8ERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0) return D8ERR_INVALIDCALL;
    *out = new D8VertexBuffer(this, pool, length, usage, fvf);
    return D8_OK;
}

D8Result D8Device::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                     D8IndexBuffer** out) {
    calls_[D8C_CreateIndexBuffer]++;
    if (!out) return D8ERR_INVALIDCALL;
    *out = nullptr;
    // The draw calls derive an index size of 2 or 4 bytes from this format, so nothing else is let
    // in.
    if (length == 0 || (format != D8FMT_INDEX16 && format != D8FMT_INDEX32)) return D8ERR_INVALIDCALL;
    *out = new D8IndexBuffer(this, pool, length, usage, format);
    return D8_OK;
}

// The surface lives in system memory, so it does not stand in the way of a Reset, and without the
// render target flag SetRenderTarget refuses it.
D8Result D8Device::CreateImageSurface(uint32_t w, uint32_t h, uint32_t format, D8Surface** out) {
    calls_[D8C_CreateImageSurface]++;
    if (!out) return D8ERR_INVALIDCALL;
    *out = nullptr;
    if (w == 0 || h == 0) return D8ERR_INVALIDCALL;
    *out = new D8Surface(this, D8POOL_SYSTEMMEM, w, h, format, 0, nullptr, 0);
    return D8_OK;
}

// Unlike the automatic depth surface, this one counts in the default pool and must be released
// before Reset.
D8Result D8Device::CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, D8Surface** out) {
    if (!out) return D8ERR_INVALIDCALL;
    *out = nullptr;
    if (w == 0 || h == 0) return D8ERR_INVALIDCALL;
    *out = new D8Surface(this, D8POOL_DEFAULT, w, h, format, D8USAGE_DEPTHSTENCIL, nullptr, 0);
    return D8_OK;
}

// Copies blocks between two surfaces of the same format, with no scaling, conversion or clipping.
D8Result D8Device::CopyRects(D8Surface* src, const D8Rect* srcRects, uint32_t count, D8Surface* dst,
                             const int32_t* dstPoints) {
    calls_[D8C_CopyRects]++;
    if (!src || !dst || src == dst || src->format_ != dst->format_ || src->pixels_.empty() ||
        dst->pixels_.empty())
        return D8ERR_INVALIDCALL;
    src->SyncFromGpu();
    // The destination is read back too: Touch below reports all of it as changed, and stale pixels
    // around the copied blocks would otherwise overwrite newer ones in GL.
    dst->SyncFromGpu();
    D8Rect whole = {0, 0, (int32_t)src->width_, (int32_t)src->height_};
    // Without rectangles the whole source is copied once and the given count is ignored.
    if (!srcRects) { srcRects = &whole; count = 1; }
    uint32_t bpp = d8_FormatBytes(src->format_);
    for (uint32_t i = 0; i < count; i++) {
        D8Rect r = srcRects[i];
        // Points come as x, y pairs. A 16 by 8 block with the point 0, 32 lands on columns 0-16
        // and rows 32-40; without points it keeps its source position.
        int32_t dx = dstPoints ? dstPoints[i * 2] : r.left, dy = dstPoints ? dstPoints[i * 2 + 1] : r.top;
        if (r.left < 0 || r.top < 0 || r.right > (int32_t)src->width_ || r.bottom > (int32_t)src->height_ ||
            r.right < r.left || r.bottom < r.top)
            return D8ERR_INVALIDCALL;
        int32_t w = r.right - r.left, h = r.bottom - r.top;
        if (dx < 0 || dy < 0 || dx + w > (int32_t)dst->width_ || dy + h > (int32_t)dst->height_)
            return D8ERR_INVALIDCALL;
        // Rows are copied singly because the two surfaces can differ in width.
        for (int32_t y = 0; y < h; y++)
            std::memcpy(dst->pixels_.data() + ((size_t)(dy + y) * dst->width_ + dx) * bpp,
                        src->pixels_.data() + ((size_t)(r.top + y) * src->width_ + r.left) * bpp,
                        (size_t)w * bpp);
    }
    dst->Touch();
    return D8_OK;
}

D8Result D8Device::BeginScene() {
    calls_[D8C_BeginScene]++;
    // Scenes do not nest, and the draw calls fail outside of one.
    if (inScene_) return D8ERR_INVALIDCALL;
    inScene_ = true;
    return D8_OK;
}

D8Result D8Device::EndScene() {
    calls_[D8C_EndScene]++;
    if (!inScene_) return D8ERR_INVALIDCALL;
    inScene_ = false;
    return D8_OK;
}

D8Result D8Device::Clear(uint32_t count, const D8Rect* rects, uint32_t flags, uint32_t color, float z,
                         uint32_t stencil) {
    calls_[D8C_Clear]++;
    if ((flags & (D8CLEAR_ZBUFFER | D8CLEAR_STENCIL)) && !targetDepth_) return D8ERR_INVALIDCALL;
    if (gl_) {
        gl_->Clear(this, count, rects, flags, color, z, stencil);
        // The memory copy is now behind GL; SyncFromGpu catches up when the pixels are next asked
        // for.
        if (target_) target_->gpuNewer_ = true;
        return D8_OK;
    }
    // Without GL the memory copy of the target is cleared.
    if ((flags & D8CLEAR_TARGET) && target_ && !target_->pixels_.empty()) {
        uint32_t bpp = d8_FormatBytes(target_->format_);
        uint8_t px[4];
        d8_ArgbToPixel(target_->format_, color, px);
        // Clearing is confined to the viewport, with or without rectangles.
        D8Rect whole = {(int32_t)vp_.X, (int32_t)vp_.Y, (int32_t)(vp_.X + vp_.Width), (int32_t)(vp_.Y + vp_.Height)};
        uint32_t n = rects ? count : 1;
        for (uint32_t i = 0; i < n; i++) {
            D8Rect r = rects ? rects[i] : whole;
            // Each rectangle is cut to the viewport and then to the surface: with a viewport of
            // 0-640, columns -10 to 50 become 0 to 50. One that ends up empty is skipped.
            r.left = std::max(r.left, whole.left); r.top = std::max(r.top, whole.top);
            r.right = std::min(r.right, whole.right); r.bottom = std::min(r.bottom, whole.bottom);
            r.right = std::min(r.right, (int32_t)target_->width_);
            r.bottom = std::min(r.bottom, (int32_t)target_->height_);
            if (r.right <= r.left || r.bottom <= r.top) continue;
            // One row filled pixel by pixel, the others copied from it.
            uint8_t* first = target_->pixels_.data() + ((size_t)r.top * target_->width_ + r.left) * bpp;
            for (int32_t x = r.left; x < r.right; x++) std::memcpy(first + (size_t)(x - r.left) * bpp, px, bpp);
            for (int32_t y = r.top + 1; y < r.bottom; y++)
                std::memcpy(target_->pixels_.data() + ((size_t)y * target_->width_ + r.left) * bpp, first,
                            (size_t)(r.right - r.left) * bpp);
        }
        if (target_->owner_) target_->owner_->dirty_ = true;
    }
    return D8_OK;
}

D8Result D8Device::SetRenderState(D8RenderState s, uint32_t v) {
    calls_[D8C_SetRenderState]++;
    if (s >= D8RS_Count) return D8ERR_INVALIDCALL;
    // Counts each valid set, changed or not, while the dirty mark below needs a real change of
    // value.
    stateSets_[s]++;
    if (rs_[s] != v) dirty_ |= D8DIRTY_RS;
    rs_[s] = v;
    return D8_OK;
}
D8Result D8Device::GetRenderState(D8RenderState s, uint32_t* v) const {
    if (s >= D8RS_Count || !v) return D8ERR_INVALIDCALL;
    *v = rs_[s];
    return D8_OK;
}
D8Result D8Device::SetTextureStageState(uint32_t stage, D8StageState s, uint32_t v) {
    calls_[D8C_SetTextureStageState]++;
    if (stage >= D8_MAX_STAGES || s >= D8TSS_Count) return D8ERR_INVALIDCALL;
    // Setting the same value again leaves the stage states unmarked.
    if (tss_[stage][s] != v) dirty_ |= D8DIRTY_TSS;
    tss_[stage][s] = v;
    return D8_OK;
}
D8Result D8Device::GetTextureStageState(uint32_t stage, D8StageState s, uint32_t* v) const {
    if (stage >= D8_MAX_STAGES || s >= D8TSS_Count || !v) return D8ERR_INVALIDCALL;
    *v = tss_[stage][s];
    return D8_OK;
}
D8Result D8Device::SetTransform(uint32_t kind, const D8Matrix* m) {
    calls_[D8C_SetTransform]++;
    if (kind >= D8TS_Count || !m) return D8ERR_INVALIDCALL;
    xf_[kind] = *m;
    // World, view and projection have marks of their own; the remaining kinds share the texture
    // transform mark.
    dirty_ |= kind == D8TS_WORLD ? D8DIRTY_WORLD : kind == D8TS_VIEW ? D8DIRTY_VIEW
            : kind == D8TS_PROJECTION ? D8DIRTY_PROJ : D8DIRTY_TEXXF;
    return D8_OK;
}
D8Result D8Device::GetTransform(uint32_t kind, D8Matrix* m) const {
    if (kind >= D8TS_Count || !m) return D8ERR_INVALIDCALL;
    *m = xf_[kind];
    return D8_OK;
}
D8Result D8Device::MultiplyTransform(uint32_t kind, const D8Matrix* m) {
    // Counted together with SetTransform; there is no separate counter.
    calls_[D8C_SetTransform]++;
    if (kind >= D8TS_Count || !m) return D8ERR_INVALIDCALL;
    // The product is built aside, as the old matrix is still being read while the new one is
    // formed.
    D8Matrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0;
            // The given matrix stands on the left, so with Direct3D's row vectors it acts before
            // the one already set.
            for (int k = 0; k < 4; k++) s += m->m[i][k] * xf_[kind].m[k][j];
            r.m[i][j] = s;
        }
    xf_[kind] = r;
    dirty_ |= kind == D8TS_WORLD ? D8DIRTY_WORLD : kind == D8TS_VIEW ? D8DIRTY_VIEW
            : kind == D8TS_PROJECTION ? D8DIRTY_PROJ : D8DIRTY_TEXXF;
    return D8_OK;
}
D8Result D8Device::SetViewport(const D8Viewport* vp) {
    calls_[D8C_SetViewport]++;
    if (!vp || !target_) return D8ERR_INVALIDCALL;
    // The sums are made in 64 bits so that huge values cannot wrap around. On a target 640 wide, X
    // 600 with width 100 is refused.
    if ((uint64_t)vp->X + vp->Width > target_->width_ || (uint64_t)vp->Y + vp->Height > target_->height_)
        return D8ERR_INVALIDCALL;
    vp_ = *vp;
    dirty_ |= D8DIRTY_VIEWPORT;
    return D8_OK;
}
D8Result D8Device::GetViewport(D8Viewport* vp) const {
    if (!vp) return D8ERR_INVALIDCALL;
    *vp = vp_;
    return D8_OK;
}
D8Result D8Device::SetMaterial(const D8Material* m) {
    calls_[D8C_SetMaterial]++;
    if (!m) return D8ERR_INVALIDCALL;
    mat_ = *m;
    dirty_ |= D8DIRTY_MATERIAL;
    return D8_OK;
}
D8Result D8Device::GetMaterial(D8Material* m) const {
    if (!m) return D8ERR_INVALIDCALL;
    *m = mat_;
    return D8_OK;
}
D8Result D8Device::SetLight(uint32_t i, const D8Light* l) {
    calls_[D8C_SetLight]++;
    if (i >= D8_MAX_LIGHTS || !l) return D8ERR_INVALIDCALL;
    // Storing a light does not switch it on; LightEnable does that separately.
    lights_[i] = *l;
    dirty_ |= D8DIRTY_LIGHTS;
    return D8_OK;
}
D8Result D8Device::GetLight(uint32_t i, D8Light* l) const {
    if (i >= D8_MAX_LIGHTS || !l) return D8ERR_INVALIDCALL;
    *l = lights_[i];
    return D8_OK;
}
D8Result D8Device::LightEnable(uint32_t i, bool on) {
    calls_[D8C_LightEnable]++;
    if (i >= D8_MAX_LIGHTS) return D8ERR_INVALIDCALL;
    if (lightOn_[i] != on) dirty_ |= D8DIRTY_LIGHTS;
    lightOn_[i] = on;
    return D8_OK;
}
D8Result D8Device::GetLightEnable(uint32_t i, int32_t* on) const {
    if (i >= D8_MAX_LIGHTS || !on) return D8ERR_INVALIDCALL;
    *on = lightOn_[i] ? 1 : 0;
    return D8_OK;
}
D8Result D8Device::SetClipPlane(uint32_t i, const float* p) {
    calls_[D8C_SetClipPlane]++;
    if (i >= 6 || !p) return D8ERR_INVALIDCALL;
    // The caller must supply a full plane, as the size copied is that of a row of clip_.
    std::memcpy(clip_[i], p, sizeof clip_[i]);
    dirty_ |= D8DIRTY_CLIP;
    return D8_OK;
}
D8Result D8Device::SetTexture(uint32_t stage, D8Texture* t) {
    calls_[D8C_SetTexture]++;
    if (stage >= D8_MAX_STAGES) return D8ERR_INVALIDCALL;
    // Reference first, release second, so binding the texture that is already bound does not
    // destroy it. SetStreamSource and SetIndices keep the same order.
    if (t) t->AddRef();
    if (tex_[stage]) tex_[stage]->Release();
    tex_[stage] = t;
    dirty_ |= D8DIRTY_TEXTURES;
    return D8_OK;
}
D8Result D8Device::GetTexture(uint32_t stage, D8Texture** out) {
    if (stage >= D8_MAX_STAGES || !out) return D8ERR_INVALIDCALL;
    *out = tex_[stage];
    // An empty stage is no error: the result is null with D8_OK.
    if (*out) (*out)->AddRef();
    return D8_OK;
}
D8Result D8Device::SetVertexShader(uint32_t fvf) {
    calls_[D8C_SetVertexShader]++;
    // What is stored is an FVF code, the vertex layout, and it is taken without any check.
    fvf_ = fvf;
    return D8_OK;
}
D8Result D8Device::SetStreamSource(uint32_t stream, D8VertexBuffer* vb, uint32_t stride) {
    calls_[D8C_SetStreamSource]++;
    // Only stream 0 is supported.
    if (stream != 0) return D8ERR_INVALIDCALL;
    if (vb) vb->AddRef();
    if (stream_) stream_->Release();
    stream_ = vb;
    // A stride of 0 is accepted here, but the draw calls then refuse to run.
    stride_ = stride;
    return D8_OK;
}
D8Result D8Device::SetIndices(D8IndexBuffer* ib, uint32_t baseVertex) {
    calls_[D8C_SetIndices]++;
    if (ib) ib->AddRef();
    if (indices_) indices_->Release();
    indices_ = ib;
    // The base is added to the indices at draw time, so the index data stays unchanged.
    baseVertex_ = baseVertex;
    return D8_OK;
}

// The shared end of the four draw calls, which check their input first. Primitives are counted
// even when there is no backend to draw them.
void D8Device::Draw(const D8GlDraw& d, uint32_t count) {
    prims_ += count;
    if (gl_ && target_) {
        gl_->Draw(this, d);
        target_->gpuNewer_ = true;
    }
}

D8Result D8Device::DrawPrimitive(D8PrimitiveType type, uint32_t start, uint32_t count) {
    calls_[D8C_DrawPrimitive]++;
    // A buffer still under lock cannot be drawn from; the caller has to unlock it first.
    if (!inScene_ || !stream_ || stream_->locked_ || stride_ == 0) return D8ERR_INVALIDCALL;
    uint32_t n = d8_PrimitiveVertexCount(type, count);
    // The end of the range must lie inside the buffer: two listed triangles from vertex 10 with
    // stride 32 need (10 + 6) * 32 = 512 bytes.
    if ((uint64_t)(start + (uint64_t)n) * stride_ > stream_->data_.size()) return D8ERR_INVALIDCALL;
    if (n == 0) return D8_OK;
    D8GlDraw d{type};
    d.vb = stream_;
    d.stride = stride_;
    d.first = start;
    d.count = n;
    Draw(d, count);
    // The hook runs after the draw, and its last argument tells plain draws from indexed ones. The
    // two UP calls do not run it.
    if (drawHook_) drawHook_(drawHookUser_, this, type, start, count, false);
    return D8_OK;
}

D8Result D8Device::DrawIndexedPrimitive(D8PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                        uint32_t startIndex, uint32_t count) {
    calls_[D8C_DrawIndexedPrimitive]++;
    if (!inScene_ || !stream_ || !indices_ || stream_->locked_ || indices_->locked_ || stride_ == 0)
        return D8ERR_INVALIDCALL;
    uint32_t n = d8_PrimitiveVertexCount(type, count);
    uint32_t isz = indices_->format_ == D8FMT_INDEX32 ? 4 : 2;
    if ((uint64_t)(startIndex + (uint64_t)n) * isz > indices_->data_.size()) return D8ERR_INVALIDCALL;
    // Leaving here also ensures that the scan below sees at least one index, so lo and hi get real
    // values.
    if (n == 0) return D8_OK;
    uint64_t base = (uint64_t)baseVertex_ * stride_;
    if (base >= stream_->data_.size()) return D8ERR_INVALIDCALL;
    // Counts the whole vertices left after the base: 3200 bytes with stride 32 and base 20 leave
    // (3200 - 640) / 32 = 80.
    uint32_t avail = (uint32_t)((stream_->data_.size() - base) / stride_);
    // Every index must lie inside the buffer; the range drawn is the one
    // named when the indices keep to it, else the one they reach.
    const uint8_t* ip = indices_->data_.data() + (size_t)startIndex * isz;
    uint32_t lo = ~0u, hi = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t v = isz == 2 ? (uint32_t)((const uint16_t*)ip)[i] : ((const uint32_t*)ip)[i];
        if (v >= avail) return D8ERR_INVALIDCALL;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // With minIndex 10 and 20 vertices, indices from 12 to 25 keep to the named range and 10 to 29
    // is drawn. With 10 vertices, 25 lies outside, so 12 to 25 is used.
    if (lo >= minIndex && (uint64_t)hi < (uint64_t)minIndex + numVertices) {
        lo = minIndex;
        hi = minIndex + numVertices - 1;
    }
    D8GlDraw d{type};
    d.vb = stream_;
    d.stride = stride_;
    // The first vertex is in terms of index values; the base is passed on separately below.
    d.first = lo;
    d.count = hi - lo + 1;
    d.ib = indices_;
    d.indexSize = isz;
    d.firstIndex = startIndex;
    d.indexCount = n;
    d.baseVertex = baseVertex_;
    Draw(d, count);
    if (drawHook_) drawHook_(drawHookUser_, this, type, startIndex, count, true);
    return D8_OK;
}

D8Result D8Device::DrawPrimitiveUP(D8PrimitiveType type, uint32_t count, const void* vertices, uint32_t stride) {
    calls_[D8C_DrawPrimitiveUP]++;
    if (!inScene_ || !vertices || stride == 0) return D8ERR_INVALIDCALL;
    // As in Direct3D 8, drawing from user memory unbinds the stream, so SetStreamSource is needed
    // again before the next buffered draw.
    if (stream_) { stream_->Release(); stream_ = nullptr; }
    uint32_t n = d8_PrimitiveVertexCount(type, count);
    if (!n) return D8_OK;
    D8GlDraw d{type};
    // The size of the caller's memory is unknown here: it must hold at least n * stride bytes, and
    // no check can be made.
    d.userVertices = (const uint8_t*)vertices;
    d.stride = stride;
    d.count = n;
    Draw(d, count);
    return D8_OK;
}

D8Result D8Device::DrawIndexedPrimitiveUP(D8PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                          uint32_t count, const void* indices, uint32_t indexFormat,
                                          const void* vertices, uint32_t stride) {
    calls_[D8C_DrawIndexedPrimitiveUP]++;
    if (!inScene_ || !vertices || !indices || stride == 0) return D8ERR_INVALIDCALL;
    if (stream_) { stream_->Release(); stream_ = nullptr; }
    // The index buffer is unbound along with the stream, so both have to be set again for buffered
    // draws.
    if (indices_) { indices_->Release(); indices_ = nullptr; }
    uint32_t n = d8_PrimitiveVertexCount(type, count);
    // Any format other than INDEX32 is read as 16-bit.
    uint32_t isz = indexFormat == D8FMT_INDEX32 ? 4 : 2;
    uint32_t lo = ~0u, hi = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t v = isz == 2 ? (uint32_t)((const uint16_t*)indices)[i] : ((const uint32_t*)indices)[i];
        // An index past the named range refuses the whole draw before anything is sent.
        if (v >= minIndex + numVertices) return D8ERR_INVALIDCALL;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (!n) return D8_OK;
    // Only the vertices the indices reach are sent.
    D8GlDraw d{type};
    d.userVertices = (const uint8_t*)vertices;
    d.stride = stride;
    // The pointer still means vertex 0 and the indices keep their values; first and count merely
    // narrow the part used. Indices from 5 to 9 give first 5 and count 5.
    d.first = lo;
    d.count = hi - lo + 1;
    d.userIndices = indices;
    d.indexSize = isz;
    d.indexCount = n;
    Draw(d, count);
    return D8_OK;
}
