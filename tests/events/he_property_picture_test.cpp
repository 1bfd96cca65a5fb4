// The bar entries of the property events, drawn headless: a purchase offer for the
// player's workshop (purchase_offer.bmp), the certificate of a passed master
// examination (master_certificate.bmp) and a ransom demand to the held player
// (ransom_box.bmp), each its own form, selected and shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/timebase.h"
#include "base/vfs.h"
#include "events/core/he_bar.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_event_view.h"
#include "events/types/ht_kidnap.h"
#include "events/types/ht_property.h"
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
#include "world/gm_beruf.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// The back buffer is smaller than the 800 x 600 design screen, so forms move when they are shown.
// A 320 wide form stores x = (800 - 320) / 2 = 240 but is expected at (640 - 320) / 2 = 160.
constexpr int W = 640, H = 480;

// A form of the size the entries use: a tiled window with a text window inside, laid
// out in the middle of the 800 x 600 design screen as the game's forms are.
std::vector<uint8_t> entryForm(int w, int h)
{
    std::vector<FormwWindow> ws(2);
    ws[0].x = (800 - w) / 2;
    ws[0].y = (600 - h) / 2;
    ws[0].w = w;
    ws[0].h = h;
    ws[0].flags = D2W_TEXT;
    ws[0].tile = "TILE";
    // The text window covers rows 12 to 51 only, so the lower part of the outer window stays bare
    // tile; expectShown samples its colour there. Parent 1 means ws[0], counted from one.
    ws[1].x = 12;
    ws[1].y = 12;
    ws[1].w = w - 24;
    ws[1].h = 40;
    ws[1].flags = D2W_TEXT;
    ws[1].parent = 1;
    return formw_Build(2, ws);
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(D8Surface* s, int x, int y)
{
    // The alpha byte is dropped: 0xFF105020 gives r 16, g 80, b 32.
    const uint32_t c = pic_Argb(s, x, y);
    return {int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)};
}

// Fixture that writes a small data folder, opens the engine, window system and event bar on it,
// and leaves each test to make one event. he_RunListed gives that event its bar entry, and
// expectShown then selects, draws and measures it.
class PropertyPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        het_Open(&town);
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "property picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("PropertyPicture");
        path_MakeDir((dir + "gfx").c_str());
        // The icons and forms must be on disk before d2_Open and vfs_init are pointed at the
        // folder. The three entry forms have different sizes, so a wrong form shows up as a wrong
        // width or height.
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", gg_BuildEventIcons()));
        ASSERT_TRUE(heg_WriteForms(dir));
        path_MakeDir((dir + "forms/Berufe").c_str());
        ASSERT_TRUE(d2t_WriteFile(dir + "forms/misc/EventMessagebox_NULL.form", entryForm(320, 140)));
        ASSERT_TRUE(d2t_WriteFile(dir + "forms/Berufe/Meisterpruefung_BESTANDEN.form", entryForm(400, 300)));
        path_MakeDir((dir + "forms/locations").c_str());
        path_MakeDir((dir + "forms/locations/diebeszelme").c_str());
        ASSERT_TRUE(d2t_WriteFile(dir + "forms/locations/diebeszelme/Diebeszelme_Loesegeld_Msg.form",
                                  entryForm(360, 220)));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        vfs_exit(0);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        // Keeps the cursor out of the saved picture and the sampled pixels.
        d2_CursorHidden = 1;
        sv_EventView = SvEventView{};
        sv_EventView.turnFlag = 1;
        // The current player and the player whose bar is shown must be the same, because each test
        // addresses its event to town.spieler.
        AktSpieler = town.spieler;
        he_BarOpen();
        ASSERT_GT(he_BarState().barForm, 0);
        he_BarShow(town.spieler);
    }
    void TearDown() override
    {
        // The failure picture is taken first, while the engine is still open. After that the
        // layers close from the top down: bar, windows, files, textures, engine, town.
        keepOnFailure("property_picture_failed.bmp");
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
    // Draws the selected entry and checks its window: centred at its size, its tile
    // inside; saves the picture.
    void expectShown(HeEvent* e, int w, int h, const char* file)
    {
        // A failed ASSERT leaves this helper only, not the calling test, so statements after the
        // call still run.
        ASSERT_TRUE(e->barEntry) << "the event has its bar entry";
        he_BarSelect(he_BarIndexOf(e));
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
        // Window 0 is the form's outer window, the one that carries the tile.
        const D2Window* win = d2_Win(d2_GetFormWindow(e->barEntry->form, 0));
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->w, w);
        EXPECT_EQ(win->h, h);
        EXPECT_EQ(win->x, (W - w) / 2);
        EXPECT_EQ(win->y, (H - h) / 2);
        // For the 320 x 140 offer the window starts at (160, 170), so the sample lies at (180,
        // 290), below the inner text window. The tile counts as found when green is strong and red
        // and blue are weak.
        const Rgb tile = pixel(bb, win->x + 20, win->y + win->h - 20);
        EXPECT_TRUE(tile.g > 60 && tile.r < 40 && tile.b < 40)
            << "the entry's tile at (" << win->x + 20 << ", " << win->y + win->h - 20 << "): " << tile.r << ","
            << tile.g << "," << tile.b;
        const Rgb outside = pixel(bb, win->x - 10, win->y + 20);
        EXPECT_FALSE(outside.g > 60 && outside.r < 40 && outside.b < 40) << "the tile stays in its window";
        ASSERT_TRUE(pic_Save(bb, file));
        bb->Release();
    }
    TinyTown town;
    std::string dir;
};

