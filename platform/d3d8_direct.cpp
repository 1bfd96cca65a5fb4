// The Direct3D object of the stand-in: one adapter (the GL renderer, or a
// list a test gives), its modes and format checks, device creation.
#include "platform/d3d8.h"
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Adapters installed by d8_SetFakeAdapters. The D8Direct constructor copies them into the new
// object, so later changes here leave existing objects alone; g_forceNull, by contrast, is read on
// each CreateDevice call and affects objects that already exist.
std::vector<D8FakeAdapter> g_fake;
// Kept apart from the list because an empty list is a valid setting: with the flag set and g_fake
// empty, a new D8Direct has zero adapters and machineAdapter is not called.
bool g_fakeSet = false;
bool g_forceNull = false;

// ARGB8888 and every format not named here become X8R8G8B8, so the various 24-bit and 32-bit
// layouts SDL tells apart end as one format.
uint32_t sdlFormat(uint32_t f) {
    switch (f) {
    case SDL_PIXELFORMAT_RGB565: return D8FMT_R5G6B5;
    case SDL_PIXELFORMAT_RGB555: return D8FMT_X1R5G5B5;
    case SDL_PIXELFORMAT_ARGB1555: return D8FMT_A1R5G5B5;
    case SDL_PIXELFORMAT_ARGB8888: return D8FMT_X8R8G8B8;
    default: return D8FMT_X8R8G8B8;
    }
}

D8FakeAdapter machineAdapter() {
    D8FakeAdapter a{};
    std::snprintf(a.id.Driver, sizeof a.id.Driver, "ostrand_gl");
    std::snprintf(a.id.Description, sizeof a.id.Description, "Ostrand OpenGL device");
    a.id.DriverVersionHigh = (6u << 16) | 14u;
    a.id.DriverVersionLow = (1u << 16) | 1u;
    a.id.DeviceIdentifier = {0x4f535452, 0x414e, 0x4447, {0x4c, 0x30, 0x31, 0x30, 0x30, 0x30, 0x30, 0x31}};
    a.caps = d8_DefaultCaps();
    a.depthFormats = {D8FMT_D24X8, D8FMT_D16};
    a.desktop = {1024, 768, 60, D8FMT_X8R8G8B8};
    bool listed = false;
    if (pl_VideoInit() && !pl_VideoHeadless()) {
        SDL_DisplayMode dm;
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0)
            a.desktop = {(uint32_t)dm.w, (uint32_t)dm.h, (uint32_t)dm.refresh_rate, sdlFormat(dm.format)};
        // SDL returns a negative count on error; the loop then does not run, listed stays false
        // and the fixed list below is used.
        int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; i++) {
            if (SDL_GetDisplayMode(0, i, &dm) != 0) continue;
            uint32_t f = sdlFormat(dm.format);
            a.modes.push_back({(uint32_t)dm.w, (uint32_t)dm.h, (uint32_t)dm.refresh_rate, f});
            // The renderer draws 16-bit modes as well.
            if (f == D8FMT_X8R8G8B8)
                a.modes.push_back({(uint32_t)dm.w, (uint32_t)dm.h, (uint32_t)dm.refresh_rate, D8FMT_R5G6B5});
            listed = true;
        }
    }
    if (!listed) {
        // Without a display: a fixed list, each mode at two refresh rates.
        static const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
        // Rate is the outer loop, so the 16 entries (2 rates x 4 sizes x 2 formats) run 0 to 7 at
        // 60 Hz and 8 to 15 at 75 Hz; entry 1 is 640 x 480 in R5G6B5.
        for (uint32_t rate : {60u, 75u})
            for (auto& s : sizes)
                for (uint32_t f : {(uint32_t)D8FMT_X8R8G8B8, (uint32_t)D8FMT_R5G6B5})
                    a.modes.push_back({s[0], s[1], rate, f});
    }
    // A window may use any of the renderer's formats.
    a.windowFormats = {D8FMT_X8R8G8B8, D8FMT_R5G6B5};
    return a;
}

bool has(const std::vector<uint32_t>& v, uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }
} // namespace

D8Caps d8_DefaultCaps() {
    D8Caps c{};
    c.DeviceType = D8DEVTYPE_HAL;
    c.Caps2 = D8CAPS2_CANRENDERWINDOWED;
    c.DevCaps = D8DEVCAPS_HWTRANSFORMANDLIGHT;
    c.RasterCaps = D8PRASTERCAPS_FOGRANGE | D8PRASTERCAPS_ANISOTROPY;
    c.TextureCaps = D8PTEXTURECAPS_MIPMAP;
    c.TextureFilterCaps = 0xFFFF;
    c.TextureAddressCaps = 0x1F;
    c.MaxTextureWidth = c.MaxTextureHeight = 2048;
    c.MaxAnisotropy = 16;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.VertexProcessingCaps = D8VTXPCAPS_DIRECTIONALLIGHTS | D8VTXPCAPS_POSITIONALLIGHTS;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    c.FVFCaps = 8;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 1;
    return c;
}

