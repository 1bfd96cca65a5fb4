// The 2D picture suites' colour check: a fixture colour as drawn with the normal
// tint of 200, and the pixel check on it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"

// The screen both suites draw on.
inline constexpr int W = 320, H = 240;

struct Rgb { int r, g, b; };
inline Rgb normal(GgColour c) { return {c.r * 200 / 255, c.g * 200 / 255, c.b * 200 / 255}; }
inline constexpr Rgb BLACK = {0, 0, 0};

inline void expectAt(D8Surface* bb, int x, int y, Rgb want, const std::string& what)
{
    EXPECT_TRUE(pic_Near(bb, x, y, uint32_t(want.r << 16 | want.g << 8 | want.b), 10, what.c_str()));
}
