// The player data form over scripted frames: back in the first step, the whole
// form with a name edited, and settings of game.INI out of range.
#include <gtest/gtest.h>

#include <cstring>

#include "app/menus_player.h"
#include "app/new_player.h"
#include "base/input.h"
#include "tests/base_io/log_capture.h"
#include "tests/players/players_env.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_digest.h"

namespace {

constexpr uint32_t kFormFlags = 0xc6;

// Fixture for the player data form, which starts from the [Network] keys and fills main_NewPlayer.
// The record is cleared first so that its age stays 0 until the form is completed.
class PlayerForm : public PlayersEnv {
protected:
    void SetUp() override
    {
        PlayersEnv::SetUp();
        std::memset(&main_NewPlayer, 0, sizeof main_NewPlayer);
    }
    // Window 0 holds the step marks, so the fields of step n are in window n + 1: sex (step 2) in
    // window 3, faith in 4 and the crests in 5.
    static int32_t formWindow(int n) { return d2_GetFormWindow(formNamed("CHOOSEPLAYER"), n); }
    static void pressOnObject(int32_t object)
    {
        const D2Object* o = d2_Obj(object);
        ASSERT_NE(o, nullptr);
        clickAt(o->x + o->w / 2, o->y + o->h / 2);
    }
};

// Leaving early still copies the settings into the record and writes the keys back, but it doesn't
// complete the record: the age, 18 after a full run, stays 0. Wappen 5 becomes graphic 1434 + 5 =
// 1439.
TEST_F(PlayerForm, BackInTheFirstStepGivesZeroAndStillWritesTheKeys)
{
    writeIni("[Network]\nName=Anna\nFamilienname=Brandt\nWappen=5\nGeschlecht=1\nGlauben=1\n");
    const uint64_t digest = gm_Digest();
    s_frameScript = [](int f) {
        if (f == 3)
            key(KEY_ESCAPE);
    };
    EXPECT_EQ(menu_ChoosePlayer(kFormFlags, 0), 0);
    EXPECT_LE(s_frame, 5) << "Escape in step 0 leaves at once";
    EXPECT_EQ(main_NewPlayer.age, 0) << "the form was not completed";
    EXPECT_STREQ(main_NewPlayer.firstName, "Anna");
    EXPECT_EQ(int32_t(main_NewPlayer.crest), 1439);
    EXPECT_EQ(iniValue("Name"), "Anna");
    EXPECT_EQ(iniValue("Familienname"), "Brandt");
    EXPECT_EQ(iniValue("Wappen"), "5");
    EXPECT_EQ(iniValue("Geschlecht"), "1");
    EXPECT_EQ(iniValue("Glauben"), "1");
    EXPECT_EQ(formNamed("CHOOSEPLAYER"), 0) << "the form is closed";
    EXPECT_EQ(gm_Digest(), digest) << "the form changes no shared state";
}

// Goes through all five steps with one step back in between. The ini gives no sex, faith or crest,
// so those start at 0, and the values checked at the end show what the clicks changed.
TEST_F(PlayerForm, FiveStepsFillTheRecordAndTheKeys)
{
    writeIni("[Network]\nName=Annax\nFamilienname=Brandt\n");
    // Step 0: the name field has the focus; a backspace and Enter store it.
    // Step 1: Enter. Step 2: the second sex button although the first shows.
    // Step 3: a right click goes back to step 2, then the sex again and the
    // first faith button. Step 4: crest 3.
    s_frameScript = [this](int f) {
        switch (f) {
        case 3: key(KEY_BACKSPACE); break;
        case 5: key(KEY_ENTER); break;
        case 7: key(KEY_ENTER); break;
        case 9: pressOnObject(buttons(formWindow(3))[1]); break;
        // The right click in step 3 only goes one step back, unlike Escape in step 0, which leaves
        // the form.
        case 12: rightClick(); break;
        case 15: pressOnObject(buttons(formWindow(3))[1]); break;
        case 18: pressOnObject(buttons(formWindow(4))[0]); break;
        case 21: pressOnObject(withGraphic(formWindow(5), 1437).at(0)); break;
        }
        // The click sent in frame 9 hasn't moved the marks yet, so the form still shows step 2
        // here.
        if (f == 10) {
            // In step 2 the marks 0 to 2 of window 0 show.
            const int32_t form = formNamed("CHOOSEPLAYER");
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(d2_Obj(d2_GetWinObject(form, 0, i))->hidden, i <= 2 ? 0 : 1) << "step mark " << i;
        }
    };
    EXPECT_EQ(menu_ChoosePlayer(kFormFlags, 0), 1);
    EXPECT_STREQ(main_NewPlayer.firstName, "Anna");
    EXPECT_STREQ(main_NewPlayer.familyName, "Brandt");
    EXPECT_EQ(main_NewPlayer.sex, 1);
    EXPECT_EQ(main_NewPlayer.faith, 0);
    // The record holds the graphic number, 1434 + 3, while the key Wappen holds the plain index 3.
    EXPECT_EQ(int32_t(main_NewPlayer.crest), 1437);
    EXPECT_EQ(main_NewPlayer.age, 18);
    EXPECT_EQ(main_NewPlayer.fatherProfession, 0);
    EXPECT_EQ(iniValue("Name"), "Anna");
    EXPECT_EQ(iniValue("Wappen"), "3");
    EXPECT_EQ(iniValue("Geschlecht"), "1");
    EXPECT_EQ(iniValue("Glauben"), "0");
}

// Only the setting out of range falls back to 0; the others in the same ini keep their values.
// Crest 7 is the last valid one and gives 1434 + 7 = 1441, while 8 and -1 both give 1434.
TEST_F(PlayerForm, SettingsOutOfRangeTakeZeroWithALogLine)
{
    struct Case {
        const char* ini;
        const char* key;
        int32_t crest;
        uint8_t sex, faith;
    };
    const Case cases[] = {
        {"[Network]\nWappen=8\n", "Wappen", 1434, 0, 0},
        {"[Network]\nWappen=-1\nGeschlecht=1\n", "Wappen", 1434, 1, 0},
        {"[Network]\nGeschlecht=2\nWappen=7\n", "Geschlecht", 1441, 0, 0},
        {"[Network]\nGlauben=255\n", "Glauben", 1434, 0, 0},
    };
    // s_frame runs on through the four cases, so Escape is repeated every fourth frame (3, 7, 11
    // and so on) and each run gets its own.
    s_frameScript = [](int f) {
        if (f % 4 == 3)
            key(KEY_ESCAPE);
    };
    // The record isn't cleared between the cases, so the form has to set each field again: sex 1
    // from the second case must be back at 0 in the third.
    for (const Case& c : cases) {
        writeIni(c.ini);
        logcap_Take();
        EXPECT_EQ(menu_ChoosePlayer(kFormFlags, 0), 0) << c.ini;
        EXPECT_TRUE(logcap_Has(c.key)) << "a log line names " << c.key;
        EXPECT_EQ(int32_t(main_NewPlayer.crest), c.crest) << c.ini;
        EXPECT_EQ(main_NewPlayer.sex, c.sex) << c.ini;
        EXPECT_EQ(main_NewPlayer.faith, c.faith) << c.ini;
        EXPECT_EQ(iniValue(c.key), "0") << "the clamped value is written back";
        EXPECT_STREQ(main_NewPlayer.firstName, "Vorname") << "the default name";
    }
}

}  // namespace
