// The engine's lights into the device's slots.
#include "base/display.h"
#include "platform/d3d8.h"
#include "units/d3/d3_lights.h"

// Copies an engine light into the device's light record and stores it in a numbered slot; a
// separate call switches that slot on or off. Both do nothing while there is no device.
void d3d_SetLightSlot(uint32_t slot, const D3DeviceLight& l)
{
    if (!d3d_Device) return;
    D8Light dl{};
    dl.Type = l.directional ? D8LIGHT_DIRECTIONAL : D8LIGHT_POINT;
    dl.Diffuse = {l.diffuse[0], l.diffuse[1], l.diffuse[2], l.diffuse[3]};
    dl.Ambient = {l.ambient[0], l.ambient[1], l.ambient[2], l.ambient[3]};
    // Just the vector that the type uses is filled; the other keeps the zeros from dl's
    // initialiser.
    if (l.directional)
        dl.Direction = {l.direction.x, l.direction.y, l.direction.z};
    else
        dl.Position = {l.position.x, l.position.y, l.position.z};
    dl.Range = l.range;
    dl.Attenuation0 = l.attenuation[0];
    dl.Attenuation1 = l.attenuation[1];
    dl.Attenuation2 = l.attenuation[2];
    d3d_Device->SetLight(slot, &dl);
}

void d3d_EnableLightSlot(uint32_t slot, bool on)
{
    if (d3d_Device) d3d_Device->LightEnable(slot, on);
}
