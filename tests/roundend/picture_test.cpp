// The day-end scroll drawn headless through the GL device and saved as day_end.bmp:
// the backdrop 1949 outside the scroll, the scroll's frame in the middle, and the
// scroll closed before the bankruptcy cutscene of a player who cannot pay. The picture
// is taken once the fade-in of 30 steps (one time-base event a frame) is over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/spine.h"
#include "app/spine_pending.h"
#include "app/spine_round.h"
#include "base/display.h"
#include "base/input.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "platform/d3dx.h"
#include "platform/window.h"
#include "cutscenes/cut_roundend_hooks.h"
#include "tests/roundend/re_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/roundend/scroll_picture.h"
#include "tests/support/form_writer.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/headless_device.h"
#include "tests/support/proto_writer.h"
#include "tests/support/shape_writer.h"
#include "town/sv_scroll_roundend.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/gm_spieler.h"

namespace {

using namespace scroll_picture;

struct Shot {
    D8Device* dev = nullptr;
    int frames = 0;
    bool taken = false;
    uint32_t outside = 0, inside = 0;
    int32_t backdrop = -1;
    int32_t form = 0;
    int rollFrame = -1, wantFrame = -2;
    int cuts = 0;
    int32_t formAtCut = -1;
};
Shot s_shot;

int scrollDone()
{
    if (++s_shot.frames < 40)
        return 0;
    if (!s_shot.taken) {
        s_shot.taken = true;
        s_shot.backdrop = d2_Backdrop;
        s_shot.form = sv_Scroll.form;
        if (const D2Object* roll = d2_Obj(sv_Scroll.anim[1]))
            s_shot.rollFrame = roll->sub;
        s_shot.wantFrame = sv_ScrollFrame(main_Master.frameCount);
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        if (s_shot.dev->GetBackBuffer(0, 0, &bb) == D8_OK) {
            dx_SaveSurfaceToBMP("day_end.bmp", bb);
            s_shot.outside = pixel(bb, 5, 5);
            s_shot.inside = pixel(bb, W / 2, H / 2);
            bb->Release();
        }
    }
    return 1;
}

class DayEndPicture : public ::testing::Test, protected HeadlessDevice {
protected:
    void SetUp() override
    {
        re_Open(&town);
        d3_Settings = D3Settings{};
        ASSERT_TRUE(open({.title = "day end", .width = W, .height = H,
                          .windowFlags = PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN}));
        ASSERT_TRUE(dev->HasGl()) << "no GL context under the offscreen driver";
        d3d_Device = dev;
        dd_CurrentMode = {W, H, 0, D8FMT_X8R8G8B8};
        d3d_ResetCaches();
        d3d_InitRenderStates(&d3d_DefaultRenderFlags);
        const float offsets[3] = {0, 0, 0}, ones[3] = {1, 1, 1};
        dd_SetGamma(offsets, ones, ones);
        ts_Init(8, 0);
        D3TextureEntry* black = ts_CreateEntry("BLACK", 4, D8FMT_A8R8G8B8, 0, 127, 0, 0, 0);
        ASSERT_TRUE(black && black->texture);
        D8LockedRect lr;
        ASSERT_EQ(black->texture->LockRect(0, &lr, nullptr, 0), D8_OK);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFF000000u;
        black->texture->UnlockRect(0);
        dir = pw_TempFolder("day_end");
        ASSERT_TRUE(writeFile(dir + "gfx/gui.gfx", gfx()));
        ASSERT_TRUE(writeFile(dir + "forms/misc/scroll_perga.form", scrollForm()));
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        d2_CursorHidden = 1;
        in_Mouse = InMouseState{};
        d3_View.width = d3_View.screenWidth = float(W);
        d3_View.height = d3_View.screenHeight = float(H);
        main_ResetFrameState();
        main_AppActive = 1;
        main_Render3D = 0;
        // One time-base event a frame, so that the fades advance.
        main_StepHook = [](int step, const char*) {
            if (step == 3)
                tb_RawCount.fetch_add(1);
        };
        opened = true;
    }
    void TearDown() override
    {
        main_StepHook = nullptr;
        main_ResetFrameState();
        if (opened) {
            d2_Close();
            vfs_exit(0);
            ts_Exit();
        }
        d3_View = D3View{};
        d3d_Device = nullptr;
        close();
        re_Close();
        std::filesystem::remove_all(dir);
    }
    TinyTown town;
    std::string dir;
    bool opened = false;
};

TEST_F(DayEndPicture, TheScrollStandsOnTheBackdropUntilThePlayerClosesIt)
{
    s_shot = Shot{};
    s_shot.dev = dev;
    main_RoundHooks.scrollDone = scrollDone;
    // He cannot pay: the bankruptcy cutscene comes once the scroll is closed.
    cmt_Wait(cm_RequestPay(-1, SpielerTab[town.spieler].id, 0, 50000000));
    cut_RoundEndHooks.exec = [](const uint8_t*) {
        ++s_shot.cuts;
        s_shot.formAtCut = sv_Scroll.form;
    };
    main_DayEnd();
    cut_RoundEndHooks = CutRoundEndHooks{};
    EXPECT_EQ(s_shot.cuts, 1);
    EXPECT_EQ(s_shot.formAtCut, 0) << "the scroll was closed before the bankruptcy";
    ASSERT_TRUE(s_shot.taken) << "the scroll's wait ran";
    EXPECT_GT(s_shot.form, 0) << "misc\\scroll_perga was open";
    EXPECT_EQ(s_shot.backdrop, 1949);
    EXPECT_EQ(s_shot.rollFrame, s_shot.wantFrame) << "the rolls follow the frame counter";
    EXPECT_TRUE(isColour(s_shot.outside, kBackdrop))
        << "backdrop at (5, 5): found " << std::hex << (s_shot.outside & 0xffffff);
    EXPECT_TRUE(isColour(s_shot.inside, kScroll))
        << "scroll at the centre: found " << std::hex << (s_shot.inside & 0xffffff);
    EXPECT_EQ(sv_Scroll.form, 0) << "closed after the wait";
    EXPECT_EQ(main_Spine.dayReportMark, 1);
    EXPECT_EQ(d2_CountFades(), 0) << "the fades are removed";
}

// A scroll form without roll pictures: its first objects are its text windows,
// which keep their windows while the scroll animates.
TEST_F(DayEndPicture, AScrollWithoutRollsKeepsItsTextWindows)
{
    ASSERT_TRUE(writeFile(dir + "forms/misc/scroll_perga.form", scrollForm(false)));
    ASSERT_GT(sv_OpenScroll(), 0);
    int32_t windows[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        const D2Object* o = d2_Obj(sv_Scroll.anim[i]);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->type, D2T_WINDOW);
        windows[i] = o->sub;
    }
    for (int f = 0; f < 80; f += 7) {
        main_Master.frameCount = uint32_t(f);
        sv_AnimateScroll();
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(d2_Obj(sv_Scroll.anim[i])->sub, windows[i]) << "window object " << i << " at frame " << f;
    }
    EXPECT_EQ(sv_CloseScroll(), 1);
}

}  // namespace