TEST_F(PropertyPicture, PurchaseOfferInTheBar)
{
    HeEvent* e = het_Make(HE_GEB_KAUFANGEBOT, SpielerTab[town.spieler].id, HE_F_LOCAL | HE_F_LISTED);
    ASSERT_TRUE(e);
    // The event names the workshop and the rival by id, not by table index.
    he_SetDataWord(e, 0, town.werkstatt->id);
    he_SetDataWord(e, 1, 4200);
    he_SetDataWord(e, 2, SpielerTab[town.rivale].id);
    // One pass takes the event from state 0 to 1 and creates the bar entry that expectShown
    // requires.
    he_RunListed();
    EXPECT_EQ(e->state, 1) << "the player's answer is awaited";
    expectShown(e, 320, 140, "purchase_offer.bmp");
}

TEST_F(PropertyPicture, MasterCertificateInTheBar)
{
    Spieler& s = SpielerTab[town.spieler];
    // The profession is set before the event is filled, since data bytes 4 and 5 are taken from
    // it: the new code and the one just below.
    s.beruf = uint8_t(gm_GetBerufCode(4, 3));
    HeEvent* e = het_Make(HE_MEISTER_BESTANDEN, s.id, HE_F_LOCAL | HE_F_LISTED);
    ASSERT_TRUE(e);
    he_SetDataWord(e, 0, s.id);
    e->data[4] = s.beruf;
    e->data[5] = uint8_t(s.beruf - 1);
    he_RunListed();
    EXPECT_EQ(e->state, 1);
    // The certificate needs a second pass; the first only brings it to state 1.
    he_RunListed();
    EXPECT_EQ(e->state, 2) << "the spoken certificate is queued";
    expectShown(e, 400, 300, "master_certificate.bmp");
    // Closed from outside, it comes back at the next frame.
    he_BarRemove(e);
    // This pass notices the missing entry and falls back to state 0; the following one builds the
    // entry anew.
    he_RunListed();
    EXPECT_EQ(e->state, 0);
    he_RunListed();
    EXPECT_TRUE(e->barEntry);
}

TEST_F(PropertyPicture, RansomDemandInTheBar)
{
    Spieler& victim = SpielerTab[town.spieler];
    HeEvent* e = het_Make(HE_LOESEGELD, victim.id, HE_F_LOCAL | HE_F_LISTED);
    ASSERT_TRUE(e);
    // The smithy travels in the event's value field, while both persons and the ransom go into
    // data words.
    e->value = town.schmiede->id;
    he_SetDataWord(e, HL_VICTIM, victim.id);
    he_SetDataWord(e, HL_KIDNAPPER, SpielerTab[town.rivale].id);
    he_SetDataWord(e, HL_RANSOM, 2500);
    he_RunListed();
    EXPECT_EQ(e->state, 1) << "the held player's answer is awaited";
    expectShown(e, 360, 220, "ransom_box.bmp");
}

}  // namespace
