// Building rights: the category table, acquisition rules, ground plan symbols, the
// staff list, storage descriptions and the decorations of a residence room.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "tests/goods/goods_fixture.h"
#include "tests/support/proto_writer.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"

namespace {

// Checks what a person may do with buildings, objects and other persons, and the lists and
// displays built from the same data. Each test takes the small town from SetUp and writes owner,
// user, office, profession and prototype fields directly, then compares the returned mask, code or
// list. The acting person is the index a. Prototype entries are shared tables, so changing one
// affects each building or object of that prototype until the town is built again. The decoration
// test also replaces the scene hooks and records through z which nodes are switched.
class Rights : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gf_Build(&town));
        a = town.spieler;
    }
    // The hook tables go back to their defaults before gm_Exit, so no fake of this test answers
    // during the shutdown or in the next test.
    void TearDown() override
    {
        sv_ModelHooks = SvModelHooks{};
        d3_ModelHooks = D3ModelHooks{};
        gm_Exit();
    }
    // Gives a reference into the table, not a copy: writing to it changes the category or codes
    // for every building with the same prototype.
    GebaeudeProt& protOf(const GebaeudeInst* g) { return lpGebaeudePROT[g->prot]; }
    TinyTown town;
    // 0xFFFF is no person; SetUp replaces it with the player's index.
    int a = 0xFFFF;
};

// A loose object with only its prototype number set. It lies in no list and belongs to no
// building, so the result can depend only on the prototype.
ObjektInst thing(int prot)
{
    ObjektInst o{};
    o.prot = uint16_t(prot);
    return o;
}

