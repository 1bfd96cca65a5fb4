// Stand-in for DirectDraw 4 and the device enumeration of Direct3D 3: drivers,
// display modes, surfaces in system memory (pitch, lock, blit with stretch,
// fill and source key, flip chain, restore), clipper and palette. Knobs let a
// test have one or two drivers, no modes, no second back buffer, lost surfaces
// and calls that are not implemented.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/guid.h"

struct PlWindow;
class D8Device;
struct D6Shown;

using D6Result = int32_t;
constexpr D6Result D6_OK = 0;
constexpr D6Result D6_NOTIMPL = (int32_t)0x80004001u;
constexpr D6Result D6_ENUM_CONTINUE = 1, D6_ENUM_CANCEL = 0;

// The DirectDraw result codes, in the order of the display's report table;
// code = D6ERR_BASE + 1 + position.
constexpr int32_t D6ERR_BASE = (int32_t)0x88760000u;
enum D6ErrorIndex : int32_t {
    D6E_GENERIC, D6E_UNSUPPORTED, D6E_NOTINITIALIZED, D6E_INVALIDPARAMS, D6E_OUTOFMEMORY,
    D6E_ALREADYINITIALIZED, D6E_CANNOTATTACHSURFACE, D6E_CANNOTDETACHSURFACE, D6E_CURRENTLYNOTAVAIL,
    D6E_EXCEPTION, D6E_HEIGHTALIGN, D6E_INCOMPATIBLEPRIMARY, D6E_INVALIDCAPS, D6E_INVALIDCLIPLIST,
    D6E_INVALIDMODE, D6E_INVALIDOBJECT, D6E_INVALIDPIXELFORMAT, D6E_INVALIDRECT, D6E_LOCKEDSURFACES,
    D6E_NO3D, D6E_NOALPHAHW, D6E_NOCLIPLIST, D6E_NOCOLORCONVHW, D6E_NOCOOPERATIVELEVELSET, D6E_NOCOLORKEY,
    D6E_NOCOLORKEYHW, D6E_NODIRECTDRAWSUPPORT, D6E_NOEXCLUSIVEMODE, D6E_NOFLIPHW, D6E_NOGDI, D6E_NOMIRRORHW,
    D6E_NOTFOUND, D6E_NOOVERLAYHW, D6E_OVERLAPPINGRECTS, D6E_NORASTEROPHW, D6E_NOROTATIONHW, D6E_NOSTRETCHHW,
    D6E_NOT4BITCOLOR, D6E_NOT4BITCOLORINDEX, D6E_NOT8BITCOLOR, D6E_NOTEXTUREHW, D6E_NOVSYNCHW, D6E_NOZBUFFERHW,
    D6E_NOZOVERLAYHW, D6E_OUTOFCAPS, D6E_OUTOFVIDEOMEMORY, D6E_OVERLAYCANTCLIP, D6E_OVERLAYCOLORKEYONLYONEACTIVE,
    D6E_PALETTEBUSY, D6E_COLORKEYNOTSET, D6E_SURFACEALREADYATTACHED, D6E_SURFACEALREADYDEPENDENT,
    D6E_SURFACEBUSY, D6E_CANTLOCKSURFACE, D6E_SURFACEISOBSCURED, D6E_SURFACELOST, D6E_SURFACENOTATTACHED,
    D6E_TOOBIGHEIGHT, D6E_TOOBIGSIZE, D6E_TOOBIGWIDTH, D6E_UNSUPPORTEDFORMAT, D6E_UNSUPPORTEDMASK,
    D6E_INVALIDSTREAM, D6E_VERTICALBLANKINPROGRESS, D6E_WASSTILLDRAWING, D6E_XALIGN, D6E_INVALIDDIRECTDRAWGUID,
    D6E_DIRECTDRAWALREADYCREATED, D6E_NODIRECTDRAWHW, D6E_PRIMARYSURFACEALREADYEXISTS, D6E_NOEMULATION,
    D6E_REGIONTOOSMALL, D6E_CLIPPERISUSINGHWND, D6E_NOCLIPPERATTACHED, D6E_NOHWND, D6E_HWNDSUBCLASSED,
    D6E_HWNDALREADYSET, D6E_NOPALETTEATTACHED, D6E_NOPALETTEHW, D6E_BLTFASTCANTCLIP, D6E_NOBLTHW, D6E_NODDROPSHW,
    D6E_OVERLAYNOTVISIBLE, D6E_NOOVERLAYDEST, D6E_INVALIDPOSITION, D6E_NOTAOVERLAYSURFACE,
    D6E_EXCLUSIVEMODEALREADYSET, D6E_NOTFLIPPABLE, D6E_CANTDUPLICATE, D6E_NOTLOCKED, D6E_CANTCREATEDC, D6E_NODC,
    D6E_WRONGMODE, D6E_IMPLICITLYCREATED, D6E_NOTPALETTIZED, D6E_UNSUPPORTEDMODE, D6E_NOMIPMAPHW,
    D6E_INVALIDSURFACETYPE, D6E_NOOPTIMIZEHW, D6E_NOTLOADED, D6E_NOFOCUSWINDOW, D6E_DCALREADYCREATED,
    D6E_NONONLOCALVIDMEM, D6E_CANTPAGELOCK, D6E_CANTPAGEUNLOCK, D6E_NOTPAGELOCKED, D6E_MOREDATA, D6E_EXPIRED,
    D6E_VIDEONOTACTIVE, D6E_DEVICEDOESNTOWNSURFACE,
    D6E_COUNT
};
constexpr D6Result d6_Err(D6ErrorIndex i) { return D6ERR_BASE + 1 + (int32_t)i; }
constexpr D6Result D6ERR_GENERIC = d6_Err(D6E_GENERIC);
constexpr D6Result D6ERR_INVALIDPARAMS = d6_Err(D6E_INVALIDPARAMS);
constexpr D6Result D6ERR_OUTOFMEMORY = d6_Err(D6E_OUTOFMEMORY);
constexpr D6Result D6ERR_SURFACELOST = d6_Err(D6E_SURFACELOST);
constexpr D6Result D6ERR_NOTLOCKED = d6_Err(D6E_NOTLOCKED);
constexpr D6Result D6ERR_SURFACEBUSY = d6_Err(D6E_SURFACEBUSY);
constexpr D6Result D6ERR_INVALIDMODE = d6_Err(D6E_INVALIDMODE);
constexpr D6Result D6ERR_NOTFOUND = d6_Err(D6E_NOTFOUND);
constexpr D6Result D6ERR_NOEXCLUSIVEMODE = d6_Err(D6E_NOEXCLUSIVEMODE);
constexpr D6Result D6ERR_NOTFLIPPABLE = d6_Err(D6E_NOTFLIPPABLE);
constexpr D6Result D6ERR_INVALIDRECT = d6_Err(D6E_INVALIDRECT);
constexpr D6Result D6ERR_NOCOOPERATIVELEVELSET = d6_Err(D6E_NOCOOPERATIVELEVELSET);
constexpr D6Result D6ERR_PRIMARYSURFACEALREADYEXISTS = d6_Err(D6E_PRIMARYSURFACEALREADYEXISTS);

