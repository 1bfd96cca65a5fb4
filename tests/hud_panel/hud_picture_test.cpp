// The top panel at 13:45 inside a building, with its ground plan and two
// room markers, and a building tooltip, drawn headless through the GL device
// and read back where the panel fixes the result; saved as hud_picture.bmp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/input.h"
#include "hud/hud_ids.h"
#include "hud/hud_panel.h"
#include "hud/hud_tooltip.h"
#include "platform/d3dx.h"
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
    HudPicture() { gl = true; }
};

struct Rgb {
    int r, g, b;
};

Rgb pixel(D8Surface* s, int x, int y)
{
    const uint32_t c = d2t_Pixel(s, x, y);
    return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)};
}

// Objects and plain quads are drawn at 200/255, the panel's pieces and hands
// white; tiles hold 5 bits a channel: a match within 20.
GgColour dim(GgColour c)
{
    return {uint8_t(c.r * 200 / 255), uint8_t(c.g * 200 / 255), uint8_t(c.b * 200 / 255)};
}

::testing::AssertionResult near(D8Surface* s, int x, int y, GgColour want, const char* what)
{
    const Rgb c = pixel(s, x, y);
    if (std::abs(c.r - want.r) <= 20 && std::abs(c.g - want.g) <= 20 && std::abs(c.b - want.b) <= 20)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": pixel (" << x << ", " << y << ") expected " << int(want.r)
                                         << "," << int(want.g) << "," << int(want.b) << " found " << c.r << ","
                                         << c.g << "," << c.b;
}

TEST_F(HudPicture, PanelInsideABuildingWithPlanMarkersAndTooltip)
{
    GebaeudeInst* b = planBuilding();
    he_View.interior = b;
    writePlan(104, 110, 104, 110, {{10, 30, 0}, {30, 60, 2}});
    hud_OpenTopPanel(HUD_G_PANEL_A);
    hud_UpdateTopPanel(1, 0);
    hud_UpdateTopPanel(2, 0x100);
    plyshp_QueueLength = 0;
    d2_HintGraphic = 1063 + 41;
    d2_ObjectUnderMouse = -1;
    in_Mouse.rdrag = 1;
    hud_UpdateTooltip();
    ASSERT_GE(hud_Tooltip.form, 0);
    ASSERT_GE(hud_Top.markers[1], 0);

    hud_UpdateTopPanel(2, 0x100);
    d2_RedrawAll(1);
    plyshp_Flush(0, nullptr, nullptr);
    plyshp_ResetQueue();
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);

    constexpr int W = HE_W, H = HE_H;
    EXPECT_TRUE(near(bb, W - 20, 300, HPG_RIGHT, "the right column at (W - 128, 0)"));
    EXPECT_TRUE(near(bb, W - 200, H - 20, HPG_CORNER, "the bottom right corner at (W - 256, H - 128)"));
    EXPECT_TRUE(near(bb, 200, 4, HPG_TOP, "the top bar at (10, 0)"));
    EXPECT_TRUE(near(bb, W - 80 + HPG_HAND_LONG - 4, 18, hpg_MinuteColour(36), "minute hand frame 36 at (W - 80, 17)"));
    EXPECT_TRUE(near(bb, W - 79, 17 + HPG_HAND_LONG - 4, hpg_HourColour(7), "hour hand frame 7 at (W - 80, 17)"));
    EXPECT_TRUE(near(bb, W - 110 + 80, 91 + 80, dim({100, 100, 100}), "the ground plan at (W - 110, 91)"));
    EXPECT_TRUE(near(bb, W + 30 - 126 + 3, 10 + 76 + 3, dim(HPG_MARKER), "marker of row 10 at (W + 30 - 126, 86)"));
    EXPECT_TRUE(near(bb, W + 60 - 126 + 3, 30 + 76 + 3, dim(HPG_MARKER), "marker of row 30 at (W + 60 - 126, 106)"));
    EXPECT_FALSE(near(bb, W + 45 - 126 + 3, 20 + 76 + 3, dim(HPG_MARKER), "no marker between the rows"));
    const D2Window* win = d2_Win(d2_GetFormWindow(hud_Tooltip.form, 2));
    ASSERT_NE(win, nullptr);
    const D2Object* pic = nullptr;
    for (int i = 0; i < win->objectCount; ++i)
        if (d2_Objects[win->objects[i]].graphic == 1063 + 41)
            pic = &d2_Objects[win->objects[i]];
    ASSERT_NE(pic, nullptr) << "the building picture in window 2";
    EXPECT_EQ(pic->x, win->x);
    EXPECT_EQ(pic->y, win->y);
    EXPECT_TRUE(near(bb, pic->x + pic->w - 2, pic->y + pic->h - 2, dim(HPG_PICTURE), "the tooltip's building picture"));

    ASSERT_EQ(dx_SaveSurfaceToBMP("hud_picture.bmp", bb), D8_OK);
    bb->Release();
    FILE* f = std::fopen("hud_picture.bmp", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 54 + W * H * 3);
    std::fclose(f);
}

}  // namespace
