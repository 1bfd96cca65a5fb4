// Equipment purchases and arming of the masters who send their men out.
#include "ai/ai_equipment.h"

#include "ai/ai_data_file_init.h"
#include "ai/ai_master_hooks.h"
#include "ai/ai_produkt.h"
#include "ai/ai_staff_query.h"
#include "base/error.h"
#include "world/cm_markt.h"
#include "world/eval_price.h"
#include "world/gm_markt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"

namespace {

// Each ladder row gets this same rank, so rank does not separate the ladder goods; what is paid
// for first follows from the order of eachLadderGoods.
constexpr int kRank = 129;

// Each ladder in turn, to its 0.
template <class F>
void eachLadderGoods(F&& f)
{
    // The size limit and a 0 entry both end the walk, so a ladder that fills its whole array needs
    // no closing 0.
    for (int i = 0; i < 6 && ai_EquipmentA[i]; ++i)
        f(ai_EquipmentA[i]);
    for (int i = 0; i < 5 && ai_EquipmentB[i]; ++i)
        f(ai_EquipmentB[i]);
}

bool onLadder(int goods)
{
    bool found = false;
    eachLadderGoods([&](int g) { found = found || g == goods; });
    return goods != 0 && found;
}

}  // namespace

ObjektInst* ai_EquipmentPiece(Spieler* man)
{
    for (ObjektInst* o = man ? gm_FirstObjekt(man) : nullptr; o; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == AI_EQUIPMENT_KIND)
            return o;
    return nullptr;
}

// Both loops stop while a successor still exists, so the last goods of a ladder falls through to
// 0. With a ladder of 7, 8, 0 the goods 7 gives 8, and 8 gives 0.
int ai_NextEquipment(int goods)
{
    for (int i = 0; i + 1 < 6 && ai_EquipmentA[i + 1]; ++i)
        if (ai_EquipmentA[i] == goods)
            return ai_EquipmentA[i + 1];
    for (int i = 0; i + 1 < 5 && ai_EquipmentB[i + 1]; ++i)
        if (ai_EquipmentB[i] == goods)
            return ai_EquipmentB[i + 1];
    return 0;
}

// Has to run before ai_PlanAusruestung and ai_MeisterBewaffnen, which only look rows up and skip
// goods without one.
void ai_BuildAusruestungTabelle(Spieler* m, ObjektInst* storage)
{
    const int town = eval_CurrentMarket();
    eachLadderGoods([&](int g) {
        // Goods that already have a row keep it untouched, so no goods gets two rows and amounts
        // entered earlier survive.
        if (ai_FindRohstoff(g))
            return;
        AiRohstoff* r = ai_AddRohstoff(g);
        if (!r)
            return;
        r->maker = -1;
        // ai_PlanAusruestung reads a source still at -1 as "nobody offers this" and then drops the
        // purchase.
        r->source = -1;
        r->purchaseAmount = 0;
        r->unitPrice = eval_GetPreis(g, town);
        r->onTheWay = 0;
        // No stack counts 0, not the lookup's -1.
        const int32_t stock = storage ? gm_FindSubObjectLevel(storage, g) : 0;
        r->stock = stock > 0 ? stock : 0;
        r->freeRoom = storage ? gm_FreeStorageFor(storage, g, 1000000) : 0;
        r->rank = kRank;
        r->flags = 0;
    });
    // Comes after the loop because the loop sets onTheWay of its new rows to 0.
    ai_AddTripsOnTheWay(m ? gm_Arbeitsplatz(m) : nullptr);
}

