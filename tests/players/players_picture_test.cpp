// The talent screen and the model choice drawn headless through the GL device
// and read back where their places are fixed: the talent rows' pips and
// buttons at y = 28 + 37 i, the pool's pips at y 236, and the model choice's
// three shapes at (480 s, 370 s), (330 s, 370 s) and (400 s, 415 s); saved as
// choose_talents.bmp and choose_model.bmp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/menus_player.h"
#include "app/new_player.h"
#include "base/display.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "platform/d3dx.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/players/players_env.h"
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

// This size goes to both the engine's window and d2_Open, so window positions can be used directly
// as back buffer pixels.
constexpr int W = 640, H = 480;

struct Rgb {
    int r, g, b;
};

// Each test opens the whole drawing stack, sets a frame script and calls a menu function that runs
// its own loop. The script draws, samples pixels and closes the screen from inside that loop. The
// pictures come from files written by SetUp, so every sampled colour is known beforehand.
class PlayersPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "player screens picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("PlayersPicture");
        path_MakeDir((dir + "gfx").c_str());
        // The graphics and form files have to be on disk before d2_Open, which is given the folder
        // and the name gui.gfx.
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", plt_BuildGfx()));
        ASSERT_TRUE(plt_WriteForms(dir));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        // The cursor is hidden and the pointer parked in the corner, so that neither can cover or
        // highlight a place that is sampled.
        d2_MouseX = d2_MouseY = 0;
        d2_CursorHidden = 1;
        tof_Install();
        tof_OpenBoxes();
        plt_InstallTexts();
        plt_OpenFrames(dir + "game.INI");
        // Zeroed so that no choice left by an earlier test reaches the menus.
        std::memset(&main_NewPlayer, 0, sizeof main_NewPlayer);
    }
    void TearDown() override
    {
        // The picture is kept first, while the device is still open; after that the parts are
        // closed with the engine last.
        keepOnFailure("players_picture_failed.bmp");
        plt_CloseFrames();
        plt_RemoveTexts();
        tof_CloseBoxes();
        tof_Remove();
        d2_CursorHidden = 0;
        d2_MouseX = d2_MouseY = 0;
        d2_Close();
        vfs_exit(0);
        ts_Exit();
        closeEngine();
    }
    // Draws the interface into the back buffer and returns it (the caller releases it).
    D8Surface* draw()
    {
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
        return bb;
    }
    // The colour is packed as 0xAARRGGBB, so red is in bits 16 to 23, green in 8 to 15 and blue in
    // 0 to 7; alpha is dropped.
    static Rgb pixel(D8Surface* s, int x, int y)
    {
        const uint32_t c = pic_Argb(s, x, y);
        return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)};
    }
    static std::string describe(Rgb c)
    {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    }
    // The interface draws its pictures at 200/255 of their colours.
    static bool near(Rgb c, Rgb want)
    {
        // Full 255 becomes 200 and accepts 171 to 229; 128 becomes 100 and accepts 71 to 129; 0
        // accepts up to 29. Red and orange therefore never match the same pixel, as their green
        // ranges do not meet.
        const auto close = [](int found, int full) { return std::abs(found - full * 200 / 255) < 30; };
        return close(c.r, want.r) && close(c.g, want.g) && close(c.b, want.b);
    }
    std::string dir;
};

