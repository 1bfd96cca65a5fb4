// The suites' workshop: the tiny town's smithy with a part holder, a storage, the
// market's stall, the goods of the suites and a change of action that records what
// the masters ask of the town view; requests are recorded and can become events.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/ai_produkt.h"
#include "ai/ai_scheduler.h"
#include "ai/ai_staff_query.h"
#include "ai/hp_prod_settings.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "tests/ai/ai_fixture.h"
#include "tools/writers/proto_writer.h"
#include "world/eval_price.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"

namespace {

constexpr int kMtCreateHE = 28;
// Goods of the suites: a plank made of two logs, the logs, a tool made of a plank,
// and grain (kind 23 in the standard set is the plank).
constexpr int kPlank = PW_BRETT, kLog = PW_HOLZ, kGrain = PW_KORN, kStone = PW_STEIN;

struct Change {
    int32_t person;
    const HeEvent* event;
    int start;
};
std::vector<Change> s_changes;
constexpr int kMtTypes[] = {4, 11, 15, 16, 20, 21};
void mtNoop(HeEvent*) {}

// The town view's change of action as far as the suites need it: the person's action.
void changePlayer(GebaeudeInst*, ObjektInst*, int32_t personIndex, HeEvent* e)
{
    if (personIndex < 0 || personIndex >= GM_MAX_SPIELER)
        return;
    Spieler* s = &SpielerTab[personIndex];
    s_changes.push_back({s->id, e, e ? 1 : 0});
    s->hEvent = e ? he_Handle(e) : 0;
}

class MasterTown : public ::testing::Test {
protected:
    TinyTown town;
    Spieler* master = nullptr;
    GebaeudeInst* work = nullptr;
    ObjektInst* holder = nullptr;
    ObjektInst* store = nullptr;
    ObjektInst* stand = nullptr;
    ObjektInst* stall = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        aif_OpenMarket();
        he_FreeAll();
        for (int t : kMtTypes)
            he_RegisterType(t, mtNoop, mtNoop);
        s_changes.clear();
        sv_HeTypesHooks = SvHeTypesHooks{};
        sv_HeTypesHooks.changePlayerHE = changePlayer;
        hp_FreeProdSettings();
        ai_ClearProduktTabellen();
        ai_ClearSentPersonFlags();      // a flag sent in an earlier test stays set otherwise
        master = &SpielerTab[town.meister];
        master->status = 1;
        master->plan[0] = 100000;
        work = town.schmiede;
        holder = gm_FindInBaum(gm_FirstObjekt(work), PW_TEILE);
        if (!holder)
            holder = gm_NewObjekt(work->id, PW_TEILE, 1);
        store = gm_FindInBaum(gm_FirstObjekt(work), PW_LAGER);
        if (!store)
            store = gm_NewObjekt(work->id, PW_LAGER, 2);
        ASSERT_TRUE(holder && store);
        store->menge = 2;                       // 40 units a stack
        gm_SetU8(store, OBJ_LAGER_A, 6);
        gm_SetU8(store, OBJ_LAGER_B, 6);
        gm_FreeObjektListe(gm_ListOf(store));
        gm_FreeObjektListe(gm_ListOf(holder));
        stand = gm_FindInListe(gm_ListOf(town.markt), PW_STAND);
        ASSERT_TRUE(stand);
        stall = gm_FindInListe(gm_ListOf(stand), PW_LAGERFLAECHE);
        ASSERT_TRUE(stall);
        stall->menge = 2;
        gm_SetU8(stall, OBJ_LAGER_A, 8);
        // The plank: two logs each, one a batch, work 100; base prices of 320 and 64.
        ObjektProt& plank = lpObjektePROT[kPlank];
        std::memset(plank.zutat, 0, sizeof plank.zutat);
        std::memset(plank.zutatMenge, 0, sizeof plank.zutatMenge);
        plank.zutat[0] = kLog;
        plank.zutatMenge[0] = 2;
        plank.losGroesse = 1;
        plank.arbeit = 100;
        plank.preisCache = 10;
        for (int c : {PW_KARREN_KLEIN, PW_KARREN_MITTEL, PW_KARREN_GROSS})
            lpObjektePROT[c].preisCache = 10;
        for (int g : {kLog, kGrain, kStone}) {
            std::memset(lpObjektePROT[g].zutat, 0, sizeof lpObjektePROT[g].zutat);
            lpObjektePROT[g].losGroesse = 1;
            lpObjektePROT[g].arbeit = 50;
            lpObjektePROT[g].preisCache = 2;
        }
        Jetzt = GameTime{3, 10, 0, 0};
    }
    void TearDown() override
    {
        aif_Record(false);
        ai_TransportsThisStep = 0;
        he_FreeAll();
        for (int t : kMtTypes)
            he_RegisterType(t, nullptr, nullptr);
        sv_HeTypesHooks = SvHeTypesHooks{};
        hp_FreeProdSettings();
    }
    void product(int goods) { gm_NewObjekt(holder->id, goods, 2); }
    // n units in a storage container (a stack of n + 1: one unit is the empty slot).
    void stock(ObjektInst* box, int goods, int n)
    {
        gm_DelObjektByProt(gm_ListOf(box), goods);
        gm_NewObjekt(box->id, goods, n + 1);
    }
    void stallDeals(int goods) { gm_NewObjekt(gm_FindInListe(gm_ListOf(stand), PW_TEILE)->id, goods, 1); }
    void price(int goods, float share)
    {
        MarktZeile* z = gm_GetMarktRaum(0, goods);
        if (!z) {
            z = &Maerkte[0].zeile[GM_MARKT_ZEILEN - 1 - goods % 8];
            std::memset(z, 0, sizeof *z);
            z->ware = uint16_t(goods);
        }
        z->preis = eval_ObjektPreis2Credits(goods, 100) * share;
    }
    void build() { ai_BuildProduktTabelle(master, holder, store); }
    Spieler& worker()
    {
        const uint16_t i = gm_NewSpieler(NPC, -1, -1, 25, work, 0, 1, 0);
        EXPECT_NE(i, GM_NO_SPIELER);
        return SpielerTab[i];
    }
    // The suites' command layer leaves events to the events layer: the recorded
    // requests become events here.
    void materialise()
    {
        for (const auto& r : aif_AllAttached(kMtCreateHE))
            if (r.size() >= size_t(HE_REQUEST_BYTES)) {
                HeRequest q;
                he_UnpackRequest(r.data(), &q);
                he_Create(&q);
            }
    }
    std::vector<std::vector<uint8_t>> requests(int type)
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : aif_AllAttached(kMtCreateHE))
            if (r.size() >= size_t(HE_REQUEST_BYTES) && r[4] == type)
                out.push_back(r);
        return out;
    }
};

}  // namespace
