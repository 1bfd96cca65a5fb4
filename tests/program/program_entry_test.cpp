// Program entry in this process: a display that does not open ends start-up
// with 0 and closes what was opened; shut-down is safe twice and with
// nothing open; activation messages release and take back the devices once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_pending.h"
#include "base/memory.h"
#include "platform/paths.h"
#include "platform/regstore.h"
#include "platform/window.h"
#include "tests/support/client_data.h"
#include "tests/support/proto_writer.h"

namespace {

TEST(ProgramEntry, FailedDisplayReturnsZeroAndClosesEverything)
{
    const std::string dir = pw_TempFolder("entry_nodisplay");
    ASSERT_TRUE(cdata_Write(dir));
    std::filesystem::remove(dir + "gfx/zelme_add_on_german.gfx");
    path_SetProgramDir(dir.substr(0, dir.size() - 1).c_str());
    rs_SetPath((dir + "registry.txt").c_str());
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
    SUCCEED();
}

TEST(ProgramEntry, DoubleDeactivationReleasesOnce)
{
    main_DisplayOpen = 1;
    main_AppActive = 1;
    const int before = main_DeviceReleases;
    const PlMessage off = {PL_MSG_ACTIVATE, nullptr, 0, 0, 0};
    const PlMessage on = {PL_MSG_ACTIVATE, nullptr, 0, 1, 0};
    main_WndProc(&off);
    main_WndProc(&off);
    EXPECT_EQ(main_DeviceReleases, before + 1);
    EXPECT_EQ(main_AppActive, 0);
    main_WndProc(&on);
    EXPECT_EQ(main_AppActive, 1) << "one activation takes them back";
    main_WndProc(&off);
    EXPECT_EQ(main_DeviceReleases, before + 2);
    main_WndProc(&on);
    main_DisplayOpen = 0;
}

TEST(ProgramEntry, CloseMessageAsksToQuit)
{
    PlMessage drop;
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
