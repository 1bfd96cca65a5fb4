// The view's device part in the DirectDraw client: no 3D device yet, so each logs once.
#include "base/error.h"
#include "units/d3/d3_view.h"

namespace {

void once(bool& logged, const char* text)
{
    if (logged) return;
    logged = true;
    err_LogText(text);
}

}  // namespace

void d3d_SetWorld(const D3Matrix*) {}
void d3d_BindTexture(const D3TextureEntry*) {}
void d3d_DrawSubset(void*, uint32_t)
{
    static bool logged = false;
    once(logged, "d3d_DrawSubset: the DirectDraw client draws no meshes yet");
}
void d3d_SetFogRange(float, float) {}
void d3d_ClearScene(uint32_t)
{
    static bool logged = false;
    once(logged, "d3d_ClearScene: the DirectDraw client clears no 3D scene yet");
}
void d3d_SetSceneAmbient(uint32_t) {}
void d3d_SetLighting(bool) {}
void d3d_ApplyCulling() {}
