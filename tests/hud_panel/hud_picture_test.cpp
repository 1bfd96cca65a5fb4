// The top panel at 13:45 inside a building, with its ground plan and two
// room markers, and a building tooltip, drawn headless through the GL device
// and read back where the panel fixes the result; saved as hud_picture.bmp.
#include <gtest/gtest.h>

#include <string>

#include "base/input.h"
#include "hud/hud_ids.h"
#include "hud/hud_panel.h"
#include "hud/hud_tooltip.h"
#include "tests/hud_panel/hud_env.h"
#include "tests/support/hud_panel_gfx.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"

namespace {

class HudPicture : public HudEnv {
protected:
    // gtest constructs the fixture before it calls SetUp, which reads gl to choose the device, so
    // the constructor is early enough.
    HudPicture() { gl = true; }
};

// Objects and plain quads are drawn at 200/255, the panel's pieces and hands
// white; tiles hold 5 bits a channel: a match within 20.
::testing::AssertionResult near(D8Surface* s, int x, int y, uint32_t want, const char* what)
{
    return pic_Near(s, x, y, want, 20, what);
}

TEST_F(HudPicture, PanelInsideABuildingWithPlanMarkersAndTooltip)
{
    GebaeudeInst* b = planBuilding();
    he_View.interior = b;
    // The first marker is at x 30, y 10 of the map, the second at x 60, y 30. Picture and map have
    // the same size, so their points correspond one to one.
    writePlan(104, 110, 104, 110, {{10, 30, 0}, {30, 60, 2}});
    hud_OpenTopPanel(HUD_G_PANEL_A);
    hud_UpdateTopPanel(1, 0);
    hud_UpdateTopPanel(2, 0x100);
    // Forgets the quads queued by the updates so far; what is flushed below comes from the steps
    // after this one.
    plyshp_QueueLength = 0;
    // The tooltip is requested through globals: a hinted graphic, no object under the mouse, and
    // rdrag set.
    d2_HintGraphic = 1063 + 41;
    d2_ObjectUnderMouse = -1;
    in_Mouse.rdrag = 1;
    hud_UpdateTooltip();
    ASSERT_GE(hud_Tooltip.form, 0);
    ASSERT_GE(hud_Top.markers[1], 0);

    hud_UpdateTopPanel(2, 0x100);
    d2_RedrawAll(1);
    // The queued quads must be drawn before the back buffer is read.
    plyshp_Flush(0, nullptr, nullptr);
    plyshp_ResetQueue();
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);

    constexpr int W = HE_W, H = HE_H;
    EXPECT_TRUE(near(bb, W - 20, 300, pic_Rgb(HPG_RIGHT), "the right column at (W - 128, 0)"));
    EXPECT_TRUE(near(bb, W - 200, H - 20, pic_Rgb(HPG_CORNER), "the bottom right corner at (W - 256, H - 128)"));
    EXPECT_TRUE(near(bb, 200, 4, pic_Rgb(HPG_TOP), "the top bar at (10, 0)"));
    // Both frames fit 48 steps a turn: 45 of 60 minutes gives 36, and 1.75 of 12 hours gives 7.
    EXPECT_TRUE(near(bb, W - 80 + HPG_HAND_LONG - 4, 18, pic_Rgb(hpg_MinuteColour(36)), "minute hand frame 36 at (W - 80, 17)"));
    EXPECT_TRUE(near(bb, W - 79, 17 + HPG_HAND_LONG - 4, pic_Rgb(hpg_HourColour(7)), "hour hand frame 7 at (W - 80, 17)"));
    EXPECT_TRUE(near(bb, W - 110 + 80, 91 + 80, pic_Drawn(GgColour{100, 100, 100}), "the ground plan at (W - 110, 91)"));
    // The plan starts at (530, 91), so map point (30, 10) falls on (560, 101). The marker is
    // expected at (544, 86), 16 left and 15 up from it, and is sampled 3 pixels inside.
    EXPECT_TRUE(near(bb, W + 30 - 126 + 3, 10 + 76 + 3, pic_Drawn(HPG_MARKER), "marker of row 10 at (W + 30 - 126, 86)"));
    EXPECT_TRUE(near(bb, W + 60 - 126 + 3, 30 + 76 + 3, pic_Drawn(HPG_MARKER), "marker of row 30 at (W + 60 - 126, 106)"));
    // (45, 20) is halfway between the two markers, so a smear or a wrongly placed marker would
    // show here.
    EXPECT_FALSE(near(bb, W + 45 - 126 + 3, 20 + 76 + 3, pic_Drawn(HPG_MARKER), "no marker between the rows"));
    const D2Window* win = d2_Win(d2_GetFormWindow(hud_Tooltip.form, 2));
    ASSERT_NE(win, nullptr);
    const D2Object* pic = nullptr;
    for (int i = 0; i < win->objectCount; ++i)
        if (d2_Objects[win->objects[i]].graphic == 1063 + 41)
            pic = &d2_Objects[win->objects[i]];
    ASSERT_NE(pic, nullptr) << "the building picture in window 2";
    EXPECT_EQ(pic->x, win->x);
    EXPECT_EQ(pic->y, win->y);
    // Samples near the lower right corner, which also shows that the picture is drawn to its full
    // size.
    EXPECT_TRUE(near(bb, pic->x + pic->w - 2, pic->y + pic->h - 2, pic_Drawn(HPG_PICTURE), "the tooltip's building picture"));

    EXPECT_TRUE(pic_Save(bb, "hud_picture.bmp"));
    // Returns the reference from GetBackBuffer before TearDown closes the device.
    bb->Release();
}

}  // namespace
