// A message box with two clickable blocks from a generated form, font and
// text table, drawn headless through the GL device while it waits: the form
// centred on the screen, each block's label inside its button, the message
// above them; saved as hud_box_picture.bmp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "base/display.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "hud/hud_box.h"
#include "platform/d3dx.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "tests/textout/textout_env.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"

namespace {

// The engine, the d2 screen and the expected numbers below share this size.
constexpr int W = 640, H = 480;

// Opens a real device and writes the graphics and forms to a fresh directory, so the box is drawn
// from files as in the program. TearDown closes the layers in roughly the reverse order, with the
// engine last because the others draw through it.
class HudBoxPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "hud box picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("HudBoxPicture");
        path_MakeDir((dir + "gfx").c_str());
        // The graphics file must be on disk before d2_Open, which is given its name and directory.
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", gg_Build()));
        ASSERT_TRUE(tof_WriteBoxForms(dir));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        d2_MouseX = d2_MouseY = 0;
        d2_CursorHidden = 1;
        tof_Install();
        tof_OpenBoxes();
    }
    void TearDown() override
    {
        // Has to come first, while the device still holds the picture of a failed test.
        keepOnFailure("hud_box_picture_failed.bmp");
        tof_CloseBoxes();
        tof_Remove();
        d2_CursorHidden = 0;
        d2_MouseX = d2_MouseY = 0;
        d2_Close();
        vfs_exit(0);
        ts_Exit();
        closeEngine();
    }
    std::string dir;
};

struct Rgb {
    int r, g, b;
};

// Splits a 32-bit colour with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xC8C800
// becomes 200, 200, 0.
Rgb pixel(D8Surface* s, int x, int y)
{
    const uint32_t c = pic_Pixel(s, x, y);
    return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)};
}

std::string describe(Rgb c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The font's yellow ink (drawn at 200/255).
bool ink(Rgb c)
{
    // Both red and green must be high. The tile fails on red (below 40) and the button's end on
    // green (below 150), so neither counts as text.
    return c.r > 150 && c.g > 150 && c.b < 80;
}

// Counts ink pixels with x1 and y1 left out; an empty rectangle gives 0.
int inkIn(D8Surface* s, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += ink(pixel(s, x, y)) ? 1 : 0;
    return n;
}

// The checks run in the script, while hud_MessageBox is still waiting, since the form is gone once
// it returns. A failed ASSERT leaves only the lambda, so the flag checked tells the outer test
// whether the script reached its end.
TEST_F(HudBoxPicture, TwoBlocksCentredWithTheirLabels)
{
    bool checked = false;
    BoxEnv::s_script = [&](int frame) {
        if (frame != 2)
            return;
        const int32_t window = d2_CurrentWindow;
        const D2Window* w = d2_Win(window);
        ASSERT_NE(w, nullptr);
        const std::vector<int32_t> blocks = BoxEnv::buttons(window);
        ASSERT_EQ(blocks.size(), 2u) << "two clickable blocks";
        // Centred on the screen.
        EXPECT_EQ(w->x, d2_State.centreX - w->w / 2);
        EXPECT_EQ(w->y, d2_State.centreY - w->h / 2);
        // The form is 300 x 150, which puts its corner at (170, 165).
        EXPECT_EQ(w->x, (W - 300) / 2);
        EXPECT_EQ(w->y, (H - 150) / 2);

        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        // GetBackBuffer adds a reference, given back by Release after the picture is saved.
        ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
        // The window's tile inside, black around it.
        const Rgb tile = pixel(bb, w->x + 20, w->y + w->h - 20);
        EXPECT_TRUE(tile.g > 60 && tile.r < 40 && tile.b < 40) << "the tile in the box: " << describe(tile);
        // Nothing of the text's first drawing where the form was loaded.
        EXPECT_EQ(inkIn(bb, 0, 0, 60, 20), 0) << "no copy of the box at its load position";
        // Each point lies three pixels outside the box at the middle of a side. On the right that
        // is 170 + 300 + 2 = 472, where the last column of the box is 469.
        for (const auto& [x, y, what] : {std::tuple{w->x - 3, w->y + w->h / 2, "left of the box"},
                                         std::tuple{w->x + w->w + 2, w->y + w->h / 2, "right of the box"},
                                         std::tuple{w->x + w->w / 2, w->y - 3, "above the box"},
                                         std::tuple{w->x + w->w / 2, w->y + w->h + 2, "below the box"}}) {
            const Rgb c = pixel(bb, x, y);
            EXPECT_TRUE(c.r < 20 && c.g < 20 && c.b < 20) << what << " (" << x << ", " << y << "): " << describe(c);
        }
        // The message on the first line, above the buttons.
        const D2Object& first = d2_Objects[blocks[0]];
        EXPECT_GT(inkIn(bb, w->x, w->y, w->x + w->w, first.y), 10) << "the message's text above the blocks";
        // Each block's label inside its button, the buttons inside the box and apart.
        for (size_t i = 0; i < blocks.size(); ++i) {
            const D2Object& o = d2_Objects[blocks[i]];
            SCOPED_TRACE("block " + std::to_string(i) + " at " + std::to_string(o.x) + "," + std::to_string(o.y) +
                         " " + std::to_string(o.w) + "x" + std::to_string(o.h));
            EXPECT_GE(o.x, w->x);
            EXPECT_LE(o.x + o.w, w->x + w->w);
            EXPECT_GE(o.y, w->y);
            EXPECT_LE(o.y + o.h, w->y + w->h);
            EXPECT_GT(inkIn(bb, o.x, o.y, o.x + o.w, o.y + o.h), 5) << "its label's ink inside the button";
            // Two pixels in from the left edge at half height, a spot meant to show the button's
            // graphic and not its label.
            const Rgb end = pixel(bb, o.x + 2, o.y + o.h / 2);
            EXPECT_TRUE(end.r > 150 && end.g < 150) << "the button's red left end: " << describe(end);
        }
        const D2Object& a = d2_Objects[blocks[0]];
        const D2Object& b = d2_Objects[blocks[1]];
        // Touching edges count as apart. The blocks may stand side by side in either order, or the
        // first above the second.
        EXPECT_TRUE(a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y) << "the blocks do not overlap";

        ASSERT_TRUE(pic_Save(bb, "hud_box_picture.bmp"));
        bb->Release();
        FILE* f = std::fopen("hud_box_picture.bmp", "rb");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 0, SEEK_END);
        // A 24-bit BMP has 54 bytes of headers and 3 bytes a pixel. A row of 1920 bytes divides by
        // 4 and needs no padding, so the file has 921654 bytes.
        EXPECT_EQ(std::ftell(f), 54 + W * H * 3);
        std::fclose(f);
        checked = true;
        // Sent last, so the box stays open for all the checks and then ends with answer 0.
        BoxEnv::key(1);
    };
    EXPECT_EQ(hud_MessageBox(TT_TWO_BUTTONS, 0), 0) << "closed by Escape after the picture";
    EXPECT_TRUE(checked);
}

}  // namespace