void d8_SetFakeAdapters(const std::vector<D8FakeAdapter>& adapters) {
    g_fake = adapters;
    g_fakeSet = true;
}
void d8_ClearFakeAdapters() {
    g_fake.clear();
    g_fakeSet = false;
}
void d8_ForceNullDevice(bool on) { g_forceNull = on; }

D8Direct* d8_Create(uint32_t sdkVersion) {
    if (sdkVersion != D8_SDK_VERSION) return nullptr;
    return new D8Direct();
}

D8Direct::D8Direct() {
    if (g_fakeSet) adapters_ = g_fake;
    else adapters_.push_back(machineAdapter());
    // Position in the list decides the ordinal: a value set in a test's caps is overwritten, so
    // GetDeviceCaps reports the same index the caller passed.
    for (uint32_t i = 0; i < adapters_.size(); i++) adapters_[i].caps.AdapterOrdinal = i;
}

uint32_t D8Direct::Release() {
    if (refs_ == 0) return 0;
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

uint32_t D8Direct::GetAdapterCount() const { return (uint32_t)adapters_.size(); }

D8Result D8Direct::GetAdapterIdentifier(uint32_t adapter, uint32_t, D8AdapterId* out) const {
    if (adapter >= adapters_.size() || !out) return D8ERR_INVALIDCALL;
    *out = adapters_[adapter].id;
    return D8_OK;
}

uint32_t D8Direct::GetAdapterModeCount(uint32_t adapter) const {
    return adapter < adapters_.size() ? (uint32_t)adapters_[adapter].modes.size() : 0;
}

D8Result D8Direct::EnumAdapterModes(uint32_t adapter, uint32_t mode, D8DisplayMode* out) const {
    if (adapter >= adapters_.size() || !out || mode >= adapters_[adapter].modes.size())
        return D8ERR_INVALIDCALL;
    *out = adapters_[adapter].modes[mode];
    return D8_OK;
}

D8Result D8Direct::GetAdapterDisplayMode(uint32_t adapter, D8DisplayMode* out) const {
    if (adapter >= adapters_.size() || !out) return D8ERR_INVALIDCALL;
    *out = adapters_[adapter].desktop;
    return D8_OK;
}

D8Result D8Direct::CheckDeviceType(uint32_t adapter, uint32_t devType, uint32_t displayFormat,
                                   uint32_t backBufferFormat, bool windowed) const {
    if (adapter >= adapters_.size() || devType != D8DEVTYPE_HAL) return D8ERR_INVALIDCALL;
    const D8FakeAdapter& a = adapters_[adapter];
    // A windowed check ignores displayFormat. An empty windowFormats allows just the desktop
    // format.
    if (windowed) {
        bool ok = a.windowFormats.empty() ? backBufferFormat == a.desktop.Format
                                          : has(a.windowFormats, backBufferFormat);
        return ok ? D8_OK : D8ERR_NOTAVAILABLE;
    }
    // Full screen needs a mode in displayFormat and a back buffer of the same format. On the
    // machine adapter, an R5G6B5 back buffer with an X8R8G8B8 display passes windowed but gives
    // D8ERR_NOTAVAILABLE here.
    for (const D8DisplayMode& m : a.modes)
        if (m.Format == displayFormat) return backBufferFormat == displayFormat ? D8_OK : D8ERR_NOTAVAILABLE;
    return D8ERR_NOTAVAILABLE;
}

D8Result D8Direct::CheckDeviceFormat(uint32_t adapter, uint32_t devType, uint32_t, uint32_t usage,
                                     uint32_t resType, uint32_t checkFormat) const {
    if (adapter >= adapters_.size() || devType != D8DEVTYPE_HAL) return D8ERR_INVALIDCALL;
    const D8FakeAdapter& a = adapters_[adapter];
    // Depth usage is tested first, so a call with both usage bits is answered from depthFormats
    // alone. That list is per adapter; the render-target and texture lists below are the same for
    // all adapters.
    if (usage & D8USAGE_DEPTHSTENCIL)
        return has(a.depthFormats, checkFormat) ? D8_OK : D8ERR_NOTAVAILABLE;
    if (usage & D8USAGE_RENDERTARGET) {
        static const std::vector<uint32_t> rt = {D8FMT_A8R8G8B8, D8FMT_X8R8G8B8, D8FMT_R5G6B5,
                                                 D8FMT_A1R5G5B5, D8FMT_X1R5G5B5, D8FMT_A4R4G4B4};
        return has(rt, checkFormat) ? D8_OK : D8ERR_NOTAVAILABLE;
    }
    (void)resType;
    switch (checkFormat) {
    case D8FMT_R8G8B8: case D8FMT_A8R8G8B8: case D8FMT_X8R8G8B8: case D8FMT_R5G6B5:
    case D8FMT_X1R5G5B5: case D8FMT_A1R5G5B5: case D8FMT_A4R4G4B4: case D8FMT_X4R4G4B4:
    case D8FMT_A8: case D8FMT_L8: case D8FMT_DXT1: case D8FMT_DXT3: case D8FMT_DXT5:
        return D8_OK;
    default: return D8ERR_NOTAVAILABLE;
    }
}

// The display and render-target formats are ignored: a depth format listed by the adapter matches
// whatever they are.
D8Result D8Direct::CheckDepthStencilMatch(uint32_t adapter, uint32_t devType, uint32_t, uint32_t,
                                          uint32_t depthFormat) const {
    if (adapter >= adapters_.size() || devType != D8DEVTYPE_HAL) return D8ERR_INVALIDCALL;
    return has(adapters_[adapter].depthFormats, depthFormat) ? D8_OK : D8ERR_NOTAVAILABLE;
}

D8Result D8Direct::GetDeviceCaps(uint32_t adapter, uint32_t devType, D8Caps* out) const {
    if (adapter >= adapters_.size() || !out || devType != D8DEVTYPE_HAL) return D8ERR_INVALIDCALL;
    *out = adapters_[adapter].caps;
    return D8_OK;
}

// Writes back buffer corrections into params, so a caller can retry a failed call with the same
// struct. Calls rejected with D8ERR_INVALIDCALL are not recorded in attempts_; the others are,
// with ok telling success from failure.
D8Result D8Direct::CreateDevice(uint32_t adapter, uint32_t devType, PlWindow* focus, uint32_t flags,
                                D8PresentParams* params, D8Device** out) {
    if (out) *out = nullptr;
    if (adapter >= adapters_.size() || !params || !out || devType != D8DEVTYPE_HAL) return D8ERR_INVALIDCALL;
    D8FakeAdapter& a = adapters_[adapter];
    // Taken before BackBufferCount is changed below, so the record holds the count the caller
    // asked for.
    D8CreateAttempt at{adapter, flags, params->BackBufferCount, false};
    // Compares the whole flags value with each entry; an entry is not a bit mask.
    bool fail = has(a.failCreateFlags, flags);
    if (!fail && params->BackBufferCount > 3) {
        params->BackBufferCount = 3;
        fail = true;
    }
    if (fail) {
        // Here 0 means no correction. With correctBackBuffers at 2, a request for 5 is first cut
        // to 3 above and then to 2, while the attempt still records 5.
        if (a.correctBackBuffers && params->BackBufferCount > a.correctBackBuffers)
            params->BackBufferCount = a.correctBackBuffers;
        attempts_.push_back(at);
        return D8ERR_NOTAVAILABLE;
    }
    // This default reaches the caller's struct, while the window, size and format defaults go into
    // the copy pp alone.
    if (params->BackBufferCount == 0) params->BackBufferCount = 1;
    PlWindow* win = params->DeviceWindow ? params->DeviceWindow : focus;
    D8PresentParams pp = *params;
    pp.DeviceWindow = win;
    // One zero dimension replaces both: 800 x 0 takes the whole client size, or 640 x 480 without
    // a window. The lower bound of 1 keeps a negative size from turning into a huge unsigned one.
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
        int32_t w = 640, h = 480;
        if (win) pl_GetClientSize(win, &w, &h);
        pp.BackBufferWidth = (uint32_t)std::max(1, w);
        pp.BackBufferHeight = (uint32_t)std::max(1, h);
    }
    if (pp.BackBufferFormat == 0) pp.BackBufferFormat = a.desktop.Format;
    // True only for a window that has the OpenGL flag, and only while d8_ForceNullDevice is off;
    // without a window it is false.
    bool gl = !g_forceNull && win && (pl_WindowFlags(win) & PL_WINDOW_OPENGL);
    at.ok = true;
    attempts_.push_back(at);
    *out = new D8Device(adapter, a.caps, flags, pp, gl);
    return D8_OK;
}
