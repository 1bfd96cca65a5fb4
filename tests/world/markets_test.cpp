// Markets: population in integers, the price formula and its floor, supply and demand,
// the stall synchronisation by commands (as emitted), random changes and the offer table.
#include "tests/world/town_fixture.h"

#include <cmath>
#include <vector>

#include "base/random.h"
#include "world/cm_exec.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/stat_city.h"

namespace {

std::vector<cm_Command> s_emitted;

// Records every command of the market types; the goods command also does the move, so
// the synchronisation sees its effect.
int recordGoods(cm_Command* r, cm_CmdStatus* st)
{
    s_emitted.push_back(*r);
    int32_t target = cm_I32(r, 16), source = cm_I32(r, 20), menge = cm_I32(r, 31);
    int prot = cm_U16(r, 24);
    ObjektInst* made = nullptr;
    if (source >= 0)
        gm_DelObjektByProt(gm_ListOfId(source), prot);
    if (target >= 0)
        made = gm_NewObjekt(target, prot, menge);
    if (st)
        cm_SetResult(st, made ? CM_RESULT_OBJECT : CM_RESULT_NONE, made);
    return 0;
}

int recordOther(cm_Command* r, cm_CmdStatus* st)
{
    s_emitted.push_back(*r);
    if (st)
        cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}

class Markets : public TownTest {
protected:
    void SetUp() override
    {
        TownTest::SetUp();
        s_emitted.clear();
        for (int t : {int(CM_SELL_OBJEKT), int(CM_SET_MARKTRAUM), int(CM_ADD_MARKTRAUM), 22})
            cm_SetExecutor(t, t == CM_SELL_OBJEKT ? recordGoods : recordOther);
        std::snprintf(CityTab[0].name, 32, "Hafen");
        std::snprintf(CityTab[1].name, 32, "Nord");
        CityTab[0].waehrung = PW_GELD;
        gm_InitMaerkte();
    }
    void TearDown() override
    {
        for (int t : {int(CM_SELL_OBJEKT), int(CM_SET_MARKTRAUM), int(CM_ADD_MARKTRAUM), 22})
            cm_SetExecutor(t, cm_ExUnregistered);
        TownTest::TearDown();
    }
    ObjektInst* stall(int prot) { return gm_FindInListe(gm_ListOf(town.markt), prot); }
    ObjektInst* teile(int prot) { return gm_FindInListe(gm_ListOf(stall(prot)), PW_TEILE); }
    ObjektInst* lager(int prot) { return gm_FindInListe(gm_ListOf(stall(prot)), PW_LAGERFLAECHE); }
    // Runs the commands still queued.
    void flush()
    {
        for (int i = 0; i < 64 && (cm_SendListLength() > 0 || cm_ExecFirst()); i++)
            cmt_Step();
    }
    std::vector<cm_Command> ofType(int type)
    {
        std::vector<cm_Command> out;
        for (const cm_Command& c : s_emitted)
            if (c.type == type)
                out.push_back(c);
        return out;
    }
};

TEST_F(Markets, BuiltInTableAndStartValues)
{
    const MarktZeile* v = gm_MarktVorgabe();
    EXPECT_EQ(+v[0].ware, 468);
    EXPECT_EQ(+v[0].stand, 146);
    EXPECT_EQ(+v[7].ware, 469);
    EXPECT_EQ(+v[36].ware, 377);
    EXPECT_FLOAT_EQ(+v[36].nachfrage, 12.0f);
    EXPECT_FLOAT_EQ(+v[37].nachfrage, 6.0f);
    EXPECT_EQ(+v[42].ware, 464);
    EXPECT_EQ(+v[42].tabelle, -1);
    EXPECT_EQ(+v[63].ware, 0);                   // the empty row
    EXPECT_EQ(+v[63].fremdAngebot, 20);
    EXPECT_EQ(+v[84].ware, 668);
    EXPECT_EQ(+v[84].stand, 731);
    EXPECT_EQ(+v[3].tabelle, 40);
    EXPECT_EQ(+v[1].lieferant[0].kategorie, 0);
    EXPECT_EQ(+v[0].lieferant[2].kategorie, 7);

    CityTab[1].einwohner[0][1] = 900;
    gm_InitMaerkte();
    EXPECT_EQ(+Maerkte[1].einwohner, 900);
    EXPECT_EQ(+Maerkte[4].einwohner, 0);
    EXPECT_EQ(+Maerkte[4].prunkFaktor, 1000);
    gm_InitStadtMarkt(1);
    const MarktZeile* z = gm_GetMarktRaum(1, 468);
    ASSERT_NE(z, nullptr);
    EXPECT_FLOAT_EQ(+z->ziel, float(int32_t(900 * 5 * 0.0005f)));
    EXPECT_FLOAT_EQ(+z->basis, +z->ziel);
    EXPECT_FLOAT_EQ(+z->preis, eval_ObjektPreis2Credits(468, 100));
    EXPECT_EQ(gm_GetMarktRaum(1, 9999), nullptr);
    EXPECT_FLOAT_EQ(eval_GetMarktPreisOfProt(1, PW_HOLZ), +-1.0f);
}

TEST_F(Markets, PopulationFollowsTheTableInIntegers)
{
    int32_t t[10][2];
    for (auto& p : t) {
        p[0] = 1400;
        p[1] = 0;
    }
    t[0][1] = 100;
    t[1][0] = 1410;
    t[1][1] = 200;
    t[2][0] = 1420;
    t[2][1] = 400;
    struct Case {
        int year, month;
        int32_t value;
    };
    for (Case c : {Case{1405, 1, 150}, Case{1415, 1, 301}, Case{1420, 1, 400}, Case{1433, 7, 400},
                   Case{1399, 1, 100}, Case{1400, 1, 100}, Case{1410, 10, 200 + 10 * 200 / 120}})
        EXPECT_EQ(gm_InterpolateTabelle(t, c.year, c.month), +c.value) << c.year << "/" << c.month;

    // The round update scales by the factor: day 4 is month 1 of 1404.
    std::memcpy(CityTab[1].einwohner, t, sizeof t);
    Maerkte[1].einwohnerFaktor = 1500;
    GameTime tag4{4, 8, 0, 0};
    gm_UpdateStadtMarkt(1, &tag4);
    EXPECT_EQ(+Maerkte[1].einwohner, (100 + 49 * 100 / 120) * 1500 / 1000);
}

TEST_F(Markets, PriceFormulaAndFloor)
{
    ASSERT_NE(teile(PW_STAND), nullptr);
    ASSERT_NE(lager(PW_STAND), nullptr);
    gm_NewObjekt(teile(PW_STAND)->id, 468, 1);
    ASSERT_EQ(gm_GetMarktLager(468), lager(PW_STAND));
    float base = eval_ObjektPreis2Credits(468, 100);
    struct Case {
        int32_t stock;      // 0: no goods object
        float ziel, basis, alt;
        float c;            // expected factor; -1: the floor
    };
    const Case cases[] = {
        {20, 10, 10, 1000, 0.5f},     // twice the target
        {5, 10, 10, 1000, 1.0f},
        {0, 10, 10, 1000, 1.0f},
        {10, 10, 100, 1000, 5.0f},    // clamped above
        {1000, 10, 10, 1000, 0.25f},  // clamped below
        {0, 0, 10, 1000, 1.0f},       // no target stock: neutral stock factor
        {20, 10, 10, 0, -1.0f},
    };
    for (const Case& c : cases) {
        gm_DelObjektByProt(gm_ListOf(lager(PW_STAND)), 468);
        if (c.stock)
            gm_NewObjekt(lager(PW_STAND)->id, 468, c.stock);
        MarktZeile z = *gm_GetMarktRaum(0, 468);
        z.ziel = c.ziel;
        z.basis = c.basis;
        z.preis = c.alt;
        float want = c.c < 0 ? (base < 512 ? 512 : base) : (base * c.c - c.alt) * 0.4f + c.alt;
        EXPECT_FLOAT_EQ(eval_GetMarktPreis(0, &z), want) << c.stock << " " << c.ziel;
    }
    // A cheap goods comes back at 512; goods in no stall keep their base price.
    lpObjektePROT[341].preisCache = 10;
    gm_NewObjekt(teile(PW_STAND)->id, 341, 1);
    MarktZeile billig = *gm_GetMarktRaum(0, 341);
    billig.preis = 0;
    EXPECT_FLOAT_EQ(eval_GetMarktPreis(0, &billig), 512.0f);
    MarktZeile fern = *gm_GetMarktRaum(0, 353);
    fern.preis = 100;
    EXPECT_FLOAT_EQ(eval_GetMarktPreis(0, &fern), eval_ObjektPreis2Credits(353, 100));

    // Goods in two stalls: the first in the order 146-151, 731 gives the storage.
    gm_NewObjekt(teile(PW_STAND2)->id, 470, 1);
    gm_NewObjekt(teile(PW_STAND)->id, 470, 1);
    EXPECT_EQ(gm_GetMarktLager(470), lager(PW_STAND));
}

TEST_F(Markets, SupplyAndDemand)
{
    MarktZeile z = *gm_GetMarktRaum(0, 468);    // 18: 12, 21: 12, 7: 6
    // The joinery (category 18) and the smithy (category 7).
    EXPECT_EQ(eval_MarktAngebotMenge(0, &z), (12 + 6) / 2);
    z.basis = 20;
    z.ziel = 10;
    EXPECT_EQ(eval_MarktAngebotMenge(0, &z), 18);
    z.ziel = 0;                                 // no target stock: the half unchanged
    EXPECT_EQ(eval_MarktAngebotMenge(0, &z), 9);
    EXPECT_EQ(eval_MarktAngebotMenge(0, gm_GetMarktRaum(0, 341)), 0);

    int32_t einwohner = stat_GetEinwohner();
    EXPECT_GT(einwohner, 0);
    EXPECT_EQ(eval_MarktNachfrage(0, &z), int32_t(float(einwohner) * 5 * 0.0025f + 0.5f));
    EXPECT_EQ(eval_MarktNachfrage(0, gm_GetMarktRaum(0, 455)), 0);     // kind 23
    Maerkte[2].einwohner = 4000;
    EXPECT_EQ(eval_MarktNachfrage(2, gm_GetMarktRaum(2, 469)), 40);
}

TEST_F(Markets, StallSynchronisationCreatesTheListFirstAndEmitsRows)
{
    // The joinery uses 468 and an ingredient-free 470 is left over in a stall.
    ObjektInst* liste = gm_FindInListe(gm_ListOf(town.werkstatt), PW_TEILE);
    if (!liste)
        liste = gm_NewObjekt(town.werkstatt->id, PW_TEILE, 1);
    ASSERT_NE(liste, nullptr);
    gm_NewObjekt(liste->id, 468, 1);
    gm_DelObjektByProt(gm_ListOf(stall(PW_STAND)), PW_TEILE);
    ASSERT_EQ(teile(PW_STAND), nullptr);
    gm_NewObjekt(teile(PW_STAND2)->id, 470, 1);

    gm_SyncMarkt(0);
    flush();
    std::vector<cm_Command> goods = ofType(CM_SELL_OBJEKT);
    // The joinery's standard parts (468, 341, 342) are in use too.
    ASSERT_EQ(goods.size(), 5u);
    // The list is made first, from nobody, in the stall.
    EXPECT_EQ(cm_I32(&goods[0], 16), +stall(PW_STAND)->id);
    EXPECT_EQ(cm_I32(&goods[0], 20), -1);
    EXPECT_EQ(cm_U16(&goods[0], 24), PW_TEILE);
    EXPECT_EQ(cm_I32(&goods[0], 31), 1);
    // Then the active goods into it, in row order.
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(cm_I32(&goods[i], 16), +teile(PW_STAND)->id);
        EXPECT_EQ(cm_I32(&goods[i], 20), -1);
        EXPECT_EQ(cm_I32(&goods[i], 35), 0);
    }
    EXPECT_EQ(cm_U16(&goods[1], 24), 468);
    EXPECT_EQ(cm_U16(&goods[3], 24), 342);
    // An inactive row's goods go to nobody, the whole amount.
    EXPECT_EQ(cm_I32(&goods[4], 16), -1);
    EXPECT_EQ(cm_I32(&goods[4], 20), +teile(PW_STAND2)->id);
    EXPECT_EQ(cm_U16(&goods[4], 24), 470);
    // Every non-empty row is sent whole.
    std::vector<cm_Command> rows = ofType(CM_SET_MARKTRAUM);
    ASSERT_EQ(rows.size(), 84u);
    MarktZeile first;
    std::memcpy(&first, cm_Bytes(&rows[0], 17), sizeof first);
    EXPECT_EQ(+first.ware, 468);
    EXPECT_EQ(+first.aktiv, 1);
    EXPECT_EQ(cm_U8(&rows[0], 16), 0);
    EXPECT_EQ(gm_GetMarktRaum(0, 470)->aktiv, 0);
    // The stall hook lists the active goods.
    uint16_t out[16];
    ASSERT_EQ(gm_Hooks.stallWaren(146, out, 16), 3);
    EXPECT_EQ(out[0], 468);
    EXPECT_EQ(gm_Hooks.stallWaren(147, out, 16), 0);

