// The person chooser drawn headless through the GL device: its nine council buttons
// in their window, each showing its own graphic; saved as person_chooser.bmp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/input.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "platform/paths.h"
#include "politics/core/amt_table.h"
#include "politics/offices/office_chooser.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/politics/office_gui_env.h"
#include "tests/support/picture.h"
#include "tests/textout/textout_env.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"
#include "world/gm_spieler.h"

namespace {

constexpr int W = 640, H = 480;
// The council buttons' graphics in window order.
constexpr int32_t kGraphics[9] = {1417, 1433, 1421, 1424, 1420, 1418, 1423, 1419, 1422};

class CouncilPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "council picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("CouncilPicture");
        path_MakeDir((dir + "gfx").c_str());
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", ofg_BuildGfx()));
        ASSERT_TRUE(tof_WriteBoxForms(dir));
        ASSERT_TRUE(ofg_WriteForms(dir));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        d2_MouseX = d2_MouseY = 0;
        d2_CursorHidden = 1;
        tof_Install();
        tof_OpenBoxes();
        amt_Init();
        AktSpieler = TP_HANS;
    }
    void TearDown() override
    {
        keepOnFailure("person_chooser_failed.bmp");
        AktSpieler = GM_NO_SPIELER;
        amt_Init();
        tof_CloseBoxes();
        tof_Remove();
        d2_CursorHidden = 0;
        d2_Close();
        vfs_exit(0);
        ts_Exit();
        closeEngine();
    }
    std::string dir;
};

TEST_F(CouncilPicture, NineCouncilButtonsEachWithItsGraphic)
{
    bool checked = false;
    BoxEnv::s_script = [&](int frame) {
        if (frame == 1)
            in_SetMousePos(W - 1, H - 1);   // away from the buttons: none is lit
        if (frame != 3)
            return;
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
        for (int i = 0; i < 9; ++i) {
            const D2Object* button = nullptr;
            for (const D2Object* o = d2_Objects; o < d2_Objects + D2_OBJECTS; ++o)
                if (o->inUse && o->graphic == kGraphics[i])
                    button = o;
            ASSERT_NE(button, nullptr) << "council button " << i << " (graphic " << kGraphics[i] << ")";
            // The office fixture paints graphic g with red 10 x (g - 1410), green 60, blue 160.
            const uint32_t c = pic_Pixel(bb, button->x + 3, button->y + 3);
            const int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
            const int want = 10 * (kGraphics[i] - 1410);
            // Unlit buttons are drawn darker: compare red against blue.
            ASSERT_GT(b, 60) << "button " << i << " at " << button->x << "," << button->y << ": " << r << "," << g
                             << "," << b;
            EXPECT_NEAR(r * 160.0 / b, want, 14) << "button " << i << " at " << button->x << "," << button->y << ": "
                                                 << r << "," << g << "," << b;
        }
        ASSERT_TRUE(pic_Save(bb, "person_chooser.bmp"));
        bb->Release();
        checked = true;
        BoxEnv::rightClick();
    };
    EXPECT_EQ(office_ChoosePerson(nullptr, 0, 0, nullptr), nullptr) << "closed by the right click";
    EXPECT_TRUE(checked);
}

}  // namespace
