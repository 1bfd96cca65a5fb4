// DirectDraw stand-in: drivers, modes and system-memory surfaces with their blits and flips.
#include "platform/ddraw.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/d3d8.h"
#include "platform/window.h"

// The device a primary surface is shown through: a windowed X8R8G8B8 back buffer of
// the shown size on the surface's window, presented the way the Direct3D client's is.
struct D6Shown {
    D8Direct* d3d = nullptr;
    D8Device* dev = nullptr;
    PlWindow* window = nullptr;
    int32_t w = 0, h = 0;
    // The device goes before the object that made it. Both tests are needed because makeShown
    // deletes a half-built one.
    ~D6Shown() {
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }
};

namespace {

// Shared by every object here. d6_Knobs hands out a reference to it, so a change takes effect at
// the next call that reads it.
D6Knobs s_knobs;
// Raised in the surface constructor and lowered by the final Release, so the back buffers of a
// chain count too.
int32_t s_liveSurfaces = 0;
int32_t s_liveDraws = 0;
const PlGuid kZero = {};
const PlGuid kSecond = {0x5e6b7a10, 0x2c31, 0x4d8e, {0x9a, 0x07, 0x33, 0x51, 0x6c, 0xe2, 0x48, 0x1f}};

bool notImpl(uint32_t bit) { return (s_knobs.notImplemented & bit) != 0; }

// Depths other than 8 and 16 get 8-bit channels. The rgb555 knob picks the 16-bit layout, which
// affects both listed modes and surfaces made without a format of their own.
D6PixelFormat formatOf(uint32_t bits) {
    D6PixelFormat f{};
    f.bitCount = bits;
    if (bits == 8) {
        f.flags = D6PF_PALETTEINDEXED8;
    } else if (bits == 16) {
        f.flags = D6PF_RGB;
        if (s_knobs.rgb555) { f.rMask = 0x7C00; f.gMask = 0x03E0; f.bMask = 0x001F; }
        else { f.rMask = 0xF800; f.gMask = 0x07E0; f.bMask = 0x001F; }
    } else {
        f.flags = D6PF_RGB;
        f.rMask = 0xFF0000; f.gMask = 0x00FF00; f.bMask = 0x0000FF;
    }
    return f;
}

struct ModeSize { uint32_t w, h; };
const ModeSize kModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}};

bool modeExists(uint32_t w, uint32_t h, uint32_t bits) {
    if (s_knobs.noModes) return false;
    // 32 bits passes this test in any case, 16 only while only32BitModes is off, and other depths,
    // 8 among them, are refused.
    if (bits != 32 && (s_knobs.only32BitModes || bits != 16)) return false;
    for (const ModeSize& m : kModes)
        if (m.w == w && m.h == h) return true;
    return false;
}

// Reported by EnumDevices when the knobs list no devices. Only the hardware half is filled in.
D6DeviceEntry defaultDevice() {
    D6DeviceEntry e{};
    e.guid = {0x7d3a0001, 0x11aa, 0x4b2c, {1, 2, 3, 4, 5, 6, 7, 8}};
    e.description = "Software rasteriser";
    e.name = "Ostrand RGB";
    D6DeviceDesc& d = e.hardware;
    d.flags = D6DD_COLORMODEL | D6DD_DEVCAPS | D6DD_TRICAPS | D6DD_BCLIPPING | D6DD_DEVICERENDERBITDEPTH |
              D6DD_DEVICEZBUFFERBITDEPTH | D6DD_MAXBUFFERSIZE;
    d.colorModel = D6COLOR_RGB;
    d.clipping = 1;
    d.triCaps.rasterCaps = D6RAS_DITHER | D6RAS_SUBPIXEL | D6RAS_FOGVERTEX;
    d.triCaps.shadeCaps = D6SHADE_ALPHAGOURAUDBLEND | D6SHADE_ALPHAFLATBLEND;
    d.triCaps.srcBlendCaps = D6BLEND_ONE | D6BLEND_ZERO | D6BLEND_SRCALPHA;
    d.triCaps.destBlendCaps = D6BLEND_ONE | D6BLEND_ZERO | D6BLEND_INVSRCALPHA;
    d.triCaps.textureCaps = D6TEX_PERSPECTIVE;
    d.triCaps.textureFilterCaps = D6FILT_NEAREST | D6FILT_LINEAR | D6FILT_MIPNEAREST | D6FILT_LINEARMIPLINEAR;
    d.triCaps.textureBlendCaps = D6TBLEND_MODULATE | D6TBLEND_ADD;
    d.renderBitDepth = D6DEPTH_16 | D6DEPTH_32;
    d.zBufferBitDepth = D6DEPTH_16;
    d.minTextureWidth = d.minTextureHeight = 1;
    d.maxTextureWidth = d.maxTextureHeight = 1024;
    d.textureOpCaps = D6TOP_MODULATE;
    d.maxTextureBlendStages = d.maxSimultaneousTextures = 2;
    return e;
}

