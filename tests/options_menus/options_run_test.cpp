// The options menu and the option screens run in the opened client: the sound
// screen's preview and its cancel or confirm through the options menu, the
// colour screen's ramp from the graphics screen, the game screen's speed, the
// end text's pace and start below the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/options.h"
#include "app/options_screens.h"
#include "app/spine.h"
#include "app/spine_pending.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "hud/hud_keys.h"
#include "tests/options_menus/options_env.h"
#include "tests/support/command_layer.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"

namespace {

using OptionScreensRun = OptionsEnv;

// Marks slider n of window 1 as being dragged in this frame. Unlike opte_Click it sets the held
// button, not the fresh press; the preview tests pair it with opte_Slide, which moves the value
// alone.
void hold(int32_t form, int n)
{
    d2_ClickedObject = d2_Obj(d2_GetWinObject(form, 1, n));
    in_Mouse.lheld = 1;
}

// Runs the same path twice, first cancelled and then confirmed: the menu opens the sound screen,
// frame one moves two sliders, frame two reads the preview and presses a button, and the menu is
// then left.
TEST_F(OptionScreensRun, SoundScreenFromTheMenuPreviewsThenCancelsOrStores)
{
    ASSERT_TRUE(open({}));
    for (const bool confirm : {false, true}) {
        // Set anew for each pass, so that both start from the same volumes whatever the pass
        // before stored.
        opt_Settings.master_vol = 100;
        opt_Settings.sfx_vol = 80;
        opt_Settings.msx_vol = 60;
        opt_ApplySoundVolumes();
        const int stored = opt_Derived.sampleVolume;
        int preview = -1, soundFrames = 0, menuOpen = -1;
        bool wentToSound = false;
        drive([&](int) {
            // The sound form is looked for first, and the return below keeps the menu branch from
            // clicking while that screen is up.
            if (const int32_t sound = opte_Form("menu\\options_sfx")) {
                ++soundFrames;
                if (soundFrames == 1) {
                    // The stored values show on the sliders.
                    EXPECT_EQ(d2_GetObjectValue(d2_GetWinObject(sound, 1, 1)), 80);
                    opte_Slide(sound, 0, 127);
                    opte_Slide(sound, 1, 127);
                    hold(sound, 1);
                } else if (soundFrames == 2) {
                    // The script runs before the screen handles the frame, so the effect of the
                    // first frame's drag can be read no earlier than here.
                    preview = opt_Derived.sampleVolume;
                    opte_Click(sound, 3, confirm ? 0 : 1);
                }
                return;
            }
            const int32_t menu = opte_Form("menu\\options");
            if (!menu)
                return;
            menuOpen = opt_MenuOpen;
            // The first menu frame presses object 4 and later ones object 6, so the menu is left
            // once the sound screen has closed.
            opte_Click(menu, 0, wentToSound ? 6 : 4);      // sound, then back
            wentToSound = true;
        });
        opt_OptionsMenu();
        const char* what = confirm ? "confirmed" : "cancelled";
        EXPECT_EQ(soundFrames, 2) << what;
        // 127 x 1.27 is about 161, which the clamp brings down to 127.
        EXPECT_EQ(preview, 127) << what << ": master 127 x 0.01 on effects 127 clamped";
        EXPECT_EQ(menuOpen, 1);
        EXPECT_EQ(opt_MenuOpen, 0);
        if (confirm) {
            EXPECT_EQ(opt_Settings.sfx_vol, 127);
            EXPECT_EQ(opt_Settings.master_vol, 127);
            EXPECT_EQ(opt_Settings.msx_vol, 60) << "an untouched slider keeps its value";
            // Derived again from the settings, so the next check rests on what was stored and not
            // on a preview left behind.
            opt_ApplySoundVolumes();
            EXPECT_NE(opt_Derived.sampleVolume, stored);
        } else {
            EXPECT_EQ(opt_Settings.sfx_vol, 80) << "a cancel stores nothing";
            EXPECT_EQ(opt_Derived.sampleVolume, stored) << "a cancel brings the stored volume back";
        }
    }
}

// Opens the colour screen from the graphics screen, moves the first brightness slider and compares
// the nine ramp values after a cancel and after a confirm.
TEST_F(OptionScreensRun, GammaFromTheGraphicsScreenRestoresTheRampOnCancel)
{
    ASSERT_TRUE(open({}));
    for (const bool confirm : {false, true}) {
        OptionSettings& s = opt_Settings;
        s.brightness_r = s.brightness_g = s.brightness_b = 0.2f;
        s.contrast_r = s.contrast_g = s.contrast_b = s.contrast_a = 1.0f;
        s.gamma_r = s.gamma_g = s.gamma_b = s.gamma_a = 1.0f;
        // This enters the ramp as 50 in the sum checked below: at the start (20 + 50) x (50 + 50)
        // x 0.0001 - 0.5 = 0.2.
        s.brightness_a = 0.5f;
        opt_ApplyGfxSettings();
        // Taken after the settings are applied, so a cancel is held against the ramp these
        // settings really give.
        float stored[9];
        std::memcpy(stored, opt_Derived.gamma, sizeof stored);
        float preview = -9;
        int gammaFrames = 0, gfxFrames = 0;
        drive([&](int) {
            if (const int32_t gamma = opte_Form("menu\\options_advance_gfx")) {
                ++gammaFrames;
                if (gammaFrames == 1) {
                    // The slider works in hundredths: 0.2 shows as 20, and the 30 set next stands
                    // for 0.3.
                    EXPECT_EQ(d2_GetObjectValue(d2_GetWinObject(gamma, 1, 0)), 20);
                    opte_Slide(gamma, 0, 30);
                    hold(gamma, 0);
                } else if (gammaFrames == 2) {
                    preview = opt_Derived.gamma[0];
                    opte_Click(gamma, 3, confirm ? 0 : 1);
                }
                return;
            }
            // The graphics screen is cancelled in both passes, so the confirmed pass also shows
            // that colours accepted in the inner screen outlast a cancel of the outer one.
            if (const int32_t gfx = opte_Form("menu\\options_gfx"))
                opte_Click(gfx, 3, ++gfxFrames == 1 ? 2 : 1);     // the gamma button, then cancel
        });
        opt_GfxMenu();
        const char* what = confirm ? "confirmed" : "cancelled";
        EXPECT_EQ(gammaFrames, 2) << what;
        EXPECT_EQ(gfxFrames, 2) << what;
        // Worked through, 80 x 100 x 0.0001 = 0.8, less 0.5 gives 0.3.
        EXPECT_NEAR(preview, 0.3f, 1e-4) << "(30 + 50) x (50 + 50) x 0.0001 - 0.5";
        EXPECT_EQ(main_Spine.sessionStop, 0) << "the resolution stayed";
        if (confirm) {
            EXPECT_NEAR(s.brightness_r, 0.3f, 1e-4);
            EXPECT_NEAR(s.contrast_a, 1.0f, 1e-4) << "untouched sliders keep their values";
            EXPECT_NEAR(opt_Derived.gamma[0], preview, 1e-4);
        } else {
            EXPECT_NEAR(s.brightness_r, 0.2f, 1e-4);
            for (int i = 0; i < 9; ++i)
                EXPECT_FLOAT_EQ(opt_Derived.gamma[i], stored[i]) << "channel value " << i;
        }
    }
}

// Moves the speed slider in the first frame and presses confirm or cancel in the second. No drag
// is held here, so the stored value must come from the slider itself when the screen is confirmed.
TEST_F(OptionScreensRun, GameScreenStoresTheSpeedOnlyOnConfirm)
{
    ASSERT_TRUE(open({}));
    for (const bool confirm : {false, true}) {
        opt_Settings.speed = 80;
        opt_Settings.mouse_speed = 200;
        opt_Settings.invert_mouse = 1;
        int frames = 0;
        drive([&](int) {
            const int32_t game = opte_Form("menu\\options_game");
            if (!game)
                return;
            if (++frames == 1) {
                EXPECT_EQ(d2_GetObjectValue(d2_GetWinObject(game, 1, 1)), 200) << "the mouse speed shows";
                opte_Slide(game, 0, 60);
            }
            else
                opte_Click(game, 3, confirm ? 0 : 1);
        });
        opt_GameMenu();
        EXPECT_EQ(frames, 2);
        EXPECT_EQ(opt_Settings.speed, confirm ? 60 : 80);
        EXPECT_EQ(opt_Settings.invert_mouse, confirm ? 0 : 1);
        EXPECT_EQ(opt_Settings.mouse_speed, 200);
        if (confirm) {
            // 60 x 0.00625 = 0.375, plus 0.25 gives 0.625.
            EXPECT_FLOAT_EQ(opt_Derived.gameSpeed, 60 * 0.00625f + 0.25f);
        }
    }
}

TEST_F(OptionScreensRun, EndTextStartsBelowTheScreenAndMovesAPixelPerTwoFramesAt50)
{
    ASSERT_TRUE(open({}));
    // The text table is given a bare pointer into this string, so it must not change or go away
    // until the old entry is put back.
    static std::string s_text;
    s_text.clear();
    for (int i = 0; i < 120; ++i)
        s_text += "Zeile " + std::to_string(i) + "$A";
    const char* keep = txt_Text[8196];
    txt_Text[8196] = s_text.c_str();
    int32_t start = 1, at21 = 1;
    drive([&](int frame) {
        // Pinned again in each frame, so the pace does not depend on how fast the test machine
        // runs.
        hud_FramesPerSecond.store(50.0f);
        const D2Window* w = nullptr;
        // The end text is found by its window's place and size: x 100, 600 wide and as high as the
        // screen.
        for (const D2Window& c : d2_Windows)
            if (c.inUse && c.x == 100 && c.w == 600 && c.h == MT_H)
                w = &c;
        if (!w)
            return;
        // Pending scroll is added to the scroll already done, so movement asked for but not yet
        // carried out counts too.
        if (frame == 1)
            start = w->scrollY + w->pendingY;
        // Twenty frames after the first reading, at a pixel per two frames, the text has moved 10.
        // The key set here should end the loop in this same frame, hence 21 frames in all.
        if (frame == 21) {
            at21 = w->scrollY + w->pendingY;
            in_Key = 30;
        }
    });
    opt_ShowEndScreen();
    txt_Text[8196] = keep;
    EXPECT_EQ(start, -MT_H) << "the text begins below the screen";
    EXPECT_EQ(at21, -MT_H + 10) << "ten pixels in twenty frames at 50 fps";
    EXPECT_EQ(s_frames, 21) << "a key ends it";
}

}  // namespace

