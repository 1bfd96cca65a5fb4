/*
 * Tests the text compiler from source to game: a definition and its sources are written to a fresh
 * directory, compiled, and loaded by the text module, so both sides must agree on the format. The
 * second test hands faulty sources straight to the parser and looks for the line number and the
 * reason in the error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/texts.h"
#include "base/vfs.h"
#include "tests/base_io/log_capture.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/texts_fixture.h"
#include "tools/textcomp/textcomp.h"

TEST(TextCompiler, CompiledDefinitionLoadsInTheGame) {
    std::string dir = logcap_FreshDir("textcomp");
    ASSERT_EQ(system(("mkdir -p '" + dir + "src/historie'").c_str()), 0);
    // src/old.txt is never written, so the compile succeeds only if the commented include is
    // skipped.
    txtfix_WriteText(dir + "game.def",
              "#include \"src/menu.txt\"\n"
              "// #include \"src/old.txt\"\n"
              "#include \"src/historie/stadt.txt\"\n");
    // Identifiers count up from 0, so _HAUS is 1 and its indented line adds a third string to it.
    // @5 moves _GRUSS to 5 and leaves 2 to 4 empty; _STADT_1 in the next file gets 6, which makes
    // 7 in all.
    txtfix_WriteText(dir + "src/menu.txt",
              "// menu texts\n"
              "_MENU_START \"Spiel starten\"\n"
              "_HAUS n \"Haus\" \"Hauses\"\n"
              "   \"H\xC3\xA4user\"\n"  // UTF-8
              "@5\n"
              "_GRUSS g2 \"Sei gegr\xC3\xBC\xC3\x9Ft\\n\" \"\\x41\\\"\"\n");
    txtfix_WriteText(dir + "src/historie/stadt.txt", "_STADT_1 f \"Stadt\"\n");
    std::string error;
    ASSERT_TRUE(tc_Compile(dir + "game.def", "german", dir, dir + "include", &error)) << error;

    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    ASSERT_EQ(txt_OpenDefinition((dir + "game.def").c_str()), 1);
    EXPECT_EQ(txt_Count, 7);
    EXPECT_EQ(txt_FindLabel("_menu_start"), 0);
    int haus = txt_FindLabel("_HAUS");
    ASSERT_EQ(haus, 1);
    EXPECT_EQ(txt_Kind[haus], 2);
    EXPECT_STREQ(txt_GetVariant(txt_Text[haus], 3, 0), "H\xE4user");  // UTF-8 source, 1252 text
    EXPECT_STREQ(txt_Text[2], "");  // gap before @5
    EXPECT_EQ(txt_FindLabel("_GRUSS"), 5);
    EXPECT_EQ(txt_Kind[5], 10);
    EXPECT_STREQ(txt_Text[5], "Sei gegr\xFC\xDFt\n");
    // The escape \x41 is the letter A, and the escaped quote doesn't end the string.
    EXPECT_STREQ(txt_GetVariant(txt_Text[5], 2, 0), "A\"");
    EXPECT_EQ(txt_FindTextFile("src/historie/stadt"), 1);
    EXPECT_EQ(txt_Kind[6], 1);

    std::string header;
    // The header's path follows the source's path below the include directory.
    FILE* f = fopen((dir + "include/src/menu.h").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The zero fill and the byte kept free leave the text terminated for strstr.
    char buf[512] = {};
    EXPECT_GT(fread(buf, 1, sizeof buf - 1, f), 0u);
    fclose(f);
    EXPECT_NE(strstr(buf, "_GRUSS = 5,"), nullptr);

    txtfix_Reset();
}

TEST(TextCompiler, SourceErrorsNameTheLine) {
    // For example, A takes identifier 0, so a following @0 doesn't increase it and is refused.
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"A \"x\"\nA \"y\"\n", "line 2: label used twice"},
        {"A q \"x\"\n", "line 1: bad kind"},
        {"A \"x\n", "line 1: unterminated string"},
        {"\"x\"\n", "line 1: continuation without a text"},
        {"A \"x\"\n@0\n", "line 2: identifiers must increase"},
        {"A \"\\x00\"\n", "line 1: zero byte inside a string"},
        {"// nothing\n", "no texts"},
    };
    for (const Case& c : cases) {
        TcFile f;
        std::string error;
        EXPECT_FALSE(tc_ParseSource(c.source, 0, &f, &error)) << c.source;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}