// Cooperative levels, surface description fields, caps, lock, blit and flip flags.
enum : uint32_t {
    D6SCL_FULLSCREEN = 0x1, D6SCL_ALLOWREBOOT = 0x2, D6SCL_NOWINDOWCHANGES = 0x4, D6SCL_NORMAL = 0x8,
    D6SCL_EXCLUSIVE = 0x10, D6SCL_FPUSETUP = 0x800,
};
enum : uint32_t {
    D6SD_CAPS = 0x1, D6SD_HEIGHT = 0x2, D6SD_WIDTH = 0x4, D6SD_PITCH = 0x8, D6SD_BACKBUFFERCOUNT = 0x20,
    D6SD_PIXELFORMAT = 0x1000,
};
enum : uint32_t {
    D6CAPS_BACKBUFFER = 0x4, D6CAPS_COMPLEX = 0x8, D6CAPS_FLIP = 0x10, D6CAPS_FRONTBUFFER = 0x20,
    D6CAPS_OFFSCREENPLAIN = 0x40, D6CAPS_PRIMARYSURFACE = 0x200, D6CAPS_SYSTEMMEMORY = 0x800,
    D6CAPS_TEXTURE = 0x1000, D6CAPS_3DDEVICE = 0x2000, D6CAPS_VIDEOMEMORY = 0x4000, D6CAPS_ZBUFFER = 0x20000,
};
enum : uint32_t { D6LOCK_WAIT = 0x1, D6LOCK_READONLY = 0x10, D6LOCK_WRITEONLY = 0x20, D6LOCK_NOSYSLOCK = 0x800 };
enum : uint32_t { D6BLT_ASYNC = 0x200, D6BLT_COLORFILL = 0x400, D6BLT_KEYSRC = 0x8000, D6BLT_WAIT = 0x1000000 };
enum : uint32_t { D6FLIP_WAIT = 0x1, D6FLIP_NOVSYNC = 0x8 };
enum : uint32_t { D6CKEY_SRCBLT = 0x8 };
enum : uint32_t { D6SDM_STANDARDVGAMODE = 0x1, D6EDM_STANDARDVGAMODES = 0x2 };
enum : uint32_t { D6ENUM_ATTACHEDSECONDARYDEVICES = 1, D6ENUM_DETACHEDSECONDARYDEVICES = 2, D6ENUM_NONDISPLAYDEVICES = 4 };
enum : uint32_t { D6PF_ALPHAPIXELS = 0x1, D6PF_PALETTEINDEXED8 = 0x20, D6PF_RGB = 0x40 };

