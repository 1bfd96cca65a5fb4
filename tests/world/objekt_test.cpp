// Object instances: stacking, taking, subtracting, deleting, queries and carts.
#include "tests/world/model_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/random.h"
#include "world/hooks/ch_model_hooks.h"
#include "tests/support/proto_writer.h"

namespace {

// Drives the object table through its calls and compares returned pointers and codes with the
// counters AnzahlObjekte and NaechsteId, so that a refused call can be seen to have changed
// nothing. baueBaum supplies a known tree for the search and delete tests, and installFiguren
// records which figures the carts create and destroy. gm_FindNextObjekt takes no argument: the
// position of a search lives in the model, so a walk has to be finished before the next one
// starts.
class ObjektTest : public ModelTest {
protected:
    int32_t spielerId() { return sp(town.spieler).id; }
    ObjektInst* raum(GebaeudeInst* g, int prot) { return gm_FindInListe(gm_ListOf(g), prot); }
};

TEST_F(ObjektTest, StacksPerPrototypeInOneListOnly)
{
    int32_t id = spielerId();
    ObjektInst* geld = gm_FindInListe(gm_ListOf(&sp(town.spieler)), PW_GELD);
    ASSERT_NE(geld, nullptr);
    int before = AnzahlObjekte;
    // The stack held 1000, and 1000 + 250 = 1250 lands on the same object, so no table slot is
    // used.
    EXPECT_EQ(gm_AddObjekt(id, PW_GELD, 250), geld);
    EXPECT_EQ(+geld->menge, 1250);
    EXPECT_EQ(AnzahlObjekte, before);
    // Wood lies only in the joinery's storage inside a room: the building's own list
    // gets a second stack.
    ObjektInst* holz = gm_AddObjekt(+town.werkstatt->id, PW_HOLZ, 3);
    ASSERT_NE(holz, nullptr);
    EXPECT_EQ(+holz->parent, +town.werkstatt->id);
    EXPECT_EQ(+holz->owner, +town.werkstatt->id);
    EXPECT_EQ(gm_FindInListe(gm_ListOf(town.werkstatt), PW_HOLZ), holz);
    EXPECT_EQ(AnzahlObjekte, before + 1);
    // Prototype 0, an unknown target and a negative parent are each refused with null.
    EXPECT_EQ(gm_AddObjekt(id, 0, 5), nullptr);
    EXPECT_EQ(gm_AddObjekt(999999, PW_GELD, 5), nullptr);
    EXPECT_EQ(gm_NewObjekt(-1, PW_GELD, 5), nullptr);
}

TEST_F(ObjektTest, TakeOnlyWhenEnoughSubtractAlways)
{
    int32_t id = spielerId();
    gm_AddObjekt(id, PW_HOLZ, 5);
    // Asking for 6 of 5 takes nothing at all: the stack keeps its 5.
    EXPECT_EQ(gm_TakeObjekt(id, PW_HOLZ, 6), 0);
    EXPECT_EQ(+gm_FindInListe(gm_ListOf(&sp(town.spieler)), PW_HOLZ)->menge, 5);
    int before = AnzahlObjekte;
    // Taking exactly what is there does not leave a stack of 0; the object goes and its slot is
    // free again.
    EXPECT_EQ(gm_TakeObjekt(id, PW_HOLZ, 5), 1);
    EXPECT_EQ(gm_FindInListe(gm_ListOf(&sp(town.spieler)), PW_HOLZ), nullptr);
    EXPECT_EQ(AnzahlObjekte, before - 1);
    EXPECT_EQ(gm_TakeObjekt(id, PW_STEIN, 1), 0);
    EXPECT_EQ(gm_TakeObjekt(999999, PW_GELD, 1), 0);

    gm_AddObjekt(id, PW_BRETT, 5);
    // Subtracting does not check the stock: 5 - 7 leaves a stack of -2, kept as a debt.
    EXPECT_EQ(gm_SubObjekt(id, PW_BRETT, 7), 1);
    EXPECT_EQ(+gm_FindInListe(gm_ListOf(&sp(town.spieler)), PW_BRETT)->menge, -2);
    before = AnzahlObjekte;
    int32_t next = NaechsteId;
    // Subtracting 0 from a missing stack succeeds and leaves no object behind, yet it uses up one
    // identifier.
    EXPECT_EQ(gm_SubObjekt(id, PW_STEIN, 0), 1);
    EXPECT_EQ(gm_FindInListe(gm_ListOf(&sp(town.spieler)), PW_STEIN), nullptr);
    EXPECT_EQ(AnzahlObjekte, before);
    EXPECT_EQ(NaechsteId, next + 1);
    // With a real amount the missing stack is created below zero, 0 - 3 = -3.
    EXPECT_EQ(gm_SubObjekt(id, PW_STEIN, 3), 1);
    EXPECT_EQ(+gm_FindInListe(gm_ListOf(&sp(town.spieler)), PW_STEIN)->menge, -3);
    EXPECT_EQ(gm_SubObjekt(999999, PW_STEIN, 3), 0);
}

TEST_F(ObjektTest, IdentifiersAreSharedBetweenTheThreeTables)
{
    ObjektInst* geld = gm_FindInListe(gm_ListOf(&sp(town.spieler)), PW_GELD);
    std::vector<int32_t> ids;
    // A player slot counts as free at index 0xFFFF, a building or object slot at prototype 0.
    for (int i = 0; i < GM_MAX_SPIELER; i++)
        if (SpielerTab[i].index != 0xFFFF)
            ids.push_back(+SpielerTab[i].id);
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
        if (lpGebaeudeINST[i].prot)
            ids.push_back(+lpGebaeudeINST[i].id);
    for (int i = 0; i < GM_MAX_OBJEKTE; i++)
        if (lpObjekteINST[i].prot)
            ids.push_back(+lpObjekteINST[i].id);
    // Sorting brings equal identifiers side by side, so adjacent_find sees a duplicate across all
    // three tables. The highest one in use must be one below NaechsteId, the next to be given out.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.back(), NaechsteId - 1);

    GebaeudeInst* g;
    ObjektInst* o;
    Spieler* s;
    EXPECT_EQ(gm_FindById(&g, &o, &s, spielerId()), GM_FOUND_SPIELER);
    EXPECT_EQ(s, &sp(town.spieler));
    EXPECT_EQ(gm_FindById(&g, &o, &s, +town.markt->id), GM_FOUND_GEBAEUDE);
    EXPECT_EQ(g, town.markt);
    EXPECT_EQ(gm_FindById(&g, &o, &s, +geld->id), GM_FOUND_OBJEKT);
    EXPECT_EQ(o, geld);
    // s held the player since the first search, so null here shows that a later search clears the
    // outs it did not match.
    EXPECT_EQ(s, nullptr);
    // A null out leaves its table out of the search.
    EXPECT_EQ(gm_FindById(&g, &o, nullptr, spielerId()), GM_FOUND_NONE);
    EXPECT_EQ(gm_FindById(nullptr, &o, &s, +town.markt->id), GM_FOUND_NONE);
    EXPECT_EQ(gm_GetObjekt(+geld->id), geld);
    EXPECT_EQ(gm_GetObjekt(+town.markt->id), nullptr);
}

// A building list A -> B -> C, with A holding a1 -> a2 (a1 holding x) and C holding c1.
struct Baum {
    ObjektInst *a, *b, *c, *a1, *a2, *x, *c1;
};

// New objects go to the end of their list, so the order of creation is the order of siblings. A
// parent has to be made before its children, which are attached through its identifier. Where a
// must be the first object, the player's list has to be emptied beforehand.
Baum baueBaum(int32_t spielerId)
{
    Baum t;
    t.a = gm_NewObjekt(spielerId, PW_TISCH, 1);
    t.b = gm_NewObjekt(spielerId, PW_HOLZ, 2);
    t.c = gm_NewObjekt(spielerId, PW_KELLER, 1);
    t.a1 = gm_NewObjekt(t.a->id, PW_BRETT, 3);
    t.a2 = gm_NewObjekt(t.a->id, PW_HOLZ, 4);
    t.x = gm_NewObjekt(t.a1->id, PW_STEIN, 5);
    t.c1 = gm_NewObjekt(t.c->id, PW_HOLZ, 6);
    return t;
}

// Drains the running search into a vector, given its first hit. Call it straight on the result of
// gm_FindObjekt; a null hit gives an empty vector.
std::vector<ObjektInst*> alle(ObjektInst* first)
{
    std::vector<ObjektInst*> v;
    for (ObjektInst* o = first; o; o = gm_FindNextObjekt())
        v.push_back(o);
    return v;
}

TEST_F(ObjektTest, FilterPairsAndTheRecursiveVisitingOrder)
{
    Spieler& s = SpielerTab[town.rivale];
    // Whatever the rival owns already would otherwise stand before a.
    gm_FreeObjektListe(gm_ListOf(&s));
    Baum t = baueBaum(s.id);
    ObjektInst* first = gm_FirstObjekt(&s);
    ASSERT_EQ(first, +t.a);

    // The whole sibling list first, then the child lists last pushed first.
    std::vector<ObjektInst*> order = {t.a, t.b, t.c, t.c1, t.a1, t.a2, t.x};
    // Passing a, b and c sets aside the child list of a, then that of c. The last one set aside
    // comes first, so c1 precedes a1 and a2, and x, found under a1, ends the walk. The number
    // after the list counts the keys that follow, not their values.
    EXPECT_EQ(alle(gm_FindObjekt(first, 2, GM_FIND_RECURSIVE, GM_FIND_ANY)), order);
    // A key that only says where to look selects nothing; without a filter such as GM_FIND_ANY the
    // search finds no object.
    EXPECT_EQ(gm_FindObjekt(first, 1, GM_FIND_RECURSIVE), nullptr);
    EXPECT_EQ(alle(gm_FindObjekt(first, 1, GM_FIND_ANY)), (std::vector<ObjektInst*>{+t.a, +t.b, +t.c}));
    EXPECT_EQ(gm_FindObjekt(first, 2, GM_FIND_RECURSIVE, GM_FIND_TABLE), nullptr);
    // A search without a list also ends the previous one, so the next step gives null too.
    EXPECT_EQ(gm_FindObjekt(nullptr, 1, GM_FIND_ANY), nullptr);
    EXPECT_EQ(gm_FindNextObjekt(), nullptr);

    std::vector<ObjektInst*> holz = {t.b, t.c1, t.a2};
    EXPECT_EQ(alle(gm_FindObjekt(first, 2, GM_FIND_RECURSIVE, GM_FIND_PROT, PW_HOLZ)), holz);
    EXPECT_EQ(gm_FindObjekt(first, 2, GM_FIND_RECURSIVE, GM_FIND_ID, +t.x->id), +t.x);
    // The kind filter decides alone.
    EXPECT_EQ(alle(gm_FindObjekt(first, 2, GM_FIND_RECURSIVE, GM_FIND_ART, 6)), (std::vector<ObjektInst*>{+t.c}));
    // Filters must all hold together: the only object of kind 6 is the cellar, which is not wood.
    EXPECT_EQ(gm_FindObjekt(first, 3, GM_FIND_RECURSIVE, GM_FIND_PROT, PW_HOLZ, GM_FIND_ART, 6), nullptr);
    // An ignored key takes no value.
    EXPECT_EQ(gm_FindObjekt(first, 3, 9, GM_FIND_RECURSIVE, GM_FIND_PROT, PW_STEIN), +t.x);

    // Whole table: the list argument is ignored; slot order.
    std::vector<ObjektInst*> tisch = alle(gm_FindObjekt(nullptr, 2, GM_FIND_TABLE, GM_FIND_PROT, PW_TISCH));
    ASSERT_FALSE(tisch.empty());
    EXPECT_NE(std::find(tisch.begin(), tisch.end(), +t.a), tisch.end());
    // The hits are pointers into one table, so ascending addresses mean slot order.
    EXPECT_TRUE(std::is_sorted(tisch.begin(), tisch.end()));
    EXPECT_EQ(alle(gm_FindObjekt(+t.x, 2, GM_FIND_TABLE, GM_FIND_ANY)).size(), size_t(AnzahlObjekte));
    // Owner index: the person, or the owner index of the building.
    for (ObjektInst* o : alle(gm_FindObjekt(nullptr, 2, GM_FIND_TABLE, GM_FIND_OWNER, town.rivale)))
        EXPECT_TRUE(+o->owner == +s.id || gm_GetGebaeude(+o->owner)->besitzer == town.rivale);
    // The filter takes a player index, while the owner field holds an identifier. x lies two
    // levels below a and still counts as the rival's, because the owner is handed down with each
    // parent.
    EXPECT_EQ(gm_FindObjekt(nullptr, 3, GM_FIND_TABLE, GM_FIND_OWNER, town.rivale, GM_FIND_ID, +t.x->id), +t.x);
    EXPECT_EQ(gm_FindObjekt(nullptr, 3, GM_FIND_TABLE, GM_FIND_OWNER, town.spieler, GM_FIND_ID, +t.x->id),
              nullptr);
}

TEST_F(ObjektTest, DeletingReleasesTheSubtree)
{
    Spieler& s = SpielerTab[town.rivale];
    Baum t = baueBaum(s.id);
    int before = AnzahlObjekte;
    // Four slots are released: a, its children a1 and a2, and x below a1.
    EXPECT_EQ(gm_DelObjektById(gm_ListOf(&s), +t.a->id), 0);
    EXPECT_EQ(AnzahlObjekte, before - 4);
    // The pointers refer to table slots, so a released record can still be read; prototype 0 marks
    // it as free.
    EXPECT_EQ(+t.a->prot, 0);
    EXPECT_EQ(+t.x->prot, 0);
    EXPECT_EQ(gm_GetObjekt(+t.a2->id), nullptr);
    // -2 means that the list has entries but none matches. An empty list, like that of b, or an
    // empty head gives -1.
    EXPECT_EQ(gm_DelObjektById(gm_ListOf(&s), +t.a->id), -2);
    EXPECT_EQ(gm_DelObjektByProt(gm_ListOf(+t.b), PW_HOLZ), -1);
    EXPECT_EQ(gm_DelObjektByProt(GmListHead{}, PW_HOLZ), -1);
    // The cellar takes c1 along, two more slots: 4 + 2 = 6.
    EXPECT_EQ(gm_DelObjektByProt(gm_ListOf(&s), PW_KELLER), 0);
    EXPECT_EQ(AnzahlObjekte, before - 6);
    // Freeing differs from deleting here: an empty head gives 0, while the empty list of b gives
    // -1. After a real release the owner's head is 0.
    EXPECT_EQ(gm_FreeObjektListe(GmListHead{}), 0);
    EXPECT_EQ(gm_FreeObjektListe(gm_ListOf(+t.b)), -1);
    EXPECT_EQ(gm_FreeObjektListe(gm_ListOf(&s)), 0);
    EXPECT_EQ(+s.hObjekte, 0u);

    // A room takes its fittings, storage and goods along.
    ObjektInst* werk = gm_FindInListe(gm_ListOf(town.werkstatt), PW_WERKSTATT);
    ASSERT_NE(werk, nullptr);
    int sub = 0;
    // The count starts at the first child and leaves out the room itself, hence the extra 1 in the
    // check below.
    for (ObjektInst* o = gm_FindObjekt(gm_FirstChild(werk), 2, GM_FIND_RECURSIVE, GM_FIND_ANY); o;
         o = gm_FindNextObjekt())
        sub++;
    before = AnzahlObjekte;
    EXPECT_EQ(gm_DelObjektByProt(gm_ListOf(town.werkstatt), PW_WERKSTATT), 0);
    EXPECT_EQ(AnzahlObjekte, before - sub - 1);

    gm_ClearObjekte();
    EXPECT_EQ(AnzahlObjekte, 0);
    EXPECT_EQ(gm_FindObjekt(nullptr, 2, GM_FIND_TABLE, GM_FIND_ANY), nullptr);
}

// Character stand-in that records what the model asks.
struct Figuren {
    std::vector<std::string> created;
    std::vector<uint32_t> destroyed;
    // Must stay above 0, which is the handle of a cart without a figure.
    uint32_t next = 100;
};
// The hook lambdas capture nothing, so what they record has to live at namespace scope.
Figuren g_fig;

void installFiguren()
{
    g_fig = Figuren{};
    // Resets the other hooks as well, so that only create and destroy are answered.
    ch_ModelHooks = ChModelHooks{};
    ch_ModelHooks.create = [](const char* model, const float*) {
        g_fig.created.push_back(model);
        return g_fig.next++;
    };
    ch_ModelHooks.destroy = [](uint32_t c) { g_fig.destroyed.push_back(c); };
}

TEST_F(ObjektTest, CartsGetSizeRecordBuildingAndOneDrawForTheirFigure)
{
    installFiguren();
    struct Case {
        int prot;
        int draws;
    };
    for (Case c : {Case{PW_KARREN_KLEIN, 1}, Case{PW_KARREN_MITTEL, 1}, Case{PW_KARREN_GROSS, 0}}) {
        SCOPED_TRACE(c.prot);
        // A dry run from the same seed works out the figure the model should choose: a draw of 7
        // would give 7 % 3 = 1, holzfaeller_KARREN. The generator is then rewound and the model
        // makes the draw itself.
        rnd_Seed(77);
        int expected = -1;
        for (int i = 0; i < c.draws; i++)
            expected = rnd_Draw() % 3;
        uint32_t after = rnd_GetState();
        rnd_Seed(77);
        ObjektInst* k = gm_NewObjekt(+town.werkstatt->id, c.prot, 1);
        ASSERT_NE(k, nullptr);
        // Equal states prove that the model drew exactly as often as the case says. One draw more
        // or less would shift every random result after it.
        EXPECT_EQ(rnd_GetState(), after);
        static const char* const kModels[3] = {"arbeiter_KARREN", "holzfaeller_KARREN", "handwerker_KARREN"};
        EXPECT_EQ(g_fig.created.back(), c.draws ? kModels[expected] : "pferd_PFERD");
        // The wood added to the joinery is owned by the building's identifier; a cart belongs to
        // the player instead, and the building is kept in a field of its own.
        EXPECT_EQ(+k->owner, sp(town.spieler).id);
        EXPECT_EQ(gm_GetI32(k, OBJ_KARREN_GEB), +town.werkstatt->id);
        EXPECT_EQ(gm_GetU8(k, OBJ_KARREN_49), 2);
        ObjektInst* size = gm_FirstChild(k);
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(+size->prot, PW_KARRENGROESSE);
        // The size is the prototype number less 307. It is stored twice, as the quantity of the
        // child object and in its size field, and both must agree.
        EXPECT_EQ(+size->menge, c.prot - 307);
        EXPECT_EQ(gm_GetU8(size, OBJ_GROESSE), c.prot - 307);
        EXPECT_EQ(+size->owner, +k->owner);
        EXPECT_NE(+k->hFigur, 0u);
    }
    // Without figures the draw is made all the same.
    ch_ModelHooks = ChModelHooks{};
    rnd_Seed(77);
    rnd_Draw();
    uint32_t after = rnd_GetState();
    rnd_Seed(77);
    ObjektInst* k = gm_NewObjekt(+town.werkstatt->id, PW_KARREN_KLEIN, 1);
    EXPECT_EQ(rnd_GetState(), after);
    EXPECT_EQ(+k->hFigur, 0u);

    ObjektInst* anhang[3] = {};
    // Four carts were added beside town.karren, yet the count stops at three, the room the array
    // has. The oldest cart keeps the first place.
    EXPECT_EQ(gm_GetGebaeudeAnhang(town.werkstatt, anhang), 3);
    EXPECT_EQ(anhang[0], town.karren);
}

TEST_F(ObjektTest, DelObjektFindsTheRealParentAndChangesNothingOnFailure)
{
    installFiguren();
    ObjektInst* karren = gm_NewObjekt(+town.werkstatt->id, PW_KARREN_KLEIN, 1);
    // Read before the deletion, which releases the record.
    uint32_t figur = karren->hFigur;
    EXPECT_EQ(gm_DelObjekt(karren), 0);
    EXPECT_EQ(+karren->prot, 0);
    EXPECT_EQ(g_fig.destroyed, std::vector<uint32_t>{figur});

    // An object inside a room (storage whose parent names the building) goes too.
    ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
    ASSERT_NE(lager, nullptr);
    EXPECT_EQ(+lager->parent, +town.werkstatt->id);
    int before = AnzahlObjekte;
    // The parent names the building, but its own list does not hold the storage, so the deletion
    // has to look through the rooms as well.
    EXPECT_EQ(gm_DelObjekt(lager), 0);
    EXPECT_EQ(AnzahlObjekte, before - 3);   // with its wood and boards
    EXPECT_EQ(gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER), nullptr);

