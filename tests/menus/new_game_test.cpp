// The new-game chain: the difficulty lines (Escape keeps the difficulty, a line
// sets it, a confirm beside lines 1..5 keeps it), the history lines by
// language and their modes, and the whole chain from the main menu's entry
// stepping back on each cancel with the game model untouched.
#include <gtest/gtest.h>

#include <string>

#include "app/menus.h"
#include "app/menus_newgame.h"
#include "app/new_player.h"
#include "app/options.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_pending.h"
#include "app/input_script.h"
#include "politics/mis_history_menus.h"
#include "tests/menus/menus_env.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_digest.h"

namespace {

int s_lines = -1;       // buttons of graphic 2 in window 0 of the watched form
const char* s_form = "";

void countLines()
{
    if (int32_t form = MenuEnv::formNamed(s_form)) {
        const D2Window* w = d2_Win(d2_GetFormWindow(form, 0));
        int k = 0;
        for (int32_t i = 0; w && i < w->objectCount; ++i)
            if (const D2Object* o = d2_Obj(w->objects[i]); o && o->graphic == 2)
                ++k;
        s_lines = k;
    }
    main_InputScriptStep();
}

class NewGameChain : public MenuEnv {
protected:
    void watch(const char* form, const char* text)
    {
        s_lines = -1;
        s_form = form;
        script(text);
        main_FrameHook = countLines;
    }
};

TEST_F(NewGameChain, DifficultyLines)
{
    ASSERT_TRUE(open({}));
    struct Case {
        const char* script;
        int result, difficulty;
    } cases[] = {
        {"wait frames 2\nkey esc\n", 0, 4},                                        // Escape keeps it
        {"wait frames 2\nclickform menu\\choosecharacter_intro 0 3\n", 1, 2},      // line 3: difficulty 2
        {"wait frames 2\nclickform menu\\choosecharacter_intro 0 0\n", 1, 4},      // line 0 confirms, keeps it
        {"wait frames 2\nclick 10 10 right\n", 0, 4},                              // a right click cancels
        {"wait frames 2\nkey enter\n", 1, 4},                                      // Enter: the selected line
    };
    for (const Case& c : cases) {
        opt_Settings.difficulty = 4;
        watch("menu\\choosecharacter_intro", c.script);
        EXPECT_EQ(menu_ChooseDifficulty(), c.result) << c.script;
        EXPECT_EQ(opt_Settings.difficulty, c.difficulty) << c.script;
        EXPECT_EQ(s_lines, 6) << "six selectable lines";
    }
}

TEST_F(NewGameChain, HistoryLinesByLanguage)
{
    struct Case {
        bool german;
        int lines, line, mode;
    } cases[] = {
        {true, 4, 1, 2},    // German line 2: comments
        {true, 4, 2, 0},
        {false, 3, 1, 0},   // elsewhere line 2: no texts
        {false, 3, 2, -1},  // the third line sets no mode
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(open({}, c.german));
        hst_ModeByte = 1;
        opt_Settings.historie = 1;
        const std::string text = "wait frames 2\nclickform Menu\\CHOOSEHISTORY 0 " + std::to_string(c.line) +
                                 "\nwait frames 3\nkey esc\n";
        watch("Menu\\CHOOSEHISTORY", text.c_str());
        main_Spine.modeByte = 0x01;
        EXPECT_EQ(menu_ChooseHistory(), 0) << "the player screen is not built: Escape ends the chain";
        EXPECT_EQ(s_lines, c.lines) << (c.german ? "German" : "other");
        EXPECT_EQ(int(hst_ModeByte), c.mode < 0 ? 1 : c.mode) << "line " << c.line;
        EXPECT_EQ(opt_Settings.historie, int(hst_ModeByte)) << "the setting follows the module";
        EXPECT_EQ(int(main_NewPlayer.mission), 0) << "free play";
        EXPECT_EQ(main_Spine.modeByte, 0) << "a cancelled chain clears the mode byte";
        TearDown();
    }
    SetUp();
}

TEST_F(NewGameChain, EachCancelStepsBackAndTheModelStaysAlike)
{
    std::vector<MenuTown> five;
    for (const char* t : {"Birkenau", "Hohenwald", "Lindenfurt", "Moorbach", "Ostrand"})
        five.push_back({t, t, 3});
    ASSERT_TRUE(open(five));
    opt_Settings.difficulty = 1;
    const uint64_t before = gm_Digest();
    // New game; the town (Enter); the difficulty (Enter); the history (Enter)
    // reaches the player screen, which is not built: Escape steps back to the
    // town choice, Escape back to the menu, Escape quits.
    script("wait form MENU\\MAIN_MENU\nwait frames 2\nclickform MENU\\MAIN_MENU 0 0\nwait form Menu\\CHOOSECITY\nwait frames 2\nkey enter\n"
           "wait form menu\\choosecharacter_intro\nwait frames 2\nkey enter\n"
           "wait form Menu\\CHOOSEHISTORY\nwait frames 2\nkey enter\nwait frames 3\nkey esc\n"
           "wait frames 3\nkey esc\nwait frames 3\nkey esc\n");
    main_Menue();
    EXPECT_EQ(main_QuitRequested, 1);
    EXPECT_EQ(main_Spine.modeByte, 0);
    EXPECT_STREQ(main_Start.town, "Ostrand") << "the town survives the cancelled later steps";
    EXPECT_EQ(opt_Settings.difficulty, 1) << "Enter on the selected line keeps it";
    EXPECT_EQ(gm_Digest(), before) << "the menus change no shared state";
}

}  // namespace
