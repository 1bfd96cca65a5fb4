// The button row's layout (centred on equal parts, packed when they are too
// narrow) and the start-file listing by extension in any case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/opt_files.h"
#include "base/vfs.h"
#include "tests/menus/menus_env.h"
#include "town/sv_widgets_menus.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"

namespace {

// MenuEnv supplies dir and open(); both tests call open() themselves, so that files can be put in
// place before it.
class Widgets : public MenuEnv {};

TEST_F(Widgets, ButtonRowCentresOrPacks)
{
    ASSERT_TRUE(open({}));
    const char* caption = "Weiter";
    // The expected width of a button is its caption plus 32 pixels. Measuring the caption here
    // keeps the expected positions right whatever the font's widths are.
    const int32_t m = d2_TextWidth(caption, SV_BUTTON_ROW_FONT) + 32;
    // firstX is the left edge expected of the first button and step the distance to the next. With
    // m = 100 the last case is 320 wide for three slots of 108, together 324: half the difference
    // is 2, and centring 100 in 108 adds 4, so the buttons stand at 6, 114 and 222.
    struct Case {
        int width, count;
        int32_t firstX, step;
    } cases[] = {
        {400, 1, 200 - m / 2, 0},                                              // centred on W / 2
        {400, 2, 400 / 3 - m / 2, 400 / 3},                                    // on W / 3 and 2 W / 3
        {3 * m + 20, 3, std::abs(3 * m + 20 - 3 * (m + 8)) / 2 + (m + 8) / 2 - m / 2, m + 8},  // packed
    };
    for (const Case& c : cases) {
        const int32_t w = d2_CreateWindow(0, 0, c.width, 60, 0);
        ASSERT_GE(w, 0);
        int32_t out[3] = {-1, -1, -1};
        const char* captions[3] = {caption, caption, caption};
        EXPECT_EQ(sv_AddButtonRowList(w, 10, out, c.count, captions), c.count);
        for (int i = 0; i < c.count; ++i) {
            const D2Object* o = d2_Obj(out[i]);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->x, c.firstX + i * c.step) << c.width << " wide, button " << i;
            EXPECT_EQ(o->w, m);
            EXPECT_EQ(o->y, 10);
        }
        d2_DeleteWindow(w);
    }
    EXPECT_EQ(sv_AddButtonRow(-1, 0, nullptr, 0), 0) << "no buttons for a count below 1";
}

TEST_F(Widgets, ListFilesByExtensionInAnyCase)
{
    // Two names match. "Lindenfurt.CTY.bak" contains the extension without ending in it, so a
    // plain substring search would list it too.
    for (const char* name : {"Birkenau.CTY", "Moorbach.cty", "notes.txt", "Hohenwald.NET", "Lindenfurt.CTY.bak"})
        std::ofstream(dir + "gamedata/cities/" + name) << "x";
    ASSERT_TRUE(open({}));
    OptFileEntry entries[4];
    const int n = opt_ListFiles("gamedata/cities", ".CTY", entries, 4);
    ASSERT_EQ(n, 2);
    // The name comes back without its extension, while the path keeps the directory and the
    // spelling on disk.
    EXPECT_STREQ(entries[0].name, "Birkenau");
    EXPECT_STREQ(entries[0].path, "gamedata/cities/Birkenau.CTY");
    EXPECT_STREQ(entries[1].name, "Moorbach") << "the extension in any case";
    EXPECT_EQ(opt_ListFiles("gamedata/cities", ".CTY", entries, 1), 1) << "no more than the room";
    EXPECT_EQ(opt_ListFiles("gamedata/nowhere", ".CTY", entries, 4), 0);
}

}  // namespace
