// Option settings read, written and applied; the message filter; the loading
// screen's progress; the sound preload list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/options.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_loading.h"
#include "base/input.h"
#include "base/memory.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/sound_library.h"
#include "sound/sb_library.h"
#include "sound/sfx_output.h"
#include "tests/support/proto_writer.h"
#include "tests/support/sound_bank_writer.h"
#include "tests/support/wav_writer.h"
#include "world/cm_hooks.h"

namespace {

// Settings travel in a circle here: a test writes an INI file, opt_ReadSettings fills the global
// opt_Settings, and opt_WriteSettings puts it back for prof_GetInt or prof_GetString to check. The
// opt_Apply functions turn opt_Settings into opt_Derived, so they have to run after each change to
// a setting. The message filter, the loading screen and the sound preload list are tested apart
// from that, each on its own globals. Those globals outlive a test, which is why the fixtures
// point them at a temporary folder and reset them afterwards.
class OptionSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = pw_TempFolder("options");
        ini = dir + "game.INI";
        opt_SetIniPath(ini.c_str());
        main_Spine = SpineState{};
    }
    void TearDown() override
    {
        opt_SetIniPath(nullptr);
        main_Spine = SpineState{};
        // These two lie outside main_Spine, so the reset above does not cover them; the speed test
        // changes both.
        opt_NetworkSpeed = 0;
        in_SetMouseSpeed(0);
        std::filesystem::remove_all(dir);
    }
    std::string dir, ini;
};

TEST_F(OptionSettingsTest, FreshFileGivesTheDefaults)
{
    // SetUp only names the INI file and does not create it, so this read finds no keys.
    opt_ReadSettings();
    const OptionSettings& s = opt_Settings;
    EXPECT_EQ(s.master_vol, 0) << "silent until raised";
    EXPECT_EQ(s.character_detail, 1);
    EXPECT_EQ(s.difficulty, 1);
    EXPECT_EQ(s.opponent[6], 2);
    EXPECT_STREQ(s.stadt, "") << "no town invented";
    EXPECT_FLOAT_EQ(s.brightness_a, 0.5f);
    EXPECT_FLOAT_EQ(s.contrast_r, 1.0f);
    EXPECT_FLOAT_EQ(s.gamma_a, 1.0f);
    opt_ApplySoundVolumes();
    EXPECT_EQ(opt_Derived.sampleVolume, 0);
    EXPECT_EQ(opt_Derived.musicVolume, 0);
    // Written back, a town that was never set stays unset; a stored one stays.
    opt_WriteSettings();
    char town[64] = "";
    // The fallback "none" coming back shows that the write stored no town.
    prof_GetString(ini.c_str(), "Game", "stadt", "none", town, sizeof town);
    EXPECT_STREQ(town, "none");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // read. Opening it also drops what the previous write left.
    std::ofstream(ini) << "[Game]\nstadt=Lindenfurt\n";
    opt_ReadSettings();
    opt_WriteSettings();
    prof_GetString(ini.c_str(), "Game", "stadt", "none", town, sizeof town);
    EXPECT_STREQ(town, "Lindenfurt");
}

TEST_F(OptionSettingsTest, ColourValuesRoundTripAndInvertMouseIsOff)
{
    // Colours are stored as whole hundredths: -33 is read as -0.33 and has to be written as -33
    // again. invert_mouse=1 is there to show that the stored value is not taken over.
    std::ofstream(ini) << "[Gfx]\nbrightness_r=-33\ngamma_r=598\ncontrast_a=137\n[Game]\ninvert_mouse=1\ndifficulty=4\n";
    opt_ReadSettings();
    EXPECT_FLOAT_EQ(opt_Settings.brightness_r, -0.33f);
    EXPECT_EQ(opt_Settings.invert_mouse, 0);
    EXPECT_EQ(opt_Settings.difficulty, 4) << "0..4 kept";
    opt_WriteSettings();
    EXPECT_EQ(prof_GetInt(ini.c_str(), "Gfx", "brightness_r", 0), -33);
    EXPECT_EQ(prof_GetInt(ini.c_str(), "Gfx", "gamma_r", 0), 598);
    EXPECT_EQ(prof_GetInt(ini.c_str(), "Gfx", "contrast_a", 0), 137);
    // Values that a cut toward zero would lower by one survive a save unchanged.
    int tried = 0;
    // Searches upward from -50 for six values that a plain cast does not give back, and skips the
    // others, which would pass even without rounding. The count is checked after the loop, since a
    // search that found nothing would test nothing.
    for (int v = -50; v <= 600 && tried < 6; ++v) {
        if (int(float(v) * 0.01f * 100.0f) == v)
            continue;
        ++tried;
        opt_Settings.gamma_g = float(v) * 0.01f;
        opt_WriteSettings();
        EXPECT_EQ(prof_GetInt(ini.c_str(), "Gfx", "gamma_g", 0), v);
    }
    EXPECT_EQ(tried, 6);
}