namespace {

using ChatConsoleRun = OptionsEnv;

// Sends an overlong line through the console in loop-back and checks what comes back through the
// chat queue.
TEST_F(ChatConsoleRun, EnterSendsTheLineCutTo88WithItsEnd)
{
    ASSERT_TRUE(open({}));
    const std::string typed(100, 'x');
    int frames = 0;
    int32_t limit = -1;
    drive([&](int) {
        const int32_t form = opte_Form("misc\\chatconsole");
        if (!form)
            return;
        if (++frames == 1) {
            EXPECT_EQ(cm_GetChatTick(), 0u) << "opening the console closes the overlay";
        }
        // The fixture's form gives window 2 no objects of its own, so the field found here is the
        // one the console adds.
        const int32_t field = d2_GetWinObject(form, 2, 0);
        if (const D2InputIcon* icon = d2_IconOf(field))
            limit = icon->maximum;
        // All 100 characters are set at once instead of key by key, 12 more than the line may
        // carry.
        d2_SetObjectText(field, typed.c_str());
        in_Key = 28;
    });
    // The queues in loop-back: the sender's own machine shows its line.
    cm_SetNoConnection();
    cm_Reset();
    // A value other than 0 makes the check in the first frame mean something; it is set after the
    // reset so that the reset cannot disturb it.
    cm_SetChatTick(12345);
    {
        // Proves that the form loads before the console relies on it. The probe is closed again,
        // or the script could find it in place of the console's own form.
        const int32_t probe = d2_LoadForm(0, 0, "misc\\chatconsole");
        ASSERT_GT(probe, 0) << "no chat console form";
        d2_CloseForm(probe);
    }
    main_ChatConsole();
    EXPECT_EQ(frames, 1) << "Enter sends and ends the console; frames run " << s_frames;
    EXPECT_EQ(limit, MAIN_CHAT_INPUT);
    std::string chat;
    // The line returns by way of the queue, so time is moved on by hand: up to 50 steps of 8
    // ticks, stopping at the first x.
    for (int i = 0; i < 50 && chat.find('x') == std::string::npos; ++i) {
        tb_Tick.fetch_add(8);
        cmt_Step();
        chat = cm_GetChat();
    }
    const size_t at = chat.rfind("FF x");
    ASSERT_NE(at, std::string::npos) << "the line never came back: " << chat;
    // Skipping three characters, the two letters and the space, lands on the first x. The rest is
    // taken to the very end, so anything after the line's end would fail the comparison.
    const std::string line = chat.substr(at + 3);
    EXPECT_EQ(line, std::string(MAIN_CHAT_INPUT, 'x') + "$A") << "88 characters and the line's end";
}

}  // namespace
