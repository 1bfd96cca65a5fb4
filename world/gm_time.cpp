// Game time arithmetic, calendar and working time.
#include "world/gm_time.h"

#include <cstdint>
#include <cstdio>

#include "base/error.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

// Does arithmetic on game times made of a day number, hour, minute and second, and measures how
// much of a span falls into working hours. One day number stands for one season, so its remainder
// by 4 picks the season and the month. gm_AddTime and gm_SetTime refuse bad values with a logged
// message and leave the time as it was, while comparing, converting and measuring rely on valid,
// non-null input. gm_AddArbeitszeit also depends on the mode last stored by gm_SetTimeGameMode.
GameTime Jetzt;

// Indexed by season, the day number modulo 4. Season 1, from 7 to 21, is the longest with 14
// hours.
const Arbeitszeit Arbeitszeiten[4] = {{8, 20}, {7, 21}, {8, 20}, {9, 19}};

// Only bit 0x80 is read, in gm_AddArbeitszeit.
static uint8_t s_gameMode;

void gm_SetTimeGameMode(uint8_t mode)
{
    s_gameMode = mode;
}

namespace {

constexpr int64_t kTagSekunden = 86400;

// Rounds towards minus infinity: -1 / 86400 gives -1 here, where plain division gives 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int clampInt(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int>(v));
}

void logRefused(const char* function, const GameTime* t)
{
    char text[160];
    if (t)
        std::snprintf(text, sizeof text, "%s(): invalid game time day %d %u:%d:%d refused", function,
                      int(t->tag), unsigned(t->stunde), int(t->minute), int(t->sekunde));
    else
        std::snprintf(text, sizeof text, "%s(): no game time, refused", function);
    err_Message(text);
}

}  // namespace

bool gm_TimeValid(const GameTime* t)
{
    return t && t->tag >= -GM_MAX_TAG && t->tag <= GM_MAX_TAG && t->stunde < 24 && t->minute >= 0 &&
           t->minute < 60 && t->sekunde >= 0 && t->sekunde < 60;
}

bool gm_CheckTime(const GameTime* t, const char* function)
{
    if (gm_TimeValid(t))
        return true;
    logRefused(function, t);
    return false;
}

void gm_AddTime(GameTime* t, int hours, int minutes, int seconds)
{
    if (!gm_CheckTime(t, "gm_AddTime"))
        return;
    // In seconds from day 0: the carries of the field-wise sum, with negative sums
    // borrowing from the field above.
    int64_t s = ((int64_t(t->tag) * 24 + t->stunde) * 60 + t->minute) * 60 + t->sekunde;
    s += int64_t(hours) * 3600 + int64_t(minutes) * 60 + seconds;
    int64_t tag = floorDiv(s, kTagSekunden);
    // Checked before any field is written, so a refused sum leaves the time unchanged.
    if (tag < -GM_MAX_TAG || tag > GM_MAX_TAG) {
        char text[120];
        std::snprintf(text, sizeof text, "gm_AddTime(): day %lld out of range, refused",
                      static_cast<long long>(tag));
        err_Message(text);
        return;
    }
    // Lies between 0 and 86399 even for negative sums. Day 3 00:10 minus 20 minutes is 258600
    // seconds: day 2, rest 85800, so 23:50.
    int64_t rest = s - tag * kTagSekunden;
    t->tag = static_cast<int32_t>(tag);
    t->stunde = static_cast<uint16_t>(rest / 3600);
    t->minute = static_cast<int32_t>(rest / 60 % 60);
    t->sekunde = static_cast<int32_t>(rest % 60);
}

void gm_AddTimeFwd(GameTime* t, int ignored, int hours, int minutes, int seconds)
{
    (void)ignored;
    gm_AddTime(t, hours, minutes, seconds);
}

void gm_SetTime(GameTime* t, int hour, int minute, int second)
{
    if (!t)
        return;
    GameTime n = *t;
    // Only the low byte counts: 256 becomes 0, while -1 becomes 255 and is refused.
    n.stunde = static_cast<uint16_t>(hour & 0xff);
    n.minute = minute & 0xff;
    n.sekunde = second & 0xff;
    if (n.stunde >= 24 || n.minute >= 60 || n.sekunde >= 60) {
        logRefused("gm_SetTime", &n);
        return;
    }
    *t = n;
}