TEST_F(OptionSettingsTest, SpeedsVolumesAndCameraLimits)
{
    struct {
        int speed;
        uint8_t mode;
        int net;
        float factor;
    } speeds[] = {{0, 0, 0, 0.25f}, {160, 0, 0, 1.25f}, {40, MODE_NETWORK, 2, 0.8f}, {160, MODE_NETWORK, 0, 0.4f}};
    for (const auto& c : speeds) {
        opt_Settings.speed = c.speed;
        main_Spine.modeByte = c.mode;
        opt_NetworkSpeed = c.net;
        opt_Settings.mouse_speed = 100;
        opt_Settings.camera_speed = 30;
        opt_ApplySpeeds();
        EXPECT_FLOAT_EQ(opt_Derived.gameSpeed, c.factor) << c.speed << " " << int(c.mode);
        EXPECT_EQ(in_MouseSpeed, 100 - 64 + 256);
        EXPECT_EQ(opt_Derived.cameraValue, 70);
    }
    opt_Settings.master_vol = 127;
    opt_Settings.sfx_vol = 100;
    opt_Settings.msx_vol = 64;
    opt_Settings.speech_vol = 127;
    opt_Settings.msx_freq = 3;
    opt_ApplySoundVolumes();
    // 127 is the full master volume and leaves the effects volume of 100 as it is.
    EXPECT_EQ(opt_Derived.sampleVolume, 100);
    EXPECT_EQ(opt_Derived.ambientVolume, 100);
    // Volumes scale by master / 127: 100 * 64 / 127 is 50.4 and becomes 50, 64 * 64 / 127 is 32.3
    // and becomes 32.
    opt_Settings.master_vol = 64;
    opt_ApplySoundVolumes();
    EXPECT_EQ(opt_Derived.sampleVolume, 50) << "cut toward zero";
    EXPECT_EQ(opt_Derived.musicVolume, 32);
    EXPECT_FLOAT_EQ(opt_Derived.voiceVolume, 1.0f) << "not scaled by the master volume";
    EXPECT_FLOAT_EQ(opt_Derived.musicFrequency, 0.75f);

    // Row l belongs to camera_limits l. In row 0 the two pairs are equal; the other rows spread
    // them apart.
    const float limits[3][4] = {{1200, -0.9f, 1200, -0.9f},
                                {650, -0.471238911f, 1800, -1.08210409f},
                                {190, -0.104719758f, 2400, -1.04719758f}};
    for (int l = 0; l < 3; ++l) {
        opt_Settings.camera_limits = uint8_t(l);
        opt_Settings.shadow_detail = uint8_t(l);
        opt_ApplyGfxSettings();
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(opt_Derived.cameraLimits[i], limits[l][i]) << l << " " << i;
        // Detail 1 already has a shadow size but still counts as simple; only detail 2 turns
        // simple shadows off.
        EXPECT_EQ(opt_Derived.shadowSize, l == 0 ? 0 : l == 1 ? 32 : 64);
        EXPECT_EQ(opt_Derived.simpleShadows, l < 2 ? 1 : 0);
    }
}