// A rectangle within w x h, or false when it is empty or leaves the area.
bool insideOf(const D6Rect& r, uint32_t w, uint32_t h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= (int32_t)w &&
           r.bottom <= (int32_t)h;
}

// Copies 1 to 4 bytes into the low end of a zeroed value on a little-endian machine, so the bytes
// 00 F8 read as 0xF800. memcpy also copes with 3-byte pixels, which are not aligned.
uint32_t readPixel(const uint8_t* p, uint32_t bytes) {
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

// One channel of a pixel widened to 8 bits (a 5-bit 31 and a 6-bit 63 give 255).
uint32_t channel8(uint32_t v, uint32_t mask) {
    // An empty mask would make countr_zero return 32, an undefined shift, and leave max at 0 for
    // the division.
    if (!mask) return 0;
    // For mask 0x07E0 the shift is 5 and max is 63, so a green of 32 becomes 32 * 255 / 63 = 129.
    const uint32_t max = mask >> std::countr_zero(mask);
    return ((v & mask) >> std::countr_zero(mask)) * 255u / max;
}

D6Shown* makeShown(PlWindow* window, int32_t w, int32_t h) {
    D6Shown* s = new D6Shown();
    s->window = window;
    s->w = w;
    s->h = h;
    s->d3d = d8_Create(D8_SDK_VERSION);
    D8PresentParams pp{};
    pp.BackBufferWidth = (uint32_t)w;
    pp.BackBufferHeight = (uint32_t)h;
    pp.BackBufferFormat = D8FMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D8SWAPEFFECT_DISCARD;
    pp.DeviceWindow = window;
    pp.Windowed = 1;
    // On failure the destructor releases whatever was made. show then keeps a null shown_ and
    // tries again at its next call.
    if (!s->d3d || d8_Failed(s->d3d->CreateDevice(0, D8DEVTYPE_HAL, window, D8CREATE_SOFTWARE_VERTEXPROCESSING,
                                                  &pp, &s->dev))) {
        delete s;
        return nullptr;
    }
    return s;
}

}  // namespace

D6Knobs& d6_Knobs() { return s_knobs; }
void d6_ResetKnobs() { s_knobs = D6Knobs{}; }
const PlGuid& d6_SecondDriverGuid() { return kSecond; }
int32_t d6_LiveSurfaces() { return s_liveSurfaces; }
int32_t d6_LiveDraws() { return s_liveDraws; }

D6Result d6_DirectDrawEnumerateEx(D6DriverCallback callback, void* context, uint32_t) {
    if (notImpl(D6NI_ENUMERATE)) return D6_NOTIMPL;
    if (!callback) return D6ERR_INVALIDPARAMS;
    // The primary driver is reported with a null guid. A false return from the callback ends the
    // list, which still counts as success.
    if (!callback(nullptr, "Primary Display Driver", "display", context, nullptr)) return D6_OK;
    if (s_knobs.drivers >= 2) callback(&kSecond, "Second Display Adapter", "\\\\.\\DISPLAY2", context, nullptr);
    return D6_OK;
}

D6Result d6_DirectDrawCreate(const PlGuid* guid, D6Draw** out) {
    if (!out) return D6ERR_INVALIDPARAMS;
    *out = nullptr;
    if (notImpl(D6NI_CREATE)) return D6_NOTIMPL;
    const PlGuid g = guid ? *guid : kZero;
    // A null or all-zero guid selects the primary driver; kSecond is accepted only while the knobs
    // give two or more drivers.
    if (!(g == kZero) && !(s_knobs.drivers >= 2 && g == kSecond)) return d6_Err(D6E_INVALIDDIRECTDRAWGUID);
    *out = new D6Draw(g);
    ++s_liveDraws;
    return D6_OK;
}

