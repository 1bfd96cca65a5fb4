#include "tests/d3frame/frame_fixture.h"

#include "base/error.h"
#include "base/memory.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

void FrameTest::SetUp()
{
    ASSERT_EQ(m_Init(48000), 1);
    err_Open([] {}, nullptr, nullptr, 0);
    beforeStart_ = liveBlocks();
    if (withDevice()) {
        ASSERT_TRUE(frame_OpenDevice(width(), height(), withGl()));
    }
    D3Settings s{};
    s.d3_screen_res_x = uint32_t(width());
    s.d3_screen_res_y = uint32_t(height());
    s.d3_screen_res_depth = 16;
    s.d3d_windowed = 1;
    s.d3_max_polys = 64000;
    s.d3_max_textures = 256;
    s.d3_max_mipmaps = 1;
    s.d3d_z_buffer_depth = 32;
    s.floorStartup = 1;
    s.shadowSize = 32;
    s.d3_window_width = float(width());
    s.d3_window_height = float(height());
    s.d3_window_near_z = 4.0f;
    s.d3_window_far_z = 12000.0f;
    s.d3_window_viewdistance = float(width()) * 0.8f;
    ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
    d3_CreateCameras();
}

void FrameTest::TearDown()
{
    frame_ReleaseMeshes();
    d3_Exit();
    frame_CloseDevice();
    EXPECT_EQ(liveBlocks(), beforeStart_) << "engine left blocks behind";
    m_Shutdown();
    err_Close();
}

int FrameTest::liveBlocks() const
{
    MTotals t;
    m_GetTotals(&t);
    return t.curBlocks;
}

void FrameTest::placeCamera(D3Vector position, D3Vector rotation)
{
    d3_SetPosition(d3_ActiveCamera, &position);
    d3_SetRotation(d3_ActiveCamera, &rotation);
}

D3SceneObject* FrameTest::cube(const char* name, D3Vector position)
{
    if (!cubeMade_) {
        D3TextureEntry* grey = frame_Texture("*grey", 0xff808080u, 0xff);
        const FrameBox box = {{-10, -10, -10}, {10, 10, 10}, 0};
        frame_BoxMesh("cube", &box, 1, &grey, 1);
        cubeMade_ = true;
    }
    const char* levels[] = {"cube"};
    return frame_Mesh(name, levels, 1, position);
}
