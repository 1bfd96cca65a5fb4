// The marriage rules of the courting privilege (least form: wealth, favour, age and
// the talents decide the visits).
#include "politics/priv_marriage.h"

#include <cstdlib>

#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

// The checks run in a fixed order and the first hit decides: with both persons dead the answer is
// -1025. Two who are already each other's partners pass the partner checks.
int priv_CheckMarriage(int32_t aId, int32_t bId)
{
    const Spieler* a = gm_GetSpieler(aId);
    const Spieler* b = gm_GetSpieler(bId);
    if (!a || !b)
        return -1024;
    if (a->lebt == 0)
        return -1025;
    if (b->lebt == 0)
        return -1026;
    if (b->partner != -1 && b->partner != a->id)
        return -1027;
    if (a->partner != -1 && a->partner != b->id)
        return -1028;
    return std::abs(gm_GetAmtStufe(a->index, 0) - gm_GetAmtStufe(b->index, 0)) < 6 ? 1 : 0;
}

// Example: wealth 1000 against 3000 gives 8 + 2, favour 80 takes 2, ages 20 and 44 add 3, and
// talents totalling 600 take 2, so 9 visits.
int priv_CourtingChance(int32_t aId, int32_t bId)
{
    const Spieler* a = gm_GetSpieler(aId);
    const Spieler* b = gm_GetSpieler(bId);
    if (!a || !b)
        return 15;
    int n = 8;
    const int32_t wa = gm_GetPersonWealth(a->index), wb = gm_GetPersonWealth(b->index);
    if (wa > wb)
        n -= 2;
    else if (wa * 2 < wb)
        n += 2;
    // The cast drops the fraction toward zero, so a favour from 36 to 64 changes nothing.
    n -= int((gm_GetFavour(b->index, a->index, 1) - 50.0f) / 15.0f);
    n += std::abs(int(a->alter) - int(b->alter)) / 8;
    int talents = 0;
    for (uint8_t t : a->attribut)
        talents += t;
    n -= talents / 300;
    return n < 2 ? 2 : n > 15 ? 15 : n;
}
