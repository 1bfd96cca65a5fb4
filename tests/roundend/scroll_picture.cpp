/*
 * Takes a picture of the scroll while it waits and judges it after the scroll has closed. SetUp
 * builds the town, the picture device and a folder with the GUI file and the form, which must
 * exist before d2_Open reads from it. The round's wait then polls scrollDone, which leaves its
 * findings in the global shot, and checkShot reads them afterwards.
 */
#include "tests/roundend/scroll_picture.h"

#include "app/spine.h"
#include "app/spine_pending.h"
#include "app/spine_round.h"
#include "base/display.h"
#include "base/input.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "tests/roundend/re_fixture.h"
#include "tests/support/proto_writer.h"
#include "town/sv_scroll_roundend.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

namespace scroll_picture {

Shot shot;

// With the default of 40, the first 39 calls return 0 and the 40th takes the picture and ends the
// wait. Later calls return 1 without drawing again.
int scrollDone()
{
    if (++shot.frames < shot.after)
        return 0;
    if (!shot.taken) {
        shot.taken = true;
        shot.backdrop = d2_Backdrop;
        // The form number must be noted now, because it is back at 0 once the scroll has closed.
        shot.form = sv_Scroll.form;
        if (const D2Object* roll = d2_Obj(sv_Scroll.anim[1]))
            shot.rollFrame = roll->sub;
        shot.wantFrame = sv_ScrollFrame(main_Master.frameCount);
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        // If there is no back buffer, the three results keep their "not drawn" failures.
        // GetBackBuffer adds a reference, hence the Release.
        if (d3d_Device->GetBackBuffer(0, 0, &bb) == D8_OK) {
            shot.saved = pic_Save(bb, shot.file);
            shot.outside = pic_Near(bb, 5, 5, pic_Drawn(kBackdrop), 10, "the backdrop");
            shot.inside = pic_Near(bb, W / 2, H / 2, pic_Drawn(kScroll), 10, "the scroll at the centre");
            bb->Release();
        }
    }
    return 1;
}

void ScrollPicture::SetUp()
{
    re_Open(&town);
    d3_Settings = D3Settings{};
    ASSERT_TRUE(openEngine({.title = name_, .width = W, .height = H}));
    ts_Init(8, 0);
    ASSERT_TRUE(pic_ReadyFades());
    dir = pw_TempFolder(name_);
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
    main_StepHook = [](int step, const char*) {
        if (step == 3)
            tb_RawCount.fetch_add(1);
    };
    // Set last: a failed ASSERT above leaves SetUp early, and TearDown then skips closing what may
    // not have been opened.
    opened_ = true;
}

void ScrollPicture::TearDown()
{
    // Has to come before closeEngine, while the device still holds the picture.
    keepOnFailure(std::string(name_) + "_failed.bmp");
    main_StepHook = nullptr;
    main_ResetFrameState();
    if (opened_) {
        d2_Close();
        vfs_exit(0);
        ts_Exit();
    }
    d3_View = D3View{};
    closeEngine();
    re_Close();
    std::filesystem::remove_all(dir);
}

void ScrollPicture::checkShot()
{
    ASSERT_TRUE(shot.taken) << "the scroll's wait ran";
    EXPECT_TRUE(shot.saved);
    EXPECT_GT(shot.form, 0) << "misc\\scroll_perga was open";
    EXPECT_EQ(shot.backdrop, 1949);
    EXPECT_EQ(shot.rollFrame, shot.wantFrame) << "the rolls follow the frame counter";
    EXPECT_TRUE(shot.outside);
    EXPECT_TRUE(shot.inside);
    EXPECT_EQ(sv_Scroll.form, 0) << "closed after the wait";
}

}  // namespace scroll_picture
