// The talent screen and the model choice over scripted frames: a talent group
// picked twice, the confirm line only at an empty pool, the bars' rows, and
// the model list's wrap at index 0.
#include <gtest/gtest.h>

#include <cstring>

#include "app/menus_player.h"
#include "app/new_player.h"
#include "base/input.h"
#include "tests/players/players_env.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_digest.h"
#include "world/gm_looks.h"

namespace {


// Fixture for the talent and model screens. Both read and write the globals main_NewPlayer and
// menu_TalentPicks, so each test starts from a cleared record.
class FamilyChoice : public PlayersEnv {
protected:
    void SetUp() override
    {
        PlayersEnv::SetUp();
        std::memset(&main_NewPlayer, 0, sizeof main_NewPlayer);
        std::memset(&menu_TalentPicks, 0, sizeof menu_TalentPicks);
        // Zero is a valid talent index, so after the memset an unset pick must be marked with -1
        // or it would count as a chosen talent.
        for (int32_t& p : menu_TalentPicks.picks)
            p = -1;
    }
    static int32_t talentWindow() { return d2_GetFormWindow(formNamed("choosecharacter_talent"), 1); }
    // Clicks the middle of an object. Object positions are already screen positions, so no window
    // offset is added. A failed ASSERT returns from this helper only; the frame script that called
    // it goes on.
    static void pressOnObject(int32_t object)
    {
        const D2Object* o = d2_Obj(object);
        ASSERT_NE(o, nullptr);
        clickAt(o->x + o->w / 2, o->y + o->h / 2);
    }
    // The talent window's confirm line (its text button), -1 none.
    static int32_t confirmLine()
    {
        const std::vector<int32_t> b = buttons(talentWindow());
        return b.empty() ? -1 : b.back();
    }
};

// Each parent's pick gives 63 points, so craft from both starts at 63 + 63 = 126, the cap. The
// pool holds another 126, which six plus clicks of 21 move to negotiation; only then does the
// confirm line close the screen.
TEST_F(FamilyChoice, OneGroupTwiceGives126AndTheConfirmWaitsForAnEmptyPool)
{
    menu_TalentPicks.picks[PICK_FATHER] = TALENT_CRAFT;
    menu_TalentPicks.picks[PICK_MOTHER] = TALENT_CRAFT;
    const uint64_t digest = gm_Digest();
    // The form is gone once menu_ChooseTalents returns, so the script stores what it sees here and
    // the checks follow after the call. checked stays false if frame 4 never found the talent
    // window.
    struct Seen {
        bool checked = false, confirmDisabled = false, craftPlusDisabled = false, craftMinusDisabled = false;
        int32_t pipYs[5] = {};
        int32_t craftPips = 0, poolPips = 0;
    } seen;
    // Frame 4: read the first build; click the (disabled) confirm line, then
    // six times plus on negotiation, then the confirm line.
    s_frameScript = [&](int f) {
        const int32_t win = talentWindow();
        if (f == 4) {
            const D2Window* w = d2_Win(win);
            ASSERT_NE(w, nullptr);
            seen.checked = true;
            const int32_t confirm = confirmLine();
            seen.confirmDisabled = confirm >= 0 && d2_Obj(confirm)->disabled;
            const std::vector<int32_t> plus = withGraphic(win, GFX_TALENT_PLUS);
            const std::vector<int32_t> minus = withGraphic(win, GFX_TALENT_MINUS);
            ASSERT_EQ(plus.size(), 5u);
            ASSERT_EQ(minus.size(), 5u);
            seen.craftPlusDisabled = d2_Obj(plus[TALENT_CRAFT])->disabled;
            seen.craftMinusDisabled = d2_Obj(minus[TALENT_CRAFT])->disabled;
            for (int i = 0; i < 5; ++i)
                seen.pipYs[i] = d2_Obj(plus[i])->y - w->y;
            for (int32_t pip : withGraphic(win, GFX_TALENT_BAR)) {
                const int32_t y = d2_Obj(pip)->y - w->y;
                // The row of a talent is 28 + 37 * index below the window's top, so craft (index
                // 1) has its pips at 65. The pool's bar sits at 236, which is no talent's row.
                seen.craftPips += y == 28 + 37 * TALENT_CRAFT ? 1 : 0;
                seen.poolPips += y == 236 ? 1 : 0;
            }
            pressOnObject(confirm);
        }
        // Clicks in frames 8, 12, 16, 20, 24 and 28, six in all. The plus button is looked up
        // again for each click, so a window rebuilt in between is still hit.
        if (f >= 8 && f < 8 + 6 * 4 && (f - 8) % 4 == 0)
            pressOnObject(withGraphic(win, GFX_TALENT_PLUS)[TALENT_NEGOTIATION]);
        if (f == 40)
            pressOnObject(confirmLine());
    };
    EXPECT_EQ(menu_ChooseTalents(), 1);
    ASSERT_TRUE(seen.checked);
    EXPECT_TRUE(seen.confirmDisabled) << "the confirm line is off while points are left";
    EXPECT_TRUE(seen.craftPlusDisabled) << "a talent at 126 takes no more";
    EXPECT_TRUE(seen.craftMinusDisabled) << "a talent at its minimum gives nothing back";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(seen.pipYs[i], 28 + 37 * i) << "row of talent " << i;
    EXPECT_EQ(seen.craftPips, 3) << "126 is three full pips";
    EXPECT_EQ(seen.poolPips, 3) << "the pool of 126";
    // Had the click of frame 4 been accepted, the screen would have closed long before the second
    // confirm click in frame 40.
    EXPECT_GT(s_frame, 40) << "the first confirm click did nothing";
    const uint8_t want[5] = {126, 126, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(main_NewPlayer.talents[i], want[i]) << "talent " << i;
        EXPECT_EQ(menu_TalentPicks.values[i], want[i]) << "talent " << i;
    }
    // The same talent gives a different profession code to the father than to the mother.
    EXPECT_EQ(main_NewPlayer.fatherProfession, 49);
    EXPECT_EQ(main_NewPlayer.motherProfession, 37);
    EXPECT_EQ(formNamed("choosecharacter_talent"), 0) << "the form is closed";
    EXPECT_EQ(gm_Digest(), digest);
}

// SetUp zeroed the record, so zeros after the right click show that the screen copies talents and
// parents' professions into it only on confirm.
TEST_F(FamilyChoice, RightClickLeavesTheTalentsUntouched)
{
    menu_TalentPicks.picks[PICK_FATHER] = TALENT_COMBAT;
    menu_TalentPicks.picks[PICK_MOTHER] = TALENT_STEALTH;
    s_frameScript = [](int f) {
        if (f == 4)
            rightClick();
    };
    EXPECT_EQ(menu_ChooseTalents(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(main_NewPlayer.talents[i], 0);
    EXPECT_EQ(main_NewPlayer.fatherProfession, 0);
}

TEST_F(FamilyChoice, KeypadMinusAtIndexZeroShowsFifteen)
{
    // One run of the model list: the keys are pressed in order, then Enter takes the model shown.
    // No keys means the starting model is taken.
    struct Case {
        uint8_t sex;
        int profession;
        std::vector<uint32_t> keys;
        const char* model;
    };
    // Code 31 is of line 16, which starts the list at index 0; code 46 of line 1.
    const Case cases[] = {
        {0, 31, {}, "patrizier_MANN2"},
        {0, 31, {KEY_NUM_MINUS}, "schneider3_DICKER"},
        {1, 31, {KEY_NUM_MINUS}, "schneiderin3_FRAU"},
        {1, 46, {KEY_NUM_PLUS, KEY_NUM_PLUS}, "handwerkerin_FRAU"},
        {0, 46, {KEY_NUM_MINUS, KEY_NUM_MINUS, KEY_NUM_PLUS}, "patrizier_MANN2"},
    };
    for (const Case& c : cases) {
        main_NewPlayer.sex = c.sex;
        // The script counts from frame 1 in each run, and the frame limit of the environment is
        // counted from here too.
        s_frame = 0;
        s_frameScript = [&c](int f) {
            // Key i goes out in frame 3 * i, and Enter three frames after the last one: with two
            // keys that is frames 3, 6 and 9. Index 0 is skipped because frame 0 never comes.
            const size_t i = size_t(f / 3);
            if (f % 3 == 0 && i >= 1 && i <= c.keys.size())
                key(c.keys[i - 1]);
            if (f == int(3 * (c.keys.size() + 1)))
                key(KEY_ENTER);
        };
        EXPECT_EQ(menu_ChooseModel(c.profession), 1);
        EXPECT_STREQ(main_NewPlayer.model, c.model);
        EXPECT_EQ(int32_t(main_NewPlayer.headIcons[2]), gm_GetHeadIcon(c.model) + 1593);
    }
    // Counts over all object slots after the five runs, so a confirm shape left behind by any one
    // of them is found.
    int shapes = 0;
    for (int32_t i = 0; i <= D2_LAST_OBJECT; ++i)
        if (const D2Object* o = d2_Obj(i); o && o->inUse && (o->graphic == GFX_MODEL_CONFIRM))
            ++shapes;
    EXPECT_EQ(shapes, 0) << "the shapes are deleted";
}

}  // namespace