// Works in three passes over the rows: count one wish per man, take off what is already there and
// find a seller, then cut to the money. Absent men count too, unlike in ai_MeisterBewaffnen.
void ai_PlanAusruestung(Spieler* m, ObjektInst*, int32_t allowance)
{
    const GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    if (!work)
        return;
    for (Spieler& s : SpielerTab) {
        if (!ai_IsStaff(s, work))
            continue;
        const ObjektInst* piece = ai_EquipmentPiece(&s);
        // A man without a piece wants the bottom of ladder A. A man at the top of his ladder
        // yields goods 0, which the check below turns into no wish.
        AiRohstoff* r = ai_FindRohstoff(piece ? ai_NextEquipment(piece->prot) : ai_EquipmentA[0]);
        if (r && r->goods != 0) {
            ++r->purchaseAmount;
            r->flags |= AI_F_NEEDED;
        }
    }
    for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
        AiRohstoff& r = ai_Rohstoffe[i];
        if (r.purchaseAmount != 0 && onLadder(r.goods)) {
            // Five wishes with one piece on the way and two in stock leave 2 to buy; one wish
            // against three in stock leaves 0, not -2.
            const int32_t left = r.purchaseAmount - (r.onTheWay + r.stock);
            r.purchaseAmount = left > 0 ? left : 0;
        }
        if (r.purchaseAmount != 0) {
            eval_MarktAngebot(r.goods);
            // The offers are globals, read straight after the call for these goods. There is no
            // break, so the last offer with a building, goods and a free amount becomes the
            // source.
            for (int k = 0; k < AnzahlAngebote && k < GM_ANGEBOTE; ++k)
                if (MarktAngebot[k].gebaeude && MarktAngebot[k].ware && MarktAngebot[k].frei > 0)
                    r.source = MarktAngebot[k].gebaeude->id;
        }
        // Applies to each row of the table, not just to the ladder goods.
        if (r.source == -1)
            r.purchaseAmount = 0;
    }
    if (allowance < 0) {
        err_LogText("ai_PlanAusruestung(): the allowance is below 0; no equipment is bought");
        for (int i = 0; i < ai_RohstoffAnzahl; ++i)
            if (onLadder(ai_Rohstoffe[i].goods))
                ai_Rohstoffe[i].purchaseAmount = 0;
        return;
    }
    // The total runs on across both ladders, so goods early on ladder A use up the allowance
    // before later ones.
    float total = 0.0f;
    eachLadderGoods([&](int g) {
        for (int i = 0; i < ai_RohstoffAnzahl; ++i) {
            AiRohstoff& r = ai_Rohstoffe[i];
            if (r.goods != g || r.purchaseAmount <= 0)
                continue;
            // With an allowance of 100, 40 already spent and a price of 25, three pieces would
            // reach 115, so the amount drops to 2 and the total becomes 90.
            while (r.purchaseAmount > 0 && float(r.purchaseAmount) * r.unitPrice + total > float(allowance))
                --r.purchaseAmount;
            total = float(int32_t(float(r.purchaseAmount) * r.unitPrice + total));
        }
    });
}

void ai_MeisterBewaffnen(Spieler* m, ObjektInst* storage)
{
    const GebaeudeInst* work = m ? gm_Arbeitsplatz(m) : nullptr;
    if (!work || !storage)
        return;
    for (Spieler& s : SpielerTab) {
        if (!ai_IsStaff(s, work) || !ai_IsPresent(s, work))
            continue;
        const ObjektInst* piece = ai_EquipmentPiece(&s);
        if (!piece)
            return;
        const int next = ai_NextEquipment(piece->prot);
        AiRohstoff* r = next ? ai_FindRohstoff(next) : nullptr;
        if (!r || r->stock <= 0)
            continue;
        // An unset hook counts as a refusal, so without these hooks nothing is handed out.
        if (!ai_MasterHooks.equipment || !ai_MasterHooks.equipment(next))
            continue;
        if (!ai_MasterHooks.canTrainHere || !ai_MasterHooks.canTrainHere(m, next))
            continue;
        cm_RequestSellObjekt(s.id, storage->id, next, 1, eval_CurrentMarket(), 0);
        // The sale is only requested, so the row is counted down here; with one piece in stock the
        // next man who wants it finds 0 and is passed over.
        --r->stock;
    }
}
