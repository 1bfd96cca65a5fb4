// The morning scroll drawn headless through the GL device and saved as
// turn_start.bmp: the backdrop 1949 outside the scroll, the scroll's frame in the
// middle. The picture is taken once the fade-in of 50 steps (one time-base event
// a frame) is over; the player then closes the scroll.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/spine.h"
#include "app/spine_pending.h"
#include "app/spine_round.h"
#include "app/spine_session.h"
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

class TurnStartPicture : public ScrollPicture {
protected:
    TurnStartPicture() : ScrollPicture("turn_start") {}
};

TEST_F(TurnStartPicture, TheMorningScrollStandsOnTheBackdropUntilThePlayerClosesIt)
{
    shot = Shot{};
    shot.after = 60;
    shot.file = "turn_start.bmp";
    main_RoundHooks.scrollDone = scrollDone;
    AktSpieler = town.spieler;
    main_Spine.modeByte = 0x09;
    main_Spine.roundNumber = 1;
    main_Spine.dayReportMark = 0;
    main_TurnStart();
    main_RoundHooks = MainRoundHooks{};
    checkShot();
    EXPECT_EQ(d2_Backdrop, -1) << "the backdrop is cleared";
}

}  // namespace
