// The device material of the engine's draws.
#pragma once
#include <cstdint>

// alpha 0..1, ambient on a 0..255 scale, emissive 0x00RRGGBB.
void d3l_SetMaterial(float alpha, const float ambient[3], uint32_t emissive, uint8_t additive);