// --- DirectDraw object

uint32_t D6Draw::Release() {
    if (--refs_ > 0) return refs_;
    // Surfaces are listed here but not owned, and may outlive this object. Clearing owner_ makes
    // their later Release and show skip it instead of using a deleted pointer.
    for (D6Surface* s : surfaces_) s->owner_ = nullptr;
    --s_liveDraws;
    delete this;
    return 0;
}

void D6Draw::forget(D6Surface* s) {
    surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), s), surfaces_.end());
    // Lets CreateSurface make a new primary once the old one has been released.
    if (s->caps_ & D6CAPS_PRIMARYSURFACE) primary_ = false;
}

D6Result D6Draw::QueryDraw4(D6Draw** out) {
    if (!out) return D6ERR_INVALIDPARAMS;
    *out = nullptr;
    if (notImpl(D6NI_QUERY4)) return D6_NOTIMPL;
    // Hands back this same object with one more reference, so the caller owes a Release for each
    // successful query.
    AddRef();
    *out = this;
    return D6_OK;
}

D6Result D6Draw::QueryDirect3D(D6Direct3D** out) {
    if (!out) return D6ERR_INVALIDPARAMS;
    *out = nullptr;
    if (notImpl(D6NI_QUERY3D)) return D6_NOTIMPL;
    *out = new D6Direct3D();
    return D6_OK;
}

D6Result D6Draw::SetCooperativeLevel(PlWindow* window, uint32_t flags) {
    if (notImpl(D6NI_COOPERATIVE)) return D6_NOTIMPL;
    if ((flags & D6SCL_EXCLUSIVE) && !(flags & D6SCL_FULLSCREEN)) return D6ERR_INVALIDPARAMS;
    level_ = flags;
    window_ = window;
    // Leaving the exclusive level forgets the chosen mode, so later surfaces take the desktop
    // depth again.
    if (!(flags & D6SCL_EXCLUSIVE)) modeW_ = modeH_ = modeBits_ = 0;
    return D6_OK;
}

D6Result D6Draw::SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t, uint32_t) {
    if (notImpl(D6NI_DISPLAYMODE)) return D6_NOTIMPL;
    if (!(level_ & D6SCL_EXCLUSIVE)) return D6ERR_NOEXCLUSIVEMODE;
    if (!modeExists(width, height, bits)) return D6ERR_INVALIDMODE;
    // The mode is only recorded; CreateSurface reads it for the primary's size and for the default
    // depth.
    modeW_ = width;
    modeH_ = height;
    modeBits_ = bits;
    return D6_OK;
}

D6Result D6Draw::EnumDisplayModes(uint32_t, const D6SurfaceDesc*, void* context, D6ModeCallback callback) {
    if (notImpl(D6NI_ENUMMODES)) return D6_NOTIMPL;
    if (!callback) return D6ERR_INVALIDPARAMS;
    // Lists the 16-bit sizes first, then the 32-bit ones. The description passed in is not used as
    // a filter.
    for (uint32_t bits : {16u, 32u})
        for (const ModeSize& m : kModes) {
            if (!modeExists(m.w, m.h, bits)) continue;
            D6SurfaceDesc d{};
            d.flags = D6SD_WIDTH | D6SD_HEIGHT | D6SD_PIXELFORMAT;
            d.width = m.w;
            d.height = m.h;
            d.format = formatOf(bits);
            if (!callback(&d, context)) return D6_OK;
        }
    return D6_OK;
}

