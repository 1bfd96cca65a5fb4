// The computer side of the interactions: companions and successors, the
// university's offers, the master's exam, feasts, charming and brawls.
#include "ai/ai_interact.h"

#include <algorithm>

#include "ai/ai_hooks.h"
#include "ai/ai_planning.h"
#include "ai/aip_hooks.h"
#include "ai/aip_support.h"
#include "ai/amt_contacts.h"
#include "base/random.h"
#include "world/cm_delta.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/init_city.h"

namespace {

int level(const Spieler* s)
{
    return gm_GetAmtStufe(s->index, 1);
}

// Without the privilege hook nobody has a privilege; otherwise only bit 0x2 of the answer counts.
bool mayUse(int privilege, const Spieler* s)
{
    return pol_PersonsHooks.privileg && (pol_PersonsHooks.privileg(privilege, s->id) & 0x2) != 0;
}

// Sets one link field to -1 through a delta request instead of writing the record, which is const
// here. Begin, add and request must stay together in this order.
void cutLink(const Spieler* s, int offset)
{
    const int32_t none = -1;
    cm_DeltaBegin(s, s->id);
    cm_DeltaAdd(4, 1, offset, &none);
    cm_RequestApplyDelta();
}

}  // namespace

int ai_ChoosePartner(const Spieler* p, AiCompanion* out)
{
    // Drawn before the checks, so each call uses up this random number even when it returns early.
    // It is only read at the very end.
    const int c = rnd_Int(3);
    if (!p || !out || p->index == GM_NO_SPIELER)
        return 0;
    const int career = gm_GetU8(p, AIP_SP_KARRIERE);
    if (career == 0 || gm_GetI32(p, SP_AKTIONSPUNKTE) < 2)
        return 0;
    const Spieler* companion = nullptr;
    // Career 7 with an office looks among the holders of the same council. A missing hook or an
    // empty council ends the call with 0, while a council without a suitable holder goes on to the
    // fallback below.
    if (career == 7 && p->officeType != 0) {
        int council = 0, rank = 0;
        if (!ai_PolHooks.officeType || !ai_PolHooks.officeType(p->officeType, &council, &rank))
            return 0;
        AipOffice list[6];
        // The count from the hook is clamped to the list's six entries before it serves as a loop
        // limit.
        const int n = aip_Hooks.officesOfLevel ? std::clamp(aip_Hooks.officesOfLevel(council, 6, list), 0, 6) : 0;
        if (n == 0)
            return 0;
        const int start = rnd_Int(n);
        // Starts at a random holder and wraps round: with four holders and start 3 the order is 3,
        // 0, 1, 2. Each one is tested against a fresh limit from 40 to 69 and is taken if the
        // favour is below it.
        for (int i = 0; i < n && !companion; ++i) {
            const Spieler* h = aip_Person(list[(start + i) % n].holderId);
            if (h && h != p && gm_GetFavour(p->index, h->index, 1) < float(rnd_Int(30) + 40))
                companion = h;
        }
    } else if (career == 10) {
        const uint32_t flags = 0xc00;
        uint16_t found = GM_NO_SPIELER;
        if (amt_FindChrInRange(p, 1, &flags, 0, rnd_Int(30) + 40, &found) && found < GM_MAX_SPIELER)
            companion = &SpielerTab[found];
    }
    if (companion) {
        *out = AiCompanion{companion->id, 1, uint8_t(rnd_Int(8)), uint8_t(rnd_Int(8))};
        return 1;
    }
    // Without a companion, careers 3 and 4 still succeed, and others do so in two of three cases.
    // The identifier -1 and the two 255 mark that nobody was chosen.
    if (career == 3 || career == 4 || c != 0) {
        *out = AiCompanion{-1, 1, 255, 255};
        return 1;
    }
    return 0;
}

Spieler* ai_ChooseRelative(const Spieler* p)
{
    if (!p || p->index == GM_NO_SPIELER)
        return nullptr;
    // Each child takes at most one entry in either array, so their size has to follow that of
    // kinder.
    Spieler* children[5];
    Spieler* candidates[5];
    int n = 0, k = 0;
    for (int32_t id : p->kinder) {
        Spieler* c = aip_Person(id);
        if (!c)
            continue;
        children[n++] = c;
        if (c->lebt != 0 && c->alter > 11)
            candidates[k++] = c;
    }
    // Drawn even when the spouse is chosen afterwards, so the random number is used either way.
    Spieler* drawn = k > 0 ? candidates[rnd_Int(k)] : nullptr;
    auto family = [](const Spieler* s) { return s->art >= 2 && s->art <= 9; };
    // For an art other than 5 a suitable living spouse comes before the drawn child, and both must
    // have an art from 2 to 9. For art 5 only children over 11 count.
    if (p->art != 5) {
        Spieler* spouse = aip_Person(p->partner);
        if (spouse && spouse->lebt != 0 && family(spouse) && !(spouse->stateFlags & GM_STATUS_KEINE_SCHWANGERSCHAFT))
            return spouse;
        return drawn && family(drawn) ? drawn : nullptr;
    }
    // Past this point there are children but none is alive and old enough. The spouse's link and
    // the children's parent links to this person are then cut, and null is returned.
    if (drawn || n == 0)
        return drawn;
    if (Spieler* spouse = aip_Person(p->partner))
        cutLink(spouse, offsetof(Spieler, partner));
    for (int i = 0; i < n; ++i) {
        if (children[i]->vater == p->id)
            cutLink(children[i], offsetof(Spieler, vater));
        if (children[i]->mutter == p->id)
            cutLink(children[i], offsetof(Spieler, mutter));
    }
    return nullptr;
}

