// Drawing functions the DirectDraw client does not have yet: each logs once and does nothing.
#include "base/error.h"
#include "base/screen.h"
#include "units/d2.v1/gfx_screen.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_lights.h"

namespace {

void logOnce(bool& logged, const char* text)
{
    if (logged) return;
    logged = true;
    err_LogText(text);
}

}  // namespace

int32_t dd_SaveFrame(const char*)
{
    static bool logged = false;
    logOnce(logged, "dd_SaveFrame: the DirectDraw client saves no frame yet");
    return DD_FRAME_NONE;
}

// The display's surfaces recover from loss on their own (present, lock, fill); no device is lost.
int32_t dd_DeviceState() { return DD_DEVICE_READY; }

void dd_FullViewport(uint32_t, uint32_t)
{
    static bool logged = false;
    logOnce(logged, "dd_FullViewport: the DirectDraw client has no 3D viewport yet");
}

void d3d_SetLightSlot(uint32_t, const D3DeviceLight&)
{
    static bool logged = false;
    logOnce(logged, "d3d_SetLightSlot: the DirectDraw client lights no device yet");
}

void d3d_EnableLightSlot(uint32_t, bool) {}

PlyQuad* plyshp_DrawSurfaceQuad(int32_t, int32_t, int32_t, int32_t, const GfxSurface*, int32_t, int32_t)
{
    static bool logged = false;
    logOnce(logged, "plyshp_DrawSurfaceQuad: the DirectDraw client draws no quads yet");
    return nullptr;
}

void dd_ClearFrame(uint32_t, uint32_t, const DdRect*)
{
    static bool logged = false;
    logOnce(logged, "dd_ClearFrame: the DirectDraw client clears the frame through its display open only yet");
}

int32_t gfx_CreateScreen(GfxSurface** out)
{
    static bool logged = false;
    logOnce(logged, "gfx_CreateScreen: the DirectDraw client has no 2D screen surface yet");
    *out = nullptr;
    return GFX_SCREEN_NO_FRAME;
}

void gfx_ReattachScreen(GfxSurface*) {}

// The texture limits stay the defaults until the DirectDraw client has textures.
void gfx_ReadDeviceCaps() {}
