// Engine started on a fresh allocator; after d3_Exit the allocator must hold what it held
// before the start.
#pragma once
#include <gtest/gtest.h>

#include <string>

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

// The engine on a null device that the display opened windowed on a 640 x 480
// R5G6B5 stand-in adapter, with a registry file <temp>/<tag>_registry_<pid>.txt.
class D3DisplayTest : public D3Test {
protected:
    explicit D3DisplayTest(const char* tag) : tag_(tag) {}
    void beforeEngine() override;
    void afterEngine() override;
    std::string registry;

private:
    const char* tag_;
};

D3SceneObject* d3test_Root(int type, const char* name);
D3SceneObject* d3test_Child(D3SceneObject* parent, int type, const char* name);
