/*
 * Tests the module that loads numbered texts from resource files into the global tables txt_Text
 * and txt_Kind, where they are found by number, label or file. A test writes resources made in
 * memory to a fresh directory, mounts it and loads them one by one or through a definition file.
 * Since the tables are shared by all tests, the fixture resets them after each one. Beyond plain
 * loading, the tests cover unloading, the choice among a text's strings, and damaged files, which
 * must leave no trace.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "platform/msgbox.h"
#include "tests/base_io/log_capture.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/res_writer.h"
#include "tests/support/texts_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The hook has no object of its own to store in, so it passes the text of the last message box
// through this global.
std::string g_box;
int boxHook(const char* text, const char*, unsigned) {
    g_box = text;
    return BOX_ANSWER_OK;
}

struct Texts : ::testing::Test {
    std::string dir;
    void SetUp() override {
        logcap_Take();
        dir = logcap_FreshDir("texts");
        path_MakeDirs("textbin_german");
        txt_SetLanguage(nullptr);
    }
    void path_MakeDirs(const char* sub) {
        std::string cmd = "mkdir -p '" + dir + sub + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void res(const char* name, const Bytes& b) {
        ASSERT_TRUE(bmpw_WriteFile(dir + "textbin_german/" + name + ".res", b));
    }
    void mount() { ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1); }
    void TearDown() override {
        txtfix_Reset();
        box_SetHook(nullptr);
    }
};

}  // namespace

TEST_F(Texts, DefinitionLoadsFilesInOrderAndLabelsAreFoundInAnyCase) {
    // The arguments are first number, count and label prefix: 0 to 99 here and 100 to 101 in the
    // next file, which gives 102 texts without overlap.
    res("menu", resw_Numbered(0, 100, "_MENU_"));
    res("HIST_A", resw_Numbered(100, 2, "_HIST_"));
    // The include with a comment behind its name isn't loaded: the search with its directory gives
    // -1 below, and hist_a comes from the plain include after it.
    txtfix_WriteText(dir + "texts.def",
              "// the game's texts\n"
              "#include \"menu.txt\"\n"
              "#include \"historie\\hist_a.txt\" // commented out after the name\n"
              "#include \"hist_a.txt\"\n"
              "some other line\n");
    mount();
    // The file was written as texts.def, so the name is matched in any case.
    ASSERT_EQ(txt_OpenDefinition((dir + "TEXTS.DEF").c_str()), 1);
    EXPECT_EQ(txt_Ready, 1);
    EXPECT_EQ(txt_Count, 102);
    EXPECT_EQ(txt_FindTextFile("MENU"), 0);
    EXPECT_EQ(txt_FindTextFile("hist_a"), 1);
    EXPECT_EQ(txt_FindTextFile("historie\\hist_a"), -1);
    EXPECT_STREQ(txt_Text[42], "_MENU_42-text");
    EXPECT_EQ(txt_Kind[42] & 0xFF, 255);
    EXPECT_EQ(txt_FindLabel("_menu_7"), 7);
    EXPECT_EQ(txt_FindLabel("_Hist_1"), 101);
    EXPECT_EQ(txt_FindLabel("nothing"), -1);

    // Unloading: texts point at one empty string, the search stops there.
    ASSERT_EQ(txt_UnloadTextFile("menu"), 1);
    EXPECT_TRUE(txt_IsUnloaded(txt_Text[42]));
    EXPECT_STREQ(txt_Text[42], "");
    // _HIST_1 is still loaded at 101, but the search runs up from 0 and ends at the first unloaded
    // text, one of menu's.
    EXPECT_EQ(txt_FindLabel("_hist_1"), -1);
    ASSERT_EQ(txt_ReloadTextFile("menu"), 1);
    EXPECT_STREQ(txt_Text[42], "_MENU_42-text");
    EXPECT_EQ(txt_FindLabel("_hist_1"), 101);
    // Reloading puts the texts back under their old numbers, so the count doesn't grow.
    EXPECT_EQ(txt_Count, 102);

    txt_UnloadAll();
    EXPECT_TRUE(txt_IsUnloaded(txt_Text[100]));
    EXPECT_EQ(txt_FindTextFile("menu"), -1);
}

TEST_F(Texts, DefinitionFailures) {
    box_SetHook(boxHook);
    // Emptied first, so that a match must come from the call below.
    g_box.clear();
    mount();
    EXPECT_EQ(txt_OpenDefinition((dir + "missing.def").c_str()), 0);
    EXPECT_EQ(g_box, "Could not open Textfiledefinition!");

    txtfix_WriteText(dir + "bad.def", "#include \"menu.txt\"\n#include missing quotes\n");
    EXPECT_EQ(txt_OpenDefinition((dir + "bad.def").c_str()), 0);
    EXPECT_EQ(txt_FindTextFile("menu"), -1);  // reading ended before loading

    txtfix_WriteText(dir + "gone.def", "#include \"gone.txt\"\n");
    EXPECT_EQ(txt_OpenDefinition((dir + "gone.def").c_str()), 0);
    EXPECT_TRUE(logcap_Has("Could not open textfile:textbin_german\\gone.res"));
    EXPECT_EQ(txt_Ready, 0);
}

TEST_F(Texts, VariantsOfMultiStringTexts) {
    ResText four{"_NOUN", 0, {"Haus", "Hauses", "", "Haeuser"}};
    // With 0 as the last argument, txt_GetVariant takes the string at the given position as it is,
    // even if empty. With 4 it chooses among the first four strings and with 8 among the next
    // four, replacing an empty one: for 8, position 2 is the empty sixth string and gives s5, and
    // position 4 is the empty eighth and gives s7.
    ResText eight{"_EIGHT", 9, {"s1", "s2", "s3", "s4", "s5", "", "s7", ""}};
    res("nouns", resw_Build(0, {four, eight}));
    mount();
    ASSERT_EQ(txt_loadTextFile("nouns"), 1);
    const char* t = txt_Text[0];
    EXPECT_STREQ(txt_GetVariant(t, 2, 0), "Hauses");
    EXPECT_STREQ(txt_GetVariant(t, 3, 0), "");
    EXPECT_STREQ(txt_GetVariant(t, 3, 4), "Haus");
    const char* e = txt_Text[1];
    EXPECT_EQ(txt_Kind[1], 9);
    EXPECT_STREQ(txt_GetVariant(e, 1, 8), "s5");
    EXPECT_STREQ(txt_GetVariant(e, 2, 8), "s5");
    EXPECT_STREQ(txt_GetVariant(e, 3, 8), "s7");
    EXPECT_STREQ(txt_GetVariant(e, 4, 8), "s7");
    // A walk past the end of the block stops there.
    EXPECT_STREQ(txt_GetVariant(e, 40, 0), "");
}

// A text with fewer strings than the case asks for: the walk ends at its own end, never
// in the texts after it.
TEST_F(Texts, VariantsNeverReadPastTheirText) {
    ResText one{"_GULDEN", 0, {"Gulden"}};
    ResText two{"_BRETT", 2, {"Brett", "Brettes"}};
    // "Bretter" would pass for a third form of _BRETT if a walk ran on into this text.
    ResText next{"_NEXT", 255, {"Bretter", "x", "y", "z", "Naechste"}};
    res("short", resw_Build(0, {one, two, next}));
    mount();
    ASSERT_EQ(txt_loadTextFile("short"), 1);
    for (int c = 1; c <= 4; ++c) {
        EXPECT_STREQ(txt_GetVariant(txt_Text[0], c, 4), "Gulden") << "singular case " << c;
        EXPECT_STREQ(txt_GetVariant(txt_Text[0], c, 8), "Gulden") << "plural case " << c;
    }
    // With 0 there is no replacement, so the missing second string reads as empty.
    EXPECT_STREQ(txt_GetVariant(txt_Text[0], 2, 0), "");
    EXPECT_STREQ(txt_GetVariant(txt_Text[1], 2, 4), "Brettes");
    EXPECT_STREQ(txt_GetVariant(txt_Text[1], 3, 4), "Brett");
    EXPECT_STREQ(txt_GetVariant(txt_Text[1], 1, 8), "Brett") << "no plural forms: the first string";
    EXPECT_STREQ(txt_GetVariant(txt_Text[1], 4, 8), "Brett");
    EXPECT_STREQ(txt_GetVariant(txt_Text[1], 3, 0), "");
    // The last text of the block ends with it.
    EXPECT_STREQ(txt_GetVariant(txt_Text[2], 1, 8), "Naechste");
    EXPECT_STREQ(txt_GetVariant(txt_Text[2], 2, 8), "Naechste");
}

TEST_F(Texts, DamagedResourcesAreRefusedWholly) {
    Bytes good = resw_Numbered(10, 3, "_T");
    // Returns a copy of the good resource with one 32-bit field overwritten. The cases hit the
    // count at 0, the first number at 4, the last at 8 and the entries from 12 on. The good file
    // holds 10 to 12, so a last number of 99 contradicts its count of 3.
    auto broken = [&](size_t at, uint32_t v) {
        Bytes b = good;
        resw_Put32(b, at, v);
        return b;
    };
    Bytes unterminated = good;
    // Overwrites the zero that ends the final string, so that this string has no end within the
    // file.
    unterminated.back() = 'x';
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"short", Bytes(good.begin(), good.begin() + 8)},
        {"truncated", Bytes(good.begin(), good.end() - 2)},
        {"zero", broken(0, 0)},
        {"count", broken(0, 20000)},
        {"first", broken(4, 18431)},
        {"negfirst", broken(4, 0xFFFFFFFF)},
        {"last", broken(8, 99)},
        {"offset", broken(12 + 4, 5000)},
        {"blocksize", broken(resw_SizeFieldAt(3), 0x7FFFFFFF)},
        {"unterminated", unterminated},
    };
    // The case name is also the file name, which the log line must mention.
    for (const Case& c : cases) res(c.name, c.bytes);
    res("good", good);
    // Holds 12 and 13, and 12 also belongs to the good file.
    res("overlap", resw_Numbered(12, 2, "_O"));
    mount();
    MTotals before;
    m_GetTotals(&before);
    for (const Case& c : cases) {
        logcap_Take();
        EXPECT_EQ(txt_loadTextFile(c.name), 0) << c.name;
        EXPECT_TRUE(logcap_Has(c.name)) << c.name;
        EXPECT_EQ(txt_FindTextFile(c.name), -1) << c.name;
        // 10 is the first number of the good file; a null here shows that no part of a refused
        // file was entered.
        EXPECT_EQ(txt_Text[10], nullptr) << c.name;
    }
    MTotals after;
    m_GetTotals(&after);
    EXPECT_EQ(after.curBlocks, before.curBlocks);
    EXPECT_EQ(txt_Count, 0);
    ASSERT_EQ(txt_loadTextFile("good"), 1);
    EXPECT_EQ(txt_loadTextFile("overlap"), 0);
    // The refused file didn't replace the text already there. Labels count from 0 within a file,
    // so number 12 is _T2.
    EXPECT_STREQ(txt_Text[12], "_T2-text");
}
