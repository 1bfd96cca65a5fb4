// Engine started on a fresh allocator; after d3_Exit the allocator must hold what it held
// before the start.
#pragma once
#include <gtest/gtest.h>

#include "units/d3/d3_engine.h"

D3Settings d3test_Settings(uint32_t width = 640, uint32_t height = 480);

class D3Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void beforeEngine() {}
    virtual void afterEngine() {}
    int liveBlocks() const;
    int beforeStart_ = 0;
};

D3SceneObject* d3test_Root(int type, const char* name);
D3SceneObject* d3test_Child(D3SceneObject* parent, int type, const char* name);
