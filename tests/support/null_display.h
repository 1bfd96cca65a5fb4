// The display opened on a null device (no GL): one stand-in adapter with a
// 640 x 480 X8R8G8B8 mode and a 16-bit depth buffer, the engine's device
// caches reset. d3d_Device is the device.
#pragma once
#include "platform/d3d8.h"

// Fails the test (fatally) when the display does not open; call it inside
// ASSERT_NO_FATAL_FAILURE.
void nulldisp_Open(const D8Caps& caps);
void nulldisp_Close();
