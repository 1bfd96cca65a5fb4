// Game time: the 14-byte time record, its arithmetic, the calendar date, the
// seasons and the counting of working minutes.
#pragma once
#include <cstddef>
#include <cstdint>

struct GebaeudeInst;

#pragma pack(push, 1)
struct GameTime {
    int32_t tag;        // 0 day (round number, from 0)
    uint16_t stunde;    // 4 hour 0-23
    int32_t minute;     // 6 0-59
    int32_t sekunde;    // 10 0-59
};
#pragma pack(pop)
static_assert(sizeof(GameTime) == 14, "GameTime is stored raw in records and files");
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

// The current game time; changed only by the time command and system message 3.
extern GameTime Jetzt;

struct Arbeitszeit {
    uint8_t startHour;
    uint8_t endHour;
};
// Working hours per season 0..3.
extern const Arbeitszeit Arbeitszeiten[4];

// Days a game time may lie from day 0 either way (a round is a day; games last a
// few hundred). Within it every sum of times and minutes fits 32 bits.
enum : int32_t { GM_MAX_TAG = 700000 };

// Whether a time is one the game holds: hour 0-23, minute and second 0-59, the day
// within GM_MAX_TAG of day 0.
bool gm_TimeValid(const GameTime* t);
// gm_TimeValid; an invalid (or null) time is logged as refused by the function named.
bool gm_CheckTime(const GameTime* t, const char* function);

// Adds in place, normalising hour, minute and second (negative amounts go back). An
// invalid time, or a result beyond GM_MAX_TAG, is refused (logged, unchanged).
void gm_AddTime(GameTime* t, int hours, int minutes, int seconds);
void gm_AddTimeFwd(GameTime* t, int ignored, int hours, int minutes, int seconds);
// Sets the fields to the low 8 bits of the arguments; a time of day that does not
// exist is refused (logged, unchanged).
void gm_SetTime(GameTime* t, int hour, int minute, int second);
// -1 a earlier, 1 a later, 0 equal.
int gm_CompareTime(const GameTime* a, const GameTime* b);
// Minutes from a to b; seconds are ignored. Held to the int range.
int gm_DiffMinutes(const GameTime* a, const GameTime* b);
void gm_TimeToDate(const GameTime* t, Datum* out);
int gm_GetJahreszeit(const GameTime* t);
int gm_GetJahreszeit2(const Datum* d);
// Working minutes from start to end within the start season's working hours;
// plain minutes in the tutorial or for a building of category 29.
int gm_AddArbeitszeit(const GameTime* start, const GameTime* end, const GebaeudeInst* building);
// Minutes from start to end that fall between 6:00 and 23:00 of each day.
int gm_AddWerkzeit(const GameTime* start, const GameTime* end);

// The game mode byte's tutorial bit (0x80) as the working-time rules read it;
// set by the game start.
void gm_SetTimeGameMode(uint8_t mode);
