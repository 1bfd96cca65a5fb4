// The lobby drawn headless through the GL device and read back where its places
// are fixed: the own crest in the player info at (5, 10) of window 3 and the
// crests of the player list at x 5 of window 1, a line lower for each player;
// saved as lobby.bmp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/menus_network.h"
#include "app/new_player.h"
#include "app/newgame_lobby.h"
#include "base/display.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "platform/d3dx.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/netmenus/netmenus_env.h"
#include "tests/players/players_env.h"
#include "tests/support/picture.h"
#include "tests/support/lockstep.h"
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
#include "units/net/tcpstream.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/exec/ex_catalog.h"
#include "world/lobby.h"

namespace {

constexpr int W = 640, H = 480;

struct Rgb {
    int r, g, b;
};

// Runs the lobby on the engine that PictureEngine opens, and so builds its own set-up instead of
// deriving from PlayersEnv. It still borrows PlayersEnv's static parts: the frame script, the form
// lookup and, through nmt_Click, the mouse click.
class LobbyPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "lobby picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("LobbyPicture");
        path_MakeDir((dir + "gfx").c_str());
        // The graphics file and the forms are written first, because d2_Open and vfs_init below
        // are given this directory to work from.
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", plt_BuildGfx()));
        ASSERT_TRUE(plt_WriteForms(dir));
        ASSERT_TRUE(nmt_WriteLobbyForm(dir));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        // Hiding the cursor keeps it from covering pixels that the test reads back.
        d2_MouseX = d2_MouseY = 0;
        d2_CursorHidden = 1;
        tof_Install();
        tof_OpenBoxes();
        plt_InstallTexts();
        nmt_InstallTexts();
        plt_OpenFrames(dir + "game.INI");
        // Crest 3 is this player's own; the test expects it both in the player info and on the
        // first line of the list.
        prof_WriteInt((dir + "game.INI").c_str(), "Network", "Wappen", 3);
        std::memset(&main_NewPlayer, 0, sizeof main_NewPlayer);
        std::memset(&menu_OwnHost, 0, sizeof menu_OwnHost);
        menu_OwnHost.contents = NET_CONTENTS_NEW;
        // The same 3 as the number of ids in the settings record that the test sends.
        menu_OwnHost.record[38] = 3;

        cm_OpenEventCommands();
        lobby_Register();
        ASSERT_TRUE(lks_ServerOpen());
        ASSERT_TRUE(lks_Connect());
    }
    void TearDown() override
    {
        // Comes first because the picture is gone once the engine is closed. The rest runs roughly
        // backwards through SetUp: the connection, the command layer, the texts, then the screen
        // and its files.
        keepOnFailure("lobby_picture_failed.bmp");
        nt_Close();
        lks_ServerClose();
        cm_SetNoConnection();
        // The hook and the command queue are global, so what is left in them would reach the next
        // test.
        cm_Hook.lobbyOpen = nullptr;
        cm_Reset();
        plt_CloseFrames();
        nmt_RemoveTexts();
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
    // Redraws everything and hands out the back buffer. The caller owns the reference that
    // GetBackBuffer adds and must release it.
    D8Surface* draw()
    {
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
        return bb;
    }
    static Rgb pixel(D8Surface* s, int x, int y)
    {
        // The value is packed as ARGB with eight bits a channel; alpha is dropped.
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
        // A wanted 200 becomes 156, and 127 to 185 pass. Crests 3, 1 and 6 expect a red of 70, 23
        // and 141, which lie further apart than the tolerance, so a swap among these three is
        // noticed.
        const auto close = [](int found, int full) { return std::abs(found - full * 200 / 255) < 30; };
        return close(c.r, want.r) && close(c.g, want.g) && close(c.b, want.b);
    }
    // The fixture's crest n is 40 x 40 of (30 n, 0, 200).
    static Rgb crest(int n) { return {30 * n, 0, 200}; }
    std::string dir;
};

TEST_F(LobbyPicture, CrestsOfThePlayerInfoAndTheList)
{
    const int32_t own = lobby_OwnId();
    bool checked = false;
    // newgame_PlayerSetup below runs its own loop and returns only when the lobby ends, so the
    // test acts from this script, which is called with the frame's number.
    PlayersEnv::s_frameScript = [&](int f) {
        nmt_PumpFrame();
        if (f == 1) {
            nmt_Settings(3, {own, 77, 88});
            nmt_Joins(5, 77, 0, "Otto", 1);
            nmt_Joins(6, 88, 1, "Ida", 6);
        }
        // The records need an unknown number of frames to come through the socket. Ida's join is
        // sent last and TCP keeps the order, so once her name shows, the settings and Otto's join
        // have arrived too.
        if (checked || nmt_WindowTexts(1).find("Ida") == std::string::npos)
            return;
        const int32_t form = PlayersEnv::formNamed("netlobby");
        const D2Window* info = d2_Win(d2_GetFormWindow(form, 3));
        const D2Window* list = d2_Win(d2_GetFormWindow(form, 1));
        ASSERT_TRUE(info && list);
        D8Surface* bb = draw();
        ASSERT_NE(bb, nullptr);
        // The crest's corner plus 20 in both directions is the middle of its 40 x 40 picture.
        const Rgb mine = pixel(bb, info->x + 5 + 20, info->y + 10 + 20);
        EXPECT_TRUE(near(mine, crest(3))) << "own crest in the info: " << describe(mine);
        const Rgb before = pixel(bb, info->x + 2, info->y + 10 + 20);
        EXPECT_FALSE(near(before, crest(3))) << "the info crest starts at x 5: " << describe(before);
        // The lines' crests, in the settings' order; each line is a text line + 5 lower,
        // so a crest's lower part shows below the next one's top.
        std::vector<const D2Object*> crests;
        // The eight graphics from 1434 on are the crests 0 to 7. They are collected in the order
        // of the window's objects, and the comparisons of y further down confirm that this is also
        // the order from top to bottom.
        for (int32_t i = 0; i < list->objectCount; ++i)
            if (const D2Object* o = d2_Obj(list->objects[i]); o && o->graphic >= 1434 && o->graphic < 1442)
                crests.push_back(o);
        ASSERT_EQ(crests.size(), 3u);
        // The order of the ids in the settings: the own crest from the INI file, then Otto's 1 and
        // Ida's 6.
        const int want[3] = {3, 1, 6};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(crests[k]->x, list->x + 5) << "line " << k;
            // The first two are probed two pixels under their top edge, before the next line's
            // crest begins; nothing follows the last one, so its middle will do.
            const int y = crests[k]->y + (k < 2 ? 2 : 20);
            const Rgb c = pixel(bb, crests[k]->x + 20, y);
            EXPECT_TRUE(near(c, crest(want[k]))) << "line " << k << " crest at y " << y << ": " << describe(c);
        }
        EXPECT_NEAR(crests[0]->y, list->y + 10, 1);   // within a pixel of the window frame
        EXPECT_LT(crests[0]->y, crests[1]->y);
        EXPECT_LT(crests[1]->y, crests[2]->y);
        ASSERT_TRUE(pic_Save(bb, "lobby.bmp"));
        bb->Release();
        // Set only after the checks: a failing ASSERT leaves just this lambda, and checked then
        // stays false for the test at the end to report. The click on leave makes
        // newgame_PlayerSetup return -1.
        checked = true;
        nmt_Click(nmt_LobbyObject(8, 0));
    };
    EXPECT_EQ(newgame_PlayerSetup(), -1);
    EXPECT_TRUE(checked);
}

}  // namespace
