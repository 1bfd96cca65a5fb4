// Wire lengths of the command types: the framing protocol with the server.
#include "world/cm_record.h"

namespace {

// Works out how many bytes a command record occupies on the wire. Grouped rows are expanded at
// compile time into a table with one length per type, and cm_WireLength reads that table unless
// the payload itself decides the size. Types without a row, and type bytes beyond the table, count
// as the longest record.
struct LengthRow {
    uint8_t length;
    uint8_t types[16];
    int n;
};

// The last number of a row must equal its count of listed types: too small leaves the rest at 145,
// too large gives type 0 this length through the zero filler.
constexpr LengthRow kRows[] = {
    {17, {4}, 1},
    {20, {8, 28, 40, 49, 59, 66, 67, 74, 77, 87, 88, 105}, 12},
    {21, {72}, 1},
    {22, {20}, 1},
    {23, {68}, 1},
    {24, {13, 33, 35, 36, 38, 39, 41, 42, 51, 57, 58, 90, 102, 104}, 14},
    {25, {70}, 1},
    {26, {92}, 1},
    {28, {3, 19, 26, 37, 43, 52, 54, 56, 71, 82, 84, 91, 93}, 13},
    {30, {18, 30}, 2},
    {31, {45, 69}, 2},
    {32, {46, 60}, 2},
    {33, {15, 44}, 2},
    {36, {25, 83}, 2},
    {39, {17, 61}, 2},
    {40, {27, 100}, 2},
    {41, {97, 98}, 2},
    {42, {11}, 1},
    {47, {64, 96}, 2},
    {48, {50}, 1},
    {52, {62, 79, 94, 99}, 4},
    {53, {76}, 1},
    {54, {73}, 1},
    {56, {86}, 1},
    {57, {21}, 1},
    {60, {47, 48}, 2},
    {61, {34}, 1},
    {64, {78}, 1},
    {68, {80, 81}, 2},
    {69, {55}, 1},
    {73, {12}, 1},
    {74, {65}, 1},
    {80, {10}, 1},
    {93, {53}, 1},
    {95, {29}, 1},
    {97, {85}, 1},
    {128, {95}, 1},
    {144, {75, 103}, 2},
};

struct LengthTable {
    uint8_t len[CM_TYPES];
    constexpr LengthTable() : len{}
    {
        for (int t = 0; t < CM_TYPES; ++t)
            len[t] = CM_WIRE_MAX;
        for (const LengthRow& row : kRows)
            for (int i = 0; i < row.n; ++i)
                len[row.types[i]] = row.length;
    }
};

constexpr LengthTable kTable;

// Delta lists: 21 plus 4 + size x count per entry; the walk stops as soon as
// the length passes the record so a hostile count cannot read past it.
int deltaLength(const cm_Command* r)
{
    int entries = cm_U8(r, 20);
    int length = 21;
    for (int i = 0; i < entries; ++i) {
        // Both the size and count bytes must lie inside the record: length 143 reads bytes 143 and
        // 144, length 144 gives up.
        if (length + 2 > CM_WIRE_MAX)
            return CM_WIRE_MAX + 1;
        // Size 4 and count 3 at length 21 lead to 37.
        length += 4 + cm_U8(r, length) * cm_U8(r, length + 1);
        if (length > CM_WIRE_MAX)
            return CM_WIRE_MAX + 1;
    }
    return length;
}

}  // namespace

int cm_WireLength(const cm_Command* r)
{
    int type = r->type;
    if (type >= CM_TYPES)
        return CM_WIRE_MAX;
    switch (type) {
    case CM_APPLY_DELTA:
    case CM_SET_VALUES:
        return deltaLength(r);
    case CM_ADD_ATTRIBUTES:
        // 24 attributes give 141 bytes and fit; 25 give 146, which callers refuse.
        return 21 + 5 * cm_U8(r, 20);
    case CM_SYS_MESSAGE:
        return cm_U8(r, 16) == 14 ? 17 : 141;
    default:
        return kTable.len[type];
    }
}
