// Queries over the store of crimes and the evidence held on them.
#include "politics/core/gs_queries.h"

#include "politics/core/gs_tables.h"
#include "world/gm_records.h"

#include <utility>

namespace {

bool open(const Straftat& s)
{
    return s.stId != -1 && s.zustand == 1;
}

}  // namespace

int gs_CountStraftaten(int32_t personId)
{
    int n = 0;
    for (const Straftat& s : gs_Straftat)
        n += open(s) && s.taeter == personId;
    return n;
}

float gs_SumStraftatStrafe(int32_t personId)
{
    float sum = 0.0f;
    for (const Straftat& s : gs_Straftat) {
        StraftatTyp t;
        if (open(s) && s.taeter == personId && gs_GetStraftatTyp(s.typ, &t))
            sum += float(t.strafe);
    }
    return sum;
}

int gs_GetTaeterListe(int32_t* ids, int32_t* counts, int holderIndex)
{
    if (!ids || !counts || holderIndex < 0 || holderIndex >= GM_MAX_SPIELER ||
        SpielerTab[holderIndex].index == GM_NO_SPIELER)
        return 0;
    const int32_t holder = SpielerTab[holderIndex].id;
    int n = 0;
    for (const Beweis& b : gs_Beweis) {
        if (b.owner != holder || b.stId == -1)
            continue;
        const int c = gs_FindStraftat(b.stId);
        if (c < 0 || !open(gs_Straftat[c]) || gs_Straftat[c].taeter == -1)
            continue;
        const int32_t who = gs_Straftat[c].taeter;
        int i = 0;
        while (i < n && ids[i] != who)
            ++i;
        if (i == n) {
            if (n == GS_TAETER_MAX)
                continue;
            ids[n] = who;
            counts[n++] = 0;
        }
        ++counts[i];
    }
    // Most crimes first; a stable insertion keeps the first seen ahead on ties.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && counts[j] > counts[j - 1]; --j) {
            std::swap(ids[j], ids[j - 1]);
            std::swap(counts[j], counts[j - 1]);
        }
    return n;
}
