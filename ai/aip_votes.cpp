// The computer votes between candidates in council sessions and elections, and the
// small lookups the private actions share.
#include "ai/aip_private.h"
#include "ai/aip_support.h"

#include <cstdlib>

#include "ai/ai_hooks.h"
#include "ai/aip_hooks.h"
#include "base/random.h"
#include "world/gm_beruf.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Decides how a computer person votes, and supplies the person, action point and evidence lookups
// that the private actions build on. Both votes start from the candidates' favour with the voter:
// the one between two adds an attribute and abstains when the results are close, while the one
// between four adds a preference from a hook and settles ties by chance. Missing hooks are
// tolerated and lead to neutral answers.
enum { kItemVote = 702 };

bool carries(const Spieler* s, int prot)
{
    return ai_ScreenHooks.hasItem && ai_ScreenHooks.hasItem(s->id, prot);
}

}  // namespace

Spieler* aip_Person(int32_t id)
{
    if (id == -1)
        return nullptr;
    Spieler* s = gm_GetSpieler(id);
    // A record whose index is GM_NO_SPIELER counts as unused, so callers never receive it.
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

int aip_ActionPoints(const Spieler* p)
{
    return p ? gm_GetI32(p, SP_AKTIONSPUNKTE) : 0;
}

int aip_Perpetrators(const Spieler* p, int32_t ids[32], int32_t counts[32])
{
    if (!p || !aip_Hooks.perpetrators)
        return 0;
    const int n = aip_Hooks.perpetrators(p->index, ids, counts);
    // Limits the hook's answer to 0 to 32, the size of the callers' arrays.
    return n < 0 ? 0 : n > 32 ? 32 : n;
}

int aip_CompareFavour(const Spieler* voter, const Spieler* first, const Spieler* second, int* reason)
{
    if (reason)
        *reason = 0;
    if (!voter || !first || !second)
        return 2;
    // A candidate votes for himself, before any favour is compared.
    if (voter == second)
        return 0;
    if (voter == first)
        return 1;
    const float a = gm_GetFavour(first->index, voter->index, 1);
    const float c = gm_GetFavour(second->index, voter->index, 1);
    const float b = gm_GetAttribut(first, 4), d = gm_GetAttribut(second, 4);
    const float a2 = a + (carries(first, kItemVote) ? 0.2f : 0.0f);
    const float c2 = c + (carries(second, kItemVote) ? 0.2f : 0.0f);
    // Reason 1 means that favour weighed more, 2 the attribute. Attributes 60 and 50 with favours
    // 70 and 40 give 3.3 against 19.8, hence 1. The differences are cut to whole numbers first.
    if (reason)
        *reason = float(std::abs(int(b - d))) * 0.33f < float(std::abs(int(a2 - c2))) * 0.66f ? 1 : 2;
    const float s1 = b * 0.34f + a * 0.66f, s2 = d * 0.34f + c * 0.66f;
    // A lead of more than 5 is needed. The same numbers give 66.6 against 43.4, a vote for the
    // first.
    if (s1 - 5.0f > s2)
        return 1;
    if (s2 - 5.0f > s1)
        return 0;
    return 2;
}

int32_t aip_CompareFavour2(int officeNumber, const Spieler* voter, const int32_t candidates[4], float* best)
{
    if (best)
        *best = -1000.0f;
    if (!voter || !candidates)
        return -1;
    const int type = aip_Hooks.officeTypeOf ? aip_Hooks.officeTypeOf(officeNumber) : -1;
    float score[4];
    const Spieler* who[4];
    float top = -1000.0f;
    for (int i = 0; i < 4; ++i) {
        who[i] = aip_Person(candidates[i]);
        score[i] = -1000.0f;
        float pref = 0.0f;
        // A refused candidate keeps -1000 and so cannot win.
        if (!who[i] || type <= 0 || !aip_Hooks.mayApply || !aip_Hooks.mayApply(who[i]->id, type, &pref))
            continue;
        score[i] = gm_GetFavour(who[i]->index, voter->index, 1) + pref;
        if (carries(who[i], kItemVote))
            score[i] += 0.2f;
        if (who[i]->officeFlags & 0x400000)
            score[i] -= 0.2f;
        if (score[i] > top)
            top = score[i];
    }
    // With nobody eligible, top is still -1000 and ends here.
    if (!(top > -10.0f))
        return -1;
    if (best)
        *best = top;
    int ties = 0, only = -1;
    // Exact comparison works because top is a copy of one of these scores.
    for (int i = 0; i < 4; ++i)
        if (who[i] && score[i] == top) {
            ++ties;
            only = i;
        }
    if (ties == 1)
        return who[only]->id;
    // Tied candidates are searched from a random place with wrapping: if 1 and 3 tie, a start of 2
    // finds 3.
    const int start = rnd_Int(4);
    for (int i = 0; i < 4; ++i) {
        const int k = (start + i) % 4;
        if (who[k] && score[k] == top)
            return who[k]->id;
    }
    return -1;
}