D6Result D6Draw::CreateSurface(const D6SurfaceDesc* desc, D6Surface** out) {
    if (!desc || !out) return D6ERR_INVALIDPARAMS;
    *out = nullptr;
    if (notImpl(D6NI_CREATESURFACE)) return D6_NOTIMPL;
    if (!level_) return D6ERR_NOCOOPERATIVELEVELSET;
    const uint32_t caps = (desc->flags & D6SD_CAPS) ? desc->caps : 0;
    // An exclusive level with no mode set yet is treated as windowed: the primary is then 800 x
    // 600 in the desktop depth and cannot have a flip chain.
    const bool exclusive = (level_ & D6SCL_EXCLUSIVE) && modeBits_;
    const uint32_t displayBits = exclusive ? modeBits_ : s_knobs.desktopBits;
    if (caps & D6CAPS_PRIMARYSURFACE) {
        if (primary_) return D6ERR_PRIMARYSURFACEALREADYEXISTS;
        const uint32_t w = exclusive ? modeW_ : 800, h = exclusive ? modeH_ : 600;
        uint32_t backs = 0;
        if (caps & D6CAPS_FLIP) {
            // A flip chain needs the exclusive mode, the complex flag and an explicit count of at
            // least one; more than two back buffers is reported as out of video memory.
            if (!exclusive || !(caps & D6CAPS_COMPLEX) || !(desc->flags & D6SD_BACKBUFFERCOUNT) ||
                desc->backBufferCount < 1)
                return d6_Err(D6E_INVALIDCAPS);
            backs = desc->backBufferCount;
            if (backs > 2 || (backs == 2 && s_knobs.noSecondBackBuffer)) return d6_Err(D6E_OUTOFVIDEOMEMORY);
        }
        D6Surface* front = new D6Surface(this, w, h, formatOf(displayBits), caps | D6CAPS_FRONTBUFFER);
        for (uint32_t i = 0; i < backs; i++) {
            // Back buffers lose the primary and front flags, and only the first is marked
            // D6CAPS_BACKBUFFER, so asking for that flag in GetAttachedSurface finds chain_[0].
            D6Surface* b = new D6Surface(this, w, h, formatOf(displayBits),
                                         (caps & ~(D6CAPS_PRIMARYSURFACE | D6CAPS_FRONTBUFFER)) |
                                             (i == 0 ? (uint32_t)D6CAPS_BACKBUFFER : 0u));
            b->front_ = front;
            // The chain keeps the reference that creation gave the back buffer; the front's final
            // Release drops it.
            front->chain_.push_back(b);
        }
        primary_ = true;
        *out = front;
        return D6_OK;
    }
    if (!(desc->flags & D6SD_WIDTH) || !(desc->flags & D6SD_HEIGHT) || !desc->width || !desc->height ||
        desc->width > 4096 || desc->height > 4096)
        return D6ERR_INVALIDPARAMS;
    // Without a format of its own a surface takes the display's, which lets Blt copy between it
    // and the primary, as that needs equal depths.
    const D6PixelFormat f = (desc->flags & D6SD_PIXELFORMAT) ? desc->format : formatOf(displayBits);
    if (f.bitCount != 8 && f.bitCount != 16 && f.bitCount != 24 && f.bitCount != 32)
        return d6_Err(D6E_INVALIDPIXELFORMAT);
    *out = new D6Surface(this, desc->width, desc->height, f, caps ? caps : (uint32_t)D6CAPS_OFFSCREENPLAIN);
    return D6_OK;
}

D6Result D6Draw::CreateClipper(uint32_t, D6Clipper** out) {
    if (!out) return D6ERR_INVALIDPARAMS;
    *out = nullptr;
    if (notImpl(D6NI_CLIPPER)) return D6_NOTIMPL;
    *out = new D6Clipper();
    return D6_OK;
}

D6Result D6Draw::CreatePalette(uint32_t, const D6PaletteEntry* entries, D6Palette** out) {
    if (!out) return D6ERR_INVALIDPARAMS;
    *out = new D6Palette();
    // Copies the whole table, so entries must hold as many colours as entries_ does.
    if (entries) std::memcpy((*out)->entries_, entries, sizeof(*out)->entries_);
    return D6_OK;
}

D6Result D6Draw::RestoreAllSurfaces() {
    if (notImpl(D6NI_RESTORE)) return D6_NOTIMPL;
    return s_knobs.restoreFails ? D6ERR_GENERIC : D6_OK;
}

// --- surfaces

