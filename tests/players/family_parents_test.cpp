// The family choice in a small player-choice scene (universe 1 with the nine
// figure dummies, the family dummies and the player dummy, box bodies for the
// models) over scripted frames: the parents' picks by sex, the chain of
// talents, profession and model, and what the choice leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/menus_player.h"
#include "app/new_player.h"
#include "app/spine.h"
#include "base/input.h"
#include "characters/ch_action.h"
#include "hud/hud_box.h"
#include "characters/ch_character.h"
#include "tests/d3anim/anim_fixture.h"
#include "tests/players/players_env.h"
#include "tests/support/d3_settings.h"
#include "town/sv_players_hooks.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_view.h"
#include "world/gm_digest.h"

namespace {


// The first nine entries pair by index with the first nine of kModels, which the position check
// relies on. Keep both lists in the same order.
const char* const kDummies[] = {
    "dummy_NACHT_UND_NEBEL_MANN", "dummy_NACHT_UND_NEBEL_FRAU", "dummy_HANDWERKSKUNST_MANN",
    "dummy_HANDWERKSKUNST_FRAU",  "dummy_KAMPF_MANN",           "dummy_VERHANDELN_MANN",
    "dummy_VERHANDELN_FRAU",      "dummy_RHETORIK_MANN",        "dummy_RHETORIK_FRAU",
    "dummy_VATER",                "dummy_MUTTER",               "dummy_SPIELER",
};
// The first nine are the figures to pick as parents. The last two stand at no figure dummy; they
// give bodies to the model choice at the end of the chain.
const char* const kModels[] = {
    "dieb_MANN2", "zigeunerin_FRAU", "handwerker_MANN", "handwerkerin2_FRAU", "offizier_SOLDAT",
    "buerger3_DICKER", "buergerin2_FRAU", "priester_KUTTE", "buergerin_FRAU", "patrizier_MANN2", "wirt_DICKER",
};

// The object the next poll reports as clicked. A frame script sets it in place of a real mouse
// pick on the 3D view.
D3SceneObject* s_click = nullptr;
// Hands the click over once and clears it, so one scripted click can't be taken as both the
// father's and the mother's pick.
D3SceneObject* clickedObject()
{
    D3SceneObject* o = s_click;
    s_click = nullptr;
    return o;
}

std::vector<std::string> s_hoverTexts;
// Only the text is kept, since the tests count the calls. It must not be null, because a
// std::string is built from it.
void registerStatusText(D3SceneObject*, const char* text, int)
{
    s_hoverTexts.push_back(text);
}

class FamilyParents : public PlayersEnv {
protected:
    // Order matters: the engine comes up before the characters, and the dummies are linked into
    // universe 1 while it is selected. Universe 0 is selected again at the end, so the choice has
    // to switch to the scene itself.
    void SetUp() override
    {
        PlayersEnv::SetUp();
        D3Settings s = d3set_Windowed(640, 480, 256, 1);
        ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
        d3_CreateCameras();
        ASSERT_EQ(ch_Open(), 1);
        for (const char* m : kModels)
            anim_Box(m, {-10, 0, -5}, {10, 60, 5});
        ASSERT_EQ(d3_SelectUniverse(1, 1), 1);
        d3_CreateCameras();
        // Twelve dummies in a row at z 300, from x -400 in steps of 70 up to 370. The test of the
        // figures' places computes with the same numbers.
        float x = -400;
        for (const char* name : kDummies) {
            D3SceneObject* d = d3_SpawnObject(D3_GROUP, name);
            ASSERT_NE(d, nullptr);
            const D3Vector at = {x, 0, 300};
            d3_SetPosition(d, &at);
            d3_LinkObject(d);
            x += 70;
        }
        d3_SelectUniverse(0, 1);
        sv_PlayersHooks.clickedObject = clickedObject;
        sv_PlayersHooks.registerStatusText = registerStatusText;
        s_click = nullptr;
        // The hover texts and the pending click are file-wide and would otherwise carry over from
        // the test before.
        s_hoverTexts.clear();
        std::memset(&main_NewPlayer, 0, sizeof main_NewPlayer);
    }
    // Undoes SetUp backwards: the hooks go first, then the characters, whose bodies are engine
    // objects, then the engine, and the base environment last.
    void TearDown() override
    {
        sv_PlayersHooks = SvPlayersHooks{};
        ch_Close();
        d3_SelectUniverse(0, 1);
        d3_Exit();
        PlayersEnv::TearDown();
    }
    // The body of the figure made of the model, null none.
    static D3SceneObject* figure(const char* model)
    {
        // Goes through all character slots and takes the first with a body and this type name.
        // Before the figures exist it gives null, which as s_click means no click.
        for (int i = 0; i < CH_MAX_CHARACTERS; ++i)
            if (ChCharacter* c = ch_Get(i); c && c->body && std::strcmp(c->typeName, model) == 0)
                return c->body;
        return nullptr;
    }
    static void pressOnObject(int32_t object)
    {
        const D2Object* o = d2_Obj(object);
        ASSERT_NE(o, nullptr);
        clickAt(o->x + o->w / 2, o->y + o->h / 2);
    }
};

// A pick is taken only if the figure's sex fits the parent asked for. After two refusals the thief
// gives the father stealth and the craftswoman gives the mother craft; leaving the talent screen
// then ends the whole choice with 0.
TEST_F(FamilyParents, NoFemaleFatherNoMaleMotherAndTheTalentScreenLeaves)
{
    const uint64_t digest = gm_Digest();
    // The new-game chain's waiting box, which the family choice closes.
    menu_WaitBoxForm = hud_WaitBox(TT_NO_BUTTON, 0);
    ASSERT_GT(menu_WaitBoxForm, 0);
    bool boxClosed = false;
    // The -1 start values tell a frame 3 that never ran from one that found no figures.
    int figuresSeen = -1, universeSeen = -1, figuresAtTheirDummies = -1;
    // Frames 4 to 16: a woman as father (refused), the thief as father, a man
    // as mother (refused), the craftswoman as mother; then the talent screen,
    // left by a right click.
    s_frameScript = [&](int f) {
        // Read before the first click, while all nine figures still stand and the choice is
        // waiting for the father.
        if (f == 3) {
            boxClosed = formNamed("Messagebox") == 0;
            figuresSeen = ch_Count(1, 1);
            universeSeen = d3_CurrentUniverse;
            // The dummies stand 70 apart from x -400 at z 300; figure i at dummy i.
            figuresAtTheirDummies = 0;
            for (int i = 0; i < 9; ++i)
                if (const D3SceneObject* b = figure(kModels[i]))
                    figuresAtTheirDummies += std::fabs(b->position.x - (-400.0f + 70.0f * float(i))) < 0.01f &&
                                             std::fabs(b->position.z - 300.0f) < 0.01f;
        }
        if (f == 4)
            s_click = figure("zigeunerin_FRAU");
        if (f == 7)
            s_click = figure("dieb_MANN2");
        if (f == 10)
            s_click = figure("offizier_SOLDAT");
        if (f == 13)
            s_click = figure("handwerkerin2_FRAU");
        // The right click waits for the talent form, so it can't cancel the choice of parents
        // instead. It repeats every fifth frame until that form is gone.
        if (f > 16 && formNamed("choosecharacter_talent") && f % 5 == 0)
            rightClick();
    };
    EXPECT_EQ(menu_ChooseParents(0), 0);
    EXPECT_EQ(figuresSeen, 9) << "nine figures stand in the scene";
    EXPECT_EQ(figuresAtTheirDummies, 9) << "each figure stands at its dummy";
    EXPECT_TRUE(boxClosed) << "the waiting box is closed";
    EXPECT_EQ(menu_WaitBoxForm, 0);
    EXPECT_EQ(universeSeen, 1);
    // The count covers the whole run with both picks, so a figure's text is registered once and
    // not again for the mother.
    EXPECT_EQ(s_hoverTexts.size(), 9u) << "each figure has its hover text";
    EXPECT_EQ(menu_TalentPicks.picks[PICK_FATHER], TALENT_STEALTH) << "the woman was no father";
    EXPECT_EQ(menu_TalentPicks.picks[PICK_MOTHER], TALENT_CRAFT) << "the officer was no mother";
    for (int i = 0; i < PICK_FATHER; ++i)
        EXPECT_EQ(menu_TalentPicks.picks[i], -1) << "grandparents are not chosen";
    EXPECT_EQ(ch_Count(-1, 1), 0) << "the figures are deleted";
    EXPECT_EQ(formNamed("CHOOSECITY_HEADER"), 0);
    EXPECT_EQ(formNamed("choosecharacter_talent"), 0);
    EXPECT_EQ(gm_Digest(), digest);
}

// Without its dummy a figure is skipped and the other eight are still placed, so the choice stays
// usable. menu_PlaceFigure answers an unknown dummy with null, even for a model that exists.
TEST_F(FamilyParents, AMissingDummyLeavesItsFigureOut)
{
    // The dummy lives in universe 1, so that has to be selected for the removal. Afterwards
    // universe 0 is current again, as SetUp left it.
    ASSERT_EQ(d3_SelectUniverse(1, 1), 1);
    ASSERT_EQ(d3_RemoveObject(d3_FindObject(nullptr, D3M_GROUP, nullptr, "dummy_KAMPF_MANN")), 1);
    d3_SelectUniverse(0, 1);
    EXPECT_EQ(menu_PlaceFigure("dummy_NONE", "dieb_MANN2", 0), nullptr);
    int figures = -1;
    s_frameScript = [&](int f) {
        if (f == 3) {
            figures = ch_Count(1, 1);
            rightClick();
        }
    };
    EXPECT_EQ(menu_ChooseParents(0), 0) << "a right click leaves the choice";
    EXPECT_EQ(figures, 8);
    EXPECT_EQ(ch_Count(-1, 1), 0);
}

// Runs parents, talents, profession and model in one call. The script acts on whichever screen is
// open rather than on fixed frames, so a screen may take longer to appear without breaking the
// test.
TEST_F(FamilyParents, TheWholeChainFillsTheRecord)
{
    main_NewPlayer.sex = 0;
    int cooldown = 0, stepped = 0;
    s_frameScript = [&](int f) {
        if (f == 4)
            s_click = figure("buerger3_DICKER");
        if (f == 7)
            s_click = figure("buergerin_FRAU");
        // From frame 10 on the script acts every third frame (10, 13, 16 and so on), which leaves
        // each click time to take effect. Frames before 10 don't touch the cooldown.
        if (f < 10 || --cooldown > 0)
            return;
        cooldown = 3;
        if (int32_t form = formNamed("choosecharacter_talent")) {
            const int32_t win = d2_GetFormWindow(form, 1);
            const std::vector<int32_t> plus = withGraphic(win, GFX_TALENT_PLUS);
            const std::vector<int32_t> lines = buttons(win);
            // Combat is raised until its plus button is disabled, which is after six steps of 21,
            // when it holds 126 and the pool is empty. The last text button, the confirm line, is
            // pressed only then.
            if (plus.size() == 5 && !d2_Obj(plus[TALENT_COMBAT])->disabled)
                pressOnObject(plus[TALENT_COMBAT]);
            else if (!lines.empty())
                pressOnObject(lines.back());
        } else if (int32_t list = formNamed("CHOOSEPROFESSION")) {
            // Picks class 1. at(0) throws if the list doesn't show that class, so the test fails
            // there instead of clicking on a stray object.
            pressOnObject(withGraphic(d2_GetFormWindow(list, 0), GFX_CLASS_BASE + 1).at(0));
        } else {
            // The model choice: one step back (the shown figure leaves first), then confirm.
            key(stepped++ == 0 ? KEY_NUM_MINUS : KEY_ENTER);
        }
    };
    EXPECT_EQ(menu_ChooseParents(0), 1);
    // 63 for negotiation comes from the father, 63 for rhetoric from the mother, and the 126 for
    // combat is the whole pool.
    const uint8_t want[5] = {63, 0, 0, 126, 63};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(main_NewPlayer.talents[i], want[i]) << "talent " << i;
    EXPECT_EQ(main_NewPlayer.fatherProfession, 28);
    EXPECT_EQ(main_NewPlayer.motherProfession, 73);
    EXPECT_EQ(main_NewPlayer.profession, 51) << "line 1, grade 1";
    EXPECT_STREQ(main_NewPlayer.model, "patrizier_MANN2") << "line 1 starts the list at index 1, one back is 0";
    EXPECT_GE(stepped, 2);
    EXPECT_EQ(ch_Count(-1, 1), 0) << "no figure is left";
}

}  // namespace
