/*
 * Runs the modal screens of the options code without a player: a test puts a function into
 * s_script, which gets the number of the running frame and sets in_Key or in_Mouse, and s_frames
 * afterwards tells how long the loop lasted. The remaining tests call the volume, gamma, chat and
 * layout functions directly and compare opt_Derived, text or window positions. The suite names are
 * all aliases of the one fixture MenusTest. Tests that need windows write their form or save files
 * first and skip themselves when d2_OpenObjects fails.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "app/options.h"
#include "app/spine.h"
#include "app/spine_pending.h"
#include "base/input.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "tests/support/form_writer.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_session.h"
#include "tests/options_menus/menus_fixture.h"
#include "tests/support/command_layer.h"
#include "town/sv_frame.h"

namespace {

using PauseAndEndText = MenusTest;
using OptionScreens = MenusTest;
using FastForward = MenusTest;
using ChatConsole = MenusTest;

TEST_F(PauseAndEndText, EscapeKeepsThePauseSpaceEndsIt)
{
    main_Spine.turnActive = 1;
    std::string status;
    s_script = [&](int frame) {
        // The status text has to be read while the pause runs, since it is empty again once
        // opt_Pause has returned. The turn is likewise inactive only inside the loop.
        if (frame == 1) {
            status = sv_GetStatusText();
            EXPECT_EQ(main_Spine.turnActive, 0);
        }
        // Key 1 is Escape and 57 the space bar. Escape on frame 2 must leave the loop running, so
        // a count of 4 proves that space ended it. The frames between put 0 back, so no key stays
        // pressed.
        in_Key = frame == 2 ? 1u : frame == 4 ? 57u : 0u;
    };
    opt_Pause();
    EXPECT_EQ(s_frames, 4) << "Escape on frame 2 did not end it";
    EXPECT_EQ(status, "Pause");
    EXPECT_STREQ(sv_GetStatusText(), "");
    EXPECT_EQ(main_Spine.turnActive, 1);
}

TEST_F(PauseAndEndText, TheTextMovesAPixelPerFourTwoOneFrames)
{
    // The limits belong to the slower pace: exactly 80 fps still gives 4 frames and exactly 30
    // gives 2, while 79.9 and 29.9 fall to the next step. A rate of 0 gives 1, so the pace never
    // reaches 0 here.
    const struct {
        float fps;
        int frames;
    } cases[] = {{100, 4}, {80, 4}, {79.9f, 2}, {50, 2}, {30, 2}, {29.9f, 1}, {20, 1}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(opt_EndTextPace(c.fps), c.frames) << c.fps << " fps";
}

TEST_F(OptionScreens, PreviewClampsAndTheStoredVolumesComeBack)
{
    opt_Settings.master_vol = 100;
    opt_Settings.sfx_vol = 80;
    opt_Settings.msx_vol = 60;
    opt_ApplySoundVolumes();
    // Kept before the previews overwrite opt_Derived. The same values come back below only if a
    // preview leaves opt_Settings alone, because opt_ApplySoundVolumes is given nothing else.
    const int sample = opt_Derived.sampleVolume, music = opt_Derived.musicVolume;
    // Master 127 x 0.01 on effects 127 reaches 161 unclamped.
    opt_PreviewVolumes(127, 127, 200);
    EXPECT_EQ(opt_Derived.sampleVolume, 127);
    EXPECT_EQ(opt_Derived.musicVolume, 127);
    // Master 50 halves the effects' 100 to 50. Music at -5 would come to -2.5 and is held at 0,
    // the lower end of the range.
    opt_PreviewVolumes(50, 100, -5);
    EXPECT_EQ(opt_Derived.sampleVolume, 50);
    EXPECT_EQ(opt_Derived.musicVolume, 0);
    opt_ApplySoundVolumes();
    EXPECT_EQ(opt_Derived.sampleVolume, sample);
    EXPECT_EQ(opt_Derived.musicVolume, music);

    opt_Settings.brightness_r = opt_Settings.brightness_g = opt_Settings.brightness_b = 0;
    opt_Settings.brightness_a = 0.5f;
    opt_Settings.contrast_r = opt_Settings.contrast_g = opt_Settings.contrast_b = opt_Settings.contrast_a = 1;
    opt_Settings.gamma_r = opt_Settings.gamma_g = opt_Settings.gamma_b = opt_Settings.gamma_a = 1;
    opt_ApplyGfxSettings();
    float stored[9];
    std::memcpy(stored, opt_Derived.gamma, sizeof stored);
    // The first and third slider stand at opposite ends: 50 gives 0.5 by the sum below, and -50
    // gives (-50 + 50) x (50 + 50) x 0.0001 - 0.5 = -0.5.
    const int32_t sliders[12] = {50, 0, -50, 100, 100, 100, 100, 100, 100, 50, 100, 100};
    opt_PreviewGamma(sliders);
    EXPECT_FLOAT_EQ(opt_Derived.gamma[0], 0.5f) << "(50 + 50) x (50 + 50) x 0.0001 - 0.5";
    EXPECT_FLOAT_EQ(opt_Derived.gamma[2], -0.5f);
    EXPECT_FLOAT_EQ(opt_Derived.gamma[3], 1.0f);
    opt_ApplyGfxSettings();
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(opt_Derived.gamma[i], stored[i]) << i;
}

TEST_F(FastForward, RunsAt750AndRestoresTheSpeed)
{
    opt_Settings.speed = 80;
    // Speed turns into gameSpeed as speed x 0.00625 + 0.25: 80 gives 0.75 here, and the 750 of the
    // fast-forward gives 4.6875 + 0.25 = 4.9375. Both numbers must be back afterwards.
    opt_Derived.gameSpeed = 80 * 0.00625f + 0.25f;
    s_script = [](int frame) {
        EXPECT_EQ(opt_Settings.speed, 750);
        EXPECT_FLOAT_EQ(opt_Derived.gameSpeed, 4.9375f);
        EXPECT_EQ(main_FastForwardRunning, 1);
        if (frame == 3)
            in_Mouse.rclick = 1;
    };
    main_AdvanceGame();
    EXPECT_EQ(s_frames, 3);
    EXPECT_EQ(opt_Settings.speed, 80);
    EXPECT_FLOAT_EQ(opt_Derived.gameSpeed, 0.75f);
    EXPECT_EQ(main_FastForwardRunning, 0);

    // The tutorial may forbid it: nothing runs.
    s_frames = 0;
    // The hook is asked with 8 for the fast-forward. With that refused, s_frames must stay at the
    // 0 set above, so not even one frame runs.
    opt_ScreenHooks.uiAllowed = [](int what) { return what == 8 ? 0 : 1; };
    main_AdvanceGame();
    EXPECT_EQ(s_frames, 0);
}

TEST_F(ChatConsole, PeerTextIsShownLiterally)
{
    // A colour code with digits ($3FF, $12FF) and a $A that closes one survive; other signs that
    // formatting would act on are replaced one for one: $ by S, % by o, { by an opening bracket.
    // In the last row $FF has no digit and becomes SFF, yet its closing $A stays. The closing
    // brace is left as it is.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"$3FF Hallo$A", "$3FF Hallo$A"},
        {"$3FF %s$C$A", "$3FF osSC$A"},
        {"%s$C", "osSC"},
        {"$1FF a{b}$A$12FF 100%$A", "$1FF a(b}$A$12FF 100o$A"},
        {"$FF x$A", "SFF x$A"},
    };
    for (const auto& c : cases) {
        char out[128];
        main_SanitizeChat(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Cut at the buffer, never past it.
    char small[6];
    // Six bytes hold the five characters of "$2FF " and the terminator.
    main_SanitizeChat("$2FF abcdef$A", small, sizeof small);
    EXPECT_STREQ(small, "$2FF ");
    EXPECT_EQ(MAIN_CHAT_INPUT + int(std::strlen("$7FF ")) + 2, 95) << "crest code, input and $A fit 96 bytes";
}

}  // namespace

namespace {

TEST_F(ChatConsole, TheOverlayGoesAfter570Ticks)
{
    FormwWindow w;
    w.w = 300;
    w.h = 100;
    w.flags = D2W_TEXT;
    std::filesystem::create_directories(root + "forms/misc");
    {
        const std::vector<uint8_t> bytes = formw_Build(2, {w});
        std::ofstream out(root + "forms/misc/quickchat.form", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The file layer is started again after the form is written, so that it comes up with the new
    // file in place.
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    if (!d2_OpenObjects())
        GTEST_SKIP() << "no 2D tables";
    tb_Tick.store(10000);
    // The line is 569 ticks old at tick 10000 and 570 at tick 10001, so the two calls stand on
    // either side of the limit.
    cm_SetChatTick(10000 - 569);
    main_QuickChat();
    EXPECT_EQ(main_QuickChatOpen(), 1) << "a line 569 ticks old shows";
    tb_Tick.store(10000 + 1);
    main_QuickChat();
    EXPECT_EQ(main_QuickChatOpen(), 0) << "570 ticks old: gone";
    cm_SetChatTick(0);
    main_QuickChat();
    EXPECT_EQ(main_QuickChatOpen(), 0);
}

}  // namespace

namespace {

using MenuLayout = MenusTest;

TEST_F(MenuLayout, SlotsAtSlotTimes130AndEntriesAtRowTimes46)
{
    if (!d2_OpenObjects())
        GTEST_SKIP() << "no 2D tables";
    const int32_t list = d2_CreateWindow(0, 0, 560, 2200, 0);
    ASSERT_GE(list, 0);
    for (int row : {0, 1, 5, 7}) {
        const int32_t o = opt_AddMenuEntry(row, "Eintrag", list);
        if (o < 0)
            continue;       // no text button graphic loaded in this tree
        EXPECT_EQ(d2_Obj(o)->y, row * 46 + 10) << "row " << row;
        EXPECT_EQ(d2_Obj(o)->w, 191);
    }
    writeSave("Gamedata/saves/ZELME_SAVEGAME_4.SAV", 4, "Vier");
    OptSaveSlot slots[OPT_SLOTS];
    // Slot 4 is the only one with a file. Its window is 130 high against 120 for a free slot, but
    // the step from slot to slot is 130 for both: slot 4 starts at 520 and slot 15 at 1950, inside
    // the list's height of 2200.
    opt_FillSlots(0, list, slots, OPT_LIST_ROOM, "gamedata/saves");
    for (int slot : {2, 4, 15}) {
        const D2Window* w = d2_Win(slots[slot].window);
        ASSERT_NE(w, nullptr) << "slot " << slot;
        EXPECT_EQ(w->y, slot * 130) << "slot " << slot;
        EXPECT_EQ(w->w, 560 - 16);
        EXPECT_EQ(w->h, slot == 4 ? 130 : 120);
    }
    EXPECT_EQ(slots[0].window, -1) << "no autosave: no slot 0";
    d2_DeleteWindow(list);
}

}  // namespace

namespace {

using SaveSlotsMenu = MenusTest;

TEST_F(SaveSlotsMenu, ARightClickLeavesTheLoadMenuWithNothingChosen)
{
    std::vector<FormwWindow> ws(3);
    for (int i = 0; i < 3; ++i) {
        ws[size_t(i)].w = 560;
        ws[size_t(i)].h = i == 1 ? 400 : 60;
        ws[size_t(i)].flags = D2W_TEXT;
    }
    std::filesystem::create_directories(root + "forms/menu");
    {
        const std::vector<uint8_t> bytes = formw_Build(2, ws);
        std::ofstream out(root + "forms/menu/loadgame_new.form", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    writeSave("Gamedata/saves/ZELME_SAVEGAME_3.SAV", 3, "Drei");
    if (!d2_OpenObjects())
        GTEST_SKIP() << "no 2D tables";
    // One script serves both menus. s_frames goes back to 0 between them, so the right click comes
    // on the third frame of the save menu as well.
    s_script = [](int frame) {
        if (frame == 3)
            in_Mouse.rclick = 1;
    };
    // Emptied beforehand, so the check after the menu shows that leaving by right click writes no
    // path.
    opt_ChosenSavePath[0] = 0;
    EXPECT_EQ(opt_LoadGameMenu(), 0);
    EXPECT_EQ(s_frames, 3);
    EXPECT_STREQ(opt_ChosenSavePath, "");
    s_frames = 0;
    EXPECT_EQ(opt_SaveGameMenu(nullptr), 0);
    EXPECT_EQ(s_frames, 3);
    EXPECT_TRUE(s_saves.empty());
}

}  // namespace
