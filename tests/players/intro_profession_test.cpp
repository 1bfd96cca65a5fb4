// The character question's answers, the profession list's choice, and the
// pip bars and the script wait the screens use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/menus_player.h"
#include "app/new_player.h"
#include "politics/mis_history_menus.h"
#include "tests/players/players_env.h"
#include "app/sv_players_widgets.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_beruf.h"

namespace {


// Fixture for the smaller screens and widgets. Besides the player record they depend on the
// mission category, a global that one test changes.
class Screens : public PlayersEnv {
protected:
    void SetUp() override
    {
        PlayersEnv::SetUp();
        std::memset(&main_NewPlayer, 0, sizeof main_NewPlayer);
    }
    void TearDown() override
    {
        // Set back here rather than in the test, so that later tests find the free category even
        // when a check has failed.
        mis_CategoryByte = MIS_CATEGORY_FREE;
        PlayersEnv::TearDown();
    }
    static void pressOnObject(int32_t object)
    {
        const D2Object* o = d2_Obj(object);
        ASSERT_NE(o, nullptr);
        clickAt(o->x + o->w / 2, o->y + o->h / 2);
    }
};

// Three answers must stay distinct: -1 for leaving by right click or Escape, 1 for the first line
// or Enter, and 0 for the second line.
TEST_F(Screens, TheCharacterQuestionAnswers)
{
    enum Act { RIGHT, ESCAPE, ENTER, FIRST_LINE, SECOND_LINE };
    const struct {
        Act act;
        int result;
    } cases[] = {{RIGHT, -1}, {ESCAPE, -1}, {ENTER, 1}, {FIRST_LINE, 1}, {SECOND_LINE, 0}};
    for (const auto& c : cases) {
        // Each case acts in frame 4 of its own run, so the count has to start again.
        s_frame = 0;
        s_frameScript = [&c](int f) {
            const int32_t win = d2_GetFormWindow(formNamed("choosecharacter_intro"), 0);
            if (f != 4)
                return;
            switch (c.act) {
            case RIGHT: rightClick(); break;
            case ESCAPE: key(KEY_ESCAPE); break;
            case ENTER: key(KEY_ENTER); break;
            // at() throws when the window has fewer text buttons than expected, which fails the
            // test instead of reading past the end.
            case FIRST_LINE: pressOnObject(buttons(win).at(0)); break;
            case SECOND_LINE: pressOnObject(buttons(win).at(1)); break;
            }
        };
        EXPECT_EQ(menu_ChooseCharacterIntro(0), c.result) << "case " << int(c.act);
        EXPECT_EQ(formNamed("choosecharacter_intro"), 0);
    }
}

// Category 255 stands for no mission and hides the line; any other value tried here, such as 2,
// shows it. The title line must be there in both cases.
TEST_F(Screens, TheMissionLineShowsOnlyWithACategory)
{
    for (uint8_t category : {uint8_t(255), uint8_t(2)}) {
        mis_CategoryByte = category;
        std::string text;
        s_frame = 0;
        s_frameScript = [&text](int f) {
            if (f != 3)
                return;
            const D2Window* w = d2_Win(d2_GetFormWindow(formNamed("choosecharacter_intro"), 0));
            // The text is copied while the window is open, because Escape closes the form before
            // the checks run. A missing window or text becomes an empty string, which the check
            // for the title then reports.
            text = w && w->text ? w->text : "";
            key(KEY_ESCAPE);
        };
        menu_ChooseCharacterIntro(0);
        EXPECT_EQ(text.find("Mit Mission") != std::string::npos, category != 255) << "category " << int(category);
        EXPECT_NE(text.find("Neuer Charakter"), std::string::npos);
    }
}

// Picking a class from the list stores the profession code for that class at grade 1, and the code
// must lead back to the same class.
TEST_F(Screens, AClassOfTheListSetsItsCodeAtGradeOne)
{
    int32_t shapes = 0;
    std::string tooltip;
    s_frameScript = [&](int f) {
        if (f != 4)
            return;
        const int32_t win = d2_GetFormWindow(formNamed("CHOOSEPROFESSION"), 0);
        const D2Window* w = d2_Win(win);
        // Classes 8, 9, 10 and 12 aren't looked for; the eleven listed must add up to eleven
        // pictures.
        for (int c : {1, 2, 3, 4, 5, 6, 7, 11, 13, 14, 15})
            shapes += int32_t(withGraphic(win, GFX_CLASS_BASE + c).size());
        // The eighth entry (class 11) in its place: column 1, row 2.
        const int32_t eleven = withGraphic(win, GFX_CLASS_BASE + 11).at(0);
        // The entries run in three columns: index 7 gives column 7 % 3 = 1 and row 7 / 3 = 2, both
        // counted from 0.
        EXPECT_EQ(d2_Obj(eleven)->x - w->x, 196);
        EXPECT_EQ(d2_Obj(eleven)->y - w->y, 240);
        tooltip = d2_Obj(withGraphic(win, GFX_CLASS_BASE + 1).at(0))->caption;
        pressOnObject(eleven);
    };
    EXPECT_EQ(menu_FillProfessionList(0xc6), 1);
    EXPECT_EQ(shapes, 11);
    EXPECT_EQ(tooltip, "Patrizier") << "the class name is the tooltip";
    EXPECT_EQ(main_NewPlayer.profession, gm_GetBerufCode(11, 1));
    EXPECT_EQ(gm_GetBeruf(main_NewPlayer.profession), 11);
}

// A bar counts whole steps of 21: two steps make a full pip and an odd one left over a half pip.
// So 41 is one step and one half pip, while 147 is seven steps, three full pips and a half.
TEST_F(Screens, BarsHaveHalfPipsForOddSteps)
{
    const int32_t win = d2_CreateWindow(10, 10, 300, 100, D2W_TEXT);
    // sv_DrawBar is given no window and draws into the current one, so this has to be set before
    // the first bar.
    d2_CurrentWindow = win;
    const struct {
        int32_t value;
        int full, half;
    } cases[] = {{0, 0, 0}, {20, 0, 0}, {41, 0, 1}, {42, 1, 0}, {126, 3, 0}, {147, 3, 1}, {252, 6, 0}};
    for (const auto& c : cases) {
        // Without clearing, the pips of the earlier cases would be counted again.
        d2_ClearWindow(win, 0);
        EXPECT_EQ(sv_DrawBar(5, 7, c.value, GFX_TALENT_BAR), c.full + c.half) << c.value;
        const std::vector<int32_t> full = withGraphic(win, GFX_TALENT_BAR);
        const std::vector<int32_t> half = withGraphic(win, GFX_TALENT_BAR + 1);
        ASSERT_EQ(int(full.size()), c.full) << c.value;
        ASSERT_EQ(int(half.size()), c.half) << c.value;
        // Pips 10 wide, 2 apart; the half pip follows the last full one.
        for (int i = 0; i < c.full; ++i)
            EXPECT_EQ(d2_Obj(full[size_t(i)])->x, 10 + 5 + 12 * i) << c.value;
        if (c.half) {
            EXPECT_EQ(d2_Obj(half[0])->x, 10 + 5 + 12 * c.full) << c.value;
        }
    }
    d2_DeleteWindow(win);
}

// The wait must check for the script before it runs a frame, or a missing script would hold the
// screen up. The frame hook would have raised s_frame for any frame run.
TEST_F(Screens, WaitingForAScriptNoneHasReturnsAtOnce)
{
    s_frame = 0;
    sv_WaitScript(12345);
    sv_WaitScript(-1);
    EXPECT_EQ(s_frame, 0) << "no frame ran";
}

}  // namespace