struct D6Rect { int32_t left, top, right, bottom; };

struct D6PixelFormat {
    uint32_t flags;
    uint32_t bitCount;
    uint32_t rMask, gMask, bMask, aMask;
};

struct D6ColorKey { uint32_t low, high; };

struct D6SurfaceDesc {
    uint32_t flags;
    uint32_t height, width;
    int32_t pitch;
    uint32_t backBufferCount;
    void* surface;             // the pixels, while locked
    D6ColorKey srcKey;
    D6PixelFormat format;
    uint32_t caps;
};

struct D6BltFx { uint32_t fillColor; };

struct D6PaletteEntry { uint8_t red, green, blue, flags; };

class D6Draw;
class D6Clipper;
class D6Palette;

// A surface: pixels in system memory at a pitch of its own (rows padded to
// 8 bytes, so code that assumes width x bytes a pixel shows its fault).
class D6Surface {
public:
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release();
    D6Result Lock(const D6Rect* rect, D6SurfaceDesc* out, uint32_t flags);
    D6Result Unlock();
    D6Result Blt(const D6Rect* dst, D6Surface* src, const D6Rect* srcRect, uint32_t flags, const D6BltFx* fx);
    D6Result Flip(D6Surface* target, uint32_t flags);   // target: null, the next in the chain
    D6Result Restore();
    D6Result IsLost() const;
    D6Result GetAttachedSurface(uint32_t caps, D6Surface** out);
    D6Result GetPixelFormat(D6PixelFormat* out) const;
    D6Result GetSurfaceDesc(D6SurfaceDesc* out) const;
    D6Result SetClipper(D6Clipper* clipper);
    D6Result SetPalette(D6Palette* palette);
    D6Result SetColorKey(uint32_t flags, const D6ColorKey* key);
    D6Result SetPrivateData(const PlGuid& tag, const void* data, uint32_t size);
    D6Result GetPrivateData(const PlGuid& tag, void* data, uint32_t* size) const;

