// Game time.
#include "world/gm_time.h"

GameTime Jetzt;

void gm_TimeToDate(const GameTime* t, Datum* out)
{
    out->tag = 1;
    out->monat = static_cast<uint8_t>((t->tag % 4) * 3 + 1);
    out->jahr = static_cast<int16_t>(t->tag + 1400);
    out->stunde = static_cast<uint8_t>(t->stunde);
    out->minute = static_cast<uint8_t>(t->minute);
    out->sekunde = t->sekunde;
}
