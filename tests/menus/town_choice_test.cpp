// The town choice over the choice scene: markers at the towns' dummies with
// their hover texts, the fifth file preselected with the pennant (none below
// five), a click on a marker choosing the town and its description, Enter
// keeping the previous town, the opponents' sliders by free seats, and start
// files refused, skipped or clamped with a log line; the picture shows the
// marker where its dummy projects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/menus_newgame.h"
#include "app/options.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/input_script.h"
#include "tests/menus/menus_env.h"
#include "town/sv_contacts_menus.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_transform.h"

namespace {

// What watch copied out of the running menu. The menu calls return only when the screen is over
// and its markers are gone, so the tests judge these copies afterwards.
struct Seen {
    int frames = 0;
    bool pennant = false;
    D3Vector pennantAt = {0, 0, 0};
    std::string info;               // CHOOSECITY window 1
    std::string hover[3];           // hover texts of the first three markers
    int files = 0;
    int seats[8] = {};
    // -1 means the form was never seen open, which differs from an open form with 0 sliders.
    int sliders = -1;               // sliders in window 3 of choose_opponents
    int sliderY[8] = {};
};
Seen s_seen;

// Runs as the frame hook: it records the state first and steps the script last, so a key that ends
// the screen acts only after that frame was noted. The hook has to step the script itself, or the
// awaited keys would not come.
void watch()
{
    Seen& s = s_seen;
    ++s.frames;
    // The flag stays set once the pennant was seen, while the position follows the latest frame.
    if (D3SceneObject* p = menu_Pennant()) {
        s.pennant = true;
        s.pennantAt = p->position;
    }
    int n = 0;
    const MenuStartFile* f = menu_StartFiles(&n);
    s.files = n;
    for (int i = 0; i < n && i < 8; ++i)
        s.seats[i] = f[i].freeSeats;
    for (int i = 0; i < 3 && i < n; ++i)
        if (const char* t = sv_StatusTextOf(f[i].marker))
            s.hover[i] = t;
    // Overwritten while the form is open, so the text of its last recorded frame remains after it
    // closes.
    if (int32_t form = MenuEnv::formNamed("Menu\\CHOOSECITY"))
        s.info = MenuEnv::windowText(d2_GetFormWindow(form, 1));
    if (int32_t form = MenuEnv::formNamed("menu\\choose_opponents")) {
        const D2Window* w = d2_Win(d2_GetFormWindow(form, 3));
        int k = 0;
        for (int32_t i = 0; w && i < w->objectCount; ++i)
            if (const D2Object* o = d2_Obj(w->objects[i]); o && o->type == D2T_SLIDER) {
                // Only the first eight positions fit, but k counts on, so too many sliders still
                // show in the total. Positions are relative to the window's top.
                if (k < 8)
                    s.sliderY[k] = o->y - w->y;
                ++k;
            }
        s.sliders = k;
    }
    main_InputScriptStep();
}

class TownChoice : public MenuEnv {
protected:
    // The scene is loaded after the client opens and before a menu runs, because the markers stand
    // on its dummies. s_seen is reset here, as it outlives each test. Start files are ".NET"
    // unless a test asks otherwise.
    bool start(const std::vector<MenuTown>& towns, bool net = true)
    {
        if (!open(towns, true, net))
            return false;
        d3_SelectUniverse(0, 1);
        d3_ClearUniverse();
        EXPECT_TRUE(d3_LoadScene("scenes/*ChooseCity.ed3", nullptr, nullptr));
        s_seen = Seen{};
        return true;
    }
    // Only prepares the input; it plays when the menu called next runs its frames.
    void run(const char* text)
    {
        script(text);
        main_FrameHook = watch;
    }
};

// n may be at most 6, the number of names. File and header town agree, and the dynasties count up
// from 2, so three towns have 2, 3 and 4.
std::vector<MenuTown> towns(int n)
{
    static const char* const kNames[] = {"Birkenau", "Hohenwald", "Lindenfurt", "Moorbach", "Ostrand", "Weidenau"};
    std::vector<MenuTown> out;
    for (int i = 0; i < n; ++i)
        out.push_back({kNames[i], kNames[i], uint8_t(2 + i)});
    return out;
}

TEST_F(TownChoice, UnderFiveFilesNoPennantAndEnterKeepsTheTown)
{
    ASSERT_TRUE(start(towns(3)));
    // No start file has this name, so finding it unchanged proves that Enter stored no town.
    std::snprintf(main_Start.town, sizeof main_Start.town, "Altstadt");
    run("wait frames 3\nkey enter\n");
    EXPECT_EQ(menu_ChooseCity(1, 1), 1);
    EXPECT_STREQ(main_Start.town, "Altstadt") << "nothing was chosen";
    EXPECT_FALSE(s_seen.pennant);
    EXPECT_EQ(s_seen.files, 3);
    EXPECT_EQ(s_seen.hover[0], "Birkenau an der Furt") << "the info label's text";
    EXPECT_EQ(s_seen.hover[1], "Hohenwald") << "no label: the town's name";
    EXPECT_EQ(menu_Pennant(), nullptr);
    EXPECT_EQ(d3_FindObjectRef(nullptr, D3M_ALL, nullptr, "stadt_Birkenau"), nullptr) << "markers removed";
}

TEST_F(TownChoice, FifthFileIsPreselectedUnderThePennant)
{
    ASSERT_TRUE(start(towns(5)));
    // Enter without a click, so the town stored below can only come from the preselection.
    run("wait frames 3\nkey enter\n");
    EXPECT_EQ(menu_ChooseCity(1, 1), 1);
    EXPECT_STREQ(main_Start.town, "Ostrand");
    ASSERT_TRUE(s_seen.pennant);
    EXPECT_NEAR(s_seen.pennantAt.x, mt_Dummies[4].x, 0.5f);
    EXPECT_NEAR(s_seen.pennantAt.z, 400.0f, 0.5f);
}

TEST_F(TownChoice, ClickOnAMarkerChoosesItsTown)
{
    ASSERT_TRUE(start(towns(3)));
    std::snprintf(main_Start.town, sizeof main_Start.town, "Altstadt");
    const std::string shot = dir + "choose_city.bmp";
    // Two clicks, so Birkenau ends up chosen and Hohenwald is a marker not chosen when the shot is
    // taken. The shot comes before Enter, while the screen is still up.
    const std::string text = "wait frames 3\nclickobj stadt_Hohenwald\nwait frames 2\nclickobj stadt_Birkenau\n"
                             "wait frames 2\nshot " + shot + "\nkey enter\n";
    int markerX = 0, markerY = 0;
    {
        run(text.c_str());
    }
    EXPECT_EQ(menu_ChooseCity(1, 1), 1);
    EXPECT_STREQ(main_Start.town, "Birkenau");
    EXPECT_NE(s_seen.info.find("Birkenau liegt am Fluss.$AZweite Zeile."), std::string::npos)
        << "the description and its next line: " << s_seen.info;
    EXPECT_TRUE(s_seen.pennant) << "the first click brings the pennant";

    // The marker of Hohenwald (shown: not chosen) is red where its dummy projects.
    D3SceneObject* dummy = d3_FindObjectRef(nullptr, D3M_ALL, nullptr, "dummy_HOHENWALD");
    ASSERT_NE(dummy, nullptr);
    // Works after the menu has returned because the scene and its active camera are still there.
    ASSERT_TRUE(project(dummy, &markerX, &markerY));
    const long c = bmpPixel(shot, markerX, markerY);
    const long r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    // Compares the channels rather than an exact colour: the marker's texture has red 224 against
    // 32 for green and blue. A pixel outside the picture gives -1, thus three times 255, and
    // fails.
    EXPECT_TRUE(r > 0x40 && r > 2 * g && r > 2 * b)
        << "no red marker at " << markerX << "," << markerY << " in " << shot << ": " << std::hex << c;
    // The backdrop picture of the test graphics is pure red at 128 and would pass the check above
    // too; this second sample shows that the red belongs to the marker.
    const long beside = bmpPixel(shot, markerX, markerY - 60);
    EXPECT_FALSE(((beside >> 16) & 0xff) > 0x40 && ((beside >> 16) & 0xff) > 2 * ((beside >> 8) & 0xff))
        << "60 pixels above the marker: " << std::hex << beside;
}

TEST_F(TownChoice, OpponentSlidersFollowTheFreeSeats)
{
    ASSERT_TRUE(start({}));
    // Gives 0, 1, 2, 3, 4, 0, 1, so a value lost or moved to a neighbour shows at the end. All
    // seven must survive even the cases that show fewer sliders.
    for (int i = 0; i < 7; ++i)
        opt_Settings.opponent[i] = i % 5;
    struct Case {
        int seats, sliders;
    } cases[] = {{0, 0}, {3, 3}, {9, 7}, {255, 7}};
    for (const Case& c : cases) {
        // Without the reset, a form that failed to open would pass on the count of the case
        // before.
        s_seen = Seen{};
        run("wait frames 3\nkey esc\n");
        menu_ChooseOpponents(c.seats);
        EXPECT_EQ(s_seen.sliders, c.sliders) << c.seats << " seats";
        if (c.sliders > 0) {
            // The sliders share 240 units and are centred in the window's 300, then moved down by
            // 14. Three: step 80, top 44, last at 204. Seven: step 34 after rounding down, top 45,
            // last at 249.
            const int step = 240 / c.sliders, top = (300 - c.sliders * step) / 2 + 14;
            EXPECT_EQ(s_seen.sliderY[0], top) << c.seats << " seats";
            EXPECT_EQ(s_seen.sliderY[c.sliders - 1], top + (c.sliders - 1) * step) << c.seats << " seats";
        }
    }
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(opt_Settings.opponent[i], i % 5) << "Escape stores the sliders as they stood";
}

TEST_F(TownChoice, BadStartFilesAreRefusedSkippedOrClamped)
{
    // A header town unlike its file is skipped; 255 dynasties keep 254 seats;
    // fewer dynasties than players give 0.
    std::vector<MenuTown> list = {{"Birkenau", "Nirgendwo", 4}, {"Hohenwald", "HOHENWALD", 255},
                                  {"Lindenfurt", "Lindenfurt", 0}};
    ASSERT_TRUE(start(list));
    // Begins after start, so the log lines of the opening are not captured.
    testing::internal::CaptureStderr();
    run("wait frames 3\nkey esc\n");
    EXPECT_EQ(menu_ChooseCity(1, 1), 0) << "Escape";
    const std::string err = testing::internal::GetCapturedStderr();
    // Birkenau is skipped, so Hohenwald moves up to index 0 and Lindenfurt to 1. Hohenwald's
    // header is in capitals and still counts as the same name.
    EXPECT_EQ(s_seen.files, 2);
    EXPECT_EQ(s_seen.seats[0], 254);
    EXPECT_EQ(s_seen.seats[1], 0);
    EXPECT_NE(err.find("Birkenau.NET names the town \"Nirgendwo\""), std::string::npos) << err;
    EXPECT_NE(err.find("fewer dynasties"), std::string::npos) << err;
}

TEST_F(TownChoice, HeaderCutShortAbortsTheChoice)
{
    // The first file is whole, so its marker can exist before the second fails; the last check
    // below looks for it.
    ASSERT_TRUE(start({{"Birkenau", "Birkenau", 4}, {"Hohenwald", "Hohenwald", 4, 30}}));
    testing::internal::CaptureStderr();
    s_seen = Seen{};
    // The hook is set without a script, since the choice has to return before any frame; watch
    // would count one if it ran.
    main_FrameHook = watch;
    EXPECT_EQ(menu_ChooseCity(1, 1), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_seen.frames, 0) << "no frame and no form";
    EXPECT_NE(err.find("Hohenwald.NET cannot be read"), std::string::npos) << err;
    EXPECT_EQ(d3_FindObjectRef(nullptr, D3M_ALL, nullptr, "stadt_Birkenau"), nullptr) << "the markers made are gone";
}

}  // namespace