    // The stall's counter object (kind 17) is raised by a delta command.
    lpObjektePROT[300].art = 17;
    ObjektInst* zaehler = gm_NewObjekt(stall(PW_STAND)->id, 300, 1);
    gm_SetU8(zaehler, 28, 1);
    s_emitted.clear();
    gm_SyncMarkt(0);
    flush();
    std::vector<cm_Command> deltas = ofType(22);
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(cm_I32(&deltas[0], 16), +zaehler->id);
    gm_SetU8(zaehler, 28, 200);                 // above the count: left alone
    s_emitted.clear();
    gm_SyncMarkt(0);
    flush();
    EXPECT_TRUE(ofType(22).empty());

    // The direct form does the same without commands.
    s_emitted.clear();
    gm_DelObjektByProt(gm_ListOf(stall(PW_STAND)), PW_TEILE);
    gm_RebuildMarkt(0);
    EXPECT_TRUE(s_emitted.empty());
    ASSERT_NE(teile(PW_STAND), nullptr);
    EXPECT_EQ(gm_GetU8(zaehler, 28), 3);
    EXPECT_NE(gm_FindInListe(gm_ListOf(teile(PW_STAND)), 468), nullptr);
    gm_RebuildMarkt(1);                          // not the current town: nothing
    EXPECT_TRUE(s_emitted.empty());
}

