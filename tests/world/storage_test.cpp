// Storage queries: capacities, room for special goods, cart room, carry limits, the
// round overview and the town's special buildings.
#include "tests/world/town_fixture.h"

#include <vector>

#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/cm_person.h"
#include "world/eval_price.h"
#include "world/gm_leben.h"

namespace {

// Checks storage, ownership and summary queries on the tiny town that TownTest builds anew before
// each test. A test puts objects into a building, a cart or a person, asks the query and compares
// the answer with a known value. Some tests also change object prototypes or set functions in
// gm_Hooks, so the order inside a test matters: an expectation sees what the lines above it left
// behind. The last tests cover productivity and the sending of an action point change through the
// command layer.
class StorageQueries : public TownTest {
protected:
    // Makes a store in building g and writes its two size bytes, which limit how many kinds of
    // goods it takes. Both are cut to a byte, so a and b have to stay within 0 to 255.
    ObjektInst* store(GebaeudeInst* g, int prot, int level, int a, int b)
    {
        ObjektInst* s = gm_NewObjekt(g->id, prot, level);
        gm_SetU8(s, OBJ_LAGER_A, static_cast<uint8_t>(a));
        gm_SetU8(s, OBJ_LAGER_B, static_cast<uint8_t>(b));
        return s;
    }
};

TEST_F(StorageQueries, Capacities)
{
    struct Case {
        int prot, level, cap;
    };
    // The level alone does not give the capacity: level 2 means 40 for PW_LAGER but 20 for
    // PW_KARRENGROESSE.
    for (Case c : {Case{PW_LAGER, 3, 80}, Case{PW_LAGER, 2, 40}, Case{PW_LAGER, 1, 20}, Case{PW_LAGERFLAECHE, 4, 80},
                   Case{PW_KARRENGROESSE, 2, 20}, Case{PW_KARRENGROESSE, 3, 25}}) {
        ObjektInst* o = gm_NewObjekt(town.werkstatt->id, c.prot, c.level);
        EXPECT_EQ(gm_GetStorageCapacity(o), +c.cap) << c.prot << " " << c.level;
        // Removed again, so the cases do not pile up stores in the workshop.
        gm_DelObjekt(o);
    }
    ObjektInst* s = store(town.werkstatt, PW_LAGER, 3, 3, 3);
    ObjektInst* h = gm_NewObjekt(s->id, PW_HOLZ, 11);
    EXPECT_EQ(gm_GetUpgradeLevel(s, h), 10);              // one display unit
    EXPECT_EQ(gm_FindSubObjectLevel(s, PW_HOLZ), 10);
    EXPECT_EQ(gm_FindSubObjectLevel(s, PW_KORN), -1);
    // The container passed in decides, not the place where the stack lies: the same 11 read 10
    // against the store and 11 against the cart.
    EXPECT_EQ(gm_GetUpgradeLevel(town.karren, h), 11);
}

TEST_F(StorageQueries, RoomForSpecialAndOrdinaryGoods)
{
    // First size byte 3 (special goods), second 2 (the others).
    ObjektInst* s = store(town.werkstatt, PW_LAGER, 3, 3, 2);
    // Wood and grain take both places of the second size byte, while the first byte's three places
    // stay empty.
    gm_NewObjekt(s->id, PW_HOLZ, 11);
    gm_NewObjekt(s->id, PW_KORN, 2);
    EXPECT_EQ(gm_FreeStorageFor(s, PW_STEIN, 5), 0);      // a third ordinary good
    // A kind that is not there yet gets at most the whole capacity: 100 asked, 80 given. A smaller
    // request comes back unchanged, as the 7 below.
    EXPECT_EQ(gm_FreeStorageFor(s, PW_BRETT, 100), 80);   // kind 23 still fits
    EXPECT_EQ(gm_FreeStorageFor(s, 456, 7), 7);           // kind 37 is special here
    // The stack of 11 counts as 10, so 80 - 10 = 70 remain.
    EXPECT_EQ(gm_FreeStorageFor(s, PW_HOLZ, 100), 70);    // existing stack: cap - level
    EXPECT_EQ(gm_FreeStorageFor(s, PW_HOLZ, 5), 5);

    // In building group 2 only kind 23 is special.
    ObjektInst* r = store(town.rathaus, PW_LAGER, 2, 3, 1);
    // Wood fills the single ordinary place of this store.
    gm_NewObjekt(r->id, PW_HOLZ, 2);
    ASSERT_EQ(gm_GetGebaeudeGruppe(town.rathaus->prot), 2);
    // The same good 456 was special in the workshop; here it counts as ordinary and finds no place
    // left.
    EXPECT_EQ(gm_FreeStorageFor(r, 456, 7), 0);
    EXPECT_EQ(gm_FreeStorageFor(r, PW_BRETT, 7), 7);

    // Other stores count every kind against the first size byte; a store outside a
    // building takes nothing.
    ObjektInst* f = store(town.werkstatt, PW_LAGERFLAECHE, 1, 1, 9);
    // Wood uses up the first size byte of 1. The second byte of 9 must not help, so the new kind
    // below gets 0 while the wood stack may still grow.
    gm_NewObjekt(f->id, PW_HOLZ, 2);
    EXPECT_EQ(gm_FreeStorageFor(f, PW_BRETT, 3), 0);
    EXPECT_EQ(gm_FreeStorageFor(f, PW_HOLZ, 30), 19);
    // The parent of this store is a person, not a building.
    ObjektInst* lose = gm_NewObjekt(SpielerTab[town.spieler].id, PW_LAGER, 3);
    EXPECT_EQ(gm_FreeStorageFor(lose, PW_HOLZ, 3), 0);

    // Carts: the amount counts whole.
    ObjektInst* k = store(town.werkstatt, PW_KARRENGROESSE, 2, 1, 0);
    gm_NewObjekt(k->id, PW_HOLZ, 15);
    // A level 2 cart holds 20, and 20 - 15 leaves 5 of the 10 asked for. Grain gets 0 although
    // there is room, because the one place for a kind is taken.
    EXPECT_EQ(gm_GetKarrenFreiraum(k, PW_HOLZ, 10), 5);
    EXPECT_EQ(gm_GetKarrenFreiraum(k, PW_KORN, 10), 0);
}

TEST_F(StorageQueries, CarryLimits)
{
    lpObjektePROT[PW_STEIN].art = 8;                       // a sword
    // Stone, grain and 377 now share one kind, so different answers below come from other rules
    // than the kind.
    lpObjektePROT[PW_KORN].art = 8;
    lpObjektePROT[377].art = 8;
    Spieler& s = SpielerTab[town.spieler];
    Spieler& r = SpielerTab[town.rivale];
    // The limit is 3 of one good: 2 held leave 1, whether 1 or 5 are asked for. With 4 held the
    // answer is 0, not -1.
    gm_AddObjekt(s.id, PW_STEIN, 2);
    EXPECT_EQ(gm_ObjectCategoryLimit(&s, PW_STEIN, 1), 1);
    EXPECT_EQ(gm_ObjectCategoryLimit(&s, PW_STEIN, 5), 1);
    gm_AddObjekt(s.id, PW_STEIN, 2);
    EXPECT_EQ(gm_ObjectCategoryLimit(&s, PW_STEIN, 1), 0);
    // The limit counts per good: the four stones take nothing from the grain's 3.
    EXPECT_EQ(gm_ObjectCategoryLimit(&s, PW_KORN, 5), 3);
    EXPECT_EQ(gm_ObjectCategoryLimit(&s, PW_KORN, 2), 2);
    EXPECT_EQ(gm_ObjectCategoryLimit(&s, PW_GELD, 5000), 5000);
    EXPECT_EQ(gm_ObjectCategoryLimit(&s, PW_HOLZ, 1), 0);  // kind 1 is not carried
    // Refused although its kind is the same 8 as that of stone and grain.
    EXPECT_EQ(gm_ObjectCategoryLimit(&s, 377, 1), 0);
    // Weapons: not for human players.
    gm_Hooks.istWaffe = [](int p) { return p == PW_KORN; };
    EXPECT_EQ(gm_ObjectCategoryLimit(&s, PW_KORN, 1), 0);
    EXPECT_EQ(gm_ObjectCategoryLimit(&r, PW_KORN, 1), 1);
    // More than five things that are not money: nothing new.
    for (int i = 0; i < 6; i++)
        gm_NewObjekt(r.id, PW_TISCH, 1);
    EXPECT_EQ(gm_ObjectCategoryLimit(&r, PW_KORN, 1), 0);
}

// Kept outside the test because the hook's lambda captures nothing. The test empties it at its
// end, as the vector outlives the test.
std::vector<GmNotiz> s_notizen;

TEST_F(StorageQueries, RoundOverviewStopsAt16Notices)
{
    // Number 3 belongs to the rival and must be left out. Odd notices carry an amount but no
    // hatWert, so their amount has to read 0 in the overview.
    for (int i = 0; i < 20; i++) {
        GmNotiz z{};
        z.event = uint32_t(100 + i);
        z.person = static_cast<uint16_t>(i == 3 ? town.rivale : town.spieler);
        z.hatWert = i % 2 == 0;
        z.wert = 10 * i;
        s_notizen.push_back(z);
    }
    gm_Hooks.notiz = [](int n, GmNotiz* out) {
        // Returning false past the last notice tells the caller that the list ends.
        if (n >= int(s_notizen.size()))
            return false;
        *out = s_notizen[n];
        return true;
    };
    SpielerTab[town.spieler].hArbeit = gm_HandleOfGebaeude(town.werkstatt);
    town.werkstatt->nutzer = town.spieler;
    GmUebersicht u;
    // Filled with a pattern first, so a field the summary fails to set does not pass as 0 by
    // chance.
    std::memset(&u, 0x5A, sizeof u);
    gm_SummarizeBuildings(town.spieler, &u);
    // Packed fields are copied out before they are compared.
    int32_t summe1 = u.summe1, summe2 = u.summe2, anzahl = u.anzahl, wertSumme = u.wertSumme;
    EXPECT_EQ(summe1, 14);
    EXPECT_EQ(summe2, 14);
    // The unary plus makes a temporary int; the test macro takes references, which cannot bind to
    // a packed field.
    EXPECT_EQ(+u.frei4[0], 0);
    ASSERT_EQ(anzahl, 16);
    int32_t summe = 0;
    int k = 0;
    // i walks the source notices and k the overview, so from the skipped 3 on they are one apart:
    // notiz[3] holds event 104. The sixteenth entry is i = 16.
    for (int i = 0; i < 20 && k < 16; i++) {
        if (i == 3)
            continue;
        uint32_t event = u.notiz[k].event;
        int32_t wert = u.notiz[k].wert;
        EXPECT_EQ(event, uint32_t(100 + i));
        EXPECT_EQ(wert, i % 2 == 0 ? 10 * i : 0);
        summe -= wert;
        k++;
    }
    // The sum has the opposite sign: the even notices 0 to 16 add up to 720, so -720 is expected.
    EXPECT_EQ(wertSumme, summe);
    s_notizen.clear();
}

TEST_F(StorageQueries, TownBuildingsOwnersAndQuality)
{
    EXPECT_EQ(gm_Hooks.stadtGebaeude(1), nullptr);
    GebaeudeInst* halle = gm_NewGebaeude(46, town.stadt);
    EXPECT_EQ(gm_GetCityBuilding(1), halle);
    EXPECT_TRUE(gm_HasCityBuilding(1));
    EXPECT_EQ(gm_GetCityBuilding(0), nullptr);
    EXPECT_EQ(gm_GetCityBuilding(6), nullptr);
    struct Case {
        int prot, result, klasse;
    };
    for (Case c : {Case{46, 1, 1}, Case{PW_G_SCHMIEDE, 0, 6}, Case{PW_G_HAUS, 0, -5}}) {
        // Starts at a value no class uses here, to show whether the function wrote to it: the
        // smithy returns 0 yet sets 6, the house leaves -5 alone.
        int k = -5;
        EXPECT_EQ(gm_BuildingKindClass(c.prot, &k), +c.result) << c.prot;
        EXPECT_EQ(k, +c.klasse) << c.prot;
    }

    // Owners: a person's thing, a building's user.
    ObjektInst* h = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_HOLZ);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(gm_GetObjectOwner(h), +town.werkstatt->nutzer);
    ObjektInst* g = gm_FindInListe(gm_ListOf(&SpielerTab[town.spieler]), PW_GELD);
    EXPECT_EQ(gm_GetObjectOwner(g), +town.spieler);

