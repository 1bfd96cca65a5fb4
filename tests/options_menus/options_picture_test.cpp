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
#include <vector>

#include "app/input_script.h"
#include "app/options_screens.h"
#include "app/options_slots.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "base/texts.h"
#include "tests/options_menus/options_env.h"
#include "tests/support/form_writer.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/save_writer.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_windows.h"
#include "world/main_savestate.h"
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
    // The frame after the shot is captured as a thumbnail too.
    static std::string s_shot;
    static std::vector<uint16_t> s_thumb;
    static std::string s_texts;   // every window text while the menu shows
    s_shot = shot;
    s_thumb.clear();
    s_texts.clear();
    const char* keep[3] = {txt_Text[7365], txt_Text[7366], txt_Text[7367]};
    txt_Text[7365] = "Ort %s$A";
    txt_Text[7366] = "Person %s %s$A";
    txt_Text[7367] = "Freier Platz";
    main_FrameHook = [] {
        hook();
        if (s_thumb.empty() && fs::exists(s_shot)) {
            ls_CaptureThumbnail();
            s_thumb.assign(main_Thumbnail, main_Thumbnail + LS_THUMB_W * LS_THUMB_H);
            for (int i = 0; i < D2_WINDOWS; ++i)
                s_texts += windowText(i) + "|";
        }
    };
    EXPECT_EQ(opt_LoadGameMenu(), 0);
    for (int i = 0; i < 3; ++i)
        txt_Text[7365 + i] = keep[i];
    // The slots' text windows hold their texts: the save's place and person, the free slots' text.
    EXPECT_NE(s_texts.find("Ort "), std::string::npos) << s_texts;
    EXPECT_NE(s_texts.find("Person "), std::string::npos) << s_texts;
    EXPECT_NE(s_texts.find("Freier Platz"), std::string::npos) << s_texts;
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
    // The thumbnail scales x 0..width-160, y 64..height-64 into 160 x 120 pixels of 5-6-5:
    // the empty slot's square and the list's corner come out as the shot shows them.
    ASSERT_EQ(s_thumb.size(), size_t(LS_THUMB_W * LS_THUMB_H)) << "no thumbnail captured";
    const struct {
        int x, y;
    } points[] = {{s_x + 80, s_y + 2 * 130 + 52}, {s_x + 80, s_y + 6}};
    for (const auto& p : points) {
        const long c = bmpPixel(shot, p.x, p.y);
        const int tx = p.x * LS_THUMB_W / (MT_W - 160), ty = (p.y - 64) * LS_THUMB_H / (MT_H - 128);
        const uint16_t t = s_thumb[size_t(ty * LS_THUMB_W + tx)];
        const int r = t >> 11, g = (t >> 5) & 63, b = t & 31;
        EXPECT_NEAR(r, int((c >> 16) & 255) >> 3, 1) << "red at " << tx << "," << ty << " from " << std::hex << c;
        EXPECT_NEAR(g, int((c >> 8) & 255) >> 2, 2) << "green at " << tx << "," << ty << " from " << std::hex << c;
        EXPECT_NEAR(b, int(c & 255) >> 3, 1) << "blue at " << tx << "," << ty << " from " << std::hex << c;
    }
    EXPECT_TRUE(magenta(bmpPixel(shot, points[0].x, points[0].y)));
}

}  // namespace
