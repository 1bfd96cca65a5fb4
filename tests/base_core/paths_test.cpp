/*
 * Checks how the program finds its own folder, how Windows-style paths are matched to the spelling
 * on disk, and what message boxes answer without a display. The path tests build a small tree with
 * mixed-case names and ask for it in other spellings. The program folder and graphics root are
 * global settings, so the tests reset them with null after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/paths.h"
#include "tests/support/zip_writer.h"

namespace {

TEST(Paths, ProgramFolderComesFromTheRunningProgram)
{
    std::string file = path_ProgramFile();
    std::string dir = path_ProgramDir();
    // The name is that of the test executable, so renaming the build target breaks this check.
    EXPECT_EQ(file.substr(file.rfind('/') + 1), "base_core_tests");
    EXPECT_EQ(file.substr(0, file.rfind('/')), dir);
    // The trailing slash is dropped, and null afterwards brings back the folder of the running
    // program.
    path_SetProgramDir("/tmp/elsewhere/");
    EXPECT_STREQ(path_ProgramDir(), "/tmp/elsewhere");
    path_SetProgramDir(nullptr);
    EXPECT_EQ(std::string(path_ProgramDir()), dir);
}

TEST(Paths, WindowsPathsFindTheSpellingOnDisk)
{
    std::string d = fixture::makeTempDir("paths");
    fixture::writeFile(d + "/GameData/Cities/Luebeck.ini", "x");
    fixture::writeFile(d + "/Other/exact.txt", "y");
    // Backslashes become slashes and existing parts take the spelling on disk. In the last case
    // GAMEDATA is found as GameData, while "new/File.sav" does not exist and keeps the caller's
    // spelling, with exists 0.
    struct Case {
        std::string in, out;
        int exists;
    } cases[] = {
        {d + "\\GAMEDATA\\cities\\LUEBECK.INI", d + "/GameData/Cities/Luebeck.ini", 1},
        {d + "/other/EXACT.TXT", d + "/Other/exact.txt", 1},
        {d + "/gamedata/CITIES/", d + "/GameData/Cities/", 1},
        {d + "\\GAMEDATA\\new\\File.sav", d + "/GameData/new/File.sav", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_Resolve(c.in.c_str()), c.out) << c.in;
        char buf[1024];
        EXPECT_EQ(path_ResolveTo(c.in.c_str(), buf, sizeof buf), c.exists) << c.in;
        EXPECT_EQ(std::string(buf), c.out);
    }
    // The X:\Engine\GFX prefix is replaced by this root before the rest is looked up.
    path_SetGfxRoot(d.c_str());
    EXPECT_EQ(path_Resolve("X:\\Engine\\GFX\\gamedata\\cities\\luebeck.ini"), d + "/GameData/Cities/Luebeck.ini");
    path_SetGfxRoot(nullptr);
    char tiny[4];
    // A result that does not fit gives 0 and an empty string, not a cut path, even though the file
    // exists.
    EXPECT_EQ(path_ResolveTo(cases[0].in.c_str(), tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "");

    std::vector<PathItem> items;
    ASSERT_TRUE(path_ListDir((d + "/GameData").c_str(), items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Cities");
    EXPECT_TRUE(items[0].isDir);
    EXPECT_FALSE(path_ListDir((d + "/none").c_str(), items));
    fixture::removeTree(d);
}

TEST(MessageBox, HeadlessBoxesGiveTheirDefaultAnswer)
{
    EXPECT_TRUE(box_Headless());
    EXPECT_EQ(box_Show(nullptr, "t", "c", BOX_OK), BOX_ANSWER_OK);
    EXPECT_EQ(box_Show(nullptr, "t", "c", BOX_YESNO), BOX_ANSWER_YES);
    // BOX_DEFAULT2 moves the default to the second button, which turns the automatic yes into a
    // no.
    EXPECT_EQ(box_Show(nullptr, "t", "c", BOX_YESNO | BOX_DEFAULT2), BOX_ANSWER_NO);
}

} // namespace