    // A theatre without both stage objects has quality 4.
    EXPECT_EQ(gm_GetTheaterQualitaet(town.werkstatt), 4);
    // One object of prototype 644 lifts the quality from 4 to 7, and one part is still missing.
    gm_NewObjekt(town.werkstatt->id, 644, 1);
    EXPECT_EQ(gm_GetTheaterQualitaet(town.werkstatt), 7);
    EXPECT_EQ(gm_GetAusstattungStufe(town.werkstatt), 1);
    EXPECT_EQ(gm_CountMissingParts3(town.werkstatt), 1);
}

TEST_F(StorageQueries, SortByName)
{
    const char* namen[3] = {"Weber", "Abt", "Mohr"};
    int32_t ids[3];
    for (int i = 0; i < 3; i++) {
        uint16_t k = gm_NewSpieler(4, -1, -1, 30, nullptr, 0, 0, 0);
        // All first names are alike, so the surname has to set the order: Abt, Mohr, Weber.
        std::snprintf(SpielerTab[k].vorname, 16, "X");
        std::snprintf(SpielerTab[k].name, 16, "%s", namen[i]);
        ids[i] = SpielerTab[k].id;
    }
    int32_t liste[3] = {ids[0], ids[1], ids[2]};
    gm_SortByName(liste, 3, 1);                 // the flag keeps the order
    EXPECT_EQ(liste[0], ids[0]);
    gm_SortByName(liste, 3, 0);
    EXPECT_EQ(liste[0], ids[1]);
    EXPECT_EQ(liste[1], ids[2]);
    EXPECT_EQ(liste[2], ids[0]);
    // The texts' own form of the name decides.
    gm_Hooks.personName = [](const Spieler* s, char* out, int size) { std::snprintf(out, size, "%d", 9 - s->id % 10); };
    gm_SortByName(liste, 3, 0);
    for (int i = 0; i < 2; i++)
        EXPECT_LE(9 - liste[i] % 10, 9 - liste[i + 1] % 10) << i;
}

