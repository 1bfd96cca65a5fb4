// Prices: the cache filled at start in prototype order, recipes, wages by difficulty,
// building values, currencies and money texts, loot and the income summary.
#include "tests/world/town_fixture.h"

#include <filesystem>
#include <vector>

#include "world/eval_price.h"

namespace {

enum { P_EINFACH = 600, P_REZEPT = 601, P_SONDER = 602, P_GESPEICHERT = 603, P_KREIS_A = 604,
       P_KREIS_B = 605, P_TEIL = 606, G_LADEN = 60 };

// The standard set plus a few priced prototypes and a building with two rooms.
ProtoFiles preisSet()
{
    ProtoFiles p = ProtoFiles::standard();
    p.setObj(P_EINFACH, 1, "EINFACH").arbeit = 100;
    ObjektProt& r = p.setObj(P_REZEPT, 1, "REZEPT", 3);
    r.arbeit = 100;
    r.losGroesse = 2;
    r.zutat[0] = P_EINFACH;
    r.zutatMenge[0] = 2;
    ObjektProt& s = p.setObj(P_SONDER, 23, "SONDER");
    s.arbeit = 100;
    s.zutat[0] = P_EINFACH;
    s.zutatMenge[0] = 1;
    ObjektProt& g = p.setObj(P_GESPEICHERT, 1, "GESPEICHERT");
    g.arbeit = 100000;
    g.preisCache = 50;
    p.setObj(P_KREIS_A, 1, "KREIS_A").zutat[0] = P_KREIS_B;
    p.obj[P_KREIS_A].zutatMenge[0] = 1;
    p.setObj(P_KREIS_B, 1, "KREIS_B").zutat[0] = P_KREIS_A;
    p.obj[P_KREIS_B].zutatMenge[0] = 1;
    p.setObj(P_TEIL, 4, "TEIL").arbeit = 300;
    p.obj[PW_WOHNRAUM].arbeit = 50;
    p.obj[PW_KELLER].arbeit = 70;
    p.setGeb(G_LADEN, 3, "LADEN");
    p.geb[G_LADEN].grundWert = 2;
    p.addPart(G_LADEN, P_EINFACH, false);       // before the first room: never counted
    p.addPart(G_LADEN, PW_WOHNRAUM, false);
    p.addPart(G_LADEN, P_TEIL, false);
    p.addPart(G_LADEN, PW_KELLER, false);
    p.addPart(G_LADEN, P_EINFACH, false);
    p.geb[PW_G_TISCHLER].meisterLohn[0] = 10;
    p.geb[PW_G_TISCHLER].meisterCode[0] = 51;
    p.geb[PW_G_TISCHLER].arbeiterLohn[0] = 3;
    p.geb[PW_G_TISCHLER].arbeiterCode[0] = 9;
    return p;
}

int s_schwierigkeit = 2;

class Prices : public TownTest {
protected:
    void SetUp() override
    {
        TownTest::SetUp();
        std::string folder = pw_TempFolder("prices");
        ASSERT_TRUE(preisSet().write(folder));
        ASSERT_EQ(gm_Init(folder.c_str()), GM_INIT_OK);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        town_OpenModules();
        gm_Hooks.text = tt_Text;
        ASSERT_TRUE(tt_Build(&town, 99));
        CityTab[0].waehrung = PW_GELD;
        s_schwierigkeit = 2;
        gm_Hooks.schwierigkeit = [] { return s_schwierigkeit; };
    }
    void TearDown() override
    {
        WaehrungsFaktor[PW_STEIN] = 0;
        TownTest::TearDown();
    }
};

TEST_F(Prices, CacheFilledAtStartInPrototypeOrder)
{
    // 100 x 4 x 0.5 = 200 credits of work: cache 13, price 13 x 32.
    EXPECT_EQ(+lpObjektePROT[P_EINFACH].preisCache, 13);
    EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(P_EINFACH, 100), 416.0f);
    EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(P_EINFACH, 50), 208.0f);
    // Recipe: 50 x 4 x 0.5 + 416 x 2 / 2 = 516: cache 35, group 3 x 1.5 from the first call.
    EXPECT_EQ(+lpObjektePROT[P_REZEPT].preisCache, 35);
    EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(P_REZEPT, 100), +35 * 32 * 1.5f);
    // Kind 23 is priced from its recipe every time, whatever the percent.
    EXPECT_EQ(+lpObjektePROT[P_SONDER].preisCache, 0);
    EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(P_SONDER, 30), +200 * 2.2f);
    // A stored cache never looks at the recipe.
    EXPECT_FLOAT_EQ(eval_ObjektPreis2Credits(P_GESPEICHERT, 100), 1600.0f);
    // Ingredient loops in the data end without a crash.
    EXPECT_GE(eval_ObjektPreis2Credits(P_KREIS_A, 100), 0.0f);

    // Pricing for display changes no cache.
    std::vector<int32_t> vorher;
    for (int i = 0; i < GM_MAX_OBJPROT; i++)
        vorher.push_back(+lpObjektePROT[i].preisCache);
    for (int i = 0; i < GM_MAX_OBJPROT; i++)
        for (int percent : {1, 37, 100, 255, 300})
            eval_ObjektPreis2Credits(i, percent);
    for (int i = 0; i < GM_MAX_OBJPROT; i++)
        ASSERT_EQ(+lpObjektePROT[i].preisCache, vorher[i]) << i;
}

