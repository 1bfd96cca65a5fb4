// Money that takes game time: a credit paid back over round ends (35, shared) and a
// money courier bringing another town's currency (39).
#include <cstring>

#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "world/cm_events.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/init_city.h"

namespace {

// Type 35: building, borrower, amount, days, daysLeft, interest; dueDate at 24.
enum { C_GEB = 0, C_BORROWER = 1, C_AMOUNT = 2, C_DAYS = 3, C_LEFT = 4, C_INTEREST = 5, C_DUE = 24 };
// Type 39: building, town byte 4, amount (word 2).
enum { B_GEB = 0, B_TOWN = 4, B_AMOUNT = 2 };
enum { CRIME_WUCHER = 14 };
// A game has at most 799 rounds: no term runs longer.
constexpr int32_t kMaxDays = 799;
// The largest day's interest a payment carries.
constexpr int32_t kMaxSum = 2000000000;

// Null covers three cases alike: no building, a building whose nutzer is GM_NO_SPIELER, and a slot
// whose record carries no index. Callers test only the pointer.
Spieler* lenderOf(const GebaeudeInst* g)
{
    Spieler* s = g && g->nutzer != GM_NO_SPIELER ? gm_SpielerAt(g->nutzer) : nullptr;
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

// Raises an amount from the borrower for the lender; what it raised. When goods were
// sold their value's notice follows the text.
int32_t collect(const Spieler* lender, const Spieler* borrower, int32_t amount, char* text, int capacity)
{
    // Without the hook nothing is raised, so 0 is booked as income and the text stays as it was
    // formatted.
    if (!scr_PersonsHooks.collectDebt)
        return 0;
    // The cash share is read before the hook runs and clamped to 0..amount. What the hook raised
    // beyond it counts as goods: amount 500, cash 200 and 450 raised give goods of 250, and the
    // notice names that value.
    int32_t cash = eval_GetGeld(borrower);
    cash = cash < 0 ? 0 : (cash > amount ? amount : cash);
    const int32_t got = scr_PersonsHooks.collectDebt(lender ? lender->id : -1, borrower->index, amount, 0);
    const int32_t goods = got - cash;
    if (goods > 0) {
        const size_t n = std::strlen(text);
        if (n + 1 < size_t(capacity))
            ht_Format(text + n, capacity - int(n), 6379, {int(goods)});
    }
    return got;
}

// Called by he_RunKredit for the owner alone, so the lender gets one message. Without a lender
// there is nobody to tell.
void tellLenderGone(const HeEvent* e, const GebaeudeInst* g)
{
    const Spieler* lender = lenderOf(g);
    if (!lender)
        return;
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, 6375, {int(he_DataWord(e, C_AMOUNT))});
    he_MessageBox(lender->id, -1, text, 0, 1535, nullptr);
}

// The owner's payments of a round end: the day's interest.
void payInterest(HeEvent* e, GebaeudeInst* g, const Spieler* borrower)
{
    const Spieler* lender = lenderOf(g);
    // The interest is a percentage for each round end: 5 on an amount of 2000 gives 100. The
    // product is formed in double and capped at kMaxSum, so the later casts to int32_t stay in
    // range.
    double x = double(he_DataWord(e, C_INTEREST)) * 0.01 * double(he_DataWord(e, C_AMOUNT));
    x = x > double(kMaxSum) ? double(kMaxSum) : x;
    // Too little cash leads to collect(), and only what it raised is booked as the building's
    // income. With enough cash a payment command goes out and the full interest is booked.
    if (double(eval_GetGeld(borrower)) < x) {
        char text[HE_TEXT_MAX];
        ht_Format(text, sizeof text, 6376, {int(int32_t(x))});
        const int32_t got = collect(lender, borrower, int32_t(x), text, sizeof text);
        ht_AddIncome(g, got);
        if (ht_IsHuman(borrower))
            he_MessageBox(borrower->id, -1, text, 0, 1535, nullptr);
        return;
    }
    cm_RequestPay(g->id, borrower->id, init_StadtIndex, int32_t(x));
    ht_AddIncome(g, int32_t(x));
}

// The last step of a credit, on the owner only. collect() is used whether or not the cash
// suffices; short_ only picks the text and the voice. The lender's message names the full amount,
// not the sum raised.
void repay(HeEvent* e, GebaeudeInst* g, const Spieler* borrower)
{
    const Spieler* lender = lenderOf(g);
    const int32_t amount = he_DataWord(e, C_AMOUNT);
    const bool short_ = eval_GetGeld(borrower) < amount;
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, short_ ? 6378 : 6377, {int(amount)});
    const int32_t got = collect(lender, borrower, amount, text, sizeof text);
    ht_AddIncome(g, got);
    he_MessageBox(borrower->id, -1, text, 0, 1535, short_ ? "_NACHRICHTEN_HS_69" : nullptr);
    if (ht_IsHuman(lender)) {
        ht_Format(text, sizeof text, 6360, {io_Person(borrower->index), g, int(amount)});
        he_MessageBox(lender->id, -1, text, 0, 1535, nullptr);
    }
}

}  // namespace

// ---- Type 35 --------------------------------------------------------------------------