D6Surface::D6Surface(D6Draw* owner, uint32_t w, uint32_t h, const D6PixelFormat& f, uint32_t caps)
    : owner_(owner), width_(w), height_(h), caps_(caps), format_(f) {
    const uint32_t bytes = (f.bitCount + 7) / 8;
    // Rows are padded to 8 bytes: 5 pixels of 16 bits take 10 bytes, and (10 + 7) & ~7 = 16. Code
    // that walks rows must step by pitch_, not by width.
    pitch_ = (int32_t)((w * bytes + 7) & ~7u);
    bits_.assign((size_t)pitch_ * h, 0);
    if (owner_) owner_->surfaces_.push_back(this);
    ++s_liveSurfaces;
}

uint32_t D6Surface::Release() {
    if (--refs_ > 0) return refs_;
    // Done while caps_ is still readable, since forget uses it to see whether this was the
    // primary.
    if (owner_) owner_->forget(this);
    delete shown_;
    if (clipper_) clipper_->Release();
    if (palette_) palette_->Release();
    for (D6Surface* b : chain_) {
        // A caller may still hold this back buffer through GetAttachedSurface, so its link to the
        // front is cut before the front is deleted.
        b->front_ = nullptr;
        b->Release();
    }
    --s_liveSurfaces;
    delete this;
    return 0;
}

// Uses up one pending failure. With lostCalls_ at 2, the next two calls that get here report a
// lost surface and the third goes through. IsLost reads the same counter without lowering it.
bool D6Surface::takeLoss() {
    D6Surface* s = front_ ? front_ : this;   // a chain is lost as one
    if (s->lostCalls_ <= 0) return false;
    --s->lostCalls_;
    return true;
}

D6Result D6Surface::IsLost() const {
    const D6Surface* s = front_ ? front_ : this;
    return s->lostCalls_ > 0 ? D6ERR_SURFACELOST : D6_OK;
}

D6Result D6Surface::Lock(const D6Rect* rect, D6SurfaceDesc* out, uint32_t) {
    if (!out) return D6ERR_INVALIDPARAMS;
    if (takeLoss()) return D6ERR_SURFACELOST;
    if (locked_) return D6ERR_SURFACEBUSY;
    const D6Rect whole = {0, 0, (int32_t)width_, (int32_t)height_};
    const D6Rect r = rect ? *rect : whole;
    if (!insideOf(r, width_, height_)) return D6ERR_INVALIDRECT;
    GetSurfaceDesc(out);
    const uint32_t bytes = (format_.bitCount + 7) / 8;
    // Points at the rectangle's top-left pixel: with a pitch of 16 and 2-byte pixels, left 2 and
    // top 3 give offset 3 * 16 + 2 * 2 = 52. The caller steps rows by the pitch in the
    // description.
    out->surface = bits_.data() + (size_t)r.top * (size_t)pitch_ + (size_t)r.left * bytes;
    // One flag covers the whole surface, so a second Lock is refused even for a separate
    // rectangle.
    locked_ = true;
    return D6_OK;
}

D6Result D6Surface::Unlock() {
    if (!locked_) return D6ERR_NOTLOCKED;
    // Nothing is presented here; pixels written to a primary through Lock reach the window at its
    // next Blt or Flip.
    locked_ = false;
    return D6_OK;
}

D6Result D6Surface::GetSurfaceDesc(D6SurfaceDesc* out) const {
    if (!out) return D6ERR_INVALIDPARAMS;
    *out = D6SurfaceDesc{};
    out->flags = D6SD_CAPS | D6SD_WIDTH | D6SD_HEIGHT | D6SD_PITCH | D6SD_PIXELFORMAT;
    out->width = width_;
    out->height = height_;
    out->pitch = pitch_;
    out->format = format_;
    out->caps = caps_;
    out->backBufferCount = (uint32_t)chain_.size();
    out->srcKey = key_;
    return D6_OK;
}

D6Result D6Surface::GetPixelFormat(D6PixelFormat* out) const {
    if (!out) return D6ERR_INVALIDPARAMS;
    *out = format_;
    return D6_OK;
}

