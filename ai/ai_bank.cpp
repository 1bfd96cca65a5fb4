// The bank master's one step: the rate by delta command, the exchange payments in the
// group "Bankmeister", then the person flag that ends the step.
#include "ai/ai_bank.h"

#include "ai/ai_staff_query.h"
#include "ai/aip_hooks.h"
#include "base/random.h"
#include "world/cm_delta.h"
#include "world/cm_money.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_records.h"
#include "world/gm_wealth.h"

namespace {

// Moves the bank's rate in small steps around the value of a law row, then exchanges money between
// the bank and its owner against the budget in plan[0]. AI_PF_MAJOR is tested first and set last,
// so a repeated call does nothing while it stands. The running total over three currencies feeds
// the last transfer, in the town's currency.
constexpr int kInterestLaw = 14;
constexpr int kRate = GEB_EXT;      // the bank's interest rate (i32)

int32_t newRate(int32_t rate, int32_t law, int loans)
{
    const int32_t diff = rate - law;
    // More than 3 away from the law, the rate moves one point a call: 10 against a law of 5
    // becomes 9.
    if (diff > 3 || diff < -3)
        return rate > law ? rate - 1 : rate + 1;
    if (loans == 0) {
        if (rate <= law - 2)
            return rate;
        // Two floors apply in turn: with rate 5, law 5 and a draw of 2, r is 2, is raised to 3 by
        // the law and then to 4.
        int32_t r = rate - rnd_Int(3) - 1;
        if (r < law - 2)
            r = law - 2;
        return r < 4 ? 4 : r;
    }
    if (loans <= 3 || rate >= law)
        return rate;
    const int32_t r = rate + rnd_Int(3) + 1;
    return r >= law + 3 ? law + 3 : r;
}

}  // namespace

void ai_CalcMeisterBank(Spieler* m)
{
    GebaeudeInst* bank = m ? gm_Arbeitsplatz(m) : nullptr;
    AipLawRow law{};
    if (!bank || ai_HasPersonFlag(m, AI_PF_MAJOR) || !aip_Hooks.lawRow || !aip_Hooks.lawRow(kInterestLaw, &law))
        return;
    const Spieler* owner = ai_OwnerOf(bank);
    uint32_t loans[GM_CREDITS_MAX];
    const int n = gm_ListCreditsOf(bank->nutzer, bank, GM_NO_SPIELER, loans);
    const int32_t rate = gm_GetI32(bank, kRate);
    const int32_t next = newRate(rate, law.cur, n);
    if (next != rate) {
        cm_DeltaBegin(bank, bank->id);
        cm_DeltaAdd(4, 1, kRate, &next);
        cm_RequestApplyDelta();
    }
    const int32_t b = m->plan[0];
    const int town = eval_CurrentMarket();
    const int32_t ownerId = owner ? owner->id : -1;
    int32_t total = 0;
    for (int c = 1; c <= 3; ++c) {
        const int32_t cash = gm_SumObjektMenge(gm_FirstObjekt(bank), c);
        // Between 15 and 30 percent of the budget nothing happens. At a budget of 1000, cash of
        // 100 is filled up to 250, and cash of 400 is cut to 200.
        if (cash < 3 * b / 20) {
            const int32_t add = 5 * b / 20 - cash;
            total += add;
            cm_RequestGroupBegin("Bankmeister");
            cm_RequestPayChecked(bank->id, -1, c, add);
            cm_RequestPayChecked(-1, ownerId, town, int32_t(float(add) * 1.03f));
            cm_RequestGroupEnd("Bankmeister");
        } else if (cash > 6 * b / 20) {
            const int32_t excess = cash - 4 * b / 20;
            total -= excess;
            cm_RequestGroupBegin("Bankmeister");
            cm_RequestPayChecked(ownerId, -1, town, excess);
            cm_RequestPayChecked(-1, bank->id, c, int32_t(float(excess) * 1.03f));
            cm_RequestGroupEnd("Bankmeister");
        }
    }
    const int32_t local = gm_SumObjektMenge(gm_FirstObjekt(bank), town);
    // With a budget of 1000 and a total of 150, the owner pays in 680.
    if (float(local) < 1.5f * float(b) && b - total > 0)
        cm_RequestPayChecked(bank->id, ownerId, town, int32_t(float(b - total) * 0.8f));
    else if (owner && !ai_IsHumanKind(owner) && local > 2 * b)
        cm_RequestPayChecked(ownerId, bank->id, town, int32_t(float(local) - 2.25f * float(b)));
    ai_SetPersonFlag(m, AI_PF_MAJOR);
}