TEST_F(StorageQueries, CartLoad)
{
    GmKarrenLadung l;
    ASSERT_EQ(gm_CollectStorage(town.karren, &l), 1);
    ObjektInst* rec = l.record;
    ASSERT_NE(rec, nullptr);
    gm_NewObjekt(rec->id, PW_HOLZ, 4);
    gm_NewObjekt(rec->id, PW_KORN, 3);
    // Collected again because l is a snapshot: goods put into the record after the first call are
    // not in it.
    ASSERT_EQ(gm_CollectStorage(town.karren, &l), 1);
    EXPECT_EQ(+l.groesse, 1);
    EXPECT_EQ(+l.anzahl, 2);
    EXPECT_EQ(+l.mengeSumme, 7);
    // Each of the two kinds counts with a capacity of 15.
    EXPECT_EQ(+l.kapazitaetSumme, 2 * 15);
    EXPECT_FLOAT_EQ(+l.wert, eval_ObjektPreis2Credits(PW_HOLZ, 100) * 4 + eval_ObjektPreis2Credits(PW_KORN, 100) * 3);
    // The workshop's first object is no cart, so nothing is collected.
    EXPECT_EQ(gm_CollectStorage(gm_FirstObjekt(town.werkstatt), &l), 0);
}

} // namespace