// The bits of an office add to those of the category. In category 1 a visitor has 0x5081, and
// office 13 adds 0x0702 to make 0x5783. In category 15, office 15 brings a further 0x0030, giving
// 0x57B3. Category 3 shows the two parts alone, 0x0030 for office 10 and 0x0702 for office 14.
TEST_F(Rights, CategoryTable)
{
    // VISITOR is neither owner nor user, and BOTH is the two at once; OWNER and USER each leave
    // the other role to the rival.
    enum { VISITOR, OWNER, USER, BOTH };
    struct Case {
        int kat, who;
        bool meister;
        int amt, kammer, objekt;
        int32_t mask;
    } cases[] = {
        {0, BOTH, false, 0, 0, 0, 0},           {34, BOTH, false, 0, 0, 0, 0},
        {27, BOTH, false, 0, 0, 0, 0},          {1, VISITOR, false, 0, 0, 0, 0x5081},
        {1, VISITOR, false, 13, 0, 0, 0x5783},  {15, VISITOR, false, 15, 0, 0, 0x57B3},
        {3, VISITOR, false, 10, 0, 0, 0x0030},  {3, VISITOR, false, 14, 0, 0, 0x0702},
        {3, VISITOR, false, 0, 0, 0, 0},        {2, BOTH, false, 0, 0, 0, 0x567D},
        {30, OWNER, false, 0, 0, 0, 0x003C},    {4, USER, true, 0, 0, 0, 0x66E1},
        {19, OWNER, false, 0, 0, 0, 0x50BD},    {18, VISITOR, false, 0, 0, 0, 0x0081},
        {18, OWNER, false, 0, 0, 0, 0x10BD},    {32, USER, false, 0, 0, 0, 0x44E1},
        {5, USER, true, 0, 0, 0, 0x66E1},       {6, VISITOR, false, 15, 0, 0, 0x5031},
        {6, OWNER, false, 0, 0, 0, 0x503D},     {6, USER, false, 0, 0, 0, 0x5661},
        {7, VISITOR, false, 0, 0, 243, 1},      {7, VISITOR, false, 0, 0, PW_TISCH, 0x5001},
        {7, VISITOR, false, 0, 0, 0, 1},        {7, VISITOR, false, 0, 0, 229, 0x5001},
        {7, USER, false, 0, 0, 230, 0x5461},    {7, BOTH, true, 0, 0, 0, 0x767D},
        {9, VISITOR, false, 0, 0, 0, 1},        {9, OWNER, false, 0, 0, 0, 0x403D},
        {9, USER, true, 0, 0, 0, 0x76E1},       {10, VISITOR, false, 0, 0, 0, 1},
        {10, VISITOR, false, 0, 0, 288, 0x5001},
        {11, VISITOR, false, 0, 0, PW_TISCH, 0}, {11, VISITOR, false, 0, 0, 0, 0x0081},
        {31, USER, false, 0, 0, PW_TISCH, 0x56F1}, {17, OWNER, false, 0, 0, PW_TISCH, 0x403C},
        {16, USER, true, 0, 0, 0, 0x76E1},      {16, USER, false, 0, 0, 0, 0x54E1},
        {16, OWNER, false, 0, 0, 0, 0x003C},    {23, VISITOR, false, 0, 30, 0, 0x52F1},
        {23, VISITOR, false, 0, 31, 0, 0x5081}, {24, VISITOR, false, 0, 31, 0, 0x52F1},
        {26, VISITOR, false, 0, 33, 0, 0x52F1}, {33, USER, false, 0, 0, 0, 0x0620},
        {1, VISITOR, false, 0, 0, 276, 0x1080}, {1, VISITOR, false, 2, 0, 276, 0x5081},
        {18, VISITOR, false, 0, 0, 302, 0x4081}, {18, VISITOR, false, 0, 0, 650, 0x5081},
    };
    GebaeudeInst* g = town.werkstatt;
    Spieler& s = SpielerTab[a];
    for (const Case& c : cases) {
        GebaeudeProt& p = protOf(g);
        // All rows reuse one building and rewrite its prototype, so every field that influences
        // the mask is set again in each round.
        p.kategorie = uint8_t(c.kat);
        std::memset(p.meisterCode, 0, sizeof p.meisterCode);
        if (c.meister) {
            // The person's grade in the building's line is a master code.
            static const int kLinieCode[34] = {0, 0, 0, 0, 3, 9, 0, 15, 0, 27, 0, 0, 0, 0, 0, 0, 42};
            s.beruf = uint8_t(kLinieCode[c.kat]);
            p.meisterCode[0] = 99;
            // The person's code goes into the second entry, behind a 99 that does not fit, so the
            // search has to look past the first. For category 16 as user, a match turns 0x54E1
            // into 0x76E1.
            p.meisterCode[1] = s.beruf;
        } else {
            s.beruf = 0;
        }
        s.officeType = uint8_t(c.amt);
        s.guildOffice = uint8_t(c.kammer);
        // The rival fills the role the person does not have. Leaving the user empty would not do,
        // because a building without a user gives no rights at all.
        g->besitzer = c.who == OWNER || c.who == BOTH ? uint16_t(a) : town.rivale;
        g->nutzer = c.who == USER || c.who == BOTH ? uint16_t(a) : town.rivale;
        ObjektInst o = thing(c.objekt);
        // Object 0 in the table means that no object is passed. An object can narrow the mask: in
        // category 1, 276 leaves a visitor 0x1080 of 0x5081, and office 2 restores the rest.
        EXPECT_EQ(gm_GetRechte(a, g, c.objekt ? &o : nullptr, nullptr), c.mask)
            << "category " << c.kat << " as " << c.who << " office " << c.amt << " object " << c.objekt;
    }
}

