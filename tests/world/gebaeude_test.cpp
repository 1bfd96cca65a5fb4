// Building instances: rooms, storage, standard parts, names, queries and owners.
#include "tests/world/model_fixture.h"

#include <set>
#include <string>

#include "base/memory.h"
#include "tests/support/proto_writer.h"

namespace {

// Drives building instances through the model's gm_ calls on a small town: creation with rooms,
// storage and parts, naming, searches, changes of owner or user, and freeing. Each test starts
// from the shared town record and then checks the links between buildings, objects and persons,
// the running object total and the return codes. Searches and the standard parts query leave their
// results in shared state, so a test reads them before making the next such call. The unary plus
// in many checks hands the macro a copied value, not a reference to the field.
class GebaeudeTest : public ModelTest {};

// Searches the building's own list only. What lies inside a room needs a second search on that
// room's list, as the storage checks do.
ObjektInst* inListe(GebaeudeInst* g, int prot)
{
    return gm_FindInListe(gm_ListOf(g), prot);
}

TEST_F(GebaeudeTest, ResidenceGetsItsRoomsPartsAndStorage)
{
    GebaeudeInst* g = town.wohnsitz;
    // Own list: the loose part before the rooms, then the rooms in part-list order.
    ObjektInst* o = gm_FirstObjekt(g);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(+o->prot, PW_TISCH);
    std::vector<int> protos;
    // Steps along siblings without going down into rooms, so the storage objects inside them are
    // absent from the expected sequence.
    for (; o; o = gm_NextObjekt(o))
        protos.push_back(o->prot);
    EXPECT_EQ(protos, (std::vector<int>{PW_TISCH, PW_WOHNRAUM, PW_KELLER, PW_AMTSRAUM}));
    EXPECT_EQ(+g->hauptraum, PW_WOHNRAUM);
    EXPECT_EQ(+g->transport, 0);
    EXPECT_EQ(+g->wert57, 32000);
    EXPECT_EQ(+g->wert149, -1);
    EXPECT_EQ(+g->flagWort, 1u);
    EXPECT_FLOAT_EQ(+g->preisFaktor, 1.0f);

    // Storage object in the living room: parent is the building, sizes at least 2.
    ObjektInst* wohn = inListe(g, PW_WOHNRAUM);
    ObjektInst* lager = gm_FindInListe(gm_ListOf(wohn), PW_LAGER);
    ASSERT_NE(lager, nullptr);
    EXPECT_EQ(+lager->parent, +g->id);
    EXPECT_EQ(+lager->menge, 2);
    EXPECT_EQ(gm_GetU8(lager, OBJ_LAGER_A), 3);
    EXPECT_EQ(gm_GetU8(lager, OBJ_LAGER_B), 2);
    // The unflagged table behind it was not created.
    EXPECT_EQ(gm_FindInListe(gm_ListOf(wohn), PW_TISCH), nullptr);
    // Storage area in the cellar: parent is the room, sizes at least 6.
    ObjektInst* keller = inListe(g, PW_KELLER);
    ObjektInst* flaeche = gm_FindInListe(gm_ListOf(keller), PW_LAGERFLAECHE);
    ASSERT_NE(flaeche, nullptr);
    EXPECT_EQ(+flaeche->parent, +keller->id);
    EXPECT_EQ(gm_GetU8(flaeche, OBJ_LAGER_A), 6);
    EXPECT_EQ(gm_GetU8(flaeche, OBJ_LAGER_B), 6);
    // The answer is the room that holds the storage, not the storage object itself. The cellar has
    // a storage area too, yet the living room is returned.
    EXPECT_EQ(gm_GetLager(g), wohn);
    EXPECT_EQ(gm_GetHauptraum(g), wohn);
}

TEST_F(GebaeudeTest, SingleStorageSizeAndPublicBuildings)
{
    GebaeudeInst* haus = gm_NewGebaeude(PW_G_HAUS, town.stadt);
    // Searches the whole tree below the first object, so the test need not know which room holds
    // the storage.
    ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(haus), PW_LAGER);
    ASSERT_NE(lager, nullptr);
    EXPECT_EQ(gm_GetU8(lager, OBJ_LAGER_A), 4);
    // With a single size the second byte stays 0; it is not raised to the minimum of 2 seen in the
    // residence.
    EXPECT_EQ(gm_GetU8(lager, OBJ_LAGER_B), 0);

