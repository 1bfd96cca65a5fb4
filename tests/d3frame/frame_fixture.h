// The engine started on a fresh allocator with a recording device (or a GL one);
// after d3_Exit the allocator must hold what it held before the start.
#pragma once
#include <gtest/gtest.h>

#include "tests/d3frame/frame_scene.h"
#include "units/d3/d3_engine.h"

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual bool withDevice() const { return true; }
    virtual bool withGl() const { return false; }
    virtual int width() const { return 640; }
    virtual int height() const { return 480; }
    int liveBlocks() const;
    // The camera at a place looking along +z (rotation 0).
    void placeCamera(D3Vector position, D3Vector rotation = {0.0f, 0.0f, 0.0f});
    // A cube mesh "cube" of side 2 x half with material 0 opaque grey, and the named object.
    D3SceneObject* cube(const char* name, D3Vector position);
    int beforeStart_ = 0;
    bool cubeMade_ = false;
};