    // An object no list holds is refused and keeps its figure.
    ObjektInst* k2 = gm_NewObjekt(+town.werkstatt->id, PW_KARREN_KLEIN, 1);
    uint32_t f2 = k2->hFigur;
    // Builds an object by hand that is counted and has an identifier of its own, but that no list
    // leads to.
    ObjektInst* waise = gm_FindFreeObjekt();
    *waise = *k2;
    waise->id = NaechsteId++;
    // Without this the copy would still point at the siblings and children of k2.
    waise->hNext = 0;
    waise->hKind = 0;
    AnzahlObjekte++;
    g_fig.destroyed.clear();
    // The refusal has to come before the figure is touched: the copy shares its handle with k2,
    // whose figure would vanish as well.
    EXPECT_EQ(gm_DelObjekt(waise), -2);
    EXPECT_EQ(+waise->prot, PW_KARREN_KLEIN);
    EXPECT_EQ(+waise->hFigur, f2);
    EXPECT_TRUE(g_fig.destroyed.empty());
}

TEST_F(ObjektTest, FullTableRefusesWithoutChange)
{
    int32_t id = sp(town.rivale).id;
    // gm_NewObjekt does not merge equal prototypes, so each round fills one slot until none is
    // free.
    while (gm_FindFreeObjekt())
        ASSERT_NE(gm_NewObjekt(id, PW_STEIN, 1), nullptr);
    EXPECT_EQ(AnzahlObjekte, GM_MAX_OBJEKTE);
    int32_t next = NaechsteId;
    EXPECT_EQ(gm_NewObjekt(id, PW_HOLZ, 1), nullptr);
    EXPECT_EQ(gm_AddObjekt(id, PW_HOLZ, 1), nullptr);
    // Subtracting from a missing stack normally succeeds, but it needs a slot for the negative
    // stack and therefore fails here.
    EXPECT_EQ(gm_SubObjekt(id, PW_HOLZ, 1), 0);
    EXPECT_EQ(gm_AllocRaum(town.wohnsitz, PW_WOHNRAUM), nullptr);
    // None of the refused calls may use up an identifier.
    EXPECT_EQ(NaechsteId, next);
    // A stack that exists can still grow in a full table, as it needs no slot: 800 + 1 = 801.
    EXPECT_EQ(+gm_AddObjekt(id, PW_GELD, 1)->menge, 801);
    // The whole-table walk stops once every used slot was seen.
    int n = 0;
    for (ObjektInst* o = gm_FindObjekt(nullptr, 2, GM_FIND_TABLE, GM_FIND_ANY); o; o = gm_FindNextObjekt())
        n++;
    EXPECT_EQ(n, GM_MAX_OBJEKTE);
}