TEST_F(Rights, NoUserAndTheLocationCode)
{
    GebaeudeInst* g = town.werkstatt;
    g->besitzer = uint16_t(a);
    g->nutzer = GM_NO_SPIELER;
    protOf(g).kategorie = 2;
    EXPECT_EQ(gm_GetRechte(a, g, nullptr, nullptr), 0);      // the owner too
    // Category 29 asks the location code, with or without a user.
    protOf(g).kategorie = 29;
    // With no fake installed yet, the hook table's default leads to no rights.
    EXPECT_EQ(gm_GetRechte(a, g, nullptr, nullptr), 0);
    // Static, so the lambda can write to it without a capture.
    static const Spieler* asked;
    sv_ModelHooks.buildingRights = [](const Spieler* p, GebaeudeInst*, ObjektInst*) {
        asked = p;
        return int32_t(0x1234);
    };
    ObjektInst o = thing(288);
    // The answer of the location code comes back unchanged, with nothing from the category table
    // mixed in.
    EXPECT_EQ(gm_GetRechte(a, g, &o, nullptr), 0x1234);
    EXPECT_EQ(asked, &SpielerTab[a]);
    // Category 28: profession line 8, or the user of a category 9 building.
    protOf(g).kategorie = 28;
    g->nutzer = town.rivale;
    SpielerTab[a].beruf = 27;
    EXPECT_EQ(gm_GetRechte(a, g, nullptr, nullptr), 1);
    SpielerTab[a].beruf = 51;
    EXPECT_EQ(gm_GetRechte(a, g, nullptr, nullptr), 0);
    // The profession is still 51, so the right can now come only from being the user of the
    // residence, which has been made a category 9 building.
    protOf(town.wohnsitz).kategorie = 9;
    town.wohnsitz->nutzer = uint16_t(a);
    EXPECT_EQ(gm_GetRechte(a, g, nullptr, nullptr), 1);
}

TEST_F(Rights, WithoutABuilding)
{
    // Towards another person: orders to someone who works for a.
    Spieler& m = SpielerTab[town.meister];
    // The schmiede is where this person works. The right to give orders follows the user of that
    // workplace, so it goes as soon as the rival takes over.
    town.schmiede->nutzer = uint16_t(a);
    EXPECT_EQ(gm_GetRechte(a, nullptr, nullptr, &m), 0x0800);
    town.schmiede->nutzer = town.rivale;
    EXPECT_EQ(gm_GetRechte(a, nullptr, nullptr, &m), 0);
    EXPECT_EQ(gm_GetRechte(a, nullptr, nullptr, &SpielerTab[town.rivale]), 0);    // no workplace
    lpObjektePROT[151].art = 6;
    // An object without a rule gives -1, which as a mask has every bit set, so it must not be
    // confused with 0, the answer when neither object nor person is given. Prototype 151 gets its
    // 0x4001 with kind 6 set above.
    struct Case {
        int prot;
        int32_t mask;
    } cases[] = {{300, -1}, {PW_STAND, 1}, {145, 1}, {151, 0x4001}, {152, -1}};
    for (const Case& c : cases) {
        ObjektInst o = thing(c.prot);
        EXPECT_EQ(gm_GetRechte(a, nullptr, &o, nullptr), c.mask) << c.prot;
    }
    EXPECT_EQ(gm_GetRechte(a, nullptr, nullptr, nullptr), 0);
}

