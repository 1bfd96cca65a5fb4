/*
 * Pins the random generator, the CRC-32 and two text helpers to known results. The generator keeps
 * a state that every real draw moves on, so the tests seed it first and compare either the values
 * drawn or the state itself. The text helpers are checked for what they return and, for file
 * titles, for what they leave in the caller's buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "base/random.h"
#include "base/vfs.h"

TEST(Random, SeedOneGivesTheRunTimeSequence) {
    rnd_Seed(1);
    EXPECT_EQ(rnd_Draw(), 41);
    EXPECT_EQ(rnd_Draw(), 18467);
    EXPECT_EQ(rnd_Draw(), 6334);
    rnd_Seed(1);
    // The same draws reduced modulo 100: 18467 gives 67 and 6334 gives 34.
    EXPECT_EQ(rnd_Int(100), 41);
    EXPECT_EQ(rnd_Int(100), 67);
    EXPECT_EQ(rnd_Int(100), 34);
}

TEST(Random, IntZeroDoesNotDrawAndOnlyLow16BitsCount) {
    rnd_Seed(7);
    uint32_t before = rnd_GetState();
    EXPECT_EQ(rnd_Int(0), 0);
    EXPECT_EQ(rnd_Int(65536), 0);
    EXPECT_EQ(rnd_GetState(), before);
    // A limit of 1 can only give 0, yet it uses up a draw, unlike the limit 0.
    EXPECT_EQ(rnd_Int(1), 0);
    EXPECT_NE(rnd_GetState(), before);
    // Above 32768 results stop at 32767.
    for (int i = 0; i < 2000; ++i) EXPECT_LE(rnd_Int(60000), 32767);
}

TEST(Random, RangesOfSignedAndFloatDraws) {
    rnd_Seed(12345);
    bool seen[5] = {};
    for (int i = 0; i < 1000; ++i) {
        int v = rnd_IntSigned(2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        // Adding 2 maps -2..2 to the indices 0..4; the loop at the end demands that each value
        // came up.
        seen[v + 2] = true;
        float f = rnd_Float();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        float s = rnd_FloatSignedSquare();
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
        float q = rnd_FloatSquare();
        ASSERT_GE(q, 0.0f);
        ASSERT_LE(q, 1.0f);
    }
    for (bool b : seen) EXPECT_TRUE(b);
}

TEST(Random, StateIsPerThread) {
    rnd_Seed(1);
    int other = -1;
    std::thread t([&] {
        rnd_Seed(99);
        rnd_Draw();
        rnd_Seed(1);
        other = rnd_Draw();
    });
    t.join();
    EXPECT_EQ(other, 41);
    EXPECT_EQ(rnd_Draw(), 41);  // main thread untouched by the other's draws
}

TEST(Crc, CheckValueAndEmpty) {
    EXPECT_EQ(crc32_Compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_Compute("", 0), 0u);
    // The result of one piece is the start value for the next, and 0 starts a new sum.
    EXPECT_EQ(crc32_Update(crc32_Update(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

TEST(Util, FileTitle) {
    struct Case {
        const char* in;
        const char* title;
        const char* rest;
    } cases[] = {
        {"textures\\wall.dds", "wall", "textures\\wall"},
        {"wall", "wall", "wall"},
        {"a\\b/c.x.y", "c.x", "a\\b/c.x"},
        {"dir\\", "", "dir\\"},
    };
    for (const Case& c : cases) {
        char buf[64];
        // util_FileTitle cuts the last extension off in place, so it needs a writable copy.
        std::strcpy(buf, c.in);
        EXPECT_STREQ(util_FileTitle(buf), c.title) << c.in;
        EXPECT_STREQ(buf, c.rest) << c.in;
    }
}

TEST(Util, ReadCleanLineSkipsEmptyAndCommentLines) {
    char text[] = "\r\n   \t \r\n; a comment\r\n\tvertices 8  \r\nlast";
    // The size leaves out the closing zero, so "last" ends with the file and not with a line
    // break.
    VfsFile* f = vfs_MemOpen(text, sizeof text - 1, "rn");
    ASSERT_NE(f, nullptr);
    char* line = util_ReadCleanLine(f);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "VERTICES 8");
    line = util_ReadCleanLine(f);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "LAST");
    EXPECT_EQ(util_ReadCleanLine(f), nullptr);
    vfs_fclose(f);
}
