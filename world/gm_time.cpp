// Game time arithmetic, calendar and working time.
#include "world/gm_time.h"

#include "world/gm_proto.h"
#include "world/gm_records.h"

GameTime Jetzt;

const Arbeitszeit Arbeitszeiten[4] = {{8, 20}, {7, 21}, {8, 20}, {9, 19}};

static uint8_t s_gameMode;

void gm_SetTimeGameMode(uint8_t mode)
{
    s_gameMode = mode;
}

void gm_AddTime(GameTime* t, int hours, int minutes, int seconds)
{
    int s = t->sekunde + seconds;
    t->minute += s / 60;
    t->sekunde = s % 60;
    int m = t->minute + minutes;
    t->stunde = static_cast<uint16_t>(t->stunde + m / 60);
    t->minute = m % 60;
    int h = static_cast<int>(t->stunde) + hours;
    if (h >= 24) {
        t->tag += h / 24;
        h %= 24;
    } else if (h < 0) {
        int back = (-1 - h) / 24 + 1;
        t->tag -= back;
        h += 24 * back;
    }
    t->stunde = static_cast<uint16_t>(h);
}

void gm_AddTimeFwd(GameTime* t, int ignored, int hours, int minutes, int seconds)
{
    (void)ignored;
    gm_AddTime(t, hours, minutes, seconds);
}

void gm_SetTime(GameTime* t, int hour, int minute, int second)
{
    t->stunde = static_cast<uint16_t>(hour & 0xff);
    t->minute = minute & 0xff;
    t->sekunde = second & 0xff;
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

int gm_DiffMinutes(const GameTime* a, const GameTime* b)
{
    return ((b->tag - a->tag) * 24 + int(b->stunde) - int(a->stunde)) * 60 + b->minute - a->minute;
}

void gm_TimeToDate(const GameTime* t, Datum* out)
{
    out->tag = 1;
    out->monat = static_cast<uint8_t>((t->tag % 4) * 3 + 1);
    out->jahr = static_cast<int16_t>(t->tag + 1400);
    out->stunde = static_cast<uint8_t>(t->stunde & 0xff);
    out->minute = static_cast<uint8_t>(t->minute & 0xff);
    out->sekunde = t->sekunde;
}

int gm_GetJahreszeit(const GameTime* t)
{
    return t->tag % 4;
}

int gm_GetJahreszeit2(const Datum* d)
{
    return d->jahr % 4;
}

static int clampMinute(const GameTime* t, int w1, int w2)
{
    int m = int(t->stunde) * 60 + t->minute;
    return m < w1 ? w1 : (m > w2 ? w2 : m);
}

static int workMinutes(const GameTime* start, const GameTime* end, int w1, int w2)
{
    if (gm_CompareTime(start, end) > 0)
        return 0;
    int sum = 0;
    GameTime cur = *start;
    if (start->tag < end->tag) {
        sum = w2 - clampMinute(start, w1, w2);
        cur.tag = start->tag + 1;
        cur.stunde = static_cast<uint16_t>(w1 / 60);
        cur.minute = 0;
        cur.sekunde = 0;
    }
    if (end->tag > cur.tag)
        sum += (end->tag - cur.tag) * (w2 - w1);
    return sum + clampMinute(end, w1, w2) - clampMinute(&cur, w1, w2);
}

static int buildingCategory(const GebaeudeInst* building)
{
    return gm_GebKategorie(building->prot);
}

int gm_AddArbeitszeit(const GameTime* start, const GameTime* end, const GebaeudeInst* building)
{
    if ((s_gameMode & 0x80) || (building && buildingCategory(building) == 29))
        return gm_DiffMinutes(start, end);
    int season = gm_GetJahreszeit(start);
    if (season < 0)
        season += 4;
    const Arbeitszeit& w = Arbeitszeiten[season];
    return workMinutes(start, end, w.startHour * 60, w.endHour * 60);
}

int gm_AddWerkzeit(const GameTime* start, const GameTime* end)
{
    return workMinutes(start, end, 360, 1380);
}