    // For tests: the pixels and the pitch (whether locked or not), lock count, flips.
    uint8_t* pixels() { return bits_.empty() ? nullptr : bits_.data(); }
    int32_t pitch() const { return pitch_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t caps() const { return caps_; }
    bool locked() const { return locked_; }
    int32_t flips() const { return flips_; }
    uint32_t lastFlipFlags() const { return flipFlags_; }
    int32_t lostLeft() const { return (front_ ? front_ : this)->lostCalls_; }
    // The surface (a flip chain as one) reports loss on its next `count` calls (lock,
    // blit, flip); a restore succeeds but does not end it.
    void loseFor(int32_t count) { (front_ ? front_ : this)->lostCalls_ = count; }
    // A primary surface with a window (the clipper's, else the cooperative level's) shows
    // itself there after each flip and each blit onto it: the device that presents it, or
    // null before the first frame or without a window.
    D8Device* shownOn() const;

private:
    friend class D6Draw;
    D6Surface(D6Draw* owner, uint32_t w, uint32_t h, const D6PixelFormat& f, uint32_t caps);
    bool takeLoss();
    void show(const D6Rect& area);
    D6Draw* owner_;
    uint32_t refs_ = 1;
    uint32_t width_, height_, caps_;
    int32_t pitch_;
    D6PixelFormat format_;
    std::vector<uint8_t> bits_;
    bool locked_ = false;
    bool hasKey_ = false;
    D6ColorKey key_{};
    int32_t lostCalls_ = 0;
    int32_t flips_ = 0;
    uint32_t flipFlags_ = 0;
    std::vector<D6Surface*> chain_;   // the front buffer's back buffers, in flip order
    D6Surface* front_ = nullptr;       // a chain member's front buffer
    D6Clipper* clipper_ = nullptr;
    D6Palette* palette_ = nullptr;
    std::vector<std::pair<PlGuid, std::vector<uint8_t>>> private_;
    D6Shown* shown_ = nullptr;
};

class D6Clipper {
public:
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release();
    D6Result SetHWnd(uint32_t flags, PlWindow* window);
    PlWindow* window() const { return window_; }

private:
    friend class D6Draw;
    uint32_t refs_ = 1;
    PlWindow* window_ = nullptr;
};

class D6Palette {
public:
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release();
    D6Result GetEntries(uint32_t start, uint32_t count, D6PaletteEntry* out) const;
    D6Result SetEntries(uint32_t start, uint32_t count, const D6PaletteEntry* in);

private:
    friend class D6Draw;
    friend class D6Surface;
    uint32_t refs_ = 1;
    D6PaletteEntry entries_[256] = {};
};

// One device the Direct3D 3 enumeration reports.
struct D6PrimCaps {
    uint32_t miscCaps, rasterCaps, zCmpCaps, srcBlendCaps, destBlendCaps, alphaCmpCaps, shadeCaps;
    uint32_t textureCaps, textureFilterCaps, textureBlendCaps, textureAddressCaps;
};
enum : uint32_t { D6DD_COLORMODEL = 0x1, D6DD_DEVCAPS = 0x2, D6DD_TRICAPS = 0x10, D6DD_BCLIPPING = 0x40,
                  D6DD_DEVICERENDERBITDEPTH = 0x80, D6DD_DEVICEZBUFFERBITDEPTH = 0x100, D6DD_MAXBUFFERSIZE = 0x200 };
enum : uint32_t { D6COLOR_MONO = 1, D6COLOR_RGB = 2 };
enum : uint32_t { D6DEPTH_8 = 0x800, D6DEPTH_16 = 0x400, D6DEPTH_24 = 0x200, D6DEPTH_32 = 0x100 };
// Raster caps.
enum : uint32_t { D6RAS_DITHER = 0x1, D6RAS_SUBPIXEL = 0x20, D6RAS_STIPPLE = 0x200, D6RAS_FOGVERTEX = 0x80,
                  D6RAS_ANTIALIASSORTINDEPENDENT = 0x800, D6RAS_ZBUFFERLESSHSR = 0x8000, D6RAS_WBUFFER = 0x40000 };
// Shade caps.
enum : uint32_t { D6SHADE_ALPHAFLATBLEND = 0x1000, D6SHADE_ALPHAFLATSTIPPLED = 0x2000,
                  D6SHADE_ALPHAGOURAUDBLEND = 0x4000 };
// Texture caps, filter caps, texture-blend caps, texture-op caps.
enum : uint32_t { D6TEX_PERSPECTIVE = 0x1 };
enum : uint32_t { D6FILT_NEAREST = 0x1, D6FILT_LINEAR = 0x2, D6FILT_MIPNEAREST = 0x4, D6FILT_MIPLINEAR = 0x8,
                  D6FILT_LINEARMIPNEAREST = 0x10, D6FILT_LINEARMIPLINEAR = 0x20 };
enum : uint32_t { D6TBLEND_MODULATE = 0x8, D6TBLEND_ADD = 0x80 };
enum : uint32_t { D6TOP_MODULATE = 0x8 };
// Blend caps (source and destination).
enum : uint32_t { D6BLEND_ZERO = 0x1, D6BLEND_ONE = 0x2, D6BLEND_SRCCOLOR = 0x4, D6BLEND_INVSRCCOLOR = 0x8,
                  D6BLEND_SRCALPHA = 0x10, D6BLEND_INVSRCALPHA = 0x20, D6BLEND_DESTALPHA = 0x40,
                  D6BLEND_INVDESTALPHA = 0x80, D6BLEND_DESTCOLOR = 0x100 };

struct D6DeviceDesc {
    uint32_t flags;
    uint32_t colorModel;
    uint32_t devCaps;
    int32_t clipping;
    D6PrimCaps triCaps;
    uint32_t renderBitDepth, zBufferBitDepth, maxBufferSize;
    uint32_t minTextureWidth, minTextureHeight, maxTextureWidth, maxTextureHeight;
    uint32_t textureOpCaps;
    uint16_t maxTextureBlendStages, maxSimultaneousTextures;
};

struct D6DeviceEntry {
    PlGuid guid;
    const char* description;
    const char* name;
    D6DeviceDesc hardware, software;
};

using D6DeviceCallback = D6Result (*)(const PlGuid* guid, const char* description, const char* name,
                                      const D6DeviceDesc* hardware, const D6DeviceDesc* software, void* context);

class D6Direct3D {
public:
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release();
    D6Result EnumDevices(D6DeviceCallback callback, void* context);

private:
    friend class D6Draw;
    uint32_t refs_ = 1;
};

using D6ModeCallback = D6Result (*)(const D6SurfaceDesc* mode, void* context);

// The DirectDraw object (its first and its fourth interface are one object).
class D6Draw {
public:
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release();
    D6Result QueryDraw4(D6Draw** out);
    D6Result QueryDirect3D(D6Direct3D** out);
    D6Result SetCooperativeLevel(PlWindow* window, uint32_t flags);
    D6Result SetDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t refresh, uint32_t flags);
    D6Result EnumDisplayModes(uint32_t flags, const D6SurfaceDesc* filter, void* context, D6ModeCallback callback);
    D6Result CreateSurface(const D6SurfaceDesc* desc, D6Surface** out);
    D6Result CreateClipper(uint32_t flags, D6Clipper** out);
    D6Result CreatePalette(uint32_t flags, const D6PaletteEntry* entries, D6Palette** out);
    D6Result RestoreAllSurfaces();

