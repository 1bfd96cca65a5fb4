/*
 * Gives each test a fresh temporary file tree, records the save menus' outside calls and feeds
 * scripted input to their loops. SetUp installs the hooks and resets the static state that the
 * hooks and the frame function share with the test. A test then sets answers or a script, runs a
 * screen and reads what was recorded; TearDown unhooks everything before the tree is removed.
 */
#include "tests/options_menus/menus_fixture.h"

#include <cstring>
#include <filesystem>

#include "base/input.h"
#include "base/vfs.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_writer.h"
#include "world/main_savestate.h"

std::vector<SavedCall> MenusTest::s_saves;
int MenusTest::s_questions = 0;
int MenusTest::s_answer = 1;
int MenusTest::s_editResult = 1;
int MenusTest::s_saveResult = 1;
std::string MenusTest::s_editTitle;
std::function<void(int)> MenusTest::s_script;
int MenusTest::s_frames = 0;

namespace {

constexpr int kMaxFrames = 200;

int scripted(OptLoopId, uint32_t)
{
    // Each pending unwind ends one loop: a count of 2 stops the inner loop, then the one around
    // it. Such a call counts no frame and runs no script.
    if (main_Master.unwindCount > 0) {
        --main_Master.unwindCount;
        return 0;
    }
    if (++MenusTest::s_frames > kMaxFrames) {
        ADD_FAILURE() << "the loop still ran after " << kMaxFrames << " frames";
        return 0;
    }
    in_Key = 0;
    std::memset(&in_Mouse, 0, sizeof in_Mouse);
    if (MenusTest::s_script)
        MenusTest::s_script(MenusTest::s_frames);
    return 1;
}

}  // namespace

void MenusTest::SetUp()
{
    SpineTest::SetUp();
    root = pw_TempFolder("optmenus");
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    std::filesystem::create_directories(root + "Gamedata/saves");
    std::filesystem::create_directories(root + "Gamedata/network");
    std::filesystem::create_directories(root + "Gamedata/cities");
    main_InstallSaveStateHooks();
    s_saves.clear();
    s_questions = 0;
    s_answer = 1;
    s_editResult = 1;
    s_saveResult = 1;
    s_editTitle = "Mein Spiel";
    s_script = nullptr;
    s_frames = 0;
    opt_Frame = scripted;
    // The slot and the first thumbnail pixel are read during the call, so a test sees them as they
    // stood at the save.
    opt_SaveHooks.saveGame = [](const char* path, const char* title, int mode) {
        s_saves.push_back({path, title, mode, main_SaveSlot, main_Thumbnail[0]});
        return s_saveResult;
    };
    opt_SaveHooks.question = [](const char*, uint32_t) {
        ++s_questions;
        return s_answer;
    };
    opt_SaveHooks.editName = [](int32_t, int32_t, char* title) {
        if (s_editResult)
            std::snprintf(title, OPT_TITLE_MAX + 1, "%s", s_editTitle.c_str());
        return s_editResult;
    };
    cmt_TakeLog();
}

void MenusTest::TearDown()
{
    opt_Frame = nullptr;
    opt_SaveHooks = OptSaveHooks{};
    opt_ScreenHooks = OptScreenHooks{};
    s_script = nullptr;
    vfs_exit(0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    SpineTest::TearDown();
}

void MenusTest::writeSave(const std::string& path, int slot, const char* title, uint8_t flags, size_t length)
{
    SvwFile f(LS_VERSION);
    f.header(flags, true);
    ASSERT_EQ(f.b.size(), size_t(LS_HEADER_BYTES));
    f.b[106] = uint8_t(slot);
    std::memset(&f.b[LS_HEADER_BYTES - LS_SAVE_NAME], 0, LS_SAVE_NAME);
    // The copy carries no terminator: the zeroed field ends a title shorter than LS_SAVE_NAME, and
    // a longer one would run past the header.
    std::memcpy(&f.b[LS_HEADER_BYTES - LS_SAVE_NAME], title, std::strlen(title));
    if (length)
        f.b.resize(length);
    ASSERT_TRUE(f.save(path));
    // The file was written past the vfs, so the vfs starts again on a tree that holds it.
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
}