int gm_CompareTime(const GameTime* a, const GameTime* b)
{
    if (a->tag != b->tag)
        return a->tag < b->tag ? -1 : 1;
    int64_t sa = int64_t(a->stunde) * 3600 + int64_t(a->minute) * 60 + a->sekunde;
    int64_t sb = int64_t(b->stunde) * 3600 + int64_t(b->minute) * 60 + b->sekunde;
    if (sa != sb)
        return sa < sb ? -1 : 1;
    return 0;
}

// Seconds are ignored, so 08:00:59 to 08:01:00 is 1 minute. Negative when b is earlier.
int gm_DiffMinutes(const GameTime* a, const GameTime* b)
{
    int64_t d = ((int64_t(b->tag) - a->tag) * 24 + int64_t(b->stunde) - a->stunde) * 60 +
                int64_t(b->minute) - a->minute;
    return clampInt(d);
}

void gm_TimeToDate(const GameTime* t, Datum* out)
{
    out->tag = 1;
    // Seasons 0 to 3 start in months 1, 4, 7 and 10. Day 5 becomes month 4 of year 1405.
    out->monat = static_cast<uint8_t>((t->tag % 4) * 3 + 1);
    out->jahr = static_cast<int16_t>(static_cast<uint32_t>(t->tag) + 1400u);   // 16 bits
    out->stunde = static_cast<uint8_t>(t->stunde & 0xff);
    out->minute = static_cast<uint8_t>(t->minute & 0xff);
    out->sekunde = t->sekunde;
}

int gm_GetJahreszeit(const GameTime* t)
{
    return t->tag % 4;
}

// Agrees with gm_GetJahreszeit because 1400 is divisible by 4.
int gm_GetJahreszeit2(const Datum* d)
{
    return d->jahr % 4;
}

static int clampMinute(const GameTime* t, int w1, int w2)
{
    int64_t m = int64_t(t->stunde) * 60 + t->minute;
    return m < w1 ? w1 : (m > w2 ? w2 : static_cast<int>(m));
}

// Adds the rest of the first day, the full days between and the part of the last day. With a
// window of 480 to 1200, day 0 18:00 to day 2 09:00 gives 120 + 720 + 60 = 900.
static int workMinutes(const GameTime* start, const GameTime* end, int w1, int w2)
{
    if (gm_CompareTime(start, end) > 0)
        return 0;
    int64_t sum = 0;
    int64_t tag = start->tag;
    int from = clampMinute(start, w1, w2);
    if (start->tag < end->tag) {
        sum = w2 - from;
        tag = int64_t(start->tag) + 1;   // the next day from the window's start
        from = w1;
    }
    if (end->tag > tag)
        sum += (end->tag - tag) * (w2 - w1);
    return clampInt(sum + clampMinute(end, w1, w2) - from);
}

static int buildingCategory(const GebaeudeInst* building)
{
    return gm_GebKategorie(building->prot);
}

int gm_AddArbeitszeit(const GameTime* start, const GameTime* end, const GebaeudeInst* building)
{
    // Here the clock runs around the day, and a reversed span gives a negative result instead of
    // 0.
    if ((s_gameMode & 0x80) || (building && buildingCategory(building) == 29))
        return gm_DiffMinutes(start, end);
    int season = gm_GetJahreszeit(start);
    // The remainder of a negative day is negative: day -1 gives -1, which becomes season 3.
    if (season < 0)
        season += 4;
    // The start day's window applies to the whole span, even when it runs into later seasons.
    const Arbeitszeit& w = Arbeitszeiten[season];
    return workMinutes(start, end, w.startHour * 60, w.endHour * 60);
}

int gm_AddWerkzeit(const GameTime* start, const GameTime* end)
{
    // The window is 06:00 to 23:00 in every season, 1020 minutes a day.
    return workMinutes(start, end, 360, 1380);
}