    const PlGuid& guid() const { return guid_; }
    uint32_t level() const { return level_; }
    uint32_t modeWidth() const { return modeW_; }
    uint32_t modeHeight() const { return modeH_; }
    uint32_t modeBits() const { return modeBits_; }

private:
    friend class D6Surface;
    friend D6Result d6_DirectDrawCreate(const PlGuid* guid, D6Draw** out);
    explicit D6Draw(const PlGuid& g) : guid_(g) {}
    void forget(D6Surface* s);
    uint32_t refs_ = 1;
    PlGuid guid_;
    uint32_t level_ = 0;
    PlWindow* window_ = nullptr;
    uint32_t modeW_ = 0, modeH_ = 0, modeBits_ = 0;
    bool primary_ = false;
    std::vector<D6Surface*> surfaces_;
};

using D6DriverCallback = int32_t (*)(const PlGuid* guid, const char* description, const char* name, void* context,
                                     void* monitor);
D6Result d6_DirectDrawEnumerateEx(D6DriverCallback callback, void* context, uint32_t flags);
D6Result d6_DirectDrawCreate(const PlGuid* guid, D6Draw** out);

// What the stand-in pretends the machine has; tests set it, d6_ResetKnobs restores it.
enum : uint32_t {
    D6NI_ENUMERATE = 0x1, D6NI_CREATE = 0x2, D6NI_QUERY4 = 0x4, D6NI_QUERY3D = 0x8, D6NI_COOPERATIVE = 0x10,
    D6NI_DISPLAYMODE = 0x20, D6NI_CREATESURFACE = 0x40, D6NI_CLIPPER = 0x80, D6NI_PRIVATEDATA = 0x100,
    D6NI_ENUMDEVICES = 0x200, D6NI_RESTORE = 0x400, D6NI_ENUMMODES = 0x800,
};
struct D6Knobs {
    int32_t drivers = 1;              // 1: the primary display driver alone; 2: a second adapter too
    bool noModes = false;             // the mode list is empty
    bool only32BitModes = false;      // every mode is 32 bits deep
    bool noSecondBackBuffer = false;  // a flip chain takes one back buffer at most
    bool restoreFails = false;        // Restore and RestoreAllSurfaces fail
    bool rgb555 = false;              // 16-bit formats are 5-5-5 (else 5-6-5)
    uint32_t desktopBits = 16;        // the window modes' format, 800 x 600
    uint32_t notImplemented = 0;      // D6NI_ bits: those calls return D6_NOTIMPL
    std::vector<D6DeviceEntry> devices;   // what EnumDevices reports (default: one hardware device)
};
D6Knobs& d6_Knobs();
void d6_ResetKnobs();
// The GUID of the second driver (knob drivers = 2).
const PlGuid& d6_SecondDriverGuid();
// Live objects, for leak checks in tests.
int32_t d6_LiveSurfaces();
int32_t d6_LiveDraws();