TEST_F(Markets, OtherTownsCycleTheirGoodsInOneBatch)
{
    GebaeudeInst* kontor = gm_NewGebaeude(71, town.stadt);
    ASSERT_NE(kontor, nullptr);
    gm_SetI32(kontor, GEB_EXT, 1);
    gm_SyncMarkt(1);                                     // without 475 and 476: nothing
    EXPECT_TRUE(s_emitted.empty());
    ObjektInst* ein = gm_NewObjekt(kontor->id, 475, 1);
    gm_NewObjekt(kontor->id, 476, 1);
    gm_NewObjekt(ein->id, 468, 30);
    gm_GetMarktRaum(1, 469)->zyklus = 120;
    gm_NewObjekt(ein->id, 469, 5);
    gm_GetMarktRaum(1, 470)->aktiv = 1;

    rnd_Seed(5);
    int a = rnd_Int(255), b = rnd_Int(8);
    rnd_Seed(5);
    gm_SyncMarkt(1);
    std::vector<cm_Command> rows = ofType(CM_SET_MARKTRAUM);
    ASSERT_EQ(rows.size(), 84u);
    auto row = [&](int i) {
        MarktZeile z;
        std::memcpy(&z, cm_Bytes(&rows[i], 17), sizeof z);
        return z;
    };
    EXPECT_EQ(row(0).zyklus, a);
    EXPECT_EQ(row(0).aktiv, a <= 128);
    EXPECT_EQ(row(7).zyklus, (120 + 24 + b) & 0xFF);
    EXPECT_EQ(row(7).aktiv, 0);
    EXPECT_EQ(row(14).ware, 470);
    EXPECT_EQ(row(14).aktiv, 0);                        // in neither store
    EXPECT_EQ(cm_U8(&rows[0], 16), 1);
    // The price of another town follows its trading post's store.
    MarktZeile z = *gm_GetMarktRaum(1, 468);
    z.ziel = z.basis = 15;
    z.preis = 100;
    float base = eval_ObjektPreis2Credits(468, 100);
    EXPECT_FLOAT_EQ(eval_GetMarktPreis(1, &z), (base * 0.5f - 100) * 0.4f + 100);
}

