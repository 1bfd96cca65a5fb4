// The tax window from a generated form, drawn headless through the GL device while
// it waits: 17 lines of round and income tax inside the text window, nothing
// outside the form; closed by Escape. Saved as tax_window_picture.bmp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/display.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "hud/hud_hooks.h"
#include "platform/d3dx.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/support/form_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "tests/textout/textout_env.h"
#include "town/stat_tax_window.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"
#include "world/gm_time.h"
#include "world/stat_tax.h"

namespace {

constexpr int W = 640, H = 480;
constexpr int FW = 420, FH = 400;

// The window's frame and its text window inside.
std::vector<uint8_t> taxForm()
{
    FormwWindow frame;
    frame.w = FW;
    frame.h = FH;
    frame.flags = D2W_TEXT;
    frame.tile = "TILE";
    FormwWindow text;
    text.x = 10;
    text.y = 10;
    // The border of 10 on each side leaves a text window of 400 by 380. Its width is also used at
    // the end of the test to recognise the form.
    text.w = FW - 20;
    text.h = FH - 20;
    text.flags = D2W_TEXT;
    text.tile = "TILE";
    // The parent number counts from 1, so this is the frame, the first window of the list.
    // d2_GetFormWindow counts from 0, where the text window is number 1.
    text.parent = 1;
    return formw_Build(2, {frame, text});
}

class TaxWindowPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        logcap_Open();
        // The device comes first because the graphics need it. The generated files are all written
        // before d2_Open and vfs_init, which read the folder.
        ASSERT_TRUE(openEngine({.title = "tax window picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("TaxWindowPicture");
        path_MakeDir((dir + "gfx").c_str());
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", gg_Build()));
        ASSERT_TRUE(tof_WriteBoxForms(dir));
        ASSERT_TRUE(d2t_WriteFile(dir + "forms/misc/statistics_taxes.form", taxForm()));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        // The cursor is parked and hidden so that it cannot put pixels of its own into the
        // picture.
        d2_MouseX = d2_MouseY = 0;
        d2_CursorHidden = 1;
        tof_Install();
        tof_OpenBoxes();
        stat_ResetSteuer();
        std::memset(&Jetzt, 0, sizeof Jetzt);
        Jetzt.tag = 20;
        // Every round gets its own amount, from 7 for the oldest to 100 * 16 + 7 = 1607 for the
        // newest, so a line shown for the wrong round can be told by its number.
        for (int i = 0; i < STAT_STEUER_RUNDEN; ++i)
            stat_TaxHistory(0)[i] = 100 * i + 7;
    }
    void TearDown() override
    {
        // The picture of a failed test has to be saved while the engine is still open. The rest is
        // closed in about the reverse order of SetUp.
        keepOnFailure("tax_window_picture_failed.bmp");
        stat_ResetSteuer();
        std::memset(&Jetzt, 0, sizeof Jetzt);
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

bool ink(uint32_t c)
{
    // Counts a pixel as text when red and green are bright and blue is dark, which is yellow. The
    // background tile and the empty screen must not meet this condition.
    return ((c >> 16) & 255) > 150 && ((c >> 8) & 255) > 150 && (c & 255) < 80;
}

int inkIn(const PicImage& im, int x0, int y0, int x1, int y1)
{
    // The right and lower limits are not included, so areas that share an edge, such as the two
    // halves of the text window, never count a pixel twice.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += ink(im.at(x, y)) ? 1 : 0;
    return n;
}

TEST_F(TaxWindowPicture, SeventeenRoundsInsideTheWindowThenEscape)
{
    // A failed ASSERT inside the lambda leaves only the lambda. This flag is set after the last
    // check, so the test can tell afterwards that the whole inspection was done.
    bool checked = false;
    // stat_ShowTaxWindow does not return while the window is open, so the checks run from inside
    // its waiting loop, once, at frame 2.
    BoxEnv::s_script = [&](int frame) {
        if (frame != 2)
            return;
        const int32_t form = d2_CurrentForm;
        const D2Window* text = d2_Win(d2_GetFormWindow(form, 1));
        const D2Window* outer = d2_Win(d2_GetFormWindow(form, 0));
        ASSERT_NE(text, nullptr) << "the tax window's text window";
        ASSERT_NE(outer, nullptr);
        ASSERT_NE(text->text, nullptr);
        const std::string t = text->text;
        EXPECT_NE(t.find("Runde 4:"), std::string::npos) << "the oldest round is today - 16: " << t;
        // With today as 20 and 17 rounds kept, the list runs from 20 - 16 = 4 to 20.
        EXPECT_NE(t.find("Runde 20:"), std::string::npos) << "the newest round is today: " << t;
        EXPECT_EQ(t.find("Runde 3:"), std::string::npos) << t;
        // The amount 1607 is shown with a dot between the thousands.
        EXPECT_NE(t.find("Runde 20:   1.607"), std::string::npos) << "the newest income tax: " << t;
        // The expected corner is (640 - 420) / 2 = 110 and (480 - 400) / 2 = 40.
        EXPECT_EQ(outer->x, (W - FW) / 2) << "centred";
        EXPECT_EQ(outer->y, (H - FH) / 2) << "centred";

        // Everything is drawn anew and the queued quads are dealt with before the back buffer is
        // read, so that the picture matches the windows checked above.
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
        const PicImage im = pic_Read(bb);
        ASSERT_EQ(im.width, W) << "the back buffer read";
        // Ink in the upper and the lower half of the text window: the lines run down it.
        const int mid = text->y + text->h / 2;
        EXPECT_GT(inkIn(im, text->x, text->y, text->x + text->w, mid), 20) << "lines in the upper half";
        EXPECT_GT(inkIn(im, text->x, mid, text->x + text->w, text->y + text->h), 20) << "lines in the lower half";
        EXPECT_EQ(inkIn(im, 0, 0, outer->x, H), 0) << "no ink left of the window";
        EXPECT_EQ(inkIn(im, outer->x + outer->w, 0, W, H), 0) << "no ink right of the window";
        EXPECT_EQ(inkIn(im, 0, 0, W, outer->y), 0) << "no ink above the window";
        ASSERT_TRUE(pic_Save(bb, "tax_window_picture.bmp"));
        // GetBackBuffer hands out a counted reference, which has to be given back or the device
        // cannot be released fully.
        bb->Release();
        checked = true;
        // Sends Escape, which ends the waiting loop. Without it the loop would go on up to the
        // frame limit tested below.
        BoxEnv::key(1);
    };
    const int32_t before = d2_CurrentWindow;
    stat_ShowTaxWindow();
    EXPECT_TRUE(checked);
    EXPECT_LT(BoxEnv::s_frames, BoxEnv::kMaxFrames) << "closed by Escape";
    EXPECT_EQ(d2_CurrentWindow, before);
    // Goes through all objects for a form with two windows whose second is 400 wide, the mark of
    // the tax form. Finding one would mean that it stayed open.
    for (int32_t i = 0; i <= D2_LAST_OBJECT; ++i)
        ASSERT_FALSE(d2_Objects[i].inUse && d2_Objects[i].form && d2_Objects[i].form->windowCount == 2 &&
                     d2_Win(d2_Objects[i].form->windows[1]) &&
                     d2_Win(d2_Objects[i].form->windows[1])->w == FW - 20)
            << "the form is closed";
}

TEST_F(TaxWindowPicture, WithoutTheFormNothingRuns)
{
    // The folder is closed, the form deleted and the folder opened again, so the file system no
    // longer knows the file. Opening it again also leaves TearDown something to close.
    vfs_exit(0);
    std::remove((dir + "forms/misc/statistics_taxes.form").c_str());
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    stat_ShowTaxWindow();
    // No frame has run, so the function returned before its waiting loop and did not wait for a
    // key without a window.
    EXPECT_EQ(BoxEnv::s_frames, 0);
    EXPECT_TRUE(logcap_Has("statistics_taxes not loaded"));
}

}  // namespace
