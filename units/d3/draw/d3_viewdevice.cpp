// The frame's device states and draws for the view.
#include <cstring>

#include "base/display.h"
#include "platform/d3d8.h"
#include "platform/d3dx_mesh.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

// Passes the view's per-frame settings to the device: world matrix, texture, fog, ambient light,
// lighting and culling, plus the clear and the mesh subset draws. Each call does nothing while
// there is no device.
void d3d_SetWorld(const D3Matrix* m)
{
    if (!d3d_Device || !m) return;
    D8Matrix w;
    std::memcpy(&w, m, sizeof w);
    d3d_Device->SetTransform(D8TS_WORLD, &w);
}

void d3d_BindTexture(const D3TextureEntry* t)
{
    // A null entry unbinds stage 0, so the next draw is untextured.
    if (d3d_Device) d3d_Device->SetTexture(0, t ? t->texture : nullptr);
}

void d3d_DrawSubset(void* drawObject, uint32_t material)
{
    if (d3d_Device && drawObject) static_cast<DxMesh*>(drawObject)->DrawSubset(material);
}

void d3d_SetFogRange(float start, float end)
{
    if (!d3d_Device) return;
    // Render states take 32-bit integers, so the float's bits are passed unchanged, not its
    // rounded value.
    d3d_Device->SetRenderState(D8RS_FogStart, d8_F2U(start));
    d3d_Device->SetRenderState(D8RS_FogEnd, d8_F2U(end));
}

void d3d_ClearScene(uint32_t colour)
{
    // Depth is cleared to 1.0, the far end of the range.
    if (d3d_Device) d3d_Device->Clear(0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, colour, 1.0f, 0);
}

void d3d_SetSceneAmbient(uint32_t colour)
{
    if (d3d_Device) d3d_Device->SetRenderState(D8RS_Ambient, colour);
}

void d3d_SetLighting(bool on)
{
    if (d3d_Device) d3d_Device->SetRenderState(D8RS_Lighting, on ? 1u : 0u);
}

void d3d_ApplyCulling()
{
    if (d3d_Device) d3d_Device->SetRenderState(D8RS_CullMode, d3d_StateCache.cullingOff ? D8CULL_NONE : D8CULL_CCW);
}