D6Result D6Surface::Blt(const D6Rect* dst, D6Surface* src, const D6Rect* srcRect, uint32_t flags, const D6BltFx* fx) {
    // The || stops at the first loss, so when this surface reports one, the source's counter is
    // not used up.
    if (takeLoss() || (src && src->takeLoss())) return D6ERR_SURFACELOST;
    if (locked_ || (src && src->locked_)) return D6ERR_SURFACEBUSY;
    const uint32_t bytes = (format_.bitCount + 7) / 8;
    D6Rect d = dst ? *dst : D6Rect{0, 0, (int32_t)width_, (int32_t)height_};
    if (flags & D6BLT_COLORFILL) {
        if (!fx) return D6ERR_INVALIDPARAMS;
        // A fill must lie wholly inside the surface; a clipper does not relax this as it does for
        // a copy.
        if (!insideOf(d, width_, height_)) return D6ERR_INVALIDRECT;
        for (int32_t y = d.top; y < d.bottom; y++)
            for (int32_t x = d.left; x < d.right; x++)
                std::memcpy(&bits_[(size_t)y * pitch_ + (size_t)x * bytes], &fx->fillColor, bytes);
        show(d);
        return D6_OK;
    }
    if (!src) return D6ERR_INVALIDPARAMS;
    // Pixels are copied as raw bytes with no conversion, so both surfaces must have the same
    // depth.
    if (src->format_.bitCount != format_.bitCount) return d6_Err(D6E_NOCOLORCONVHW);
    const D6Rect s = srcRect ? *srcRect : D6Rect{0, 0, (int32_t)src->width_, (int32_t)src->height_};
    if (!insideOf(s, src->width_, src->height_)) return D6ERR_INVALIDRECT;
    if (d.left >= d.right || d.top >= d.bottom) return D6ERR_INVALIDRECT;
    // A clipped surface (the window's) cuts the destination; any other must hold it whole.
    if (!insideOf(d, width_, height_) && !clipper_) return D6ERR_INVALIDRECT;
    // The flag has no effect on a source without a colour key.
    const bool keyed = (flags & D6BLT_KEYSRC) && src->hasKey_;
    const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
    const int32_t sw = s.right - s.left, sh = s.bottom - s.top;
    std::vector<uint8_t> copy;   // a blit within one surface reads the old pixels
    const uint8_t* from = src->bits_.data();
    if (src == this) {
        copy = bits_;
        from = copy.data();
    }
    // Only the loop bounds are clipped, while d stays whole so that the scale and offset hold.
    // With d from -10 to 10 and a source 40 wide, the first visible column x = 0 reads source
    // column 10 * 40 / 20 = 20.
    for (int32_t y = std::max(d.top, 0); y < std::min(d.bottom, (int32_t)height_); y++) {
        const int32_t sy = s.top + (int32_t)((int64_t)(y - d.top) * sh / dh);
        for (int32_t x = std::max(d.left, 0); x < std::min(d.right, (int32_t)width_); x++) {
            const int32_t sx = s.left + (int32_t)((int64_t)(x - d.left) * sw / dw);
            const uint8_t* sp = from + (size_t)sy * src->pitch_ + (size_t)sx * bytes;
            if (keyed) {
                const uint32_t v = readPixel(sp, bytes);
                // The key is a range with both ends included; a matching pixel leaves the
                // destination as it was.
                if (v >= src->key_.low && v <= src->key_.high) continue;
            }
            std::memcpy(&bits_[(size_t)y * pitch_ + (size_t)x * bytes], sp, bytes);
        }
    }
    show(d);
    return D6_OK;
}

D6Result D6Surface::Flip(D6Surface* target, uint32_t flags) {
    if (target && (chain_.empty() || target != chain_[0])) return D6ERR_INVALIDPARAMS;
    if (chain_.empty() || !(caps_ & D6CAPS_FLIP)) return D6ERR_NOTFLIPPABLE;
    if (takeLoss()) return D6ERR_SURFACELOST;
    if (locked_) return D6ERR_SURFACEBUSY;
    // A locked surface has given out a pointer into its buffer, and the moves below would hand
    // that buffer to another surface.
    for (D6Surface* b : chain_)
        if (b->locked_) return D6ERR_SURFACEBUSY;
    // The front shows the first back buffer's pixels; each back buffer takes the next one's.
    std::vector<uint8_t> shown = std::move(chain_[0]->bits_);
    // Buffers move while the surface objects stay put. With front A and back buffers B and C, the
    // front ends up with B's pixels, the first back buffer with C's and the last with A's. The
    // order matters, as each buffer must be taken before its slot is refilled.
    for (size_t i = 0; i + 1 < chain_.size(); i++) chain_[i]->bits_ = std::move(chain_[i + 1]->bits_);
    chain_.back()->bits_ = std::move(bits_);
    bits_ = std::move(shown);
    ++flips_;
    flipFlags_ = flags;
    show(D6Rect{0, 0, (int32_t)width_, (int32_t)height_});
    return D6_OK;
}

