// Solvency, credits and credit offers.
#include "world/gm_wealth.h"

#include <cmath>
#include <cstdlib>

#include "platform/bytes.h"
#include "base/random.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/he_persons_hooks.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/cm_delta.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// Judges whether a person can bear a debt, finds running credits and draws up a bank's offers to a
// borrower. Credits are not kept here: they are read through hooks from the events of type
// GM_HE_KREDIT, which name bank and borrower by identifier, while callers pass person indexes.
// Both listing functions filter that event list, and the offers use one of them to turn a borrower
// away when the bank's user already has the full number running. For a REMOTE_PLAYER borrower the
// offers are stored in the bank's record, so asking again returns those instead of new draws.
bool istMensch(const Spieler* s)
{
    return s && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}

// Bank and borrower of a credit event: the first two words of its type data.
bool kredit(uint32_t ev, int32_t* bank, int32_t* borrower)
{
    // Fails without the hook or when the hook reports failure; both outputs are then left unset,
    // so callers must test the result first.
    HeUpdateFields f;
    if (!he_CommandHooks.updateFields || !he_CommandHooks.updateFields(ev, &f))
        return false;
    *bank = by_GetI32(f.data);
    *borrower = by_GetI32(f.data + 4);
    return true;
}

int credits(uint32_t* all, int max)
{
    return he_PersonsHooks.eventsOfType ? he_PersonsHooks.eventsOfType(GM_HE_KREDIT, all, max) : 0;
}

constexpr int kAngebote = int(GEB_EXT) + int(GM_BANK_OFFERS);   // record offset of the stored offers

}  // namespace

int gm_CheckPleite(int index, int32_t amount)
{
    const Spieler* s = gm_SpielerAt(uint16_t(index));
    // The cast wraps the index to 16 bits, so 65536 would look up person 0; the range test on the
    // uncast index catches that.
    if (!s || index < 0 || index >= GM_MAX_SPIELER)
        return 0;
    const double c = double(eval_GetGeld(s)) + double(amount);
    if (c > 0.0)
        return 0;
    const double w = double(gm_GetPersonWealth(index));
    // The debt is weighed against wealth plus debt. Cash 1000 and amount -11000 give c = -10000;
    // with a wealth of 90000 the ratio is 10000 / 100000 = 0.1, within the 0.2 allowed to a
    // computer player but above the 0.07 allowed to a human.
    const double nenner = w - c;
    // Nothing to weigh the debt against: any debt cannot be paid.
    if (nenner == 0.0)
        return c < 0.0 ? 1 : 0;
    const double r = std::fabs(c) / nenner;
    if (istMensch(s)) {
        if (!(r > 0.07))
            return 0;
        const double h = nenner * 0.07;
        const int32_t soll = int32_t(h);
        const int32_t geholt =
            scr_PersonsHooks.collectDebt ? scr_PersonsHooks.collectDebt(s->id, index, soll, 17092) : 0;
        if (he_PersonsHooks.notice) {
            HePersonNotice n{};
            n.to = s->id;
            n.from = -1;
            n.textId = 17092;
            n.args[0] = geholt;
            n.argCount = 1;
            n.picture = 1535;
            n.extraLabel = "_NACHRICHTEN_HS_69";
            he_PersonsHooks.notice(&n);
        }
        // With the numbers above 7000 is asked for, and the human counts as unable to pay when
        // 3500 or less came in. Without the hook nothing is collected, so the result is 1.
        return double(geholt) <= h / 2.0 ? 1 : 0;
    }
    return r > 0.2 ? 1 : 0;
}

int gm_ListCredits(int index, const GebaeudeInst* bank, uint32_t out[GM_CREDITS_MAX])
{
    const Spieler* s = gm_SpielerAt(uint16_t(index));
    if (!s)
        return 0;
    uint32_t all[1024];
    const int n = credits(all, 1024);
    int k = 0;
    for (int i = 0; i < n && k < GM_CREDITS_MAX; ++i) {
        int32_t b, p;
        if (kredit(all[i], &b, &p) && p == s->id && (!bank || b == bank->id))
            out[k++] = all[i];
    }
    return k;
}

int gm_ListCreditsOf(int user, const GebaeudeInst* bank, int borrower, uint32_t out[GM_CREDITS_MAX])
{
    const Spieler* nehmer = borrower == GM_NO_SPIELER ? nullptr : gm_SpielerAt(uint16_t(borrower));
    uint32_t all[1024];
    const int n = credits(all, 1024);
    int k = 0;
    for (int i = 0; i < n && k < GM_CREDITS_MAX; ++i) {
        int32_t b, p;
        if (!kredit(all[i], &b, &p))
            continue;
        const GebaeudeInst* g = gm_GetGebaeude(b);
        if (!g || g->nutzer != user || (bank && g != bank))
            continue;
        // A borrower index that finds no person matches nothing, rather than widening the search
        // to every borrower.
        if (borrower != GM_NO_SPIELER && (!nehmer || p != nehmer->id))
            continue;
        out[k++] = all[i];
    }
    return k;
}

