/*
 * Tests a store of keys and values that lives in a text file. The fixture gives each test a file
 * path; a test opens a key by name, works through the returned handle and closes it. A failed open
 * gives -1, while the typed reads return 1 when they delivered a value and 0 when they left the
 * caller's variable alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/registry.h"
#include "platform/regstore.h"

namespace {

struct Registry : ::testing::Test {
    std::string file;
    void SetUp() override {
        // The process id keeps parallel runs apart. No test creates these directories, so the
        // store has to do it when it writes.
        file = ::testing::TempDir() + "regstore_" + std::to_string(getpid()) + "/sub/registry.txt";
        rs_SetPath(file.c_str());
    }
    void TearDown() override {
        unlink(file.c_str());
        rs_SetPath(nullptr);
    }
};

}  // namespace

TEST_F(Registry, MissingKeyIsCreatedOnlyForWriting) {
    EXPECT_EQ(reg_OpenKey("d8_vesa", REG_READ), -1);
    EXPECT_EQ(reg_OpenKey("d8_vesa", 3), -1);
    int k = reg_OpenKey("d8_vesa", REG_WRITE);
    ASSERT_GE(k, 0);
    reg_CloseKey(k);
    k = reg_OpenKey("D8_VESA", REG_READ);  // keys ignore case
    ASSERT_GE(k, 0);
    // reg_GetInt can't tell a missing value from a stored 0; reg_ReadInt can, by its result.
    EXPECT_EQ(reg_GetInt(k, "missing"), 0);
    int v = 77;
    EXPECT_EQ(reg_ReadInt(k, "missing", &v), 0);
    EXPECT_EQ(v, 77);
    reg_CloseKey(k);
}

TEST_F(Registry, ValuesRoundTripThroughTheFile) {
    int k = reg_OpenKey("d8_vesa", REG_WRITE);
    ASSERT_GE(k, 0);
    EXPECT_EQ(reg_WriteInt(k, "d8_Depth", -5), 0);
    EXPECT_EQ(reg_WriteString(k, "d8_Mode", "800x600x23x77"), 0);
    // These characters could be taken for the syntax of a line-based file, and the line break
    // would split the entry, yet all must come back unchanged.
    EXPECT_EQ(reg_WriteString(k, "odd", "a=b:[c]%\xE4\n"), 0);
    EXPECT_EQ(reg_WriteFloat(k, "gamma", 1.5f), 0);
    reg_CloseKey(k);

    // Another path and back: values come from the file, not from memory.
    rs_SetPath((file + ".other").c_str());
    EXPECT_EQ(reg_OpenKey("d8_vesa", REG_READ), -1);
    rs_SetPath(file.c_str());

    k = reg_OpenKey("d8_vesa", REG_READ);
    ASSERT_GE(k, 0);
    // Value names ignore case as well.
    EXPECT_EQ(reg_GetInt(k, "d8_depth"), -5);
    char text[128];
    ASSERT_EQ(reg_ReadString(k, "d8_Mode", text), 1);
    EXPECT_STREQ(text, "800x600x23x77");
    ASSERT_EQ(reg_ReadString(k, "odd", text), 1);
    EXPECT_STREQ(text, "a=b:[c]%\xE4\n");
    ASSERT_EQ(reg_ReadString(k, "gamma", text), 1);
    // A float is stored as text with six decimals, so it can also be read as a string.
    EXPECT_STREQ(text, "1.500000");
    float f = 0;
    EXPECT_EQ(reg_ReadFloat(k, "gamma", &f), 1);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(reg_GetFloat(k, "gamma"), 1.5f);
    // An integer is not a string, nor text a number.
    EXPECT_EQ(reg_ReadString(k, "d8_Depth", text), 0);
    f = 9;
    EXPECT_EQ(reg_ReadFloat(k, "d8_Mode", &f), 1);  // "800x..." starts with a number
    EXPECT_EQ(f, 800.0f);
    reg_CloseKey(k);
}

TEST_F(Registry, StringLimitAndNonNumbers) {
    int k = reg_OpenKey("limits", REG_WRITE);
    ASSERT_GE(k, 0);
    // 127 characters and the zero just fill the 128-byte buffer; one more is refused as a whole
    // instead of being cut.
    std::string s127(127, 'x'), s128(128, 'y');
    reg_WriteString(k, "ok", s127.c_str());
    reg_WriteString(k, "long", s128.c_str());
    reg_WriteString(k, "word", "abc");
    char text[128] = "keep";
    EXPECT_EQ(reg_ReadString(k, "ok", text), 1);
    EXPECT_EQ(std::string(text), s127);
    std::strcpy(text, "keep");
    EXPECT_EQ(reg_ReadString(k, "long", text), 0);
    EXPECT_STREQ(text, "keep");
    float f = 3;
    EXPECT_EQ(reg_ReadFloat(k, "word", &f), 0);
    EXPECT_EQ(f, 3.0f);
    reg_CloseKey(k);
}