    GebaeudeInst* r = town.rathaus;
    EXPECT_TRUE(gm_IsAmtsgebaeude(r));
    EXPECT_FALSE(gm_IsAmtsgebaeude(nullptr));
    EXPECT_EQ(+r->transport, 5000);
    EXPECT_EQ(+r->hauptraum, PW_AMTSRAUM);
    EXPECT_EQ(gm_GetLager(r), inListe(r, PW_AMTSRAUM));
    EXPECT_TRUE(gm_IsMarktplatz(town.markt));

    GebaeudeInst* halle = gm_NewGebaeude(38, town.stadt);
    EXPECT_EQ(+halle->hauptraum, 270);
}

TEST_F(GebaeudeTest, StandardPartsAndBookkeeping)
{
    GebaeudeInst* g = town.werkstatt;
    ObjektInst* liste = inListe(g, PW_TEILE);
    ASSERT_NE(liste, nullptr);
    std::vector<int> protos;
    for (ObjektInst* o = gm_FirstChild(liste); o; o = gm_NextObjekt(o)) {
        protos.push_back(o->prot);
        EXPECT_EQ(+o->menge, 2);
    }
    EXPECT_EQ(protos, (std::vector<int>{468, 341, 342}));
    // This is the total for the whole model, so a duplicate part created anywhere would show up in
    // the comparisons below.
    int before = AnzahlObjekte;
    gm_EnsureGebaeudeTeile(g);
    EXPECT_EQ(AnzahlObjekte, before);
    // Removing 341 lowers the total by one. The next call must bring it back to exactly the old
    // number, which shows that only the missing part is made again.
    ASSERT_EQ(gm_DelObjektByProt(gm_ListOf(liste), 341), 0);
    gm_EnsureGebaeudeTeile(g);
    EXPECT_EQ(AnzahlObjekte, before);
    EXPECT_NE(gm_FindInListe(gm_ListOf(liste), 341), nullptr);

    // Success is 0, and the result lies in the shared list and counter. They must be read before
    // the next query, which overwrites them: the market returns 1 and resets the counter to 0.
    EXPECT_EQ(gm_GetStandardTeile(g), 0);
    ASSERT_EQ(gm_StandardTeileAnzahl, 3);
    EXPECT_EQ(gm_StandardTeileListe[2], 342u);
    EXPECT_EQ(gm_GetStandardTeile(town.markt), 1);
    EXPECT_EQ(gm_StandardTeileAnzahl, 0);

    // Smithies (20-22) keep a bookkeeping object and their storage room 247.
    GebaeudeInst* s = town.schmiede;
    ObjektInst* buch = inListe(s, 437);
    ASSERT_NE(buch, nullptr);
    EXPECT_EQ(gm_GetU8(buch, 28), 255);
    EXPECT_EQ(gm_GetU8(buch, 29), 255);
    EXPECT_EQ(gm_GetI32(buch, 30), -1);
    EXPECT_EQ(gm_GetLager(s), inListe(s, 247));
    EXPECT_EQ(gm_GetGebaeudeGruppe(+s->prot), 4);
    // Part counting: after the smithy room up to the next room, without kind 33.
    EXPECT_EQ(gm_CountTeil(s, inListe(s, 247)), 2);
    EXPECT_EQ(gm_DelGebaeudeObjekt(s, 437), 0);
    // The first call has already removed the object, so deleting it again reports -3 for nothing
    // found.
    EXPECT_EQ(gm_DelGebaeudeObjekt(s, 437), -3);
}

