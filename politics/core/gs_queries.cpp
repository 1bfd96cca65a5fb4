// Queries over the store of crimes and the evidence held on them.
#include "politics/core/gs_queries.h"

#include "politics/core/gs_tables.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

#include <utility>

namespace {

// Answers who committed which crimes and who holds evidence on them, without changing either
// store. Most queries start from a holder's table index, take the evidence entries that carry his
// id, and follow each through gs_FindStraftat to the crime and its perpetrator. Two filters
// matter: open takes state 1 alone, while inUse takes any state but 0 and so includes crimes tied
// to a trial. The evidence lists stop at GS_TAETER_MAX entries, and callers must supply arrays of
// that size.
bool open(const Straftat& s)
{
    return s.stId != -1 && s.zustand == 1;
}

// The perpetrator's entry in the first n of the list, a new one at n (n counts it); -1
// when he is new and the list is full.
int taeterEntry(int32_t* ids, int* n, int32_t who)
{
    // A new entry shows by a result equal to the old n; the caller must then zero its counters.
    int i = 0;
    while (i < *n && ids[i] != who)
        ++i;
    if (i == *n) {
        // Only a newcomer fails on a full list; perpetrators already in it are still found.
        if (*n == GS_TAETER_MAX)
            return -1;
        ids[(*n)++] = who;
    }
    return i;
}

}  // namespace

int gs_CountStraftaten(int32_t personId)
{
    int n = 0;
    // A crime tied to a trial is not counted until it is released.
    for (const Straftat& s : gs_Straftat)
        n += open(s) && s.taeter == personId;
    return n;
}

float gs_SumStraftatStrafe(int32_t personId)
{
    float sum = 0.0f;
    for (const Straftat& s : gs_Straftat) {
        StraftatTyp t;
        // The row is read only after the lookup succeeds, so a crime whose law has no row adds
        // nothing.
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
    // Evidence names its owner by person id, not by table index.
    const int32_t holder = SpielerTab[holderIndex].id;
    int n = 0;
    for (const Beweis& b : gs_Beweis) {
        if (b.owner != holder || b.stId == -1)
            continue;
        const int c = gs_FindStraftat(b.stId);
        if (c < 0 || !open(gs_Straftat[c]) || gs_Straftat[c].taeter == -1)
            continue;
        const int before = n;
        const int i = taeterEntry(ids, &n, gs_Straftat[c].taeter);
        if (i < 0)
            continue;
        if (i == before)
            counts[i] = 0;
        ++counts[i];
    }
    // Most crimes first; a stable insertion keeps the first seen ahead on ties.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && counts[j] > counts[j - 1]; --j) {
            // Both arrays move together, so a count stays beside its perpetrator. Counts 1, 3, 3
            // become 3, 3, 1 with the two equal ones in their first order.
            std::swap(ids[j], ids[j - 1]);
            std::swap(counts[j], counts[j - 1]);
        }
    return n;
}

namespace {

const Spieler* holderOf(int holderIndex)
{
    return holderIndex >= 0 && holderIndex < GM_MAX_SPIELER && SpielerTab[holderIndex].index != GM_NO_SPIELER
               ? &SpielerTab[holderIndex]
               : nullptr;
}

bool inUse(const Straftat& s)
{
    // Trial states may be negative, hence the test against 0 and not for a positive value.
    return s.stId != -1 && s.zustand != 0;
}

// The evidence entries of the holder on the perpetrator's crimes in use; calls
// fn(record index, crime id) in evidence order until it answers false.
template <class Fn>
void walkEvidence(int32_t perpetratorId, int holderIndex, Fn fn)
{
    const Spieler* h = holderOf(holderIndex);
    // Refuses -1 because a cleared record has that as its perpetrator.
    if (!h || perpetratorId == -1 || !gm_GetSpieler(perpetratorId))
        return;
    for (const Beweis& b : gs_Beweis) {
        if (b.owner != h->id || b.stId == -1)
            continue;
        const int c = gs_FindStraftat(b.stId);
        if (c < 0 || !inUse(gs_Straftat[c]) || gs_Straftat[c].taeter != perpetratorId)
            continue;
        // The entry has already been handled when fn returns false; only the ones after it are
        // skipped.
        if (!fn(c, b.stId))
            return;
    }
}

}  // namespace