TEST_F(Markets, RandomChangesAddDifferences)
{
    for (MarktZeile& z : Maerkte[0].zeile) {
        z.aktiv = 1;
        z.ziel = 40;
        z.basis = 30;
        z.preis = 700;
    }
    int ohne = 0;
    for (uint32_t seed = 1; seed <= 40; seed++) {
        s_emitted.clear();
        rnd_Seed(seed);
        gm_MarktZufall(0);
        flush();
        std::vector<cm_Command> adds = ofType(CM_ADD_MARKTRAUM);
        ohne += adds.empty();
        for (const cm_Command& c : adds) {
            int ware = cm_U16(&c, 17);
            const MarktZeile* z = gm_GetMarktRaum(0, ware);
            ASSERT_NE(z, nullptr);
            float f = (z->basis + cm_F32(&c, 35)) / z->ziel;
            EXPECT_TRUE(f == 0.5f || f == 1.5f) << f;
            EXPECT_FLOAT_EQ(z->preis + cm_F32(&c, 43), eval_ObjektPreis2Credits(ware, 100) * f);
            EXPECT_EQ(cm_I32(&c, 19), 0);
            EXPECT_FLOAT_EQ(cm_F32(&c, 31), 0.0f);
        }
    }
    EXPECT_GT(ohne, 0);
    EXPECT_LT(ohne, 40);
}

