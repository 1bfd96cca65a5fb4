/*
 * Builds the device material from an opacity of 0 to 1; opacity / 255 both scales the 0 to 255
 * ambient and emissive colours and fades them, and additive drawing fades the diffuse colour too.
 */
#include "units/d3/d3_device_material.h"

#include "base/display.h"
#include "units/d3/d3_device.h"

void d3l_SetMaterial(float alpha, const float ambient[3], uint32_t emissive, uint8_t additive) {
    if (!d3d_Device) return;
    D8Material m{};
    float k = additive ? alpha : 1.0f;
    m.Diffuse = {d3d_DiffuseColor[0] * k, d3d_DiffuseColor[1] * k, d3d_DiffuseColor[2] * k, alpha};
    float a = alpha / 255.0f;
    m.Ambient = {ambient[0] * a, ambient[1] * a, ambient[2] * a, 1.0f};
    m.Specular = {0, 0, 0, 0};
    m.Emissive = {(float)((emissive >> 16) & 0xFF) * a, (float)((emissive >> 8) & 0xFF) * a,
                  (float)(emissive & 0xFF) * a, 0.0f};
    m.Power = 0.0f;
    d3d_Device->SetMaterial(&m);
}