TEST_F(Prices, WagesByDifficulty)
{
    Spieler& mensch = SpielerTab[town.spieler];     // kind 6
    Spieler& rivale = SpielerTab[town.rivale];      // kind 5
    ASSERT_EQ(+mensch.art, 6);
    struct Case {
        int d;
        float factor;
    };
    for (Case c : {Case{0, 0.5f}, Case{1, 0.75f}, Case{2, 1.0f}, Case{3, 1.25f}}) {
        s_schwierigkeit = c.d;
        EXPECT_FLOAT_EQ(eval_GetBaukosten(&mensch, PW_G_TISCHLER, 0, -1), +8960 * c.factor) << c.d;
        EXPECT_FLOAT_EQ(eval_GetBaukosten(&rivale, PW_G_TISCHLER, 0, -1), 8960.0f) << c.d;
    }
    s_schwierigkeit = 2;
    EXPECT_FLOAT_EQ(eval_GetBaukosten(&rivale, PW_G_TISCHLER, -1, 0), +3 * 896.0f);
    EXPECT_FLOAT_EQ(eval_GetBaukosten(&rivale, PW_G_TISCHLER, -1, -1), 0.0f);
    EXPECT_FLOAT_EQ(eval_GetBaukosten(&rivale, PW_G_TISCHLER, 6, 2), 0.0f);
    // Production time of a unit from the producer's worker wages.
    EXPECT_GT(eval_ProduktionsZeit(PW_HOLZ), +-1.0f);
}

TEST_F(Prices, BuildingValueCountsRoomPartsWhileTheRoomExists)
{
    GebaeudeInst* g = gm_NewGebaeude(G_LADEN, town.stadt);
    ASSERT_NE(g, nullptr);
    gm_FreeObjektListe(gm_ListOf(g));
    auto neu = [](int32_t parent, int prot) {
        ObjektInst* o = gm_NewObjekt(parent, prot, 1);
        o->zustand = 100;
        return o;
    };
    neu(g->id, P_EINFACH);
    ObjektInst* wohn = neu(g->id, PW_WOHNRAUM);
    neu(wohn->id, P_TEIL);
    ObjektInst* keller = neu(g->id, PW_KELLER);
    neu(keller->id, P_EINFACH)->zustand = 50;
    auto p = [](int prot, int percent) { return eval_ObjektPreis2Credits(prot, percent); };
    float grund = 2 * 3840.0f;
    float alle = grund + p(PW_WOHNRAUM, 100) + p(P_TEIL, 100) + p(PW_KELLER, 100) + p(P_EINFACH, 50);
    EXPECT_FLOAT_EQ(eval_GebaeudeWert(g, 100), alle);
    EXPECT_FLOAT_EQ(eval_GebaeudeWert(g, 50), +alle * 0.5f);
    // Without its room the part counts no more, even where it lies elsewhere.
    gm_DelObjekt(wohn);
    neu(g->id, P_TEIL);
    EXPECT_FLOAT_EQ(eval_GebaeudeWert(g, 100), grund + p(PW_KELLER, 100) + p(P_EINFACH, 50));

    // The value of a new building counts its flagged parts at 100 %.
    EXPECT_FLOAT_EQ(eval_GebaeudePrototypWert(G_LADEN), grund);
    EXPECT_EQ(eval_GetBaupreis(&SpielerTab[town.spieler], G_LADEN), int32_t(grund));
    SpielerTab[town.spieler].officeType = 14;
    EXPECT_EQ(eval_GetBaupreis(&SpielerTab[town.spieler], G_LADEN), int32_t(grund * 0.85f));
}

