// One frame of the frame step over the small scene of the 3D frame suite,
// drawn headless through GL and presented; kept as master_frame.bmp. A frame
// with skipFrames set presents nothing.
#include <gtest/gtest.h>

#include <string>

#include "app/spine.h"
#include "base/display.h"
#include "base/timebase.h"
#include "platform/d3dx.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "tests/support/picture.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Opens a real device and engine, so it does not build on SpineTest, which turns 3D drawing off.
// It therefore resets the loop stack, the spine state and the tick by itself.
class MasterPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        main_ResetFrameState();
        main_Spine = SpineState{};
        // The result is kept for TearDown, which runs after a skipped test too: meshes and engine
        // are released only when the whole scene was opened, the device is closed either way.
        open_ = open();
        if (!open_)
            GTEST_SKIP() << "no GL device";
        main_Render3D = 1;
    }
    void TearDown() override
    {
        main_Render3D = 0;
        if (open_) {
            // Goes back in the reverse order of open(): meshes, then the engine, then the device
            // they were made on.
            frame_ReleaseMeshes();
            d3_Exit();
        }
        frame_CloseDevice();
        main_ResetFrameState();
        tb_Tick.store(0);
    }
    // Builds the scene from the bottom up, device, engine, cameras, textures, meshes, then the
    // placed objects, since each stage uses the ones before it. False means that the device or the
    // engine did not start.
    static bool open()
    {
        if (!frame_OpenDevice(kWidth, kHeight, true))
            return false;
        D3Settings s = d3set_Windowed(kWidth, kHeight, 256, 1);
        if (d3_Init(&s, nullptr, nullptr) != 1)
            return false;
        d3_CreateCameras();
        D3TextureEntry* red = frame_Texture("*red", 0xffd03020u, 0xff);
        D3TextureEntry* blue = frame_Texture("*blue", 0xff2040e0u, 0xff);
        // Each cube reaches 40 units to every side of its centre. With the centres at x -70 and 70
        // they cover -110 to -30 and 30 to 110, which leaves a gap in the middle.
        const FrameBox box = {{-40, -40, -40}, {40, 40, 40}, 0};
        frame_BoxMesh("redcube", &box, 1, &red, 1);
        frame_BoxMesh("bluecube", &box, 1, &blue, 1);
        const char* redLevels[] = {"redcube"};
        const char* blueLevels[] = {"bluecube"};
        frame_Mesh("left", redLevels, 1, {-70, 0, 200});
        frame_Mesh("right", blueLevels, 1, {70, 0, 200});
        D3SceneObject* sun = frame_Light("pSun", {255, 240, 220}, 700.0f, 0, 0, {});
        d3_SetRotation3f(sun, 0.9f, 0.4f, 0);
        // The cubes stand at z 200, so the camera is 400 units from their centres; the sample
        // points in the test count on that distance.
        const D3Vector camera = {0, 0, -200};
        d3_SetPosition(d3_ActiveCamera, &camera);
        return true;
    }
    uint32_t pixel(D8Surface* s, int x, int y) { return pic_Pixel(s, x, y); }
    bool open_ = false;
};

TEST_F(MasterPicture, OneFrameDrawsAndPresents)
{
    tb_Tick.store(100);
    // Zeroes the call counters, so the numbers below belong to this one frame.
    d3d_Device->ResetCalls();
    // A null loop runs a single frame and puts nothing on the loop stack.
    EXPECT_EQ(MASTER(nullptr, MF_RENDER | MF_GUI_DRAW), 1);
    EXPECT_EQ(d3d_Device->Calls(D8C_DrawIndexedPrimitive), 2u) << "both cubes";
    EXPECT_EQ(d3d_Device->Calls(D8C_Present), 1u);

    D8Surface* bb = nullptr;
    ASSERT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
    EXPECT_TRUE(pic_Save(bb, "master_frame.bmp"));
    // The cube's centre lies 70 * 320 / 2 / 400 = 28 pixels from the middle, and 20 more go
    // towards its outer side: x is 160 - 28 - 20 = 112 here and 208 for the right cube, both at y
    // 120. Changing the size, the camera or the cube positions moves these points.
    const uint32_t left = pixel(bb, kWidth / 2 - 70 * kWidth / 2 / 400 - 20, kHeight / 2);
    const uint32_t right = pixel(bb, kWidth / 2 + 70 * kWidth / 2 / 400 + 20, kHeight / 2);
    const uint32_t corner = pixel(bb, 2, 2);
    // Compares the red and blue channels with each other instead of with a fixed colour, because
    // the light changes the brightness; 40 is the margin.
    EXPECT_GT(int((left >> 16) & 255), int(left & 255) + 40) << "red cube on the left, found " << std::hex << left;
    EXPECT_GT(int(right & 255), int((right >> 16) & 255) + 40) << "blue cube on the right, found " << std::hex
                                                                << right;
    EXPECT_NE(corner, left);
    // GetBackBuffer hands out a counted reference, which is given back here.
    bb->Release();

    // A frame with skipFrames set draws and presents nothing and counts it down.
    d3d_Device->ResetCalls();
    main_Master.skipFrames = 1;
    MASTER(nullptr, MF_RENDER | MF_GUI_DRAW);
    EXPECT_EQ(d3d_Device->Calls(D8C_DrawIndexedPrimitive), 0u);
    EXPECT_EQ(d3d_Device->Calls(D8C_Present), 0u);
    EXPECT_EQ(main_Master.skipFrames, 0);
}

}  // namespace
