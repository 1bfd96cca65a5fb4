// The intrigue boxes in the bar, drawn headless: the framed title box of a citizenship
// (title_award.bmp), centred with its texts, and the protection money's question to a
// human owner (protection_box.bmp) with the demand's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/texts.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "events/core/he_bar.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_event_view.h"
#include "events/types/ht_intrigue.h"
#include "platform/paths.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/events/he_env.h"
#include "tests/events/he_gui_env.h"
#include "tests/support/form_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// The boxes are designed for an 800 by 600 screen but drawn on this smaller one, so a centred box
// moves: 400 wide, it stands at x 200 in the form file and must come out at x 120 here.
constexpr int W = 640, H = 480;

// A tiled window in the middle of the design screen with text windows inside (their
// places on the screen, as the form files give them).
std::vector<uint8_t> boxForm(int w, int h, int texts)
{
    // Window 0 is the box and windows 1 to texts are the text windows inside it. The tests pass
    // these same indices to expectShown.
    std::vector<FormwWindow> ws(size_t(1 + texts));
    ws[0].x = (800 - w) / 2;
    ws[0].y = (600 - h) / 2;
    ws[0].w = w;
    ws[0].h = h;
    ws[0].flags = D2W_TEXT;
    ws[0].tile = "TILE";
    for (int i = 1; i <= texts; ++i) {
        ws[size_t(i)].x = ws[0].x + 12;
        // The rows share the height inside a 12 pixel border. With h 300 and two texts that is
        // 276, so the rows start 12 and 150 below the top, and each is 134 high, leaving 4 pixels
        // between them.
        ws[size_t(i)].y = ws[0].y + 12 + (i - 1) * (h - 24) / texts;
        ws[size_t(i)].w = w - 24;
        ws[size_t(i)].h = (h - 24) / texts - 4;
        ws[size_t(i)].flags = D2W_TEXT;
        ws[size_t(i)].parent = 1;
    }
    return formw_Build(2, ws);
}

uint32_t rgb(D8Surface* s, int x, int y)
{
    // The alpha byte is dropped so that two pixels of the same colour compare equal whatever their
    // alpha.
    return pic_Argb(s, x, y) & 0xFFFFFF;
}

