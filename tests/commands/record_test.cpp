/*
 * Checks cm_WireLength, first for types whose length depends on the type alone, then for those
 * that derive it from payload bytes, and last for counts that do not fit a record.
 */
#include <gtest/gtest.h>

#include "world/cm_record.h"

namespace {

cm_Command rec(int type)
{
    cm_Command r;
    std::memset(&r, 0, sizeof r);
    r.type = static_cast<uint8_t>(type);
    return r;
}

TEST(CmdWireLength, FixedLengthsByType)
{
    struct Case {
        int type, length;
    } cases[] = {
        {4, 17},  {8, 20},  {28, 20},  {105, 20}, {72, 21}, {20, 22}, {68, 23},  {13, 24},
        {104, 24}, {70, 25}, {92, 26}, {3, 28},   {26, 28}, {93, 28}, {18, 30},  {30, 30},
        {45, 31}, {46, 32}, {15, 33},  {25, 36},  {17, 39}, {27, 40}, {97, 41},  {11, 42},
        {64, 47}, {50, 48}, {99, 52},  {76, 53},  {73, 54}, {86, 56}, {21, 57},  {47, 60},
        {34, 61}, {78, 64}, {81, 68},  {55, 69},  {12, 73}, {65, 74}, {10, 80},  {53, 93},
        {29, 95}, {85, 97}, {95, 128}, {75, 144}, {103, 144},
        {0, 145}, {1, 145}, {2, 145}, {5, 145}, {6, 145}, {7, 145}, {9, 145}, {14, 145},
        {16, 145}, {31, 145}, {63, 145}, {89, 145}, {101, 145}, {106, 145}, {255, 145},
    };
    for (const Case& c : cases) {
        cm_Command r = rec(c.type);
        EXPECT_EQ(cm_WireLength(&r), c.length) << "type " << c.type;
    }
    // Zeroed payloads keep the payload-dependent types at their smallest, so this sweep checks the
    // type byte alone.
    for (int t = 0; t < 256; ++t) {
        cm_Command r = rec(t);
        EXPECT_LE(cm_WireLength(&r), CM_WIRE_MAX) << "type " << t;
    }
}

TEST(CmdWireLength, PayloadDependentTypes)
{
    cm_Command r = rec(32);
    // The first payload byte, byte 16 of the record, picks the length: 14 ends the record right
    // after itself, 16 + 1 = 17.
    r.payload[0] = 14;
    EXPECT_EQ(cm_WireLength(&r), 17);
    r.payload[0] = 3;
    EXPECT_EQ(cm_WireLength(&r), 141);

    for (int type : {22, 23}) {
        r = rec(type);
        EXPECT_EQ(cm_WireLength(&r), 21);
        // One entry of three 4-byte values: 21 bytes before the entries, 4 for the entry's head
        // and 3 * 4 of data make 37.
        cm_SetU8(&r, 20, 1);
        cm_SetU8(&r, 21, 4);
        cm_SetU8(&r, 22, 3);
        EXPECT_EQ(cm_WireLength(&r), 37);
    }
    r = rec(24);
    // Entries of this type take 5 bytes each, so ten give 21 + 50 = 71.
    cm_SetU8(&r, 20, 10);
    EXPECT_EQ(cm_WireLength(&r), 71);
}

// Counts from a peer can describe more than a record holds; the length then
// comes out above the maximum and every caller refuses the record.
TEST(CmdWireLength, HostileCountsExceedTheMaximum)
{
    cm_Command r = rec(22);
    cm_SetU8(&r, 20, 255);
    EXPECT_GT(cm_WireLength(&r), CM_WIRE_MAX);
    r = rec(23);
    cm_SetU8(&r, 20, 1);
    cm_SetU8(&r, 21, 4);
    cm_SetU8(&r, 22, 40);
    EXPECT_GT(cm_WireLength(&r), CM_WIRE_MAX);
    r = rec(24);
    cm_SetU8(&r, 20, 25);
    EXPECT_GT(cm_WireLength(&r), CM_WIRE_MAX);
    // The largest count that fits: 21 + 24 * 5 = 141, while 25 entries would need 146.
    cm_SetU8(&r, 20, 24);
    EXPECT_EQ(cm_WireLength(&r), 141);
}

}  // namespace
