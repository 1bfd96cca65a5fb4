/*
 * Checks the little-endian field helpers and the growing byte writer against exact byte lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/bytes.h"

TEST(Bytes, FieldsAreLittleEndianAndRoundTrip) {
    uint8_t p[4];
    by_PutU32(p, 0x11223344u);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    by_PutI32(p, -2);
    EXPECT_EQ(by_GetI32(p), -2);
    EXPECT_EQ(by_GetU32(p), 0xFFFFFFFEu);
    EXPECT_EQ(by_GetU16(p), 0xFFFE);
    by_PutF32(p, -2.5f);
    EXPECT_EQ(by_GetF32(p), -2.5f);
    EXPECT_EQ(by_GetU32(p), 0xC0200000u);
}

TEST(Bytes, WriterAppendsAndSettersGrow) {
    ByteWriter w;
    w.u8(7);
    w.u16(0x0102);
    w.i32(-1);
    // Only the first three characters are taken, and a zero byte follows them.
    w.text("abcdef", 3);
    w.text(std::string("xy"));
    EXPECT_EQ(w.b, (std::vector<uint8_t>{7, 2, 1, 255, 255, 255, 255, 'a', 'b', 'c', 0, 'x', 'y', 0}));
    std::vector<uint8_t> b(2, 9);
    // Four bytes at offset 4 grow the vector from 2 to 8; the gap at 2 and 3 becomes zero.
    by_SetU32(b, 4, 0x01020304u);
    EXPECT_EQ(b, (std::vector<uint8_t>{9, 9, 0, 0, 4, 3, 2, 1}));
    by_SetU16(b, 0, 0xABCD);
    EXPECT_EQ(b[0], 0xCD);
    EXPECT_EQ(b.size(), 8u);
}