void he_AllocKredit(HeEvent* e)
{
    const int32_t days = he_DataWord(e, C_DAYS);
    // Checked before days enters the date arithmetic; he_RunKredit relies on non-negative amounts
    // and interest.
    if (days < 0 || he_DataWord(e, C_AMOUNT) < 0 || he_DataWord(e, C_INTEREST) < 0)
        return ht_EndDamaged(e, "negative days, amount or interest");
    if (days > kMaxDays)
        return ht_EndDamaged(e, "a term past the game's rounds");
    e->runTime = Jetzt;
    GameTime due = Jetzt;
    // The term is added as hours and the clock then set to 8:00: a credit of 3 days taken at 15:20
    // falls due three days later at 8:00.
    gm_AddTime(&due, 24 * days, 0, 0);
    gm_SetTime(&due, 8, 0, 0);
    ht_SetDataTime(e, C_DUE, due);
    he_SetDataWord(e, C_LEFT, days);
    // Every machine has set the same times and words by now. The message and the offence below
    // come from the owner alone, or they would be issued once for each machine.
    if (!ht_Owner(e))
        return;
    GebaeudeInst* g = ht_Building(he_DataWord(e, C_GEB));
    Spieler* lender = lenderOf(g);
    if (!g || !ht_IsHuman(lender))
        return;
    const Spieler* borrower = gm_GetSpieler(he_DataWord(e, C_BORROWER));
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, 6359,
              {io_Person(borrower ? borrower->index : 0xFFFF), g, int(he_DataWord(e, C_AMOUNT)),
               int(he_DataWord(e, C_INTEREST)), int(days), io_Id(93), int(gm_SumGeld(gm_FirstObjekt(g)))});
    he_MessageBoxQuickjump(lender->id, -1, text, 0, 1516, g->id, -1, nullptr, nullptr);
    if (pol_TownHooks.commitStraftat)
        pol_TownHooks.commitStraftat(CRIME_WUCHER, he_DataWord(e, C_INTEREST), lender->id,
                                     borrower ? borrower->id : -1, g->id);
}

void he_RunKredit(HeEvent* e)
{
    const bool owner = ht_Owner(e);
    // While the owner's last command is still under way the whole step waits, so no round is
    // counted and nothing is paid twice.
    if (owner && !ht_OwnerReady(e))
        return;
    GebaeudeInst* g = ht_Building(he_DataWord(e, C_GEB));
    const Spieler* borrower = gm_GetSpieler(he_DataWord(e, C_BORROWER));
    if (e->state == -1 || e->state == -2) {
        // A lender whose borrower has gone is told once; the event ends either way.
        if (g && !borrower && owner)
            tellLenderGone(e, g);
        he_Free(e);
        return;
    }
    // ht_BuildingOrFree has already freed the event when it returns null, so e must not be touched
    // after this return.
    if (e->state != 0 || !ht_BuildingOrFree(e, he_DataWord(e, C_GEB)))
        return;
    // The event is not freed here. The owner sends state -1 to every machine, and the branch above
    // then informs the lender and frees it.
    if (!borrower) {
        if (owner)
            e->pendingCmd = cm_RequestSetHE(-1, he_Handle(e));
        return;
    }
    // The payments are the owner's; every machine counts the round end alike.
    if (owner)
        payInterest(e, g, borrower);
    // The repayment comes when the counter falls below 0: with 2 days the runs leave 1, 0 and -1,
    // and the third run repays right after its interest. A term of 0 days repays on the first run.
    const int32_t left = he_DataWord(e, C_LEFT) - 1;
    he_SetDataWord(e, C_LEFT, left);
    if (left >= 0)
        return;
    if (owner)
        repay(e, g, borrower);
    he_Free(e);
}

// ---- Type 39 --------------------------------------------------------------------------

void he_AllocGeldbote(HeEvent* e)
{
    // The event is already freed when this fails, hence the plain return before any other access.
    if (!ht_BuildingOrFree(e, he_DataWord(e, B_GEB)))
        return;
    if (e->data[B_TOWN] >= INIT_STAEDTE)
        return ht_EndDamaged(e, "the town index names no town");
    // The courier arrives 24 hours later on the full hour: sent at 14:37, he is due the next day
    // at 14:00.
    e->runTime = Jetzt;
    gm_AddTime(&e->runTime, 24, 0, 0);
    gm_SetTime(&e->runTime, e->runTime.stunde, 0, 0);
}

void he_RunGeldbote(HeEvent* e)
{
    if (e->state == 0) {
        // Building and town are tested again because a day has passed since the alloc, and the
        // town byte indexes CityTab. If either fails the event ends without message or money.
        if (GebaeudeInst* g = ht_Building(he_DataWord(e, B_GEB)); g && e->data[B_TOWN] < INIT_STAEDTE) {
            const CityRecord& town = CityTab[e->data[B_TOWN]];
            char text[HE_TEXT_MAX];
            ht_Format(text, sizeof text, 6411, {town.name, int(he_DataWord(e, B_AMOUNT))});
            he_MessageBox(e->personId, -1, text, 0, 1535, nullptr);
            // The amount goes to the building in the sending town's own currency, taken from its
            // CityRecord.
            cm_RequestSellObjekt(g->id, -1, town.waehrung, he_DataWord(e, B_AMOUNT), init_StadtIndex, 0);
        }
        he_Free(e);
        return;
    }
    if (e->state == -1 || e->state == -2)
        he_Free(e);
}
