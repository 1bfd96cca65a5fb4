// What the picture suites share: the headless GL device made the engine's (the
// display mode, fresh caches, the default render states; closed in the reverse
// order), one pixel reader (and one for a whole surface under one lock), a pixel
// check that names pixel, expected and found, the picture a test keeps, and the
// picture kept beside the test when one of its checks failed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/headless_device.h"

class D8Device;
class D8Surface;
struct GgColour;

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

// For the screens that fade in and out, once the texture table is open (ts_Init):
// a plain gamma ramp (whatever an earlier start in the program left) and the
// "BLACK" texture (4 x 4, opaque) the fades draw.
::testing::AssertionResult pic_ReadyFades();

// The pixel at (x, y) as 0xRRGGBB; 0xDEADBEEF when the surface does not lock.
uint32_t pic_Pixel(D8Surface* s, int x, int y);
// The same as 0xAARRGGBB, for textures whose alpha counts.
uint32_t pic_Argb(D8Surface* s, int x, int y);

// A surface read under one lock: a scan of many pixels reads the device once.
struct PicImage {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;   // 0xRRGGBB row by row; empty when the surface did not lock
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};
PicImage pic_Read(D8Surface* s);

// Saves the surface as a 24-bit BMP at path, a picture the test keeps, and checks
// that the file holds the whole surface.
::testing::AssertionResult pic_Save(D8Surface* s, const std::string& path);
// Saves the device's back buffer as BMP at path when the running test has failed
// (for fixtures whose device is not a PictureDevice).
void pic_KeepOnFailure(D8Device* dev, const std::string& path);
// Whether each channel of the pixel is within tolerance of rgb (0xRRGGBB); either
// way the message names the pixel, what was expected and what was found.
::testing::AssertionResult pic_Near(D8Surface* s, int x, int y, uint32_t rgb, int tolerance, const char* what);

// A colour of the 2D fixtures as 0xRRGGBB, and as the 2D layer draws it at the
// normal tint of 200.
uint32_t pic_Rgb(GgColour c);
uint32_t pic_Drawn(GgColour c);