TEST_F(Markets, OfferTableSortsByPriceAndTakesTheFirst88Slots)
{
    gm_InitStadtMarkt(0);
    ObjektInst* liste = gm_FindInListe(gm_ListOf(town.werkstatt), PW_TEILE);
    if (!liste)
        liste = gm_NewObjekt(town.werkstatt->id, PW_TEILE, 1);
    gm_NewObjekt(liste->id, 468, 1);
    ObjektInst* l42 = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
    ASSERT_NE(l42, nullptr);
    ObjektInst* ware = gm_NewObjekt(l42->id, 468, 41);
    gm_SetI32(ware, 28, 2);                          // reserve mark 2
    town.werkstatt->preisFaktor = 2.0f;
    // The market place sells it too, at its own factor.
    gm_NewObjekt(teile(PW_STAND)->id, 468, 1);
    gm_NewObjekt(lager(PW_STAND)->id, 468, 7);
    town.markt->preisFaktor = 1.0f;
    // A second joinery offers it without a storage.
    GebaeudeInst* ohne = gm_NewGebaeude(PW_G_TISCHLER, town.rivale);
    gm_DelObjektByProt(gm_ListOf(ohne), PW_LAGER);
    if (ObjektInst* r = gm_FindInBaum(gm_FirstObjekt(ohne), PW_LAGER))
        gm_DelObjekt(r);
    ObjektInst* l2 = gm_FindInListe(gm_ListOf(ohne), PW_TEILE);
    if (!l2)
        l2 = gm_NewObjekt(ohne->id, PW_TEILE, 1);
    gm_NewObjekt(l2->id, 468, 1);
    ohne->preisFaktor = 0.5f;

    ASSERT_EQ(eval_MarktAngebot(468), 0);
    ASSERT_EQ(AnzahlAngebote, 3);
    float p = eval_GetPreis(468, 0);
    EXPECT_EQ(+MarktAngebot[0].gebaeude, +town.werkstatt);
    EXPECT_FLOAT_EQ(+MarktAngebot[0].preis, +p * 2.0f);
    EXPECT_EQ(+MarktAngebot[0].angeboten, 1);
    // Capacity of the store (level of the workshop's store) x 2 / 4 is reserved.
    EXPECT_EQ(+MarktAngebot[0].frei, 40 - ((gm_GetStorageCapacity(l42) * 2) >> 2));
    EXPECT_EQ(+MarktAngebot[1].gebaeude, +town.markt);
    EXPECT_EQ(+MarktAngebot[1].frei, 6);
    EXPECT_EQ(+MarktAngebot[2].gebaeude, ohne);
    EXPECT_EQ(+MarktAngebot[2].lager, nullptr);

    // Buildings behind the 88th slot take no part.
    while (gm_HandleOfGebaeude(ohne) <= 88)
        ohne = gm_NewGebaeude(PW_G_HAUS, town.stadt);
    ObjektInst* l3 = gm_NewObjekt(ohne->id, PW_TEILE, 1);
    gm_NewObjekt(l3->id, 468, 1);
    eval_MarktAngebot(468);
    EXPECT_EQ(AnzahlAngebote, 3);
}

} // namespace
