// The options menu and the load menu drawn in the opened client and read back
// where their places are fixed: the options entries at y = row x 46 + 10 of
// their window (row 6 empty), the load menu's slots at y = slot x 130 of the
// list (no slot 0 or 1 without their files); saved as options_menu.bmp and
// load_menu.bmp.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/input_script.h"
#include "app/options_screens.h"
#include "app/options_slots.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "tests/options_menus/options_env.h"
#include "tests/support/form_writer.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/save_writer.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_windows.h"
#include "world/save/ls_file.h"

namespace {

namespace fs = std::filesystem;
using OptionsPicture = OptionsEnv;

bool put(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

TEST_F(OptionsPicture, EntriesAtRowTimes46Plus10)
{
    ASSERT_TRUE(open({}));
    const std::string shot = dir + "options_menu.bmp";
    script(("wait form menu\\options\nwait frames 3\nshot " + shot + "\nkey esc\n").c_str());
    s_form = "menu\\options";
    s_window = 0;
    s_x = s_y = -1;
    main_FrameHook = hook;
    opt_OptionsMenu();
    ASSERT_GE(s_y, 0) << "the options form never showed";
    ASSERT_TRUE(fs::exists(shot));
    for (int row = 0; row < 8; ++row) {
        const int top = s_y + row * 46 + 10;
        int lit = 0, gap = 0;
        for (int x = s_x; x < s_x + 300; ++x) {
            lit += button(bmpPixel(shot, x, top + 10)) ? 1 : 0;
            gap += button(bmpPixel(shot, x, top + 32)) ? 1 : 0;
        }
        if (row == 6)
            EXPECT_EQ(lit, 0) << "row 6 stays empty, yet button pixels at y " << top + 10 << " in " << shot;
        else
            EXPECT_GT(lit, 20) << "row " << row << ": no button at y " << top + 10 << " in " << shot;
        EXPECT_EQ(gap, 0) << "row " << row << ": button pixels at y " << top + 32 << " in " << shot;
    }
}

TEST_F(OptionsPicture, LoadMenuSlotsAtSlotTimes130)
{
    {   // Slot 3 holds a save: no empty-slot graphic there.
        SvwFile f(LS_VERSION);
        f.header(1, true);
        f.b[106] = 3;
        ASSERT_TRUE(put(dir + "gamedata/saves/ZELME_SAVEGAME_3.SAV", f.b));
    }
    ASSERT_TRUE(open({}));
    const std::string shot = dir + "load_menu.bmp";
    script(("wait form menu\\loadgame_new\nwait frames 3\nshot " + shot + "\nclick 20 20 right\n").c_str());
    s_form = "menu\\loadgame_new";
    s_window = 1;
    s_x = s_y = -1;
    main_FrameHook = hook;
    EXPECT_EQ(opt_LoadGameMenu(), 0);
    ASSERT_GE(s_y, 0) << "the load form never showed";
    ASSERT_TRUE(fs::exists(shot));
    struct {
        int slot;
        bool graphic;
        const char* what;
    } cases[] = {{0, false, "no autosave: no slot 0"}, {1, false, "no quick save: no slot 1"},
                 {2, true, "empty slot 2"},            {3, false, "slot 3 holds the save"}};
    for (const auto& c : cases) {
        const int x = s_x + 60 + 20, y = s_y + c.slot * 130 + 32 + 20;
        EXPECT_EQ(magenta(bmpPixel(shot, x, y)), c.graphic)
            << c.what << ": pixel " << std::hex << bmpPixel(shot, x, y) << std::dec << " at " << x << "," << y << " in " << shot;
    }
}

}  // namespace