TEST_F(ObjektTest, OwnerAndUserOfAnObject)
{
    ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(town.schmiede), PW_LAGER);
    ASSERT_NE(lager, nullptr);
    EXPECT_EQ(gm_GetObjektBesitzer(lager), &sp(town.rivale));
    // Sets owner and user to different players, so that the two queries below cannot pass by
    // returning the same one.
    gm_SetBesitzer(town.schmiede, town.rivale, town.meister);
    EXPECT_EQ(gm_GetObjektBesitzer(lager), &sp(town.rivale));
    EXPECT_EQ(gm_GetSpielerOfObjekt(lager), &sp(town.meister));
    ObjektInst* geld = gm_FindInListe(gm_ListOf(&sp(town.spieler)), PW_GELD);
    EXPECT_EQ(gm_GetObjektBesitzer(geld), &sp(town.spieler));
    EXPECT_EQ(gm_GetObjektBesitzer(nullptr), nullptr);
}

// Needs no town, as the checks only work on offsets and lengths. A range touches as soon as one of
// its bytes falls into a structural field.
TEST(RecordHandles, PatchRangesThatTouchAStructuralFieldAreKnown)
{
    struct Case {
        int kind;   // 0 object, 1 cart, 2 building 30, 3 building 20, 4 person
        int ofs, len;
        bool touches;
    };
    // Neighbouring rows pin down the edges. For a person, bytes 360 to 363 are free while 361 to
    // 364 touch, so a structural field begins at byte 364.
    const Case cases[] = {
        {0, 14, 4, false}, {0, 18, 3, true}, {0, 23, 1, true}, {0, 28, 8, false}, {0, 35, 2, true},
        {0, 41, 4, false}, {1, 41, 4, true}, {0, 62, 1, true},  {2, 113, 4, true}, {3, 113, 4, false},
        {3, 90, 3, false}, {3, 92, 2, true}, {4, 360, 4, false}, {4, 361, 4, true}, {4, 372, 4, false},
        {4, 384, 1, false}, {4, 391, 1, true},
        // prototype, identifier, tree links and table index
        {0, 1, 1, true},    {0, 5, 1, true},    {0, 9, 1, true},    {0, 13, 2, true},   {3, 0, 1, true},
        {3, 4, 2, true},    {3, 5, 32, false},  {3, 42, 1, true},   {3, 43, 4, false},  {4, 0, 1, true},
        {4, 2, 2, false},   {4, 3, 2, true},    {4, 8, 4, false},
    };
    for (const Case& c : cases) {
        // The same range can differ by kind: bytes 41 to 44 are structural in a cart but not in
        // another object, and 113 to 116 in building 30 but not in building 20.
        bool t = c.kind <= 1   ? gm_ObjektTouchesStruktur(c.kind == 1, c.ofs, c.len)
                 : c.kind <= 3 ? gm_GebaeudeTouchesStruktur(c.kind == 2 ? 30 : 20, c.ofs, c.len)
                               : gm_SpielerTouchesStruktur(c.ofs, c.len);
        EXPECT_EQ(t, c.touches) << c.kind << " " << c.ofs << " " << c.len;
    }
}

} // namespace