TEST_F(Prices, CurrenciesAndMoneyTexts)
{
    WaehrungsFaktor[PW_STEIN] = 10;
    CityTab[1].waehrung = PW_STEIN;
    CityTab[2].waehrung = PW_HOLZ;                  // no factor
    EXPECT_EQ(eval_Geld2Credits(15, 1), 2);
    EXPECT_EQ(eval_Credits2Geld(7, 1), 70);
    EXPECT_EQ(eval_Geld2Credits(15, 2), 15);        // neutral, not a division by zero
    EXPECT_EQ(gm_DivByIndexTable(15, PW_HOLZ), 15);
    EXPECT_EQ(gm_DivByIndexTable(95, PW_STEIN), 9);
    EXPECT_EQ(gm_MulByIndexTable(9, PW_STEIN), 90);
    struct Case {
        int32_t amount;
        int town;
        const char* text;
    };
    const Case cases[] = {
        {1234567, 0, "1.234.567\x11"}, {999, 0, "999\x11"},   {-5, 0, "-5\x11"},
        {0, 0, "0\x11"},               {-1234, 0, "-1.234\x11"}, {1000, 0, "1.000\x11"},
        {12345, 1, "1.235\x11"},       {-4, 1, "0\x11"},      {INT32_MIN, 0, "-2.147.483.647\x11"},
    };
    for (const Case& c : cases) {
        char out[32];
        eval_FormatGeld(c.amount, c.town, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.amount;
    }
    // Money sums: all money, or the town's currency only.
    Spieler& s = SpielerTab[town.spieler];
    gm_AddObjekt(s.id, PW_STEIN, 40);
    lpObjektePROT[PW_STEIN].art = 9;
    EXPECT_EQ(gm_GetBargeld(&s), 1040);
    EXPECT_EQ(eval_GetGeld(&s), 1000);
    EXPECT_EQ(gm_SumObjektMenge(gm_FirstObjekt(&s), 1), 40);
    EXPECT_EQ(gm_GetStadtObjektMenge(&s, 1), 40);
    EXPECT_EQ(gm_GetBargeldByIndex(town.spieler), 1040);
    EXPECT_EQ(gm_GetBargeldByIndex(767), -1);
}

TEST_F(Prices, LootAndIncome)
{
    Spieler& s = SpielerTab[town.spieler];
    gm_AddObjekt(s.id, PW_GELD, 10000000);
    town.wohnsitz->nutzer = town.spieler;
    int32_t out[2];
    eval_EinbruchBeute(town.wohnsitz, out);
    EXPECT_EQ(out[0], 143360);
    town.werkstatt->nutzer = town.spieler;
    eval_EinbruchBeute(town.werkstatt, out);
    EXPECT_EQ(out[0], 61440);
    // Goods of the store 42: 30 % of the stock, at least one unit, at the base price.
    ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
    float erwartet = 0;
    for (ObjektInst* o = gm_FirstChild(lager); o; o = gm_NextObjekt(o)) {
        int32_t u = int32_t(float(gm_GetUpgradeLevel(lager, o)) * 0.3f);
        erwartet += eval_ObjektPreis2Credits(o->prot, 100) * float(u < 1 ? 1 : u);
    }
    EXPECT_EQ(out[1], int32_t(erwartet));

    // Income summary: a master in slot 0 and a worker matching no slot.
    town.werkstatt->lohnStufe = 50;
    Spieler& m = SpielerTab[town.spieler];
    m.hArbeit = gm_HandleOfGebaeude(town.werkstatt);
    uint16_t k = gm_NewSpieler(4, -1, -1, 20, nullptr, 7, 1, 0);
    SpielerTab[k].hArbeit = gm_HandleOfGebaeude(town.werkstatt);
    int32_t b[GM_BILANZ];
    ASSERT_EQ(eval_GebaeudeEinnahmen(town.werkstatt, town.spieler, b), 1);
    EXPECT_EQ(b[6], 4480);
    EXPECT_EQ(b[4], 3 * 896 / 2);
    EXPECT_EQ(b[3], 4480 + 1344);
    EXPECT_EQ(b[16], b[3]);
    EXPECT_EQ(b[20], -b[3]);
    EXPECT_EQ(eval_GebaeudeEinnahmen(town.werkstatt, town.rivale, b), 0);
    for (int32_t v : b)
        EXPECT_EQ(v, 0);
}

} // namespace
