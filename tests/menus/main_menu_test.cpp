// The main menu in the opened client: Escape quits without stopping a session,
// the quit entry stops it too, a new resolution ends the menu, cancelled
// sub-screens leave the mode byte 0, every opening clears the new player, and
// the picture shows the nine entries 43 pixels apart from y 10.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/input_script.h"
#include "app/menus.h"
#include "app/new_player.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_pending.h"
#include "tests/menus/menus_env.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_objects.h"

namespace {

class MainMenu : public MenuEnv {};

int s_gfxCalls = 0;
int s_loadCalls = 0;
int32_t s_rects[MENU_ROWS][4];

TEST_F(MainMenu, EscapeSetsOnlyTheQuitFlag)
{
    ASSERT_TRUE(open({}));
    std::snprintf(main_NewPlayer.firstName, sizeof main_NewPlayer.firstName, "Abandoned");
    main_NewPlayer.mission = 3;
    script("wait form MENU\\MAIN_MENU\nwait frames 2\nkey esc\n");
    main_Menue();
    EXPECT_EQ(main_QuitRequested, 1);
    EXPECT_EQ(main_Spine.sessionStop, 0) << "Escape stops no session";
    EXPECT_EQ(main_Spine.modeByte, 0);
    EXPECT_STREQ(main_NewPlayer.firstName, "") << "the menu clears the new player on opening";
    EXPECT_EQ(int(main_NewPlayer.mission), 0);
    EXPECT_EQ(main_Master.depth, 0) << "the menu's loop left the stack";
}

TEST_F(MainMenu, EntriesActByRow)
{
    ASSERT_TRUE(open({}));
    struct Case {
        int row;
        int quit, stop, reopen, gfx;
    } cases[] = {
        {8, 1, 1, 0, 0},    // quit: the session stops too
        {5, 0, 0, 1, 1},    // graphics options with a new resolution end the menu
    };
    for (const Case& c : cases) {
        main_QuitRequested = 0;
        main_Spine.sessionStop = 0;
        main_ReopenDisplay = 0;
        s_gfxCalls = 0;
        menu_MainHooks.gfxOptions = [] {
            ++s_gfxCalls;
            main_ReopenDisplay = 1;
        };
        const std::string line = "wait form MENU\\MAIN_MENU\nwait frames 2\nclickform MENU\\MAIN_MENU 0 " + std::to_string(c.row) + "\n";
        script(line.c_str());
        main_Menue();
        EXPECT_EQ(main_QuitRequested, c.quit) << "row " << c.row;
        EXPECT_EQ(main_Spine.sessionStop, c.stop) << "row " << c.row;
        EXPECT_EQ(main_ReopenDisplay, c.reopen) << "row " << c.row;
        EXPECT_EQ(s_gfxCalls, c.gfx) << "row " << c.row;
        EXPECT_EQ(main_Spine.modeByte, 0) << "row " << c.row;
    }
}

TEST_F(MainMenu, CancelledScreensKeepTheMenuAndModeZero)
{
    ASSERT_TRUE(open({}));
    s_loadCalls = 0;
    menu_MainHooks.loadGame = [] {
        ++s_loadCalls;
        return 0;
    };
    // Load (cancelled), tutorial and network (not built: cancelled), then Enter on
    // the selected entry moves nothing further, then Escape.
    script("wait form MENU\\MAIN_MENU\nwait frames 2\nclickform MENU\\MAIN_MENU 0 1\nclickform MENU\\MAIN_MENU 0 2\n"
           "clickform MENU\\MAIN_MENU 0 3\nwait frames 2\nkey esc\n");
    main_Menue();
    EXPECT_EQ(s_loadCalls, 1);
    EXPECT_EQ(main_Spine.modeByte, 0);
    EXPECT_EQ(main_QuitRequested, 1) << "only Escape ended the menu";
    EXPECT_EQ(main_Spine.sessionStop, 0);
}

TEST_F(MainMenu, PictureShowsTheNineEntries)
{
    ASSERT_TRUE(open({}));
    const std::string shot = dir + "main_menu.bmp";
    const std::string text = "wait form MENU\\MAIN_MENU\nwait frames 3\nshot " + shot + "\nkey esc\n";
    script(text.c_str());
    int32_t entries[MENU_ROWS][4] = {};
    std::memset(s_rects, 0, sizeof s_rects);
    main_FrameHook = [] {
        // The menu's fade-in is art of its own: gone, so the frames show the entries at once.
        if (d2_CountFades())
            d2_RemoveAllFades();
        for (int r = 0; r < MENU_ROWS; ++r)
            if (const D2Object* o = d2_Obj(menu_MainEntries[r])) {
                s_rects[r][0] = o->x;
                s_rects[r][1] = o->y;
                s_rects[r][2] = o->w;
                s_rects[r][3] = o->h;
            }
        main_InputScriptStep();
    };
    main_Menue();
    std::memcpy(entries, s_rects, sizeof entries);
    for (int r = 0; r < MENU_ROWS; ++r) {
        EXPECT_EQ(entries[r][1], MT_MENU_Y + r * 43 + 10) << "row " << r;
        EXPECT_EQ(entries[r][2], 300) << "row " << r << " centred in 300";
        // The entry's middle row holds the text button's pieces; the gap below it not.
        int button = 0, gap = 0;
        const int mid = MT_MENU_Y + r * 43 + 10 + 10, below = MT_MENU_Y + r * 43 + 10 + 32;
        for (int x = MT_MENU_X; x < MT_MENU_X + 300; ++x) {
            const long a = bmpPixel(shot, x, mid), b = bmpPixel(shot, x, below);
            button += (a >= 0 && ((a >> 8) & 0xff) >= 0xc0 && ((a >> 16) & 0xff) < 0x80) ? 1 : 0;
            gap += (b >= 0 && ((b >> 8) & 0xff) >= 0xc0 && ((b >> 16) & 0xff) < 0x80) ? 1 : 0;
        }
        EXPECT_GT(button, 20) << "row " << r << ": no button at y " << mid << " in " << shot;
        EXPECT_EQ(gap, 0) << "row " << r << ": button pixels at y " << below;
    }
}

}  // namespace
