// The network start's entries as the program fills them: the status line in window 2 of
// the network loading form (one line at a time), the backdrop, the player's names
// written back into game.INI whole and safe, and the pauses of the round end, the
// session and the game transfer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_install.h"
#include "app/spine_loading.h"
#include "app/spine_round.h"
#include "app/spine_session.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/d2/form_env.h"
#include "tests/support/form_writer.h"
#include "tests/support/gui_gfx.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "world/hooks/main_setup_hooks.h"
#include "world/save/ls_hooks.h"

namespace fs = std::filesystem;

namespace {

// Calls the hooks that the install fills and reads their effect back from windows, the backdrop,
// the INI file, the log or the clock. SetUp reopens the 2D engine on graphics that hold the
// spine's shapes, installs the program and points main_IniPath into the test's own folder. The
// loading form, the spine state, the INI path and the text flag are globals shared with the
// program, so TearDown puts them back before the base fixture closes down. Tests that need the
// loading form write it themselves, before the loading screen is opened.
class WiringStart : public D2FormEnv {
protected:
    void SetUp() override
    {
        D2FormEnv::SetUp();
        // The spine's graphics: the loading slider and both backdrops.
        d2_Close();
        // The engine is closed at this point and opened again below, so that it loads the new
        // gui.gfx.
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", gg_BuildSpine()));
        ASSERT_EQ(d2_Open(nullptr, 640, 480, dir.c_str(), "gui.gfx"), 1);
        main_InstallAll();
        // Each test starts from a fresh spine state and sets only what it needs, such as the mode
        // byte.
        main_Spine = SpineState{};
        txt_Ready = 1;   // the texts are loaded once the engine is open
        // dir already ends with a separator, so the file name follows it directly.
        std::snprintf(main_IniPath, sizeof main_IniPath, "%sgame.INI", dir.c_str());
    }
    void TearDown() override
    {
        // The form is closed while the engine is still open. Values of 0 or below mean that there
        // is no form, and -1 is the state the next test expects.
        if (main_LoadingForm > 0)
            d2_CloseForm(main_LoadingForm);
        main_LoadingForm = -1;
        d2_ClearBackdropShape();
        main_Spine = SpineState{};
        main_IniPath[0] = 0;
        txt_Ready = 0;
        D2FormEnv::TearDown();
    }
    // The network loading form: the frame, the bar's window and the status line.
    void writeLoadingForm()
    {
        // The order in the list handed to formw_Build() gives the window numbers the tests use:
        // frame 0, bar 1, status 2. The bar (y 420 to 440) and the status line (y 390 to 410) both
        // lie inside the frame (y 380 to 450) without touching each other.
        FormwWindow frame, bar, status;
        frame.x = 100;
        frame.y = 380;
        frame.w = 440;
        frame.h = 70;
        bar.x = 110;
        bar.y = 420;
        bar.w = 420;
        bar.h = 20;
        bar.parent = 1;
        status.x = 110;
        status.y = 390;
        status.w = 420;
        status.h = 20;
        status.flags = D2W_TEXT;
        status.parent = 1;
        // The folder has to exist before the form is written into it.
        path_MakeDir((dir + "forms/Misc").c_str());
        writeForm("Misc/Loading_net", formw_Build(2, {frame, bar, status}));
    }
    // Gathers the window's own text and the texts of its objects in use, each closed by a bar
    // sign, so a test need not know which of them holds the line. A window that is not found gives
    // an empty string.
    static std::string windowTexts(int32_t window)
    {
        std::string out;
        const D2Window* w = d2_Win(window);
        if (w && w->text)
            out += std::string(w->text) + "|";
        for (int32_t i = 0; w && i < w->objectCount; ++i)
            if (const D2Object* o = d2_Obj(w->objects[i]); o && o->inUse && o->text)
                out += std::string(o->text) + "|";
        return out;
    }
    std::string iniText() const
    {
        // Binary mode keeps the line ends as they are in the file.
        std::ifstream in(main_IniPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string value(const char* section, const char* key)
    {
        char out[64];
        prof_GetString(main_IniPath, section, key, "<none>", out, sizeof out);
        return out;
    }
};

TEST_F(WiringStart, StatusLineAndBackdropOfTheNetworkStart)
{
    writeLoadingForm();
    // The mode must be set before the loading screen opens, because the network mode is what leads
    // to Misc/Loading_net.
    main_Spine.modeByte = MODE_NETWORK;
    main_OpenLoadingScreen();
    ASSERT_GT(main_LoadingForm, 0) << "the form Misc\\Loading_net";
    const int32_t status = d2_GetFormWindow(main_LoadingForm, 2);
    // Writing the status line may switch windows on the way, but the caller's current window must
    // be the same afterwards.
    const int32_t before = d2_CurrentWindow;

    ASSERT_NE(main_SetupHooks.showStartText, nullptr);
    main_SetupHooks.showStartText("Warte auf 2 Spieler ...");
    EXPECT_NE(windowTexts(status).find("Warte auf 2 Spieler ..."), std::string::npos) << windowTexts(status);
    // The next line replaces it; codes of the text language in it are not run.
    main_SetupHooks.showStartText("Sende $C das Spiel %s ...");
    const std::string shown = windowTexts(status);
    EXPECT_EQ(shown.find("Warte"), std::string::npos) << shown;
    // The per cent sign is shown as a question mark, so %s arrives as ?s and cannot act as a
    // format.
    EXPECT_NE(shown.find("das Spiel ?s ..."), std::string::npos) << shown;
    EXPECT_EQ(d2_CurrentWindow, before) << "the status line left the current window changed";
    EXPECT_EQ(windowTexts(d2_GetFormWindow(main_LoadingForm, 1)).find("Spiel"), std::string::npos)
        << "the line went to the bar's window";

    ASSERT_NE(main_SetupHooks.setLoadingBackdrop, nullptr);
    // Two different graphics in a row show that the second call really replaces the first
    // backdrop.
    for (int graphic : {GG_SPINE_BACKDROP_A, GG_SPINE_BACKDROP_B}) {
        main_SetupHooks.setLoadingBackdrop(graphic);
        EXPECT_EQ(d2_Backdrop, graphic);
    }
    EXPECT_GT(main_LoadingForm, 0) << "the form stays open under its new backdrop";
}

TEST_F(WiringStart, StatusLineWithoutLoadingFormIsOnlyLogged)
{
    // No form is open here, so the log is the only place where the line can be seen.
    ASSERT_EQ(main_LoadingForm, -1);
    logcap_Take();
    main_SetupHooks.showStartText("Empfange das Spiel ...");
    EXPECT_TRUE(logcap_Has("main_ShowStartText(): Empfange das Spiel ...")) << logcap_Take();
    // A null text must be accepted too; the test passes if the call returns.
    main_SetupHooks.showStartText(nullptr);
}

TEST_F(WiringStart, PlayerNamesGoBackIntoGameIniWhole)
{
    ASSERT_NE(main_SetupHooks.writePlayerNames, nullptr);
    // Maximiliane-Sofia has 17 characters and is cut after Sof, Hohenzollernberg has 16 and loses
    // its last letter. In the line break case, cur_res=2 would show up in the Gfx check if the
    // rest of the name reached the file.
    const struct {
        const char* first;
        const char* family;
        const char* name;      // as read back
        const char* familienname;
    } cases[] = {
        {"Hanna", "Kramer", "Hanna", "Kramer"},
        // The set-up's fields hold 15 characters.
        {"Maximiliane-Sofia", "Hohenzollernberg", "Maximiliane-Sof", "Hohenzollernber"},
        // A line break would write a line of its own: the name ends before it.
        {"Eva\r\n[Gfx]\r\ncur_res=2", "Weber\nHost=127.0.0.9", "Eva", "Weber"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        {
            // The file is written anew for each case, and the inner block closes the stream before
            // the hook opens the file. Host stands between the two names, so replacing them must
            // leave the line in the middle alone.
            std::ofstream out(main_IniPath, std::ios::binary | std::ios::trunc);
            out << "; settings\r\n[Gfx]\r\ncur_res=1\r\n[Network]\r\nName=Alt\r\nHost=127.0.0.1\r\n"
                   "Familienname=Alt\r\n[Sound]\r\nmsx=1\r\n";
        }
        main_SetupHooks.writePlayerNames(c.first, c.family);
        EXPECT_EQ(value("Network", "Name"), c.name) << c.first;
        EXPECT_EQ(value("Network", "Familienname"), c.familienname) << c.first;
        EXPECT_EQ(value("Network", "Host"), "127.0.0.1") << c.first;
        EXPECT_EQ(value("Gfx", "cur_res"), "1") << c.first << " changed another section\n" << iniText();
        EXPECT_EQ(value("Sound", "msx"), "1") << c.first;
        EXPECT_NE(iniText().find("; settings"), std::string::npos) << "the comment was lost";
        // No .tmp file may remain beside the INI once the names are written.
        EXPECT_FALSE(fs::exists(std::string(main_IniPath) + ".tmp")) << "a temporary file was left";
    }
}

TEST_F(WiringStart, PlayerNamesIntoAMissingFolderWriteNothing)
{
    // The folder gone does not exist, and the hook must neither create it nor fail hard.
    std::snprintf(main_IniPath, sizeof main_IniPath, "%sgone/game.INI", dir.c_str());
    main_SetupHooks.writePlayerNames("Hanna", "Kramer");
    EXPECT_FALSE(fs::exists(dir + "gone"));
}

TEST_F(WiringStart, ThePausesSleep)
{
    using Clock = std::chrono::steady_clock;
    ASSERT_NE(main_RoundHooks.sleep, nullptr);
    ASSERT_NE(main_SessionHooks.sleepMs, nullptr);
    ASSERT_NE(ls_Hooks.sleepMs, nullptr);
    // Lambdas without captures convert to plain function pointers, which gives the three hooks one
    // signature. The session hook takes an unsigned value, so its lambda turns a negative pause
    // into 0 before the call.
    const struct {
        const char* name;
        void (*sleep)(int ms);
    } cases[] = {
        {"round end", [](int ms) { main_RoundHooks.sleep(ms); }},
        {"session", [](int ms) { main_SessionHooks.sleepMs(ms > 0 ? uint32_t(ms) : 0u); }},
        {"transfer", [](int ms) { ls_Hooks.sleepMs(ms); }},
    };
    for (const auto& c : cases) {
        // A steady clock is not moved by changes to the system time. Only the lower bound is
        // checked, since a sleep may last longer than asked.
        const Clock::time_point start = Clock::now();
        c.sleep(20);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20)) << c.name;
        c.sleep(-5);   // a negative pause is none, not four billion milliseconds
    }
}

}  // namespace
