// A null device (no GL) in a 640 x 480 X8R8G8B8 mode, with the quad layer
// open and the shape clip over the screen, for the 2D interface suites.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/d3d8.h"

struct GfxSurface;

class D2Env : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A folder of this test's own (ends with '/').
    std::string dir;
    D8Device* dev = nullptr;
};

bool d2t_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