TEST_F(Rights, AcquisitionRules)
{
    Spieler& s = SpielerTab[a];      // code 51: line 1, the joiners (category 18)
    for (int n : {4, 5, 6, 7, 8, 75})
        lpGebaeudePROT[n].kategorie = 2;
    // Result 1 allows the purchase, and 2 means that only something the person can still reach is
    // lacking, here the rank. Prototype 7 is refused at rank 4 and allowed at 5; prototype 4 is
    // refused at 0 and allowed at 1; prototype 8 is open at rank 0.
    struct Rank {
        int prot, stand, result;
    } ranks[] = {{7, 4, 2}, {7, 5, 1}, {4, 0, 2}, {4, 1, 1}, {5, 2, 2}, {6, 3, 2}, {75, 4, 1}, {8, 0, 1}};
    for (const Rank& r : ranks) {
        s.stand = uint8_t(r.stand);
        EXPECT_EQ(gm_CheckGebaeudeErwerb(r.prot, a), r.result) << r.prot << " rank " << r.stand;
    }
    // Without a person the answer is 0, before any rank is looked at.
    EXPECT_EQ(gm_CheckGebaeudeErwerb(7, 0xFFFF), 0);

    // Workshops: the prototype's own masters, else another of the category's.
    for (int n = PW_G_TISCHLER; n < PW_G_TISCHLER + 3; n++)
        std::memset(lpGebaeudePROT[n].meisterCode, 0, 6);
    // No prototype of this category names a master now, so there is nothing to qualify for.
    EXPECT_EQ(gm_CheckGebaeudeErwerb(PW_G_TISCHLER, a), 0);
    lpGebaeudePROT[PW_G_TISCHLER + 1].meisterCode[0] = 50;
    lpGebaeudePROT[PW_G_TISCHLER + 1].meisterCode[1] = 51;
    // The person's code 51 is found in the second entry of the neighbouring prototype. This one is
    // therefore refused with 2, not 0, since the trade itself fits.
    EXPECT_EQ(gm_CheckGebaeudeErwerb(PW_G_TISCHLER, a), 2);
    lpGebaeudePROT[PW_G_TISCHLER].meisterCode[0] = 51;
    EXPECT_EQ(gm_CheckGebaeudeErwerb(PW_G_TISCHLER, a), 1);
    // The best code reached in a line counts as well as the current one, so both must be cleared.
    // The person's grade and the empty entry are then both 0, and that equality must not pass as a
    // match.
    s.beruf = 0;        // no grade in the line never matches
    if (SpielerExtra* x = gm_GetSpielerExtra(&s))
        x->besterBeruf[1] = 0;
    lpGebaeudePROT[PW_G_TISCHLER].meisterCode[0] = 0;
    EXPECT_EQ(gm_CheckGebaeudeErwerb(PW_G_TISCHLER, a), 0);

    // Smithies (group 4) only by the prototype's own masters.
    s.beruf = 15;
    std::memset(lpGebaeudePROT[PW_G_SCHMIEDE].meisterCode, 0, 6);
    std::memset(lpGebaeudePROT[PW_G_SCHMIEDE + 1].meisterCode, 0, 6);
    lpGebaeudePROT[PW_G_SCHMIEDE].meisterCode[0] = 15;
    EXPECT_EQ(gm_CheckGebaeudeErwerb(PW_G_SCHMIEDE, a), 1);
    // The carpenters' rule would give 2 here, because the neighbour PW_G_SCHMIEDE accepts code 15.
    // In this group a neighbour does not help.
    EXPECT_EQ(gm_CheckGebaeudeErwerb(PW_G_SCHMIEDE + 1, a), 0);

    // Town buildings by office, public buildings never, a market place always.
    s.officeType = 15;
    EXPECT_EQ(gm_CheckGebaeudeErwerb(PW_G_HAUS, a), 1);
    EXPECT_EQ(gm_CheckGebaeudeErwerb(38, a), 0);
    s.officeType = 10;
    EXPECT_EQ(gm_CheckGebaeudeErwerb(38, a), 1);
    EXPECT_EQ(gm_CheckGebaeudeErwerb(PW_G_HAUS, a), 0);
    EXPECT_EQ(gm_CheckGebaeudeErwerb(PW_G_RATHAUS, a), 0);
    EXPECT_EQ(gm_CheckGebaeudeErwerb(PW_G_MARKT, a), 1);
}

TEST_F(Rights, GroundPlanSymbols)
{
    // A symbol needs both a kind that counts as a room and an entry in the symbol table. The kinds
    // are set here so that each condition can fail alone: 651 has the kind without an entry, and
    // 288 later keeps its entry but loses the kind.
    lpObjektePROT[55].art = 6;
    lpObjektePROT[288].art = 2;
    lpObjektePROT[651].art = 2;
    struct Case {
        int prot;
        int symbol;
    } cases[] = {
        {84, 1552}, {247, 1578}, {270, 1579}, {55, 1550}, {288, 1560},
        {PW_KELLER, -1},            // kind 6 without a symbol
        {651, -1},                  // a room not in the table
        {PW_TISCH, -1},             // furniture
    };
    for (const Case& c : cases) {
        ObjektInst o = thing(c.prot);
        EXPECT_EQ(gm_GetGrundrissDaten(&o), c.symbol) << c.prot;
    }
    lpObjektePROT[288].art = 4;     // in the table, but not a room
    ObjektInst o = thing(288);
    EXPECT_EQ(gm_GetGrundrissDaten(&o), -1);
    EXPECT_EQ(gm_GetGrundrissDaten(nullptr), -1);
}