TEST_F(GebaeudeTest, MarketStalls)
{
    // Stalls ask for their goods while the town is being built. The town therefore has to be built
    // again, with the hook set after the model opens and before tt_Build runs.
    gm_Exit();
    ASSERT_TRUE(tt_OpenModel());
    // Returns how many goods were written to out. Another stall, or a buffer with room for fewer
    // than two entries, gets 0 and out stays untouched.
    gm_Hooks.stallWaren = [](uint16_t stall, uint16_t* out, int max) {
        if (stall != PW_STAND || max < 2)
            return 0;
        out[0] = PW_HOLZ;
        out[1] = PW_BRETT;
        return 2;
    };
    // Drops the earlier messages, so that the one checked below can only come from this second
    // build.
    mt_Messages().clear();
    ASSERT_TRUE(tt_Build(&town, 99));
    GebaeudeInst* m = town.markt;
    ObjektInst* stand = inListe(m, PW_STAND);
    ObjektInst* f = gm_FindInListe(gm_ListOf(stand), PW_LAGERFLAECHE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(gm_GetU8(f, OBJ_LAGER_A), 12);
    EXPECT_EQ(gm_GetU8(f, OBJ_LAGER_B), 0);
    EXPECT_EQ(+f->menge, 3);
    ObjektInst* waren = gm_FindInListe(gm_ListOf(stand), PW_TEILE);
    ASSERT_NE(waren, nullptr);
    ASSERT_NE(gm_FirstChild(waren), nullptr);
    EXPECT_EQ(+gm_FirstChild(waren)->prot, PW_HOLZ);
    EXPECT_EQ(+gm_NextObjekt(gm_FirstChild(waren))->prot, PW_BRETT);
    // The second stall has no storage area and no goods.
    EXPECT_TRUE(mt_Logged("gm_AllocRaum(): ob_LAGERFLAECHE_ALLGEMEIN is missing in ob_MARKTSTAND!"));
    // The hook returned 0 for this stall, yet its goods list object still exists; it merely has no
    // children.
    ObjektInst* leer = gm_FindInListe(gm_ListOf(inListe(m, PW_STAND2)), PW_TEILE);
    ASSERT_NE(leer, nullptr);
    EXPECT_EQ(gm_FirstChild(leer), nullptr);
}

TEST_F(GebaeudeTest, NamesStayUniqueWhileCandidatesRemain)
{
    std::set<std::string> names;
    for (int i = 0; i < 12; i++) {
        GebaeudeInst* g = gm_NewGebaeude(PW_G_HAUS, town.stadt);
        ASSERT_NE(g, nullptr);
        // insert reports false in second for a name already in the set, so the first repeated name
        // fails here and is printed.
        EXPECT_TRUE(names.insert(+g->name).second) << +g->name;
    }
    // Twelve names have been used up by now. The thirteenth building is still created, but falls
    // back to the display name.
    GebaeudeInst* dreizehn = gm_NewGebaeude(PW_G_HAUS, town.stadt);
    EXPECT_STREQ(dreizehn->name, "Gebaeude 1");
    // Two candidates: two names, then the display name.
    std::string a = gm_NewGebaeude(38, town.stadt)->name;
    std::string b = gm_NewGebaeude(38, town.stadt)->name;
    EXPECT_NE(a, b);
    // A result of 0 from rfind with start 0 means that the text begins with this prefix. Which of
    // the two candidates came first is left open.
    EXPECT_EQ(+a.rfind("Name 38-", 0), 0u);
    EXPECT_STREQ(+gm_NewGebaeude(38, town.stadt)->name, "Gebaeude 38");
    // Without any candidate text the name is empty.
    gm_Hooks.text = nullptr;
    EXPECT_STREQ(+gm_NewGebaeude(38, town.stadt)->name, "");
}

TEST_F(GebaeudeTest, QueriesByFilterPairs)
{
    EXPECT_EQ(gm_FindGebaeude(2, GM_GFIND_KATEGORIE, 10), town.markt);
    // The next call takes no arguments and continues from a stored cursor, so two walks cannot be
    // nested. Once the walk has ended, further calls keep returning null.
    EXPECT_EQ(gm_FindNextGebaeude(), nullptr);
    EXPECT_EQ(gm_FindNextGebaeude(), nullptr);
    std::vector<GebaeudeInst*> v;
    for (GebaeudeInst* g = gm_FindGebaeude(2, GM_GFIND_USER, town.spieler, GM_GFIND_KATEGORIE, 2); g;
         g = gm_FindNextGebaeude())
        v.push_back(g);
    EXPECT_EQ(v, std::vector<GebaeudeInst*>{town.wohnsitz});
    // Conditions are combined with and: the market matches the prototype but has category 10, so
    // asking for 7 as well finds nothing.
    EXPECT_EQ(gm_FindGebaeude(2, GM_GFIND_PROT, PW_G_MARKT, GM_GFIND_KATEGORIE, 7), nullptr);
    // A search without conditions finds nothing; visiting every building takes GM_GFIND_ANY.
    EXPECT_EQ(gm_FindGebaeude(0), nullptr);
    EXPECT_EQ(gm_FindGebaeude(1, GM_GFIND_ID, +town.rathaus->id), town.rathaus);
    v.clear();
    for (GebaeudeInst* g = gm_FindGebaeude(1, GM_GFIND_OWNER, town.spieler); g; g = gm_FindNextGebaeude())
        v.push_back(g);
    EXPECT_EQ(v, (std::vector<GebaeudeInst*>{town.werkstatt, town.wohnsitz}));
    // Freeing the building under the cursor lets the walk go on.
    int n = 0;
    for (GebaeudeInst* g = gm_FindGebaeude(1, GM_GFIND_ANY); g; g = gm_FindNextGebaeude()) {
        n++;
        EXPECT_EQ(gm_FreeGebaeude(g), 0);
    }
    // All five buildings of the town were visited, so freeing the current one neither ended the
    // walk early nor skipped a neighbour.
    EXPECT_EQ(n, 5);
    EXPECT_EQ(gm_FindGebaeude(1, GM_GFIND_ANY), nullptr);
}

TEST_F(GebaeudeTest, OwnerAndUserChanges)
{
    GebaeudeInst* w = town.werkstatt;
    ObjektInst* karren = town.karren;
    // Objects store the person's id as owner, while besitzer and nutzer of a building hold the
    // index into the person table.
    EXPECT_EQ(+karren->owner, sp(town.spieler).id);
    // Owner only: user, carts stay.
    EXPECT_EQ(gm_SetBesitzer(w, town.rivale, 0xFFFF), town.rivale);
    // The 0xFFFF passed as user means leave unchanged, so the owner moves to the rival while the
    // user stays the same.
    EXPECT_EQ(+w->besitzer, town.rivale);
    EXPECT_EQ(+w->nutzer, town.spieler);
    EXPECT_EQ(+karren->owner, sp(town.spieler).id);
    // A new user takes the carts with their size records.
    gm_SetBesitzer(w, town.rivale, town.rivale);
    EXPECT_EQ(+w->nutzer, town.rivale);
    EXPECT_EQ(+karren->owner, sp(town.rivale).id);
    EXPECT_EQ(+gm_FirstChild(karren)->owner, sp(town.rivale).id);

    // A human taking over the smithy sends its master away.
    Spieler& meister = sp(town.meister);
    ASSERT_EQ(gm_Arbeitsplatz(&meister), town.schmiede);
    meister.status = 3;
    gm_SetBesitzer(town.schmiede, town.spieler, town.spieler);
    EXPECT_EQ(+meister.beruf, 0);
    // Only the lowest status bit is cleared: 3 becomes 2, and in the takeover test below 1 becomes
    // 0.
    EXPECT_EQ(+meister.status, 2u);
    // Being sent away ends the profession, but the link to the workplace remains.
    EXPECT_EQ(gm_Arbeitsplatz(&meister), town.schmiede);

    // Residences: a lower prototype than the current home does not replace it.
    Spieler& s = sp(town.spieler);
    GebaeudeInst* gross = gm_NewGebaeude(PW_G_WOHNSITZ2, town.stadt);
    gm_SetBesitzer(gross, town.spieler, town.spieler);
    EXPECT_EQ(gm_Wohnung(&s), gross);
    GebaeudeInst* klein = gm_NewGebaeude(PW_G_WOHNSITZ, town.stadt);
    gm_SetBesitzer(klein, town.spieler, town.spieler);
    EXPECT_EQ(gm_Wohnung(&s), gross);
    // The old user loses the home he leaves.
    gm_SetBesitzer(gross, town.stadt, town.rivale);
    // The home follows the user, not the owner. The player still uses the smaller residence, yet
    // it does not move up to become his home.
    EXPECT_EQ(gm_Wohnung(&s), nullptr);
    EXPECT_EQ(gm_Wohnung(&sp(town.rivale)), gross);
}

// A human taking over a building sends its worker away: the first person of
// kind 1, 2, 6 or 7 with a profession working there, be it the new user himself.
TEST_F(GebaeudeTest, TakeoverSendsTheWorkerAwayEvenTheNewUser)
{
    uint32_t schmiede = gm_HandleOfGebaeude(town.schmiede);
    Spieler& meister = sp(town.meister);
    Spieler& spieler = sp(town.spieler);
    Spieler& rivale = sp(town.rivale);
    // The takeover picks the first match in table order. Both cases below prove something only if
    // the player and the rival stand before the master.
    ASSERT_LT(town.spieler, town.meister);
    ASSERT_LT(town.rivale, town.meister);
    meister.beruf = 17;
    meister.status = 1;
    // The new user works there himself and comes first in the table.
    spieler.hArbeit = schmiede;
    spieler.beruf = 51;
    spieler.status = 1;
    gm_SetBesitzer(town.schmiede, town.spieler, town.spieler);
    EXPECT_EQ(+spieler.beruf, 0);
    EXPECT_EQ(+spieler.status, 0u);
    // One takeover sends away one person. The player matched first, so the master working in the
    // same smithy keeps profession 17.
    EXPECT_EQ(+meister.beruf, 17);
    // A person of another kind is not the worker, though he comes first.
    gm_SetBesitzer(town.schmiede, town.rivale, town.rivale);
    // Set after the rival's own takeover, so that only the next change of user can act on these
    // values. Handing the smithy to him first makes that next call a real change.
    rivale.hArbeit = schmiede;
    rivale.beruf = 23;
    gm_SetBesitzer(town.schmiede, town.spieler, town.spieler);
    EXPECT_EQ(+rivale.beruf, 23);
    EXPECT_EQ(+meister.beruf, 0);
    EXPECT_EQ(+meister.status, 0u);
}

TEST_F(GebaeudeTest, FreeingClearsReferencesAndSideRecords)
{
    Spieler& s = sp(town.spieler);
    ASSERT_EQ(gm_Wohnung(&s), town.wohnsitz);
    int before = AnzahlObjekte;
    // Counted before freeing, including everything nested in rooms. The total must later drop by
    // exactly this number, or objects of the building were left behind.
    int tree = 0;
    for (ObjektInst* o = gm_FindObjekt(gm_FirstObjekt(town.wohnsitz), 2, GM_FIND_RECURSIVE, GM_FIND_ANY); o;
         o = gm_FindNextObjekt())
        tree++;
    EXPECT_EQ(gm_FreeGebaeude(town.wohnsitz), 0);
    // A building that is already freed gives -2, a null pointer -1.
    EXPECT_EQ(gm_FreeGebaeude(town.wohnsitz), -2);
    EXPECT_EQ(gm_FreeGebaeude(nullptr), -1);
    EXPECT_EQ(gm_Wohnung(&s), nullptr);
    EXPECT_EQ(AnzahlObjekte, before - tree);
    // Freeing the residence must not touch links to other buildings; the master's link goes only
    // when the smithy itself is freed.
    EXPECT_EQ(gm_Arbeitsplatz(&sp(town.meister)), town.schmiede);
    gm_FreeGebaeude(town.schmiede);
    EXPECT_EQ(gm_Arbeitsplatz(&sp(town.meister)), nullptr);

    const MGroup* grp = m_FindGroup("f3_gm:");
    ASSERT_NE(grp, nullptr);
    // Baseline for the plant map, which is one block in this memory group: creating the plantation
    // adds one, freeing it returns to this number.
    int blocks = grp->curBlocks;
    GebaeudeInst* plantage = gm_NewGebaeude(30, town.stadt);
    uint8_t* map = gm_GetPflanzenKarte(plantage);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[13], 255);
    // Index 63 * 24 + 13 = 1525 lies 63 strides of 24 behind the entry checked above, so the
    // starting value is tested far into the map as well.
    EXPECT_EQ(map[63 * 24 + 13], 255);
    EXPECT_EQ(+plantage->transport, 100);
    EXPECT_FLOAT_EQ(+plantage->preisFaktor, 0.8f);
    EXPECT_EQ(+grp->curBlocks, blocks + 1);
    EXPECT_EQ(gm_GetPflanzenKarte(town.markt), nullptr);
    gm_FreeGebaeude(plantage);
    EXPECT_EQ(+grp->curBlocks, blocks);
    EXPECT_EQ(gm_GetPflanzenKarte(plantage), nullptr);

    GebaeudeInst* labor = gm_NewGebaeude(75, town.stadt);
    ASSERT_NE(gm_GetLabor(labor), nullptr);
    EXPECT_EQ(gm_GetI32(gm_GetLabor(labor), 0), -1);
    gm_ClearGebaeude();
    EXPECT_EQ(gm_FindGebaeude(1, GM_GFIND_ANY), nullptr);
}

