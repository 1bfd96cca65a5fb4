// The trial decisions of computer persons: what the accused, the accuser, a third
// party and the judges answer, the verdict, torture, sentence and costs.
#include "ai/ai_trial.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_hooks.h"
#include "ai/aip_hooks.h"
#include "ai/aip_support.h"
#include "base/random.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Answers for computer persons in a trial and works out its outcome. The votes and the judge's
// answer weigh favour, attributes and severity and fall back on chance where these are close.
// ai_TrialVerdict builds on ai_TrialSentence and shifts its step by the judge's favour and the
// law. Torture writes its result into the AiTrial and draws from the cutscene generator, whereas
// the votes use the rnd_ functions. Null input gives a fixed default.
const AiTortureRow kTorture[AI_TORTURE_ROWS] = {
    {0, 20, 40}, {1, 40, 60}, {2, 60, 80}, {3, 80, 100}, {4, 100, 120}, {5, 120, 140}, {6, 140, 160},
};

// The cutscene formula, for a program without the cutscenes.
uint32_t s_cutState = 0;
// A linear congruential generator with results from 0 to 32766. It starts from state 0, so without
// the hook each program run draws the same sequence.
uint32_t cutNext()
{
    s_cutState = s_cutState * 1103515245u + 12345u;
    return ((s_cutState >> 16) & 0xFFFFu) % 32767u;
}

const Spieler* person(uint32_t id)
{
    return aip_Person(int32_t(id));
}

// Lets favour be asked for a missing person: null becomes GM_NO_SPIELER and is not dereferenced.
int idx(const Spieler* s)
{
    return s ? int(s->index) : int(GM_NO_SPIELER);
}

float favour(const Spieler* a, const Spieler* b)
{
    return gm_GetFavour(idx(a), idx(b), 1);
}

bool hasItem(const Spieler* s, int prot)
{
    return s && ai_ScreenHooks.hasItem && ai_ScreenHooks.hasItem(s->id, prot);
}

// Grows a little more slowly than the combined wealth of both, because of the logarithm. The
// minimum of 10000 gives 10000 / 5 * 0.1 * 32 = 6400 with f = 0.1, while 100000 gives about 53333.
// Missing persons and negative wealth count as 0.
int32_t cost(const Spieler* a, const Spieler* b, float f)
{
    const int town = eval_CurrentMarket();
    auto credits = [town](const Spieler* s) {
        const int32_t w = s ? gm_GetPersonWealth(s->index) : 0;
        return w > 0 ? int64_t(eval_Geld2Credits(w, town)) : int64_t(0);
    };
    const double e = std::max(double(credits(a) + credits(b)), 10000.0);
    return int32_t(e / (std::log10(e) + 1.0) * double(f) * 32.0);
}

}  // namespace

uint32_t aip_CutRnd(uint32_t n)
{
    if (aip_Hooks.cutRnd)
        return aip_Hooks.cutRnd(n);
    return n == 0 ? 0 : cutNext() % n;
}

float aip_CutRndFloat()
{
    return aip_Hooks.cutRndFloat ? aip_Hooks.cutRndFloat() : float(cutNext()) / 32767.0f;
}

const AiTortureRow* ai_TortureRow(int key)
{
    for (const AiTortureRow& r : kTorture)
        if (r.key == key)
            return &r;
    return nullptr;
}

// A quarter of the severity, cut to a whole number and held between 2 and 6: severity 18 gives 4.
int ai_TrialScore(const AiTrial* t)
{
    if (!t)
        return 2;
    const float x = t->severity * 0.25f;
    if (x > 2.0f && x >= 6.0f)
        return 6;
    if (x > 2.0f && x < 6.0f)
        return int(x);
    return 2;
}

int ai_TrialVote(const AiTrial* t)
{
    if (!t || t->severity <= 3.0f)
        return 0;
    if (t->severity >= 18.0f)
        return 1;
    const Spieler* accused = person(t->accused);
    if (!accused)
        return 0;
    const float s = accused->profil[11][0] - 2.0f;
    // The profile value selects the factor of the life limit. Severity 12 gives score 3, and with
    // s = 0.5 the limit is 3 * 90 = 270; an accused below it gets a 1.
    const float g = float(ai_TrialScore(t)) * (s > 0.66f ? 190.0f : s > 0.33f ? 90.0f : 70.0f);
    if (float(accused->lebenMod) + accused->endLeben < g)
        return 1;
    const Spieler* judge = t->judges[0] == -1 ? nullptr : person(uint32_t(t->judges[0]));
    const float h = favour(accused, judge) * 0.01f;
    const float l = favour(person(t->accuser), judge) * 0.01f;
    // True when the accuser stands higher with the judge, but by less than about 22 percent: 0.5
    // for the accused and 0.55 for the accuser gives 0. Outside this band chance decides.
    if (0.9f * l < 1.1f * h && l > h)
        return 0;
    return rnd_Int(2);
}

int ai_TrialRandomVote(const AiTrial*)
{
    return rnd_Int(2) != 0 ? 1 : 0;
}

