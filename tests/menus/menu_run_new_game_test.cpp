// The real client on the generated demo data, by input scripts, from the main
// menu to the first autosave of a new game: by the profession list and by the
// full creation (parents, talents, profession, model); the save's header holds
// the names typed into the player form, sex, faith, crest and profession.
// Also: Escape from the character question steps back screen by screen and
// the sixth Escape ends the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/vfs.h"
#include "tests/support/client_run.h"
#include "tests/support/proto_writer.h"
#include "world/gm_beruf.h"
#include "world/save/ls_file.h"

namespace {

namespace fs = std::filesystem;

// Main menu to the character question: the town, difficulty and history by
// Enter, the names typed over the form's preset ones (Konrad, Weber from
// game.INI), the second sex and faith, the third crest.
const std::string kToCharacterQuestion = std::string(crun_kToPlayerForm) +
                                         "type Adelheid\n"
                                         "key enter\n"
                                         "wait frames 5\n"
                                         "type Hohenwart\n"
                                         "key enter\n"
                                         "wait frames 5\n" +
                                         crun_kSexFaithCrest;

// After the game has begun: the morning scroll, then a closed window.
const std::string kIntoTheTurn = std::string(crun_kMorningScroll) + "wait frames 120\nclose\n";

std::string prepared(const char* name)
{
    const std::string dir = pw_TempFolder(name);
    EXPECT_TRUE(crun_Prepare(dir, OST_CLIENT_TL, OST_DEMO_DATA)) << dir;
    return dir;
}

// The autosave where GamePath puts it (any case of the folder names).
std::string autosave(const std::string& dir)
{
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(crun_DataFolder(dir), ec))
        if (e.is_regular_file() && e.path().filename() == "Autosave.SAV")
            return e.path().string();
    return "";
}

bool readHeader(const std::string& path, SaveHeaderInfo* info)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    // File handles and the header's buffer come from the tracked heap, kept
    // for the whole process (the handle pool lives in it).
    static const bool heap = m_Init(4096) != 0;
    if (!heap)
        return false;
    // The save is written packed; "rb" unpacks it.
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "rb");
    if (!f)
        return false;
    const int ok = ls_LoadHeader(f, info);
    vfs_fclose(f);
    return ok == 1;
}

void expectPlayer(const std::string& dir, const ClientRun& r, int professionClass)
{
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string save = autosave(dir);
    ASSERT_FALSE(save.empty()) << "no autosave\n" << r.output;
    SaveHeaderInfo h{};
    ASSERT_TRUE(readHeader(save, &h)) << save;
    EXPECT_STREQ(h.vorname, "Adelheid") << "the typed name replaces the preset one";
    EXPECT_STREQ(h.name, "Hohenwart");
    EXPECT_EQ(h.geschlecht, 1);
    EXPECT_EQ(h.glaube, 1);
    EXPECT_EQ(h.wappen, 1436) << "the third crest";
    EXPECT_EQ(h.beruf, gm_GetBerufCode(professionClass, 1));
    EXPECT_STREQ(h.stadt, "Lindenfurt");
}

TEST(MenuRunNewGame, ByTheProfessionListToTheFirstAutosave)
{
    const std::string dir = prepared("menus_run_profession");
    const std::string script = kToCharacterQuestion + crun_kFirstProfession + kIntoTheTurn;
    const ClientRun r = crun_Start(dir, script, 90);
    expectPlayer(dir, r, 1);
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
}

TEST(MenuRunNewGame, EscapesFromTheCharacterQuestionStepBackToTheEnd)
{
    // Question, player form, history, town choice: each Escape one screen
    // back; the fifth, in the main menu, ends the program.
    const std::string dir = prepared("menus_run_escapes");
    const std::string script = kToCharacterQuestion +
                               "key esc\n"
                               "wait shown MENU\\CHOOSEPLAYER\n"
                               "wait frames 10\n"
                               "key esc\n"
                               "wait shown MENU\\CHOOSEHISTORY\n"
                               "wait frames 10\n"
                               "key esc\n"
                               "wait shown MENU\\CHOOSECITY\n"
                               "wait frames 10\n"
                               "key esc\n"
                               "wait shown MENU\\MAIN_MENU\n"
                               "wait frames 10\n"
                               "shot menu_again.bmp\n"
                               "key esc\n"
                               "wait frames 100\n"
                               "shot alive.bmp\n"
                               "close\n";
    const ClientRun r = crun_Start(dir, script, 90);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("did not open"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir + "menu_again.bmp")) << "the main menu came back\n" << r.output;
    EXPECT_FALSE(fs::exists(dir + "alive.bmp")) << "the last Escape ended the program\n" << r.output;
    EXPECT_TRUE(autosave(dir).empty()) << "no game was started";
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
}

}  // namespace