TEST_F(GebaeudeTest, RoomsNeedSixtyFourFreeSlots)
{
    int32_t id = sp(town.rivale).id;
    // Stops with the count 64 below the limit. A room is still refused there, and removing one
    // stone is enough to allow it, so more than 64 slots must be free.
    while (AnzahlObjekte + 64 < GM_MAX_OBJEKTE)
        ASSERT_NE(gm_NewObjekt(id, PW_STEIN, 1), nullptr);
    EXPECT_EQ(gm_AllocRaum(town.wohnsitz, PW_WOHNRAUM), nullptr);
    gm_TakeObjekt(id, PW_STEIN, 1);
    ASSERT_NE(gm_AllocRaum(town.wohnsitz, PW_WOHNRAUM), nullptr);
}

TEST_F(GebaeudeTest, SizesAndGroups)
{
    GebaeudeInst* klein = gm_NewGebaeude(PW_G_SCHMIEDE, town.stadt);
    GebaeudeInst* gross = gm_NewGebaeude(PW_G_SCHMIEDE + 2, town.stadt);
    EXPECT_EQ(gm_GetGebaeudeGroesse(gross), 3);
    // The first building must be at least as large as the second: size 3 fits the small smithy,
    // but not the other way round.
    EXPECT_TRUE(gm_PasstGroesse(gross, klein));
    EXPECT_FALSE(gm_PasstGroesse(klein, gross));
    EXPECT_TRUE(gm_PasstGroesse(town.schmiede, klein));
    EXPECT_EQ(gm_GetGebaeudeGruppe(PW_G_HAUS), 3);
    EXPECT_EQ(gm_GetGebaeudeGruppe(PW_G_WOHNSITZ), 6);
    EXPECT_EQ(gm_GetGebaeudeGruppe(PW_G_MARKT), 0);
    EXPECT_EQ(gm_GetGebaeudeZustand(klein), 100);
}

} // namespace
