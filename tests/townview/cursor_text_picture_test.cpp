// The cursor text drawn through the frame step, headless through GL on the demo
// data set's fonts: the pointer rests on a contact, its text shows in the box below
// the pointer (cursor_text.bmp), and not at all with the setting off.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/options.h"
#include "app/spine.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "hud/hud_hooks.h"
#include "platform/d3dx.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/command_layer.h"
#include "tests/support/d3_settings.h"
#include "tests/support/picture.h"
#include "tools/demodata/dd_generate.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_cursor_text.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"


namespace cursor_text_picture {
namespace {

constexpr int W = 640, H = 480;
const std::string kDemo = OST_DEMO_DATA;

class CursorTextPicture : public ::testing::Test {
protected:
    HudHooks keptHud{};
    HudTurnHooks keptTurn{};
    HudEventHooks keptEvents{};
    uint8_t keptSetting = 0;
    void SetUp() override
    {
        if (!std::filesystem::exists(kDemo + "gfx/zelme_add_on_" DD_LANGUAGE ".gfx"))
            GTEST_FAIL() << "the build's demo data set is missing: " << kDemo;
        keptHud = hud_Hooks;
        keptTurn = hud_TurnHooks;
        keptEvents = hud_EventHooks;
        keptSetting = opt_Settings.show_cursor_txt;
        cmt_Open();
        main_ResetFrameState();
        main_Spine = SpineState{};
        if (!frame_OpenDevice(W, H, true))
            GTEST_SKIP() << "no GL device";
        D3Settings s = d3set_Windowed(W, H, 256, 1);
        ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
        open_ = true;
        d3_CreateCameras();
        // A pale wall behind a grey cube, so the dark letters show.
        D3TextureEntry* grey = frame_Texture("*grey", 0xffc0c0c0u, 0xff);
        const FrameBox box = {{-40, -40, -40}, {40, 40, 40}, 0};
        frame_BoxMesh("greycube", &box, 1, &grey, 1);
        const char* levels[] = {"greycube"};
        cube = frame_Mesh("cube", levels, 1, {0, 40, 200});
        D3TextureEntry* pale = frame_Texture("*pale", 0xffe8e0c8u, 0xff);
        const FrameBox wall = {{-2000, -1500, -10}, {2000, 1500, 10}, 0};
        frame_BoxMesh("wall", &wall, 1, &pale, 1);
        const char* wallLevels[] = {"wall"};
        frame_Mesh("wall", wallLevels, 1, {0, 0, 1500});
        D3SceneObject* sun = frame_Light("pSun", {255, 240, 220}, 700.0f, 0, 0, {});
        d3_SetRotation3f(sun, 0.9f, 0.4f, 0);
        const D3Vector camera = {0, 0, -200};
        d3_SetPosition(d3_ActiveCamera, &camera);
        ASSERT_EQ(d2_Open(nullptr, W, H, kDemo.c_str(), "zelme_add_on_" DD_LANGUAGE ".gfx"), 1);
        main_InstallHudHooks();
        main_Render3D = 1;
        tb_Tick.store(1000);
        sv_ClearLocation();
        sv_ClearObjectLabels();
        sv_Hover = SvHover{};
        d2_Cursor.frame = 0;
        d2_CursorHidden = 1;
        d2_ObjectUnderMouse = d2_WindowUnderMouse = -1;
    }
    void TearDown() override
    {
        main_Render3D = 0;
        sv_ClearObjectLabels();
        sv_Hover = SvHover{};
        if (open_) {
            d2_Close();
            frame_ReleaseMeshes();
            d3_Exit();
        }
        frame_CloseDevice();
        main_ResetFrameState();
        tb_Tick.store(0);
        hud_Hooks = keptHud;
        hud_TurnHooks = keptTurn;
        hud_EventHooks = keptEvents;
        opt_Settings.show_cursor_txt = keptSetting;
    }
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
};

TEST_F(CursorTextPicture, TheContactUnderThePointerIsNamedBelowIt)
{
    const uint32_t flags = MF_RENDER | MF_GUI_DRAW | MF_LABELS | MF_OBJECTS;
    ASSERT_EQ(RegisterStatusText("cube", "Truhe", SV_CURSOR_USE), cube);
    opt_Settings.show_cursor_txt = 0;
    in_SetMousePos(0, 0);
    frame(flags);       // the cube's place on screen follows a drawn frame
    int32_t r[4];
    ASSERT_TRUE(d3_ObjectToScreen(cube, r));
    in_SetMousePos((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    ASSERT_LT(in_Mouse.y + 52 + 96, H) << "the box fits the picture";
    const PicImage off = frame(flags);
    ASSERT_FALSE(off.rgb.empty());
    EXPECT_STREQ(sv_Hover.text, "Truhe") << "named all the same";
    EXPECT_EQ(sv_Hover.sceneObject, cube);
    EXPECT_EQ(d2_Cursor.frame, SV_CURSOR_USE);

    opt_Settings.show_cursor_txt = 1;
    const PicImage on = frame(flags, "cursor_text.bmp");
    ASSERT_FALSE(on.rgb.empty());
    int32_t box[4];
    sv_CursorTextBox(in_Mouse.x, in_Mouse.y, box);
    EXPECT_EQ(box[0], in_Mouse.x - 54);
    EXPECT_EQ(box[1], in_Mouse.y + 52);
    int inBox = 0, outside = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (off.at(x, y) == on.at(x, y))
                continue;
            if (x >= box[0] && x < box[0] + box[2] && y >= box[1] && y < box[1] + box[3])
                ++inBox;
            else if (++outside == 1) {
                firstX = x;
                firstY = y;
            }
        }
    EXPECT_GT(inBox, 10) << "the text's letters in the box";
    EXPECT_EQ(outside, 0) << "ink outside the box, first at " << firstX << "," << firstY;

    // The pointer moved off the cube onto the wall: nothing named, nothing drawn.
    in_SetMousePos(20, 20);
    frame(flags);
    EXPECT_STREQ(sv_Hover.text, "");
    EXPECT_EQ(d2_Cursor.frame, 0);
}

}  // namespace
}  // namespace cursor_text_picture