TEST_F(Rights, StaffList)
{
    GebaeudeInst* g = town.werkstatt;
    GebaeudeProt& p = protOf(g);
    // The list has fixed parts: the count at 0, twelve places each for the first servant kind from
    // 1, the second from 13 and all others from 25, and the master at 37. Places without a person
    // hold 0xFFFF.
    p.arbeiterCode[0] = 5;
    p.arbeiterCode[1] = 6;
    std::memset(p.meisterCode, 0, 6);
    p.meisterCode[0] = 51;
    p.meisterCode[1] = 50;
    uint32_t h = gm_HandleOfGebaeude(g);
    // Takes away the workers the town came with, so that the count and the order below depend only
    // on the persons made here.
    for (Spieler& s : SpielerTab)
        if (s.hArbeit == h)
            s.hArbeit = 0;
    // Makes a person with the given servant kind and profession who works in this building. Later
    // calls appear later in the list, which the checks on order rely on.
    auto worker = [h](int diener, int beruf) {
        uint16_t i = gm_NewSpieler(NPC, -1, -1, 30, nullptr, 0, 0, 0);
        EXPECT_NE(i, GM_NO_SPIELER);
        SpielerTab[i].dienerArt = uint8_t(diener);
        SpielerTab[i].beruf = uint8_t(beruf);
        SpielerTab[i].hArbeit = h;
        return int32_t(i);
    };
    std::vector<int32_t> first;
    for (int n = 0; n < 13; n++)
        first.push_back(worker(5, 0));
    int32_t second = worker(6, 0);
    int32_t master1 = worker(0, 51);
    int32_t other = worker(9, 40);
    int32_t master2 = worker(0, 50);
    int32_t list[GM_PERSONAL];
    // 13 of the first kind, 1 of the second, 2 masters and 1 other make 17. The count includes the
    // thirteenth worker and the replaced master, although neither has a place in the list, so it
    // cannot serve as the number of filled entries.
    EXPECT_EQ(gm_GetPersonalListe(g, list), 17);
    EXPECT_EQ(list[0], 17);
    for (int n = 0; n < 12; n++)
        EXPECT_EQ(list[1 + n], first[n]);        // the thirteenth finds no room
    EXPECT_EQ(list[13], second);
    EXPECT_EQ(list[14], 0xFFFF);
    EXPECT_EQ(list[25], other);
    EXPECT_EQ(list[26], 0xFFFF);
    EXPECT_EQ(list[37], master2);               // the later master replaces the first

    // With one master code the master counts among the others.
    p.meisterCode[1] = 0;
    gm_GetPersonalListe(g, list);
    EXPECT_EQ(list[25], master1);
    EXPECT_EQ(list[26], other);
    EXPECT_EQ(list[37], 0xFFFF);
    EXPECT_EQ(gm_GetPersonalListe(nullptr, list), 0);
    EXPECT_EQ(list[37], 0xFFFF);
}

