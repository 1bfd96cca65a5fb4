// Town statistics as far as the model reads them.
#include "world/stat_city.h"

#include "world/gm_records.h"

int32_t stat_GetEinwohner()
{
    int32_t n = 0;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && (s.art == 0 || s.art == 1) && s.lebt)
            n++;
    return n;
}
