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
#include "tests/townview/picture_stage.h"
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


// Draws the same scene with the cursor-text setting off and on and takes the difference as the
// text's ink. SetUp keeps the global hook tables and the setting, opens the stage, installs the
// program's HUD hooks and empties the hover state. The test first draws a frame to learn where the
// cube lies on screen, then moves the pointer onto it. The frame step itself updates sv_Hover, so
// each check of it follows a drawn frame.
class CursorTextPicture : public TownPictureStage {
protected:
    HudHooks keptHud{};
    HudTurnHooks keptTurn{};
    HudEventHooks keptEvents{};
    uint8_t keptSetting = 0;
    void SetUp() override
    {
        // Kept before the stage opens: TearDown writes these back even if SetUp stops at the skip,
        // and would otherwise write back empty tables.
        keptHud = hud_Hooks;
        keptTurn = hud_TurnHooks;
        keptEvents = hud_EventHooks;
        keptSetting = opt_Settings.show_cursor_txt;
        openStage(40);
        if (IsSkipped() || HasFatalFailure())
            return;
        main_InstallHudHooks();
        sv_ClearLocation();
        sv_ClearObjectLabels();
        sv_Hover = SvHover{};
        d2_Cursor.frame = 0;
        d2_CursorHidden = 1;
        // -1 means no 2D object or window under the pointer, which leaves it to the scene.
        d2_ObjectUnderMouse = d2_WindowUnderMouse = -1;
    }
    void TearDown() override
    {
        sv_ClearObjectLabels();
        sv_Hover = SvHover{};
        closeStage();
        hud_Hooks = keptHud;
        hud_TurnHooks = keptTurn;
        hud_EventHooks = keptEvents;
        opt_Settings.show_cursor_txt = keptSetting;
    }
};

TEST_F(CursorTextPicture, TheContactUnderThePointerIsNamedBelowIt)
{
    const uint32_t flags = MF_RENDER | MF_GUI_DRAW | MF_LABELS | MF_OBJECTS;
    // The object is looked up by name; getting the cube back shows that the text hangs on the
    // right one.
    ASSERT_EQ(RegisterStatusText("cube", "Truhe", SV_CURSOR_USE), cube);
    opt_Settings.show_cursor_txt = 0;
    in_SetMousePos(0, 0);
    frame(flags);       // the cube's place on screen follows a drawn frame
    int32_t r[4];
    ASSERT_TRUE(d3_ObjectToScreen(cube, r));
    // The rectangle is left, top, right, bottom: {100, 80, 140, 120} would put the pointer at 120,
    // 100.
    in_SetMousePos((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    // The box begins 52 below the pointer, and 96 more rows must fit above the lower edge, or
    // letters could be cut off.
    ASSERT_LT(in_Mouse.y + 52 + 96, H) << "the box fits the picture";
    // Taken with the pointer already on the cube, so that the setting is all that differs between
    // the two pictures.
    const PicImage off = frame(flags);
    ASSERT_FALSE(off.rgb.empty());
    EXPECT_STREQ(sv_Hover.text, "Truhe") << "named all the same";
    EXPECT_EQ(sv_Hover.sceneObject, cube);
    EXPECT_EQ(d2_Cursor.frame, SV_CURSOR_USE);

    opt_Settings.show_cursor_txt = 1;
    const PicImage on = frame(flags, "cursor_text.bmp");
    ASSERT_FALSE(on.rgb.empty());
    int32_t box[4];
    // The box is x, y, width, height. A pointer at 320, 200 gives a box starting at 266, 252.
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
                // Only the first stray pixel is noted, for the failure message.
                firstX = x;
                firstY = y;
            }
        }
    EXPECT_GT(inBox, 10) << "the text's letters in the box";
    EXPECT_EQ(outside, 0) << "ink outside the box, first at " << firstX << "," << firstY;

    // The pointer moved off the cube onto the wall: nothing named, nothing drawn.
    in_SetMousePos(20, 20);
    // Moving the pointer alone leaves sv_Hover as it was; this frame makes it follow.
    frame(flags);
    EXPECT_STREQ(sv_Hover.text, "");
    EXPECT_EQ(d2_Cursor.frame, 0);
}

}  // namespace
}  // namespace cursor_text_picture