TEST_F(Rights, StorageDescriptions)
{
    GebaeudeInst* g = town.wohnsitz;
    ASSERT_NE(gm_FindInListe(gm_ListOf(g), 253), nullptr);
    ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(g), PW_LAGER);
    ObjektInst* flaeche = gm_FindInBaum(gm_FirstObjekt(g), PW_LAGERFLAECHE);
    ASSERT_NE(lager, nullptr);
    ASSERT_NE(flaeche, nullptr);
    gm_SetU8(lager, OBJ_LAGER_A, 3);
    gm_SetU8(lager, OBJ_LAGER_B, 1);
    // The same goods lie in both stores in different amounts, 4 and 6, so a stock read from the
    // wrong store would be noticed.
    for (int prot : {int(PW_HOLZ), int(PW_BRETT), 456}) {
        gm_NewObjekt(lager->id, prot, 4);
        gm_NewObjekt(flaeche->id, prot, 6);
    }
    // The flag waren splits the contents in two and also picks the capacity: 3 from OBJ_LAGER_A
    // when set, 1 from OBJ_LAGER_B when not. Prototype 456 changes sides between the two
    // functions: the first lists it with the boards, the second with the wood.
    struct Case {
        bool zwei, waren;
        int32_t kapazitaet;
        std::vector<int> prots;
    } cases[] = {
        {false, true, 3, {PW_BRETT, 456}}, {false, false, 1, {PW_HOLZ}},
        {true, true, 3, {PW_BRETT}},       {true, false, 1, {PW_HOLZ, 456}},
    };
    for (const Case& c : cases) {
        WohnInfo info;
        ASSERT_TRUE(c.zwei ? gm_GetWohnInfo2(g, &info, c.waren) : gm_GetWohnInfo(g, &info, c.waren));
        EXPECT_EQ(info.lager, lager);
        EXPECT_EQ(info.kapazitaet, c.kapazitaet);
        ASSERT_EQ(info.anzahl, int(c.prots.size())) << c.zwei << c.waren;
        for (size_t i = 0; i < c.prots.size(); i++) {
            EXPECT_EQ(info.prot[i], c.prots[i]);
            // The stock shown is one less than the stack's menge, so a stack of 4 appears as 3.
            EXPECT_EQ(info.bestand[i], gf_Stack(lager->id, c.prots[i])->menge - 1);
            EXPECT_EQ(info.kapazitaeten[i], gm_GetStorageCapacity(lager));
        }
    }

    // Only the storage area left: no goods description; without the flag all of it.
    gm_DelObjekt(lager);
    gm_SetU8(flaeche, OBJ_LAGER_A, 7);
    gm_SetU8(flaeche, OBJ_LAGER_B, 2);
    WohnInfo info;
    // Filled with junk so that the checks after the failed call prove that it resets the count and
    // the storage pointer itself, rather than leaving what was there.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_FALSE(gm_GetWohnInfo(g, &info, true));
    EXPECT_EQ(info.anzahl, 0);
    EXPECT_EQ(info.lager, nullptr);
    ASSERT_TRUE(gm_GetWohnInfo(g, &info, false));
    EXPECT_EQ(info.kapazitaet, 7);
    EXPECT_EQ(info.anzahl, 3);
    ASSERT_TRUE(gm_GetWohnInfo2(g, &info, false));
    EXPECT_EQ(info.anzahl, 2);

    // At most 16 entries; no main room, no description.
    for (int prot = 341; prot < 381; prot++)
        if (gm_ObjArt(prot) == 1)
            gm_NewObjekt(flaeche->id, prot, 2);
    ASSERT_TRUE(gm_GetWohnInfo(g, &info, false));
    EXPECT_EQ(info.anzahl, GM_WOHN_WAREN);
    // Prototype 253 is the main room. The storage area and its goods are still there, but without
    // that room both are ignored.
    gm_DelObjektByProt(gm_ListOf(g), 253);
    EXPECT_FALSE(gm_GetWohnInfo(g, &info, false));
    EXPECT_FALSE(gm_GetWohnInfo(nullptr, &info, false));
}

TEST(RightsDecoration, LevelsByValue)
{
    // The table holds both ends of every level. Level 1 starts at 63 and each further one 42
    // later, at 105, 147, 189 and 231; level 0 covers 1 to 62.
    struct Case {
        int v, level;
    } cases[] = {{1, 0}, {62, 0}, {63, 1}, {104, 1}, {105, 2}, {146, 2}, {147, 3},
                 {188, 3}, {189, 4}, {230, 4}, {231, 5}, {252, 5}};
    for (const Case& c : cases)
        for (int i : {0, 4})
            EXPECT_EQ(gm_GetDekoProt(i, c.v), GM_DEKO_BASIS + 6 * i + c.level) << "value " << c.v;
    // Value 0 has no decoration at all, not level 0, and an index beyond the five attributes gives
    // 0 too.
    EXPECT_EQ(gm_GetDekoProt(2, 0), 0);
    EXPECT_EQ(gm_GetDekoProt(5, 100), 0);
}

