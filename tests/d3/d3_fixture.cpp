#include "tests/d3/d3_fixture.h"

#include "base/error.h"
#include "base/memory.h"
#include "units/d3/d3_view.h"

D3Settings d3test_Settings(uint32_t width, uint32_t height)
{
    D3Settings s{};
    s.d3_screen_res_x = width;
    s.d3_screen_res_y = height;
    s.d3_screen_res_depth = 16;
    s.d3d_windowed = 1;
    s.d3_max_polys = 64000;
    s.d3_max_textures = 64;
    s.d3_max_mipmaps = 8;
    s.d3d_z_buffer_depth = 32;
    s.d3d_static_texture_fourcc = 0x31545844;
    s.floorStartup = 1;
    s.shadowSize = 32;
    s.d3_window_width = float(width);
    s.d3_window_height = float(height);
    s.d3_window_near_z = 4.0f;
    s.d3_window_far_z = 12000.0f;
    s.d3_window_viewdistance = float(width) * 0.8f;
    return s;
}

void D3Test::SetUp()
{
    ASSERT_EQ(m_Init(48000), 1);
    err_Open([] {}, nullptr, nullptr, 0);   // messages go nowhere, as in the clients
    beforeEngine();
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
