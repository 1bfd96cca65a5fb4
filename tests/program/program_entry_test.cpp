// Program entry in this process: a display that does not open ends start-up
// with 0 and closes what was opened; shut-down is safe twice and with
// nothing open; activation messages release and take back the devices once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_pending.h"
#include "base/display.h"
#include "base/memory.h"
#include "base/texts.h"
#include "tests/support/null_display.h"
#include "world/gm_hooks.h"
#include "platform/paths.h"
#include "platform/regstore.h"
#include "platform/window.h"
#include "tests/support/client_data.h"
#include "tests/support/proto_writer.h"

namespace {

// Drives start-up, shut-down and window messages directly, without the program's own main loop.
// The tests share the globals main_DisplayOpen, main_AppActive and main_QuitRequested and have no
// fixture, so each one that raises main_DisplayOpen lowers it again before it ends. Messages are
// handed straight to main_WndProc, and a call of main_PumpMessages stands for one later frame. The
// test with a device opens memory first and the display second, and closes them in reverse.
TEST(ProgramEntry, FailedDisplayReturnsZeroAndClosesEverything)
{
    const std::string dir = pw_TempFolder("entry_nodisplay");
    ASSERT_TRUE(cdata_Write(dir));
    // Without this graphics file the display does not open, while the rest of the data is
    // complete.
    std::filesystem::remove(dir + "gfx/zelme_add_on_german.gfx");
    // The folder name ends in a slash, which is cut off for the program directory.
    path_SetProgramDir(dir.substr(0, dir.size() - 1).c_str());
    rs_SetPath((dir + "registry.txt").c_str());
    // Other windows may exist in this process, so the count is compared with its earlier value and
    // not with zero.
    const int windows = pl_WindowCount();
    EXPECT_EQ(win_main(nullptr, nullptr, "", 1), 0);
    EXPECT_EQ(pl_WindowCount(), windows) << "the window is gone";
    EXPECT_EQ(main_DisplayOpen, 0);
    main_Shutdown();    // reached again (the error handler's exit): nothing left to close
    EXPECT_EQ(m_Init(100), 1) << "the memory layer was shut";
    m_Shutdown();
    path_SetProgramDir(nullptr);
    rs_SetPath(nullptr);
    main_QuitRequested = 0;
    std::filesystem::remove_all(dir);
}

TEST(ProgramEntry, ShutdownWithNothingOpen)
{
    main_Shutdown();
    main_Shutdown();
    main_CloseGame();
    main_CloseEngine();
    main_CloseSystem();
    // There is no value to compare: getting here without a crash is the result.
    SUCCEED();
}

TEST(ProgramEntry, DoubleDeactivationReleasesOnce)
{
    // The flags are set by hand and no display is opened here; the handler goes by them.
    main_DisplayOpen = 1;
    main_AppActive = 1;
    // The counter runs on through the whole process, so only its growth is checked.
    const int before = main_DeviceReleases;
    const PlMessage off = {PL_MSG_ACTIVATE, nullptr, 0, 0, 0};
    const PlMessage on = {PL_MSG_ACTIVATE, nullptr, 0, 1, 0};
    main_WndProc(&off);
    main_WndProc(&off);
    EXPECT_EQ(main_DeviceReleases, before + 1);
    EXPECT_EQ(main_AppActive, 0);
    main_WndProc(&on);
    EXPECT_EQ(main_AppActive, 1) << "one activation takes them back";
    // The activation in between arms the release again, so this one counts.
    main_WndProc(&off);
    EXPECT_EQ(main_DeviceReleases, before + 2);
    main_WndProc(&on);
    main_DisplayOpen = 0;
}

TEST(ProgramEntry, LostDeviceIsRetriedOnLaterFrames)
{
    ASSERT_EQ(m_Init(48000), 1);
    ASSERT_NO_FATAL_FAILURE(nulldisp_Open(d8_DefaultCaps()));
    main_DisplayOpen = 1;
    main_AppActive = 1;
    // A resource of the default pool blocks the reset until it is released.
    D8VertexBuffer* held = nullptr;
    ASSERT_EQ(d3d_Device->CreateVertexBuffer(64, 0, 0, D8POOL_DEFAULT, &held), D8_OK);
    const PlMessage off = {PL_MSG_ACTIVATE, nullptr, 0, 0, 0};
    const PlMessage on = {PL_MSG_ACTIVATE, nullptr, 0, 1, 0};
    main_WndProc(&off);
    // The device is lost while the program is inactive, so the next activation has to reset it
    // first.
    d3d_Device->SimulateLoss();
    main_WndProc(&on);     // returns at once: no wait for the device
    EXPECT_EQ(main_AppActive, 0) << "the device cannot be reset yet";
    main_PumpMessages();
    EXPECT_EQ(main_AppActive, 0) << "a later frame tries again";
    held->Release();
    main_PumpMessages();
    EXPECT_EQ(main_AppActive, 1) << "reset on the next frame";
    EXPECT_EQ(dd_TestCooperativeLevel(), D8_OK);
    main_WndProc(&off);
    main_WndProc(&on);
    EXPECT_EQ(main_AppActive, 1) << "a device not lost activates at once";
    // The flag goes down before the display closes, so that no later message treats the device as
    // open.
    main_DisplayOpen = 0;
    nulldisp_Close();
    m_Shutdown();
}

TEST(ProgramEntry, ModelTextsComeFromTheLoadedTexts)
{
    // Texts 0..1300 loaded, with the two name labels among them.
    static const char filler[] = "x";
    // High enough for the largest text used below, 1166 + 3 * 14 + 2 = 1210.
    const int last = 1300;
    // Filling each slot makes the empty answers below meaningful: women's name 112 would be text
    // 132, which holds "x", so an empty string shows the range check at work.
    for (int i = 0; i <= last; ++i)
        txt_Text[i] = filler;
    const int women = 20, men = 400;
    // A label marks where a name list begins: women's name 1 is text 20 + 1, men's name 190 is
    // text 400 + 190.
    std::snprintf(txt_Label[women], TXT_LABEL_SIZE, "_VORNAMEN_W");
    std::snprintf(txt_Label[men], TXT_LABEL_SIZE, "_vornamen_m");
    txt_Text[women] = "Anna";
    txt_Text[women + 1] = "Berta";
    txt_Text[men + 190] = "Zacharias";
    txt_Text[1166 + 3 * 14 + 2] = "Zur Linde";
    struct Case {
        int group, index;
        const char* text;
    } cases[] = {
        {GM_TXT_GEBAEUDE, 3 * 14 + 2, "Zur Linde"},   // text 1166 + 14 x prototype + n
        {GM_TXT_GEBAEUDE, -1, ""},
        {GM_TXT_GEBAEUDE, TXT_MAX_TEXTS, ""},
        {GM_TXT_VORNAME_W, 0, "Anna"},
        {GM_TXT_VORNAME_W, 1, "Berta"},
        {GM_TXT_VORNAME_W, 112, ""},                   // 112 women's names
        {GM_TXT_VORNAME_M, 190, "Zacharias"},          // label found in any case
        {GM_TXT_FAMILIE, 0, ""},                       // no label loaded
        {99, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(main_ModelText(c.group, c.index), c.text) << c.group << " " << c.index;
    // The slots point at literals, so clearing them is enough and nothing is freed.
    for (int i = 0; i <= last; ++i) {
        txt_Text[i] = nullptr;
        txt_Label[i][0] = 0;
    }
}

TEST(ProgramEntry, CloseMessageAsksToQuit)
{
    PlMessage drop;
    // Empties the queue first, so that a message left by an earlier test cannot be what sets the
    // quit flag.
    while (pl_PeekMessage(&drop)) {
    }
    main_QuitRequested = 0;
    const PlMessage close = {PL_MSG_CLOSE, nullptr, 0, 0, 0};
    main_WndProc(&close);
    main_PumpMessages();
    EXPECT_EQ(main_QuitRequested, 1);
    main_QuitRequested = 0;
}

}  // namespace