// A scene of tagged nodes: the decoration walk and what it shows.
struct Szene {
    std::vector<int32_t> tags;          // node n + 1
    std::map<uint32_t, int> shown;      // last showTree per node
    int32_t room = -1;
    // Starts at -2, since -1 is the universe the walk is expected to use.
    int walkedUniverse = -2;
} z;

TEST_F(Rights, ResidenceDecorations)
{
    GebaeudeInst* g = town.wohnsitz;
    ObjektInst* room = gm_FindInListe(gm_ListOf(g), PW_WOHNRAUM);
    ASSERT_NE(room, nullptr);
    // Five attributes with six levels each make 30 decoration prototypes in a row.
    for (int p = GM_DEKO_BASIS; p < GM_DEKO_BASIS + 30; p++)
        lpObjektePROT[p].art = 33;
    z = Szene{};
    // A tag holds its type in the top byte and the prototype number below it. Type 1 marks an
    // object, so the tag with 2 on top is left alone although its number is 383.
    auto obj = [](int prot) { return int32_t((1u << 24) | uint32_t(prot)); };
    z.tags = {obj(383), obj(384), obj(390), obj(395), obj(406), obj(407), obj(PW_WERKBANK),
              obj(PW_TISCH), int32_t((2u << 24) | 383u), -1};
    d3_ModelHooks.binding = [](uint32_t n) { return z.tags[n - 1]; };
    d3_ModelHooks.showTree = [](uint32_t n, int on) { z.shown[n] = on; };
    d3_ModelHooks.forEachObject = [](int u, uint32_t, int mask, int (*cb)(uint32_t, void*), void* user) {
        z.walkedUniverse = u;
        EXPECT_EQ(mask, 0xC0);
        // Like the real walk is expected to, this one ends when the callback returns 0, so a
        // callback that stops early would leave later nodes out of z.shown.
        for (size_t n = 1; n <= z.tags.size(); n++)
            if (!cb(uint32_t(n), user))
                break;
    };
    sv_ModelHooks.shownRoom = [] { return z.room; };
    Spieler& s = SpielerTab[town.rivale];
    // With six prototypes per attribute counted from 383, value 62 gives 383, 63 gives 383 + 6 + 1
    // = 390, 252 gives 383 + 18 + 5 = 406 and 1 gives 383 + 24 = 407. The third attribute is 0, so
    // 395, a decoration of its group, is switched off.
    const uint8_t attribute[5] = {62, 63, 0, 252, 1};
    std::memcpy(s.attribut, attribute, 5);

    // Another room shown: nothing is touched.
    z.room = room->id + 1000;
    // From here on a change of owner and user reaches the decorations by itself; the calls to
    // gm_SetBesitzer below are followed by no separate update.
    gm_OpenRechte();
    gm_SetBesitzer(g, town.rivale, town.rivale);
    EXPECT_TRUE(z.shown.empty());

    // The room shown: the new user's decorations, by the residence's hook.
    z.room = room->id;
    // The rival already is the user, so the residence goes to the player first to make the second
    // call a real change. Only the last switch per node is kept, so the map ends up with the
    // rival's decorations.
    gm_SetBesitzer(g, town.spieler, town.spieler);
    gm_SetBesitzer(g, town.rivale, town.rivale);
    EXPECT_EQ(z.walkedUniverse, -1);
    // The table, the tag of another type and the -1 tag, nodes 8 to 10, must not appear at all:
    // they are neither shown nor hidden.
    std::map<uint32_t, int> want = {{1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 1}, {7, 0}};
    EXPECT_EQ(z.shown, want);

    // Other residences and other buildings leave the scene alone.
    z.shown.clear();
    gm_UpdateWohnsitz(town.werkstatt);
    EXPECT_TRUE(z.shown.empty());
}

}  // namespace
