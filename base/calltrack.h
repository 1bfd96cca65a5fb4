// Call tracker: a preallocated stack of records (text, source file, line)
// kept between two guard texts, so that a stray write can be recognised.
#pragma once
#include <cstdint>

enum { TR_GUARD_LEN = 13, TR_TEXT_LEN = 48 };

struct TrRecord {
    char guard1[TR_GUARD_LEN + 1];
    char text[TR_TEXT_LEN];
    char file[TR_TEXT_LEN];
    int32_t line;
    char guard2[TR_GUARD_LEN + 1];
};

extern const char tr_Guard1[TR_GUARD_LEN + 1];
extern const char tr_Guard2[TR_GUARD_LEN + 1];

// 0; -1 for a count of 0; -2 when the tracker exists; -3 without memory.
int tr_startup(uint16_t count);
void tr_shutdown();

// The records (null without a tracker), their end and the cursor.
TrRecord* tr_First();
TrRecord* tr_End();
TrRecord* tr_Cursor();
// True when both guards of the record are intact.
bool tr_RecordIntact(const TrRecord* record);
