// Debt collection for the bankruptcy check and the credits: cash, then goods of the
// debtor's stores at half their market price, the second pass for seeds and raw
// materials, and what is left as debt.
#include "screens/scr_debt.h"

#include <vector>

#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/init_city.h"

namespace {

enum { PROT_LAGER = 42, PROT_LAGER2 = 278, KIND_SAAT = 23, KIND_ROH = 37 };

// The units already requested from one object during this collection. They are subtracted from the
// stock read later, so that a further round does not offer the same units again.
struct Sold {
    int32_t object;
    int32_t units;
};

int32_t soldOf(const std::vector<Sold>& sold, int32_t object)
{
    for (const Sold& s : sold)
        if (s.object == object)
            return s.units;
    return 0;
}

void addSold(std::vector<Sold>& sold, int32_t object, int32_t units)
{
    for (Sold& s : sold)
        if (s.object == object) {
            s.units += units;
            return;
        }
    sold.push_back({object, units});
}

// One pass over the debtor's stores; the value sold.
int32_t sellPass(const Spieler* debtor, int32_t* amount, bool second, std::vector<Sold>& sold)
{
    int32_t value = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE && *amount > 0; ++i) {
        // Handles count from 1, hence the index plus one.
        GebaeudeInst* g = gm_GebaeudeOfHandle(uint32_t(i) + 1);
        if (!g || !g->prot || g->besitzer != debtor->index)
            continue;
        // The second store prototype is a fallback for the first pass alone; the second pass looks
        // only in PROT_LAGER.
        ObjektInst* store = gm_FindInListe(gm_ListOfId(g->id), PROT_LAGER);
        if (!store && !second)
            store = gm_FindInListe(gm_ListOfId(g->id), PROT_LAGER2);
        if (!store)
            continue;
        for (ObjektInst* o = gm_FirstChild(store); o && *amount > 0; o = gm_ObjektOfHandle(o->hNext)) {
            const ObjektProt* p = gm_ObjProt(o->prot);
            // Seeds and raw materials wait for the second pass, which in turn skips the other
            // kinds.
            const bool late = p && (p->art == KIND_SAAT || p->art == KIND_ROH);
            if (!p || late != second)
                continue;
            // The half price is cut to a whole number, 15 giving 7. A price of 1 gives 0 and is
            // skipped, which also keeps the division below from dividing by zero.
            const int32_t unit = int32_t(eval_GetPreis(o->prot, init_StadtIndex) * 0.5f);
            if (unit <= 0)
                continue;
            const int32_t left = gm_GetUpgradeLevel(store, o) - soldOf(sold, o->id);
            if (left <= 0)
                continue;
            // At least one unit is sold even when the rest is below its price. With 50 owed and a
            // unit at 7, seven units leave 1; a further round sells one more and brings the amount
            // to -6, which ends the loops.
            int32_t units = *amount / unit;
            units = units < 1 ? 1 : (units > left ? left : units);
            cm_RequestSellObjekt(-1, store->id, o->prot, units, init_StadtIndex, 0);
            addSold(sold, o->id, units);
            *amount -= units * unit;
            value += units * unit;
        }
    }
    return value;
}

int32_t collectDebt(int32_t payeeId, int debtorIndex, int32_t amount, int textId)
{
    return gm_CollectDebt(payeeId, debtorIndex, amount, textId);
}

}  // namespace

// Takes cash first: of 100 owed with 30 in cash, 30 is paid and 70 is sought in goods. An index
// out of range, an empty record or an amount of zero or less returns 0 without any request.
int32_t gm_CollectDebt(int32_t payeeId, int debtorIndex, int32_t amount, int)
{
    const Spieler* debtor = debtorIndex >= 0 && debtorIndex < GM_MAX_SPIELER ? gm_SpielerAt(uint16_t(debtorIndex))
                                                                             : nullptr;
    if (!debtor || debtor->index == GM_NO_SPIELER || amount <= 0)
        return 0;
    int32_t result = 0;
    int32_t cash = eval_GetGeld(debtor);
    cash = cash > amount ? amount : cash;
    if (cash >= 1) {
        cm_RequestPayChecked(payeeId, debtor->id, init_StadtIndex, cash);
        amount -= cash;
        result += cash;
    }
    std::vector<Sold> sold;
    int32_t goods = 0;
    for (bool second : {false, true}) {
        int32_t round = 1;
        // Rounds repeat until the amount is covered or a round sells nothing. Each successful
        // round adds to the sold list, so the stock that counts as left shrinks and the loop ends.
        while (amount > 0 && round > 0) {
            round = sellPass(debtor, &amount, second, sold);
            goods += round;
        }
    }
    if (goods > 0) {
        // The goods' value is paid with payer -1 instead of the debtor's id, since his cash was
        // dealt with above.
        cm_RequestPayChecked(payeeId, -1, init_StadtIndex, goods);
        result += goods;
    } else if (amount > 0) {
        // This amount is not added to the result, which counts cash and goods alone.
        cm_RequestPay(payeeId, debtor->id, init_StadtIndex, amount);
    }
    return result;
}

void scr_InstallDebt()
{
    scr_PersonsHooks.collectDebt = collectDebt;
}