// Runs the real bar on a headless device with a small town and forms written to a fresh directory.
// SetUp writes the files before d2_Open and vfs_init are given that directory. A test then makes
// an event, runs the listed events so that it gets its bar entry, and leaves the drawing and the
// pixel checks to expectShown.
class IntriguePicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        het_Open(&town);
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "intrigue picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("IntriguePicture");
        path_MakeDir((dir + "gfx").c_str());
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", gg_BuildEventIcons()));
        ASSERT_TRUE(heg_WriteForms(dir));
        path_MakeDir((dir + "forms/SPECIAL").c_str());
        path_MakeDir((dir + "forms/Berufe").c_str());
        // The sizes must agree with those the tests pass to expectShown: 400 by 300 with two texts
        // here, 350 by 200 with one text for the next form.
        ASSERT_TRUE(d2t_WriteFile(dir + "forms/SPECIAL/TITEL.form", boxForm(400, 300, 2)));
        ASSERT_TRUE(d2t_WriteFile(dir + "forms/Berufe/Messagebox_SCHUTZGELD.form", boxForm(350, 200, 1)));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        vfs_exit(0);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        // A drawn cursor could cover pixels that are compared below.
        d2_CursorHidden = 1;
        sv_EventView = SvEventView{};
        sv_EventView.turnFlag = 1;
        AktSpieler = town.spieler;
        he_BarOpen();
        ASSERT_GT(he_BarState().barForm, 0);
        he_BarShow(town.spieler);
        for (int id : {5656, 5660, 278, 6796}) {
            // The text table holds bare pointers into these strings, so the member texts owns the
            // memory and must keep it for as long as the entries are set.
            texts.push_back("WORTE " + std::to_string(id) + " UND MEHR WORTE");
            txt_Text[id] = texts.back().c_str();
        }
        // The count is only ever raised, to lie above 6796, the highest id set here.
        if (txt_Count < 6800)
            txt_Count = 6800;
        txt_Ready = 1;
    }
    void TearDown() override
    {
        // The entries are cleared while the strings still exist, so no later test finds a pointer
        // into a destroyed fixture.
        for (int id : {5656, 5660, 278, 6796})
            txt_Text[id] = nullptr;
        keepOnFailure("intrigue_picture_failed.bmp");
        he_BarClose();
        sv_EventView = SvEventView{};
        tb_Pause.store(0);
        d2_CursorHidden = 0;
        d2_Close();
        vfs_exit(0);
        ts_Exit();
        closeEngine();
        het_Close();
    }
    // Draws the selected entry: its window centred at its size when asked, text in its
    // text window (pixels other than the tile's); saves the picture.
    void expectShown(HeEvent* e, int w, int h, bool centred, int textWindow, const char* file)
    {
        ASSERT_TRUE(e->barEntry) << "the event has its bar entry";
        he_BarSelect(he_BarIndexOf(e));
        // The whole screen is redrawn after the selection, so the back buffer read below shows the
        // newly opened box.
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
        const D2Window* win = d2_Win(d2_GetFormWindow(e->barEntry->form, 0));
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->w, w);
        EXPECT_EQ(win->h, h);
        if (centred) {
            EXPECT_EQ(win->x, (W - w) / 2);
            EXPECT_EQ(win->y, (H - h) / 2);
        }
        const D2Window* text = d2_Win(d2_GetFormWindow(e->barEntry->form, textWindow));
        ASSERT_NE(text, nullptr);
        // The text window must lie inside the box at the left, top and right; otherwise the count
        // below would take in pixels of the background.
        ASSERT_GE(text->x, win->x);
        ASSERT_GE(text->y, win->y);
        ASSERT_LE(text->x + text->w, win->x + win->w);
        // The reference colour is taken 4 pixels in from the lower left corner. That is within the
        // 12 pixel border, where no inner text window reaches.
        const uint32_t tile = rgb(bb, win->x + 4, win->y + win->h - 4);
        int other = 0;
        // Each pixel that differs from the tile adds one. More than 40 are asked for, so a few
        // stray pixels do not pass as text.
        for (int y = text->y; y < text->y + text->h; ++y)
            for (int x = text->x; x < text->x + text->w; ++x)
                other += rgb(bb, x, y) != tile;
        EXPECT_GT(other, 40) << "text in window " << textWindow << " at " << text->x << "," << text->y << " " << text->w
                             << "x" << text->h << " of " << win->x << "," << win->y;
        ASSERT_TRUE(pic_Save(bb, file));
        // GetBackBuffer hands out a counted reference, which is given back here.
        bb->Release();
    }
    TinyTown town;
    std::string dir;
    std::vector<std::string> texts;
};

TEST_F(IntriguePicture, TheTitleBox)
{
    texts.reserve(16);
    Spieler& s = SpielerTab[town.spieler];
    HeEvent* e = het_Make(HE_TITEL_VERGABE, s.id, HE_F_LOCAL | HE_F_LISTED);
    ASSERT_TRUE(e);
    e->data[0] = 2;
    // Data words are four bytes each, so word 1 starts at byte 4 and leaves the byte set above
    // untouched.
    he_SetDataWord(e, 1, s.id);
    he_RunListed();
    EXPECT_EQ(e->state, 1) << "shown, waiting for the confirmation";
    expectShown(e, 400, 300, true, 1, "title_award.bmp");
}

TEST_F(IntriguePicture, TheProtectionQuestion)
{
    // The question needs a live demand to refer to, so this one is made first and its words and
    // state are set by hand instead of being played through.
    HeEvent* demand = het_Make(98, SpielerTab[town.rivale].id, HE_F_NETWORK, town.schmiede->id);
    ASSERT_TRUE(demand);
    he_SetDataWord(demand, 1, town.werkstatt->id);
    he_SetDataWord(demand, 2, 6500);
    demand->state = 3;
    HeEvent* e = het_Make(HE_SCHUTZGELD_MSG, SpielerTab[town.spieler].id, HE_F_LOCAL | HE_F_LISTED,
                          town.werkstatt->id);
    ASSERT_TRUE(e);
    // The question finds its demand by serial, not by pointer.
    he_SetDataWord(e, 0, demand->serial);
    Jetzt = e->runTime;
    he_RunListed();
    EXPECT_EQ(e->state, 1) << "the question waits three hours for the answer";
    // This text is looked for in window 0, the box itself, so the whole box area is counted
    // against its corner pixel. Its position is not checked.
    expectShown(e, 350, 200, false, 0, "protection_box.bmp");
}

}  // namespace