int ai_TrialRandomChoice(const AiTrial*)
{
    return rnd_Int(7);
}

// Favour must differ by more than 20 to decide the vote; a closer result is left to chance.
// Without a third party the answer is 1.
int ai_TrialVote3(const AiTrial* t)
{
    const Spieler* third = t ? person(t->thirdParty) : nullptr;
    if (!third)
        return 1;
    const float a = favour(person(t->accused), third), b = favour(person(t->accuser), third);
    if (a - b > 20.0f)
        return 1;
    if (b - a > 20.0f)
        return 0;
    return rnd_Int(2);
}

int ai_TrialJudge(const Spieler* judge, const AiTrial* t)
{
    if (!t || t->confessed == 1 || t->decided == 1)
        return 0;
    const Spieler* accused = person(t->accused);
    const Spieler* accuser = person(t->accuser);
    if (!judge || !accused || !accuser)
        return 0;
    float e = favour(accused, judge) * 0.01f, d = favour(accuser, judge) * 0.01f;
    // The item moves both sides by 0.1 before the clamp, so it has no effect on a favour already
    // at its limit. The lenient factors come after the clamp and can lift e to 1.1.
    if (hasItem(accused, AI_ITEM_TRIAL)) {
        e += 0.1f;
        d -= 0.1f;
    }
    e = std::clamp(e, 0.0f, 1.0f);
    d = std::clamp(d, 0.0f, 1.0f);
    const float h = gm_CompareAttribut(accused, judge, 4), l = gm_CompareAttribut(accuser, judge, 4);
    if (t->lenient) {
        d *= 0.9f;
        e *= 1.1f;
    }
    // Severity counts by its square against the accused: 10 adds 0.25, 20 adds 1. A tie gives 0.
    return l + t->severity * t->severity * 0.0025f + d < e + h ? 1 : 0;
}

int ai_TrialSentence(const AiTrial* t)
{
    if (!t)
        return 0;
    const float s = t->severity;
    // Together with the next step this rounds severity - 1 to the nearest whole number: 6.5 gives
    // 5, then 6, which is step 2.
    int n = int(s - 1.0f);
    if (s - std::floor(s) >= 0.5f)
        n += 1;
    if (n < 0)
        n = 0;
    if (n <= 3)
        return 0;
    int a = n <= 5 ? 1 : n <= 7 ? 2 : n <= 9 ? 3 : n <= 11 ? 4 : n <= 13 ? 5 : n <= 16 ? 6 : 7;
    // Only reached from step 1 on, so the result cannot fall below 0.
    if (hasItem(person(t->accused), AI_ITEM_TRIAL))
        a -= 1;
    return a;
}

int ai_TrialVerdict(const Spieler* judge, const AiTrial* t)
{
    if (!t)
        return 0;
    const Spieler* accused = person(t->accused);
    int a = ai_TrialSentence(t);
    AipLawRow law{};
    const int b = aip_Hooks.lawRow && aip_Hooks.lawRow(0, &law) ? law.cur : 0;
    const float c = favour(accused, judge);
    // The law value moves both favour limits: 0 gives 80 and 40, 5 gives about 47 and 23. Favour
    // at or below the first adds one step, at or below the second adds two.
    const float d = float(5 - b) * 0.1f + 0.7f;
    if (!(c > d * 66.666f)) {
        a += 1;
        if (!(c > d * 33.333f))
            a += 1;
    }
    // Step 5 needs an office and step 7 a stand of at least 2; without them the next lower step
    // applies.
    if (a == 5 && (!accused || accused->officeType == 0))
        return 4;
    if (a == 7 && (!accused || accused->stand < 2))
        return 6;
    return std::clamp(a, 0, 9);
}

int ai_TrialTorture(AiTrial* t)
{
    if (!t)
        return 0;
    t->confessed = 0;
    // The shock limit for a single round, a third of the endurance at first and 20 percent lower
    // after each round withstood. With endurance 300 and 60 per round, the fourth round exceeds
    // 50.7 and breaks the accused at a total of 230.7.
    float c = 0.0f, limit = t->endurance * 0.33f;
    const AiTortureRow* row = ai_TortureRow(t->tortureOption);
    for (int i = 0; row && i < t->tortureRounds; ++i) {
        // A mild torture halves only the random part; the base stays whole.
        const float f = row->base + aip_CutRndFloat() * row->spread * (t->mild ? 0.5f : 1.0f);
        if (c + f >= t->endurance) {
            c += f;
            // In three of four cases the damage of a broken endurance is reduced by a quarter.
            if (aip_CutRnd(4) != 0)
                c *= 0.75f;
            t->confessed = 1;
            break;
        }
        if (f > limit) {
            c += limit;
            t->confessed = 1;
            break;
        }
        c += f;
        limit *= 0.8f;
    }
    t->damage = -c;
    return t->confessed;
}

int32_t ai_TrialCost(const Spieler* a, const Spieler* b)
{
    return cost(a, b, 0.1f);
}

int32_t ai_TrialCost2(const Spieler* a, const Spieler* b)
{
    return cost(a, b, 0.05f);
}