// The two parents' picks raise combat and craft only, so the other three rows must show no pips at
// the same places.
TEST_F(PlayersPicture, TalentRowsAt28Plus37)
{
    menu_TalentPicks.picks[PICK_FATHER] = TALENT_COMBAT;
    menu_TalentPicks.picks[PICK_MOTHER] = TALENT_CRAFT;
    bool checked = false;
    PlayersEnv::s_frameScript = [&](int f) {
        // The checks run once, on the third frame. A failed ASSERT leaves only this lambda, before
        // the right click; the screen then stays open until the frame limit ends it, and the flag
        // checked remains false.
        if (f != 3)
            return;
        const D2Window* w = d2_Win(d2_GetFormWindow(PlayersEnv::formNamed("choosecharacter_talent"), 1));
        ASSERT_NE(w, nullptr);
        D8Surface* bb = draw();
        ASSERT_NE(bb, nullptr);
        const Rgb red = {255, 0, 0}, orange = {255, 128, 0};
        // Craft and combat hold 63: one full pip, then a half pip 12 to the right.
        for (int i = 0; i < 5; ++i) {
            // The row's top plus 6 pixels, to land inside the pip: row 2 is sampled 28 + 74 + 6 =
            // 108 below the window's top.
            const int y = w->y + 28 + 37 * i + 6;
            // The pool's 126 fills three pips, so one pip stands for 42 and a talent of 63 fills
            // one and a half.
            const bool picked = i == TALENT_CRAFT || i == TALENT_COMBAT;
            const Rgb first = pixel(bb, w->x + 210 + 5, y);
            // Only 2 pixels into the second pip's place, so that the sample falls in the part a
            // half pip covers.
            const Rgb half = pixel(bb, w->x + 210 + 12 + 2, y);
            EXPECT_EQ(near(first, red), picked) << "talent " << i << " first pip: " << describe(first);
            EXPECT_EQ(near(half, orange), picked) << "talent " << i << " half pip: " << describe(half);
            // The buttons are placed from the window's right edge, plus 24 and minus 44 pixels in.
            // They are told apart by their strong channel, green or blue, with red low in both.
            const Rgb plus = pixel(bb, w->x + w->w - 24 + 8, w->y + 28 + 37 * i + 8);
            const Rgb minus = pixel(bb, w->x + w->w - 44 + 8, w->y + 28 + 37 * i + 8);
            EXPECT_TRUE(plus.g > 60 && plus.r < 60) << "talent " << i << " plus: " << describe(plus);
            EXPECT_TRUE(minus.b > 60 && minus.r < 60) << "talent " << i << " minus: " << describe(minus);
        }
        // The pool of 126: three full pips at y 236, nothing after them.
        for (int k = 0; k < 3; ++k) {
            const Rgb c = pixel(bb, w->x + 210 + 12 * k + 5, w->y + 236 + 6);
            EXPECT_TRUE(near(c, red)) << "pool pip " << k << ": " << describe(c);
        }
        // A fourth pip would begin at 210 + 3 * 12.
        const Rgb after = pixel(bb, w->x + 210 + 36 + 5, w->y + 236 + 6);
        EXPECT_FALSE(near(after, red)) << "no fourth pool pip: " << describe(after);
        ASSERT_TRUE(pic_Save(bb, "choose_talents.bmp"));
        bb->Release();
        checked = true;
        // The right click ends the menu's loop, which lets the call below return 0.
        BoxEnv::rightClick();
    };
    EXPECT_EQ(menu_ChooseTalents(), 0);
    EXPECT_TRUE(checked);
}

TEST_F(PlayersPicture, ModelShapesAtTheirScaledPlaces)
{
    bool checked = false;
    // Falls back to 1 when no positive scale is set, so the places below stay usable.
    const float s = d2_State.scale > 0 ? d2_State.scale : 1.0f;
    PlayersEnv::s_frameScript = [&](int f) {
        if (f != 3)
            return;
        D8Surface* bb = draw();
        ASSERT_NE(bb, nullptr);
        const struct {
            float x, y;
            // Offsets from the shape's top left corner to a pixel inside it; they are added after
            // scaling and are not scaled themselves.
            int dx, dy;
            Rgb colour;
            const char* what;
        } shapes[] = {
            {480, 370, 6, 8, {255, 255, 255}, "next (graphic 26)"},
            {330, 370, 15, 15, {255, 0, 255}, "previous (graphic 27)"},
            {400, 415, 20, 12, {255, 255, 0}, "confirm (graphic 1307)"},
        };
        for (const auto& sh : shapes) {
            const int x = int(sh.x * s) + sh.dx, y = int(sh.y * s) + sh.dy;
            const Rgb c = pixel(bb, x, y);
            EXPECT_TRUE(near(c, sh.colour)) << sh.what << " at " << x << "," << y << ": " << describe(c);
            // Three pixels left of the shape must not show its colour, which pins the left edge
            // and not just the area.
            const Rgb left = pixel(bb, int(sh.x * s) - 3, y);
            EXPECT_FALSE(near(left, sh.colour)) << sh.what << " starts at its x: " << describe(left);
        }
        ASSERT_TRUE(pic_Save(bb, "choose_model.bmp"));
        bb->Release();
        checked = true;
        BoxEnv::rightClick();
    };
    EXPECT_EQ(menu_ChooseModel(31), 0);
    EXPECT_TRUE(checked);
}

}  // namespace