class MessageFilter : public ::testing::Test {
protected:
    void TearDown() override
    {
        msg_ReadFilterMask(nullptr);
        // The test calls through this hook without ever assigning it, so it is taken out here for
        // the tests that follow.
        cm_Hook.isCategoryFiltered = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::string dir = pw_TempFolder("filter");
};

TEST_F(MessageFilter, BitsOfTheNineCategories)
{
    const std::string ini = dir + "game.INI";
    msg_ReadFilterMask(ini.c_str());
    // Category c owns bit c - 1541, so 1541 is 0x001 and 1549 is 0x100.
    for (int c = 1541; c <= 1549; ++c)
        EXPECT_EQ(msg_IsCategoryFiltered(c), 0) << "a fresh file shows " << c;
    std::ofstream(ini) << "[Game]\nmessage_filter_mask=1536\n";   // 0x600: bits beyond the nine
    msg_ReadFilterMask(ini.c_str());
    // 0x600 with 0x100 added is 0x700: the bits beyond the nine categories are kept, not masked
    // off.
    msg_SetCategoryFiltered(1549, 1);
    EXPECT_EQ(msg_FilterMask, 0x700) << "1549 sets 0x100 only";
    EXPECT_EQ(cm_Hook.isCategoryFiltered(1549), 1) << "the command executor asks through the hook";
    // By the same shift 1550 would be 0x200, a bit already set in this mask, so reading needs the
    // range check as much as setting does.
    for (int other : {1540, 1550, 0, -1}) {
        msg_SetCategoryFiltered(other, 1);
        EXPECT_EQ(msg_IsCategoryFiltered(other), 0) << other;
    }
    EXPECT_EQ(msg_FilterMask, 0x700);
    msg_WriteFilterMask();
    EXPECT_EQ(prof_GetInt(ini.c_str(), "Game", "message_filter_mask", 0), 0x700);
    msg_SetCategoryFiltered(1549, 0);
    EXPECT_EQ(msg_FilterMask, 0x600);
}

TEST(LoadingScreen, PhasesAndRange)
{
    const int32_t before = main_LoadingValue;
    main_SetLoadingProgress(50);
    EXPECT_EQ(main_LoadingValue, before) << "nothing while closed";
    main_OpenLoadingScreen();
    struct {
        int phase, done, total, percent;
    } cases[] = {{0, 0, 10, 10}, {0, 10, 10, 45}, {1, 10, 10, 80}, {1, 5, 10, 62}, {2, 10, 10, 62}};
    for (const auto& c : cases) {
        main_LoadingProgressCallback(c.phase, c.done, c.total);
        EXPECT_EQ(main_LoadingValue, c.percent * MAIN_LOADING_RANGE / 100) << c.phase << " " << c.done;
    }
    main_SetLoadingProgress(100);
    EXPECT_EQ(main_LoadingValue, 582);
    main_CloseLoadingScreen();
    EXPECT_EQ(main_LoadingForm, -1);
}

class SoundPreload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_EQ(m_Init(48000), 1);
        sl_SetPreference(SL_PREF_MANUAL_CLOCK, 1);
        ASSERT_EQ(sfx_Startup(), 0);
        ASSERT_EQ(sb_Init(10000000, 16, 2, 16, 44100), 0);
        // The language selects the folder sprache_german, created below, for voice banks.
        std::snprintf(main_Start.language, sizeof main_Start.language, "german");
        dir = pw_TempFolder("preload");
        std::filesystem::create_directories(dir + "sprache_german");
        sb_SetPath(dir.c_str());
        // Answers each message box with the default of its style, so a bad list does not leave the
        // test waiting for a click.
        box_SetHook([](const char*, const char*, unsigned style) { return box_DefaultAnswer(style); });
        const auto bank = bank_Make("b", {{"x", 1, {wav_Make(44100, 1, 441, 1000)}}});
        for (const char* f : {"a.sbf", "b.sbf", "sprache_german/v.sbf"})
            ASSERT_TRUE(wav_Write(dir + f, bank));
    }
    void TearDown() override
    {
        // The banks go first, while the sound library is still up; the layers then close in the
        // reverse order of SetUp.
        main_FreePreloadedSounds();
        box_SetHook(nullptr);
        sb_Exit();
        sfx_Shutdown();
        m_Shutdown();
        std::filesystem::remove_all(dir);
    }
    // Replaces the list file and loads it. Each call starts the bank table anew, so a test can
    // call it repeatedly and look at main_Preloaded from entry 0.
    int preload(const std::string& text)
    {
        std::ofstream(dir + "include_sfx.ini", std::ios::trunc) << text;
        return main_PreloadSound((dir + "include_sfx.ini").c_str());
    }
    std::string dir;
};

TEST_F(SoundPreload, ListsLoadAndBadListsGiveZero)
{
    // Four lines give two banks: a comment anywhere on a line drops the whole line, even after a
    // valid include. The last line shows that the language prefix matches in any case and with a
    // backslash.
    EXPECT_EQ(preload("#include \"a.sbf\"\n// #include \"b.sbf\"\n#include \"b.sbf\" // skipped too\n"
                      "#include \"SpRaChE\\v.sbf\"\n"),
              1);
    EXPECT_NE(main_Preloaded[0], nullptr);
    EXPECT_NE(main_Preloaded[1], nullptr) << "the voice bank from the language folder";
    EXPECT_EQ(main_Preloaded[2], nullptr) << "lines with // are skipped";

    // The result is 0 for the whole list, yet entry 0 is still filled: a caller that gets 0 may
    // still hold loaded banks.
    EXPECT_EQ(preload("#include \"a.sbf\"\n#include \"b.sbf\n"), 0) << "a missing quote";
    EXPECT_NE(main_Preloaded[0], nullptr);
    // A missing bank is not an error of the list, so the result stays 1.
    EXPECT_EQ(preload("#include \"missing.sbf\"\n"), 1);
    EXPECT_EQ(main_Preloaded[0], nullptr) << "a bank that cannot load leaves a null entry";

    std::string many;
    // None of these banks exists, but each line still takes up an entry, so the limit counts lines
    // and not loaded banks.
    for (int i = 0; i < MAIN_PRELOAD_BANKS; ++i)
        many += "#include \"none.sbf\"\n";
    EXPECT_EQ(preload(many), 1) << "128 banks fit";
    EXPECT_EQ(preload(many + "#include \"a.sbf\"\n"), 0) << "a 129th bank";
    EXPECT_EQ(main_PreloadSound((dir + "nothing.ini").c_str()), 0) << "an unreadable list";
}

}  // namespace