int gm_CreditOffers(int borrowerIndex, GebaeudeInst* bank, GmKreditAngebot out[3], int count)
{
    const Spieler* nehmer = gm_SpielerAt(uint16_t(borrowerIndex));
    if (!nehmer || !bank || !bank->prot || bank->nutzer == GM_NO_SPIELER || count <= 0)
        return 0;
    if (count > 3)
        count = 3;
    const Spieler* nutzer = gm_SpielerAt(bank->nutzer);
    double cash = double(gm_SumObjektMenge(gm_FirstObjekt(bank), init_StadtIndex));
    if (nehmer->art == REMOTE_PLAYER) {
        if (Jetzt.tag < 6 && !istMensch(nutzer)) {
            const double w = 0.2 * double(gm_GetPersonWealth(borrowerIndex));
            if (cash < w) {
                // The refill is the smaller of w and 64000: a wealth of 400000 gives w = 80000, so
                // a bank holding 5000 is paid 64000. The cash was summed before this request, so
                // the amount is added by hand for the offers below to count it.
                const double auffuellen = w < 64000.0 ? w : 64000.0;
                cm_RequestPayChecked(bank->id, -1, init_StadtIndex, int32_t(auffuellen));
                cash += auffuellen;
            }
        }
        bool vorhanden = false;
        for (int i = 0; i < 3; ++i) {
            GmKreditAngebot a{gm_GetI32(bank, kAngebote + 12 * i), gm_GetI32(bank, kAngebote + 12 * i + 4),
                              gm_GetI32(bank, kAngebote + 12 * i + 8)};
            if (a.betrag == 0) {
                out[i] = GmKreditAngebot{0, 0, 0};
                continue;
            }
            vorhanden = true;
            // An offer the bank's cash does not exceed is returned as taken. Only the returned
            // copy changes, so the stored amount can be offered again once the bank holds more.
            if (a.betrag > 0 && double(a.betrag) < cash)
                out[i] = a;
            else
                out[i] = GmKreditAngebot{-1, a.laufzeit, a.zins};
        }
        if (vorhanden)
            return 3;
    }
    uint32_t laufend[GM_CREDITS_MAX];
    // Tested after the stored offers, which are therefore still returned when the limit is
    // reached.
    if (nutzer && gm_ListCreditsOf(nutzer->index, nullptr, GM_NO_SPIELER, laufend) >= GM_CREDITS_MAX)
        return 0;
    for (int i = 0; i < 3; ++i)
        out[i] = GmKreditAngebot{0, 0, 0};
    const double w = double(gm_GetPersonWealth(borrowerIndex));
    auto privileg = [&](int p) {
        return pol_PersonsHooks.privileg && (pol_PersonsHooks.privileg(p, nehmer->id) & 0x02);
    };
    const double faktor = privileg(15) ? 0.6 : privileg(11) ? 0.45 : 0.3;
    const double m = std::fmin(faktor * w, cash * 0.5);
    const double basis = double(gm_GetI32(bank, GEB_EXT));
    for (int i = 0; i < count; ++i) {
        // With m = 10000 and a draw of 10 the amount is 9000; the first offer is cut to 2250, the
        // second to 4500, the third keeps 9000.
        double betrag = (1.0 - double(rnd_Int(30)) / 100.0) * m;
        if (i == 0)
            betrag *= 0.25;
        else if (i == 1)
            betrag *= 0.5;
        const int u = 2 + rnd_Int(6);
        // Interest rises with the term: basis 12 and u = 3 give 8.4 + 9.6 * 3 / 6 = 13.2, stored
        // as 13. For a human at a computer-run bank a favour of 70 takes 1 off and one of 30 adds
        // 1.
        double zins = basis * 0.7 + (basis * 1.5 - basis * 0.7) * double(u) / 6.0;
        if (!istMensch(nutzer) && istMensch(nehmer))
            zins -= (double(gm_GetFavour(borrowerIndex, bank->nutzer, 1)) - 50.0) * 0.05;
        out[i] = GmKreditAngebot{int32_t(betrag), u, int32_t(zins)};
    }
    if (nehmer->art == REMOTE_PLAYER) {
        // Sent to every machine, so that the stored offers stay alike.
        int32_t werte[9];
        for (int i = 0; i < 3; ++i) {
            werte[3 * i] = out[i].betrag;
            werte[3 * i + 1] = out[i].laufzeit;
            werte[3 * i + 2] = out[i].zins;
        }
        cm_DeltaBegin(bank, bank->id);
        cm_DeltaAdd(4, 9, kAngebote, werte);
        cm_RequestApplyDelta();
    }
    return 3;
}

float gm_ClampSalePrice(int32_t price, int type)
{
    // Zero and negative prices skip the clamp. A price of 10000 with type 2 is lifted to 32000 and
    // gives 3200.5.
    double p = double(price);
    if (price > 0)
        p = p < 32000.0 ? 32000.0 : (p > 256000.0 ? 256000.0 : p);
    const double anteil = type == 1 ? 0.05 : type == 2 ? 0.10 : type == 3 ? 0.15 : 0.0;
    return float(std::trunc(p * anteil) + 0.5);
}
