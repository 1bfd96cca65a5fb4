// The stage of the scene view's pictures, headless through GL on the demo data set's
// fonts: a grey cube before a pale wall (dark letters show on it), the sun, the
// camera and the 2D layer; one frame through the frame step read back.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/spine.h"
#include "base/timebase.h"
#include "platform/d3dx.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "tests/support/picture.h"
#include "tools/demodata/dd_generate.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

class TownPictureStage : public ::testing::Test {
protected:
    static constexpr int W = 640, H = 480;
    // Sets the stage with the cube's middle at the height; the caller returns when
    // the test is skipped or failed.
    void openStage(float cubeY)
    {
        const std::string demo = OST_DEMO_DATA;
        if (!std::filesystem::exists(demo + "gfx/zelme_add_on_" DD_LANGUAGE ".gfx"))
            GTEST_FAIL() << "the build's demo data set is missing: " << demo;
        cmt_Open();
        main_ResetFrameState();
        main_Spine = SpineState{};
        if (!frame_OpenDevice(W, H, true))
            GTEST_SKIP() << "no GL device";
        D3Settings s = d3set_Windowed(W, H, 256, 1);
        ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
        open_ = true;
        d3_CreateCameras();
        D3TextureEntry* grey = frame_Texture("*grey", 0xffc0c0c0u, 0xff);
        const FrameBox box = {{-40, -40, -40}, {40, 40, 40}, 0};
        frame_BoxMesh("greycube", &box, 1, &grey, 1);
        const char* levels[] = {"greycube"};
        cube = frame_Mesh("cube", levels, 1, {0, cubeY, 200});
        D3TextureEntry* pale = frame_Texture("*pale", 0xffe8e0c8u, 0xff);
        const FrameBox wall = {{-2000, -1500, -10}, {2000, 1500, 10}, 0};
        frame_BoxMesh("wall", &wall, 1, &pale, 1);
        const char* wallLevels[] = {"wall"};
        frame_Mesh("wall", wallLevels, 1, {0, 0, 1500});
        sun = frame_Light("pSun", {255, 240, 220}, 700.0f, 0, 0, {});
        d3_SetRotation3f(sun, 0.9f, 0.4f, 0);
        const D3Vector camera = {0, 0, -200};
        d3_SetPosition(d3_ActiveCamera, &camera);
        ASSERT_EQ(d2_Open(nullptr, W, H, demo.c_str(), "zelme_add_on_" DD_LANGUAGE ".gfx"), 1);
        main_Render3D = 1;
        tb_Tick.store(1000);
    }
    void closeStage()
    {
        main_Render3D = 0;
        if (open_) {
            d2_Close();
            frame_ReleaseMeshes();
            d3_Exit();
        }
        frame_CloseDevice();
        main_ResetFrameState();
        tb_Tick.store(0);
    }
    // One frame with the flag word; the back buffer read whole (and saved when named).
    PicImage frame(uint32_t flags, const char* keep = nullptr)
    {
        MASTER(nullptr, flags);
        D8Surface* bb = nullptr;
        PicImage image;
        if (d3d_Device->GetBackBuffer(0, 0, &bb) != D8_OK || !bb)
            return image;
        image = pic_Read(bb);
        if (keep)
            pic_Save(bb, keep);
        bb->Release();
        return image;
    }
    bool open_ = false;
    D3SceneObject* cube = nullptr;
    D3SceneObject* sun = nullptr;
};
