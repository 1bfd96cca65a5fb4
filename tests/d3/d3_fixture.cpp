/*
 * Starts and stops the engine around a test and compares the allocator's live block count before
 * and after it. SetUp prepares the allocator and error output, lets a derived fixture act through
 * beforeEngine, then starts the engine; TearDown stops it and compares before afterEngine undoes
 * that preparation. The display fixture uses these two hooks to open a null device on a fake
 * adapter. Two helpers spawn an object and link it at root level or under a parent.
 */
#include "tests/d3/d3_fixture.h"

#include <unistd.h>

#include <cstdio>

#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "tests/support/d3_settings.h"
#include "platform/d3d8.h"
#include "platform/regstore.h"
#include "units/d3/d3_view.h"

D3Settings d3test_Settings(uint32_t width, uint32_t height)
{
    D3Settings s = d3set_Windowed(width, height, 64, 8);
    s.d3d_static_texture_fourcc = 0x31545844;
    return s;
}

void D3Test::SetUp()
{
    ASSERT_EQ(m_Init(48000), 1);
    err_Open([] {}, nullptr, nullptr, 0);   // messages go nowhere, as in the clients
    beforeEngine();
    // Counted after the hook, so blocks the display holds until afterEngine belong to the baseline
    // and do not show up as engine leaks.
    beforeStart_ = liveBlocks();
    D3Settings s = d3test_Settings();
    ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
    d3_CreateCameras();
}

void D3Test::TearDown()
{
    d3_Exit();
    EXPECT_EQ(liveBlocks(), beforeStart_) << "engine left blocks behind";
    afterEngine();
    m_Shutdown();
    err_Close();
}

void D3DisplayTest::beforeEngine()
{
    d8_ForceNullDevice(true);
    D8FakeAdapter a{};
    a.caps = d8_DefaultCaps();
    a.modes = {{640, 480, 60, D8FMT_R5G6B5}};
    a.desktop = {640, 480, 60, D8FMT_R5G6B5};
    a.depthFormats = {D8FMT_D16};
    d8_SetFakeAdapters({a});
    // The process id keeps test processes that run side by side from sharing one registry file.
    registry = ::testing::TempDir() + tag_ + "_registry_" + std::to_string(getpid()) + ".txt";
    rs_SetPath(registry.c_str());
    ASSERT_EQ(dd_EnumAdapters(640, 480, 1), 1u);
    ASSERT_TRUE(dd_Open(nullptr, nullptr, 1, 0));
}

void D3DisplayTest::afterEngine()
{
    dd_Close();
    dd_FreeAdapters();
    d8_ClearFakeAdapters();
    d8_ForceNullDevice(false);
    rs_SetPath(nullptr);
    std::remove(registry.c_str());
}

int D3Test::liveBlocks() const
{
    MTotals t;
    m_GetTotals(&t);
    return t.curBlocks;
}

D3SceneObject* d3test_Root(int type, const char* name)
{
    D3SceneObject* o = d3_SpawnObject(type, name);
    d3_LinkObject(o);
    return o;
}

D3SceneObject* d3test_Child(D3SceneObject* parent, int type, const char* name)
{
    D3SceneObject* o = d3_SpawnObject(type, name);
    d3_AttachObject(parent, o);
    return o;
}