int gs_GetBeweisUebersicht(int32_t* ids, int32_t* open, int32_t* total, int holderIndex)
{
    const Spieler* h = holderOf(holderIndex);
    if (!ids || !open || !total || !h)
        return 0;
    int n = 0;
    for (const Beweis& b : gs_Beweis) {
        if (b.owner != h->id || b.stId == -1)
            continue;
        const int c = gs_FindStraftat(b.stId);
        if (c < 0 || !inUse(gs_Straftat[c]) || gs_Straftat[c].taeter == -1)
            continue;
        const int before = n;
        const int i = taeterEntry(ids, &n, gs_Straftat[c].taeter);
        if (i < 0)
            continue;
        if (i == before)
            open[i] = total[i] = 0;
        ++total[i];
        // The parameter open hides the function of that name here, so the state is compared
        // directly.
        open[i] += gs_Straftat[c].zustand == 1;
    }
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && total[j] > total[j - 1]; --j) {
            // Ordered by total, not by open crimes; all three arrays must be swapped together.
            std::swap(ids[j], ids[j - 1]);
            std::swap(open[j], open[j - 1]);
            std::swap(total[j], total[j - 1]);
        }
    return n;
}

int gs_GetBeweiseGegen(int32_t perpetratorId, int* indices, int holderIndex)
{
    if (!indices)
        return 0;
    // Filled before the walk, so the array is all -1 even when the holder or the perpetrator is
    // not valid.
    for (int i = 0; i < GS_TAETER_MAX; ++i)
        indices[i] = -1;
    int n = 0;
    walkEvidence(perpetratorId, holderIndex, [&](int c, int32_t) {
        indices[n++] = c;
        // Ends the walk as soon as the last place is filled, which keeps the write above within
        // the array.
        return n < GS_TAETER_MAX;
    });
    return n;
}

int gs_GetStraftatenMitBeweis(int32_t perpetratorId, int32_t* ids, int holderIndex)
{
    if (!ids)
        return 0;
    for (int i = 0; i < GS_TAETER_MAX; ++i)
        ids[i] = -1;
    int n = 0;
    walkEvidence(perpetratorId, holderIndex, [&](int, int32_t id) {
        // Gives crime ids, where gs_GetBeweiseGegen gives positions in gs_Straftat.
        ids[n++] = id;
        return n < GS_TAETER_MAX;
    });
    return n;
}

int gs_GetOffeneStraftaten(int32_t personId, int32_t* ids, int holderIndex)
{
    if (!ids)
        return 0;
    // Unlike the two lists above, the array is not filled with -1, so only the first n entries may
    // be read.
    int n = 0;
    walkEvidence(personId, holderIndex, [&](int c, int32_t id) {
        if (gs_Straftat[c].zustand == 1)
            ids[n++] = id;
        return n < GS_TAETER_MAX;
    });
    return n;
}

int gs_CountBeweiseGegen(int32_t perpetratorId, int holderIndex)
{
    int n = 0;
    // Counts one past GS_TAETER_MAX and stops; that result means more evidence than the lists can
    // hold.
    walkEvidence(perpetratorId, holderIndex, [&](int, int32_t) { return ++n < GS_TAETER_MAX + 1; });
    return n;
}

const Spieler* gs_FindUnentdecktenTaeter(const Spieler* player, int n, int32_t* ids, int* count)
{
    if (count)
        *count = 0;
    if (!player)
        return nullptr;
    // Each crime adds at most one perpetrator, so GS_CRIMES places are enough.
    int32_t who[GS_CRIMES];
    int32_t num[GS_CRIMES];
    int k = 0;
    auto unseen = [&](const Straftat& s) {
        // Leaves out the player's own crimes and those whose perpetrator can no longer be found.
        if (!inUse(s) || s.taeter == player->id || !gm_GetSpieler(s.taeter))
            return false;
        for (const Beweis& b : gs_Beweis)
            if (b.owner == player->id && b.stId == s.stId)
                return false;
        return true;
    };
    for (const Straftat& s : gs_Straftat) {
        if (!unseen(s))
            continue;
        int i = 0;
        while (i < k && who[i] != s.taeter)
            ++i;
        if (i == k) {
            who[k] = s.taeter;
            num[k++] = 0;
        }
        ++num[i];
    }
    int best = -1;
    // The strict comparison lets the first seen win a tie: counts 2, 3, 3 pick the second.
    for (int i = 0; i < k; ++i)
        if (best < 0 || num[i] > num[best])
            best = i;
    if (best < 0)
        return nullptr;
    int filled = 0;
    for (const Straftat& s : gs_Straftat)
        if (filled < n && ids && unseen(s) && s.taeter == who[best])
            ids[filled++] = s.stId;
    // Reports the ids written, not all crimes found: at most n, and 0 without an array, though the
    // perpetrator is still returned.
    if (count)
        *count = filled;
    return gm_GetSpieler(who[best]);
}

void gs_SortStraftaten(int count, Straftat* r)
{
    // Sorts in place by ascending typ. Equal types may change order: 2a, 2b, 1 becomes 1, 2b, 2a.
    for (int i = 0; r && i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (r[j].typ < r[i].typ)
                std::swap(r[i], r[j]);
}
