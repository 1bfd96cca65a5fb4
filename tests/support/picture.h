// What the picture suites share: the headless GL device made the engine's (the
// display mode, fresh caches, the default render states; closed in the reverse
// order), one pixel reader, a pixel check that names pixel, expected and found,
// and the picture kept beside the test when one of its checks failed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/headless_device.h"

class D8Surface;

struct PictureOptions {
    const char* title = "picture";
    int width = 64, height = 64;
    uint32_t depthFormat = 0;   // auto depth stencil format; 0 for none
};

// A hidden GL window with a device on it, for the device alone (the display suites).
class PictureDevice : protected HeadlessDevice {
public:
    // False (with the reason in a failed assertion) when no GL device opens.
    ::testing::AssertionResult openGl(const PictureOptions& o);
    void closeGl() { close(); }
    using HeadlessDevice::dev;
    // The back buffer, released by the caller; null when the device has none.
    D8Surface* backBuffer();
    // Saves the back buffer as BMP at path when the running test has failed.
    void keepOnFailure(const std::string& path);
};

// The same device made the engine's: d3d_Device, the display mode, fresh caches and
// the default render states; closeEngine undoes it in the reverse order.
class PictureEngine : public PictureDevice {
public:
    ::testing::AssertionResult openEngine(const PictureOptions& o);
    void closeEngine();
};

// The pixel at (x, y) as 0xRRGGBB; 0xDEADBEEF when the surface does not lock.
uint32_t pic_Pixel(D8Surface* s, int x, int y);
// Whether each channel of the pixel is within tolerance of rgb (0xRRGGBB).
::testing::AssertionResult pic_Near(D8Surface* s, int x, int y, uint32_t rgb, int tolerance, const char* what);
