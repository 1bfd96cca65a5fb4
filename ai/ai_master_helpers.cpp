// The transport limit and count, the cheap purchases and the leftover wares.
#include "ai/ai_master_helpers.h"

#include "ai/ai_produkt.h"
#include "ai/ai_scheduler.h"
#include "events/core/he_pool.h"
#include "events/types/ht_watch.h"
#include "world/cm_goods.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"
#include "world/stat_city.h"

namespace {

// The trip's crowd mark: request byte 157, type data byte 69.
constexpr int kCrowdByte = 157 - 88;

}  // namespace

int ai_GetTransportLimit()
{
    const int n = int(stat_CurrentCityInfo().stufe * 0.006f);
    return n < 5 ? 5 : n > 16 ? 16 : n;
}

int ai_CountTransports()
{
    int n = 0;
    for (int i = 0; i <= he_HighMark() && i < HE_POOL; ++i) {
        const HeEvent* e = he_Slot(i);
        if (e && e->type == HE_AI_WATCH_TRANSPORT && e->data[kCrowdByte] == 0)
            ++n;
    }
    return n + ai_TransportsThisStep * int(cm_PlayerCount);
}

void ai_PlanCheapPurchases(const Spieler*, ObjektInst* store)
{
    if (!store)
        return;
    const int town = eval_CurrentMarket();
    const float quarter = float(gm_GetStorageCapacity(store)) * 0.25f;
    for (int i = 0; i < ai_RohstoffAnzahl && i < AI_ROHSTOFFE; ++i) {
        AiRohstoff& r = ai_Rohstoffe[i];
        if ((r.flags & (AI_F_HERB | AI_F_ANIMAL)) || r.onTheWay != 0 || float(r.stock) >= quarter)
            continue;
        const float base = eval_ObjektPreis2Credits(r.goods, 100);
        if (!(base > 0.0f))
            continue;
        const float ratio = eval_GetPreis(r.goods, town) / base;
        if (!(ratio < 0.8f))
            continue;
        r.source = -1;
        const int32_t room = r.freeRoom;
        const int32_t want = int32_t((1.0f - ratio) * float(room));
        r.purchaseAmount = want < room ? want : room;
        // The stall's stock (-1 without a stack); a goods stack has no size value of
        // its own: it counts as 1.
        ObjektInst* stall = gm_GetMarktLager(r.goods);
        const int32_t there = stall ? gm_FindSubObjectLevel(stall, r.goods) : -1;
        if (there >= 0 && there - gm_GetStorageCapacity(stall) / 4 > 4)
            if (const GebaeudeInst* markt = gm_FindOwnerBuilding(stall))
                r.source = markt->id;
    }
}

void ai_ClearLeftoverWares(const ObjektInst* container)
{
    if (!container)
        return;
    for (int i = 0; i < ai_ProduktAnzahl && i < AI_PRODUKTE; ++i) {
        const AiProdukt& p = ai_Produkte[i];
        if (p.tradeCounter != 0 || (p.flags & AI_F_PRODUCE))
            continue;
        // Only a stack of one unit goes; asking for any other changes nothing.
        const ObjektInst* stack = gm_FindInListe(gm_ListOf(const_cast<ObjektInst*>(container)), p.product);
        if (stack && stack->menge == 1)
            cm_RequestRemoveWare(container->id, p.product);
    }
}
