// Game time: the 14-byte time record, the calendar date and the current time.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct GameTime {
    int32_t tag;        // 0 day (round number)
    uint16_t stunde;    // 4 hour 0-23
    int32_t minute;     // 6
    int32_t sekunde;    // 10
};
#pragma pack(pop)
static_assert(sizeof(GameTime) == 14);
static_assert(offsetof(GameTime, stunde) == 4 && offsetof(GameTime, minute) == 6);
static_assert(offsetof(GameTime, sekunde) == 10);

struct Datum {
    uint8_t tag;        // day of month
    uint8_t monat;      // 1-12
    int16_t jahr;
    uint8_t stunde;
    uint8_t minute;
    int32_t sekunde;
};

// The current time; changed only by the time command.
extern GameTime Jetzt;

// Day of month 1, month by season, year 1400 + day.
void gm_TimeToDate(const GameTime* time, Datum* out);
