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
#include "tests/menus/menus_env.h"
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

constexpr int kEmptySlot = 1275;

bool put(const std::string& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

GfxwEntry picture(const char* name, uint8_t r, uint8_t g, uint8_t b, int16_t w, int16_t h)
{
    GfxwEntry e;
    e.name = name;
    e.type = 1;
    e.data = shpw_Bank({shpw_Solid(uint16_t(w), uint16_t(h), r, g, b)}, name, 2, 2);
    e.width = w;
    e.height = h;
    return e;
}

void fillTo(std::vector<GfxwEntry>& es, size_t n)
{
    std::vector<uint8_t> raw(16, 0);
    raw[12] = 1;
    raw[14] = 1;
    while (es.size() < n) {
        GfxwEntry e;
        e.name = "FILL_" + std::to_string(es.size());
        e.type = 17;
        e.data = raw;
        es.push_back(e);
    }
}

// Fonts 83 and 84, the text button 191, the empty slot's graphic 1275
// (magenta), backdrops 1940 and 1943.
std::vector<uint8_t> optionsGfx()
{
    std::vector<GfxwEntry> es = gg_BaseEntries();
    fillTo(es, 83);
    for (const char* n : {"FONT_83", "FONT_84"}) {
        GfxwEntry f = es[GG_FONT];
        f.name = n;
        es.push_back(f);
    }
    fillTo(es, 191);
    es.push_back(es[GG_TEXTBUTTON]);
    es.back().name = "MENU_ENTRY";
    fillTo(es, kEmptySlot);
    es.push_back(picture("EMPTY_SLOT", 255, 0, 255, 40, 40));
    fillTo(es, 1940);
    es.push_back(picture("OPTIONS_BACKDROP", 0, 0, 64, 32, 32));
    fillTo(es, 1943);
    es.push_back(picture("MENU_BACKDROP", 128, 0, 0, 32, 32));
    return gfxw_Build(es);
}

FormwWindow window(int16_t x, int16_t y, int16_t w, int16_t h)
{
    FormwWindow win;
    win.x = x;
    win.y = y;
    win.w = w;
    win.h = h;
    win.fontNumber = 83;
    win.flags = 16;
    return win;
}

class OptionsPicture : public MenuEnv {
protected:
    void SetUp() override
    {
        MenuEnv::SetUp();
        ASSERT_TRUE(put(dir + "gfx/zelme_add_on_german.gfx", optionsGfx()));
        ASSERT_TRUE(put(dir + "forms/Menu/options.form", formw_Build(0, {window(250, 80, 300, 400)})));
        ASSERT_TRUE(put(dir + "forms/Menu/loadgame_new.form",
                        formw_Build(0, {window(100, 20, 600, 40), window(100, 70, 560, 520), window(100, 540, 600, 40)})));
        fs::create_directories(dir + "gamedata/saves");
        fs::create_directories(dir + "gamedata/network");
    }
    void TearDown() override
    {
        main_FrameHook = nullptr;
        MenuEnv::TearDown();
    }
    // The window's place when the shot was taken.
    static inline int s_x = -1, s_y = -1;
    static inline const char* s_form = "";
    static inline int s_window = 0;
    static void hook()
    {
        if (d2_CountFades())
            d2_RemoveAllFades();
        if (const D2Window* w = d2_Win(d2_GetFormWindow(formNamed(s_form), s_window))) {
            s_x = w->x;
            s_y = w->y;
        }
        main_InputScriptStep();
    }
    static bool button(long c) { return c >= 0 && ((c >> 8) & 0xff) >= 0xc0 && ((c >> 16) & 0xff) < 0x80; }
    static bool magenta(long c) { return c >= 0 && ((c >> 16) & 0xff) > 0x90 && ((c >> 8) & 0xff) < 0x40 && (c & 0xff) > 0x90; }
};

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