D8Device* D6Surface::shownOn() const { return shown_ ? shown_->dev : nullptr; }

// The window shows the primary's pixels from its top-left corner to the area's
// far corner (a window's client rectangle, or the whole screen after a flip).
void D6Surface::show(const D6Rect& area) {
    if (!(caps_ & D6CAPS_PRIMARYSURFACE)) return;
    // The clipper's window wins over the one given to SetCooperativeLevel. owner_ may be null if
    // the draw object has already gone.
    PlWindow* window = clipper_ && clipper_->window() ? clipper_->window() : (owner_ ? owner_->window_ : nullptr);
    if (!window) return;
    // The far corner alone sets the shown size: a blit to {100, 50, 500, 400} shows 500 x 400
    // pixels from the origin, as far as the surface reaches.
    const int32_t w = std::min(area.right, (int32_t)width_), h = std::min(area.bottom, (int32_t)height_);
    if (w <= 0 || h <= 0) return;
    // The back buffer is made for one window and one size, so a change in either needs a new
    // device.
    if (shown_ && (shown_->window != window || shown_->w != w || shown_->h != h)) {
        delete shown_;
        shown_ = nullptr;
    }
    if (!shown_) shown_ = makeShown(window, w, h);
    if (!shown_) return;
    D8Surface* bb = nullptr;
    if (d8_Failed(shown_->dev->GetBackBuffer(0, 0, &bb)) || !bb) return;
    D8LockedRect lr{};
    if (!d8_Failed(bb->LockRect(&lr, nullptr, 0))) {
        const uint32_t bytes = (format_.bitCount + 7) / 8;
        for (int32_t y = 0; y < h; y++) {
            uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + (ptrdiff_t)y * lr.Pitch);
            const uint8_t* in = bits_.data() + (size_t)y * pitch_;
            for (int32_t x = 0; x < w; x++) {
                const uint32_t v = readPixel(in + (size_t)x * bytes, bytes);
                uint32_t rgb;
                if (format_.bitCount == 8) {
                    // Without a palette each index gives the same default entry, so the picture
                    // has a single colour.
                    const D6PaletteEntry e = palette_ ? palette_->entries_[v & 0xFF] : D6PaletteEntry{};
                    rgb = (uint32_t)e.red << 16 | (uint32_t)e.green << 8 | e.blue;
                } else {
                    rgb = channel8(v, format_.rMask) << 16 | channel8(v, format_.gMask) << 8 |
                          channel8(v, format_.bMask);
                }
                out[x] = 0xFF000000u | rgb;
            }
        }
        bb->UnlockRect();
    }
    bb->Release();
    shown_->dev->Present(nullptr, nullptr, window, nullptr);
}

D6Result D6Surface::Restore() {
    if (notImpl(D6NI_RESTORE)) return D6_NOTIMPL;
    // The knob alone decides the result; pixels and the pending loss counter are left as they are.
    return s_knobs.restoreFails ? D6ERR_GENERIC : D6_OK;
}

D6Result D6Surface::GetAttachedSurface(uint32_t caps, D6Surface** out) {
    if (!out) return D6ERR_INVALIDPARAMS;
    *out = nullptr;
    // A back buffer matches when it has at least the requested flags. It is returned with an added
    // reference that the caller must release. Only the front has a chain, so the same call on a
    // back buffer finds nothing.
    for (D6Surface* b : chain_)
        if ((b->caps_ & caps) == caps) {
            b->AddRef();
            *out = b;
            return D6_OK;
        }
    return D6ERR_NOTFOUND;
}

