/*
 * Starts the allocator, error handling, an optional device and the engine before each test, and
 * takes them down in reverse dependency order afterwards. The live block count taken before the
 * device opens is compared once the engine and device are gone, so a leaked block fails the test.
 */
#include "tests/d3frame/frame_fixture.h"

#include <string>

#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "tests/support/d3_settings.h"
#include "tests/support/picture.h"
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
    D3Settings s = d3set_Windowed(uint32_t(width()), uint32_t(height()), 256, 1);
    ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
    d3_CreateCameras();
}

void FrameTest::TearDown()
{
    if (withGl()) {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(t->test_suite_name()) + "_" + t->name() + "_failed.bmp";
        // Names of parameterised tests contain slashes, which would be read as directories.
        for (char& c : name)
            if (c == '/')
                c = '_';
        // The picture comes from the device, so it must be taken before anything is released.
        pic_KeepOnFailure(d3d_Device, name);
    }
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
    // All cubes of a test share one stock mesh and one texture entry, made at the first call.
    if (!cubeMade_) {
        D3TextureEntry* grey = frame_Texture("*grey", 0xff808080u, 0xff);
        const FrameBox box = {{-10, -10, -10}, {10, 10, 10}, 0};
        frame_BoxMesh("cube", &box, 1, &grey, 1);
        cubeMade_ = true;
    }
    const char* levels[] = {"cube"};
    return frame_Mesh(name, levels, 1, position);
}
