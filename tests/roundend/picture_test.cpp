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
#include "cutscenes/cut_roundend_hooks.h"
#include "tests/roundend/re_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/roundend/scroll_picture.h"
#include "tests/support/form_writer.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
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

// The bankruptcy cutscenes, and the scroll's form when the first came.
int s_cuts = 0;
int32_t s_formAtCut = -1;

class DayEndPicture : public ScrollPicture {
protected:
    DayEndPicture() : ScrollPicture("day_end") {}
};

TEST_F(DayEndPicture, TheScrollStandsOnTheBackdropUntilThePlayerClosesIt)
{
    shot = Shot{};
    shot.after = 40;
    shot.file = "day_end.bmp";
    s_cuts = 0;
    s_formAtCut = -1;
    main_RoundHooks.scrollDone = scrollDone;
    // He cannot pay: the bankruptcy cutscene comes once the scroll is closed.
    cmt_Wait(cm_RequestPay(-1, SpielerTab[town.spieler].id, 0, 50000000));
    cut_RoundEndHooks.exec = [](const uint8_t*) {
        ++s_cuts;
        s_formAtCut = sv_Scroll.form;
    };
    main_DayEnd();
    cut_RoundEndHooks = CutRoundEndHooks{};
    EXPECT_EQ(s_cuts, 1);
    EXPECT_EQ(s_formAtCut, 0) << "the scroll was closed before the bankruptcy";
    checkShot();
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