D6Result D6Surface::SetClipper(D6Clipper* clipper) {
    // The new reference is taken before the old one is dropped, so setting the same clipper again
    // cannot delete it in between.
    if (clipper) clipper->AddRef();
    if (clipper_) clipper_->Release();
    clipper_ = clipper;
    return D6_OK;
}

D6Result D6Surface::SetPalette(D6Palette* palette) {
    if (format_.bitCount != 8) return d6_Err(D6E_NOTPALETTIZED);
    if (palette) palette->AddRef();
    if (palette_) palette_->Release();
    palette_ = palette;
    return D6_OK;
}

D6Result D6Surface::SetColorKey(uint32_t, const D6ColorKey* key) {
    // A null key switches keying off, and Blt then ignores D6BLT_KEYSRC for this source.
    hasKey_ = key != nullptr;
    key_ = key ? *key : D6ColorKey{};
    return D6_OK;
}

D6Result D6Surface::SetPrivateData(const PlGuid& tag, const void* data, uint32_t size) {
    if (notImpl(D6NI_PRIVATEDATA)) return D6_NOTIMPL;
    if (!data && size) return D6ERR_INVALIDPARAMS;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (auto& e : private_)
        if (e.first == tag) {
            // Setting a tag again replaces its data, so there is one entry for each tag.
            e.second.assign(p, p + size);
            return D6_OK;
        }
    private_.emplace_back(tag, std::vector<uint8_t>(p, p + size));
    return D6_OK;
}

D6Result D6Surface::GetPrivateData(const PlGuid& tag, void* data, uint32_t* size) const {
    if (!size) return D6ERR_INVALIDPARAMS;
    for (const auto& e : private_)
        if (e.first == tag) {
            // A null or short buffer gets the needed size back and no data: with 16 bytes stored
            // and *size at 8, *size becomes 16 and the caller can ask again with a larger buffer.
            if (!data || *size < e.second.size()) {
                *size = (uint32_t)e.second.size();
                return d6_Err(D6E_MOREDATA);
            }
            std::memcpy(data, e.second.data(), e.second.size());
            *size = (uint32_t)e.second.size();
            return D6_OK;
        }
    return D6ERR_NOTFOUND;
}

// --- clipper, palette, Direct3D

uint32_t D6Clipper::Release() {
    if (--refs_ > 0) return refs_;
    delete this;
    return 0;
}

D6Result D6Clipper::SetHWnd(uint32_t, PlWindow* window) {
    // The pointer is read each time the primary is shown, so the window must stay valid while it
    // is set.
    window_ = window;
    return D6_OK;
}

uint32_t D6Palette::Release() {
    if (--refs_ > 0) return refs_;
    delete this;
    return 0;
}

D6Result D6Palette::GetEntries(uint32_t start, uint32_t count, D6PaletteEntry* out) const {
    // Subtracting avoids a wrapping sum: start 250 with count 0xFFFFFFFF would add up to 249 and
    // pass, but the count is more than 256 - 250 = 6. A start of 256 is allowed with a count of 0.
    if (!out || start > 256 || count > 256 - start) return D6ERR_INVALIDPARAMS;
    std::memcpy(out, entries_ + start, count * sizeof *out);
    return D6_OK;
}

D6Result D6Palette::SetEntries(uint32_t start, uint32_t count, const D6PaletteEntry* in) {
    if (!in || start > 256 || count > 256 - start) return D6ERR_INVALIDPARAMS;
    std::memcpy(entries_ + start, in, count * sizeof *in);
    return D6_OK;
}

uint32_t D6Direct3D::Release() {
    if (--refs_ > 0) return refs_;
    delete this;
    return 0;
}

D6Result D6Direct3D::EnumDevices(D6DeviceCallback callback, void* context) {
    if (notImpl(D6NI_ENUMDEVICES)) return D6_NOTIMPL;
    if (!callback) return D6ERR_INVALIDPARAMS;
    // Works on a copy, so a callback that changes the knobs does not disturb the loop.
    std::vector<D6DeviceEntry> list = s_knobs.devices;
    if (list.empty()) list.push_back(defaultDevice());
    for (const D6DeviceEntry& e : list) {
        PlGuid g = e.guid;
        if (!callback(&g, e.description, e.name, &e.hardware, &e.software, context)) break;
    }
    return D6_OK;
}
