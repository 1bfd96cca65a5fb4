// What the DirectDraw display suites share: a registry of their own, the
// stand-in's knobs reset, the display closed after each test with nothing
// left alive, and a 16-bit target saved as a picture.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/ddraw.h"
#include "tests/support/registry_fixture.h"
#include "units/dd_vesa/dd_target.h"
#include "units/dd_vesa/dd_vesa.h"

class DdTest : public RegistryTest {
protected:
    DdTest() : RegistryTest("ddraw") {}
    void SetUp() override
    {
        RegistryTest::SetUp();
        d6_ResetKnobs();
        dd_FlipPage = 0;
    }
    void TearDown() override
    {
        dd_CloseDisplay();
        EXPECT_EQ(d6_LiveSurfaces(), 0) << "surfaces left alive";
        EXPECT_EQ(d6_LiveDraws(), 0) << "DirectDraw objects left alive";
        d6_ResetKnobs();
        RegistryTest::TearDown();
    }
    // Creates DirectDraw (modes 1 to 4) and opens the display.
    bool open(int32_t mode, int32_t depth = 16, uint8_t triple = 0, int32_t w = 800, int32_t h = 600)
    {
        if (mode != DD_DRAWDIB && !dd_DD && !dd_CreateDirectDraw(mode, depth, nullptr, nullptr)) return false;
        return dd_OpenDisplay(w, h, depth, mode, nullptr, nullptr, triple);
    }
};

// The 16-bit pixel (x, y) of the locked target.
inline uint16_t dd_Pixel16(int32_t x, int32_t y)
{
    return reinterpret_cast<const uint16_t*>(dd_Pixels)[(ptrdiff_t)y * dd_RowPixels + x];
}

// Saves w x h pixels of a 5-6-5 image (row by row, pitch in pixels) as a 24-bit BMP.
bool dd_SavePicture565(const std::string& path, const uint16_t* pixels, int32_t w, int32_t h, int32_t pitch);