namespace {

class Productivity : public TownTest {};

TEST_F(Productivity, MasterWorkersAndLife)
{
    GebaeudeInst* g = town.werkstatt;
    // Makes code 9 the building's first worker code: w1 is created with 9 and w2 with 3, so one of
    // the two fits.
    const_cast<GebaeudeProt*>(gm_GebProt(g->prot))->arbeiterCode[0] = 9;
    Spieler& m = SpielerTab[town.spieler];
    m.hArbeit = gm_HandleOfGebaeude(g);
    m.attribut[1] = 100;
    uint16_t w1 = gm_NewSpieler(4, -1, -1, 20, nullptr, 0, 9, 0);
    uint16_t w2 = gm_NewSpieler(4, -1, -1, 20, nullptr, 0, 3, 0);
    for (uint16_t w : {w1, w2}) {
        Spieler& s = SpielerTab[w];
        // The expected 0.8 equals (50 - 10) / 50.
        s.startLeben = s.endLeben = 50;
        s.wachstum = 10;
        s.alter = 20;
        s.lebenMod = -10;
        EXPECT_FLOAT_EQ(gm_GetLebenRatio(&s), 0.8f);
    }
    int32_t ids[3] = {SpielerTab[w1].id, SpielerTab[w2].id, 987654};     // the last one is gone
    // The 100 is the attribute set above on the player who works here as master.
    float f = 1.0f + 100.0f / 1008.0f;
    // The workers' mean favour towards the user moves it by a quarter of its distance from 0.5.
    const float gunst = (gm_AverageFavour(g->nutzer, 3, ids) - 0.5f) * 0.25f;
    // The id that belongs to nobody must not count, so the 0.3 is divided by 2 and not by 3. The
    // last factor is 0.15 + 0.8 = 0.95.
    float want = (float(g->wert65 - 2) * 0.1f + gunst + f) * (0.3f / 2 + 0.8f);
    EXPECT_FLOAT_EQ(eval_GetProduktivitaet(g, 3, ids), want);
    // This flag adds 0.1 inside the first factor and leaves the second as it was.
    g->flags2 |= 0x10;
    EXPECT_FLOAT_EQ(eval_GetProduktivitaet(g, 3, ids),
                    (float(g->wert65 - 2) * 0.1f + gunst + f + 0.1f) * (0.15f + 0.8f));
    EXPECT_FLOAT_EQ(eval_GetProduktivitaet(g, 0, nullptr), 0.0f);     // no workers
    // Death overrides the other life values, which still would give 0.8.
    SpielerTab[w1].lebt = 0;
    EXPECT_FLOAT_EQ(gm_GetLebenRatio(&SpielerTab[w1]), 0.0f);
}

// Adding action points goes out as command 90 with the person and the change.
TEST_F(StorageQueries, ActionPointsGoOutAsACommand)
{
    static std::vector<int32_t> seen;
    seen.clear();
    // The replacement only notes the two fields and reports success, so the test sees what was
    // sent and no action points change.
    cm_SetExecutor(CM_ADD_AP, [](cm_Command* r, cm_CmdStatus* status) {
        seen = {cm_I32(r, 16), cm_I32(r, 20)};
        cm_SetResult(status, CM_RESULT_NONE, nullptr);
        return 0;
    });
    const int32_t person = SpielerTab[town.spieler].id;
    EXPECT_EQ(cmt_Wait(gm_Forward2627(person, -3)), CM_SUCCESS);
    // Taken out again, so later commands of this type do not reach the test's lambda.
    cm_SetExecutor(CM_ADD_AP, nullptr);
    EXPECT_EQ(seen, (std::vector<int32_t>{person, -3}));
}

} // namespace