int32_t ai_CalcUniversity(const Spieler* p, AiUniOffer offers[3])
{
    static const int kCourses[3][3] = {{0, 3, 1}, {1, 2, 0}, {0, 4, 1}};
    if (!p || !offers)
        return 0;
    // The fee is 2.5 percent of the wealth, so 10000 gives 250; negative wealth counts as 0.
    const int32_t fee = int32_t(float(std::max(gm_GetPersonWealth(p->index), 0)) * 0.025f);
    const CityRecord& own = CityTab[0];
    float dist[3], largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const CityRecord& c = CityTab[i + 1];
        dist[i] = gm_GetWegDistanz(float(own.kartenPos[0]), float(own.kartenPos[1]), float(c.kartenPos[0]),
                                   float(c.kartenPos[1]));
        largest = std::max(largest, dist[i]);
        offers[i].town = i + 1;
        offers[i].kind = 4 - i;
        offers[i].course = kCourses[i][rnd_Int(3)];
    }
    // Needs a second loop because the largest distance must be known first. A fee of 200 with
    // distances 10, 20 and 40 gives prices of 50, 100 and 200. If all distances are 0 the prices
    // are 0, which avoids the division.
    for (int i = 0; i < 3; ++i)
        offers[i].price = largest > 0.0f ? int32_t(float(fee) * dist[i] / largest) : 0;
    return offers[2].price;
}

int ai_CalcExam(const Spieler* candidate, const Spieler* examiner)
{
    if (!candidate || !examiner || gm_GetI32(examiner, AI_SP_RIVALE) == candidate->id)
        return 0;
    const int a = level(candidate), b = level(examiner);
    const float f = gm_GetFavour(candidate->index, examiner->index, 1);
    // A higher favour or a higher examiner raises the limit: favour 50 and an examiner two levels
    // above give 55, so the exam fails only if the draw times 75 exceeds 55.
    return rnd_Float() * 75.0f > f + float(b - a) * 2.5f ? 0 : 1;
}

// All checks, each with its own negative code, come before the first write or request, so a
// rejected feast changes nothing.
int ai_CalcFeast(AiFeast* feast, int apply)
{
    if (!feast)
        return -1;
    const Spieler* host = aip_Person(feast->host);
    if (!host)
        return -2;
    if (feast->meal > 5)
        return -3;
    if (feast->music > 5)
        return -4;
    if (feast->guestCount <= 0 || feast->guestCount > AI_FEAST_GUESTS)
        return -5;
    const Spieler* guests[AI_FEAST_GUESTS];
    for (int i = 0; i < feast->guestCount; ++i)
        if (!(guests[i] = aip_Person(feast->guests[i])))
            return -6;
    const int e = level(host);
    for (int i = 0; i < feast->guestCount; ++i) {
        // Lower meal and music numbers please more. A host of level 12 starts at 12 - 4 - 3 = 5;
        // meal 2, music 1 and a guest of level 6 give 6, clamped to 2. With meal 5, music 5 and a
        // guest of level 8 it is -3, clamped to -2.
        const int mood = std::clamp(e - e / 3 - e / 4 - feast->meal - feast->music - level(guests[i]) + 10, -2, 2);
        int32_t change;
        switch (mood) {
        case 2: change = 24 + rnd_Int(16); break;
        case 1: change = 16 + rnd_Int(16); break;
        case 0: change = 8 + rnd_Int(8); break;
        case -1: change = -(8 + rnd_Int(8)); break;
        default: change = -(16 + rnd_Int(16)); break;
        }
        // Stored without apply too, but each call draws anew, so a preview and a later call with
        // apply can show different changes.
        feast->change[i] = change;
        if (apply)
            cm_RequestChangeRelation(host->id, guests[i]->id, change, 1);
    }
    // Music 2, meal 3, a wealth of 5000 and four guests cost 5 * 5000 * 4 * 0.001 = 100. With both
    // at 5 the feast is free, and no payment is requested.
    feast->cost = int32_t(double(10 - feast->music - feast->meal) * double(gm_GetPersonWealth(host->index)) *
                          double(feast->guestCount) * 0.001);
    if (apply && feast->cost > 0)
        cm_RequestPayChecked(-1, host->id, eval_CurrentMarket(), feast->cost);
    return 0;
}

int ai_CalcCharmChance(const Spieler* p, const Spieler* target, int base)
{
    if (!p || !target)
        return 0;
    // The last two factors cancel out, so equal levels give ten times base. A base of 50 with a
    // lead of two levels gives 600; a target more than ten levels higher makes a positive base
    // negative.
    return int(float(base) * float(level(p) - level(target) + 10) * 3.0f * 0.33333334f);
}

// The attacker wins only above 1.0. A comparison of 0.6 and a draw of 0.5 make 1.1 and win, but
// privilege 13 on the victim's side lowers that to 0.85 and he loses. With a null person, out is
// left unwritten.
int ai_CalcBrawl(const Spieler* attacker, const Spieler* victim, int* out)
{
    if (!attacker || !victim)
        return 0;
    float v = gm_CompareAttribut(attacker, victim, 3) + rnd_Float();
    int answer = 59;
    // Privilege 13 is tested first, so a victim who has both never falls back to 10, which would
    // add to the attacker's value.
    if (mayUse(13, victim)) {
        answer = 13;
        v -= 0.25f;
    } else if (mayUse(10, victim)) {
        answer = 10;
        v += 0.1f;
    }
    if (out)
        *out = answer;
    return v > 1.0f ? 1 : 0;
}
