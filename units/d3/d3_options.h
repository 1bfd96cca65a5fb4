// Operations on the running engine as a whole: the options (detail, texture
// reduction, shadows), the mesh reload after a change of the detail mode,
// the flicker switch, universe suspension and the return from a lost device.
#pragma once
#include <cstdint>

#include "units/d3/d3_textures.h"

// The progress callback gets (0, done, total) for each step of a reload.
void d3_SetOptions(int detail, int ignored, int textureReduction, int shadowCount, TsProgress progress);
void d3_ReloadTextures(uint32_t mask, int kind, TsProgress progress);
void d3_SetFlickerLights(int on);
int d3_SuspendUniverse(int flags);
int d3_ResumeUniverse(int flags);
// Releases and recreates every device resource of the engine around a device
// reset; false when the device could not be reset (everything stays released).
bool d3_DeviceReleaseAll();
