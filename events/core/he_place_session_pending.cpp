// Least form of the figure's place until the staff day routine is built.
#include "events/core/he_place_session.h"

#include "world/gm_records.h"

int32_t he_FindCharacterPlace(uint16_t index)
{
    if (index >= GM_MAX_SPIELER || SpielerTab[index].index == GM_NO_SPIELER)
        return -1;
    const Spieler& s = SpielerTab[index];
    if (const GebaeudeInst* home = gm_Wohnung(&s))
        if (home->prot)
            return home->id;
    if (const GebaeudeInst* work = gm_Arbeitsplatz(&s))
        if (work->prot)
            return work->id;
    return -1;
}
