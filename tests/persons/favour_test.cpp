// Favour: relations, the favour terms, averages, rankings and conditions of things.
#include <gtest/gtest.h>

#include "world/hooks/pol_persons_hooks.h"
#include "tests/persons/persons_fixture.h"
#include "world/gm_favour.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"

namespace {

// Exercises relation and favour values, averages, rankings and the wear of objects and buildings
// on a small town built anew for each test. The tests write relations and person fields straight
// into the tables, call the gm_ functions and compare the results with worked numbers. Pretended
// items go in through pf.items and messages come back through pf.notices, both emptied by
// pf_Build. Changes of condition are read only after pf_Settle has stepped the command layer.
class Favour : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pf_Build(&town)); }
    TinyTown town;
};

TEST_F(Favour, RelationAndFavourBounds)
{
    Spieler& a = pf_Person(AI_NPC, 30, 0);
    Spieler& b = pf_Person(AI_NPC, 30, 0);
    // The stored value towards oneself is overruled: despite -100 the relation reads 127 and the
    // favour 100.
    SpielerBeziehung[a.index][a.index] = -100;
    EXPECT_EQ(gm_GetRelation(a.index, a.index), 127);
    EXPECT_FLOAT_EQ(gm_GetFavour(a.index, a.index, 0), 100.0f);
    // An index of 0xffff on either side gives the neutral 50 instead of a table lookup.
    EXPECT_FLOAT_EQ(gm_GetFavour(a.index, 0xffff, 0), 50.0f);
    EXPECT_FLOAT_EQ(gm_GetFavour(0xffff, b.index, 0), 50.0f);
    SpielerBeziehung[a.index][b.index] = -127;
    EXPECT_FLOAT_EQ(gm_GetFavour(a.index, b.index, 0), 0.0f);
    // The relation term is (r + 127) x 100 / 255: the best relation gives 100 within
    // that scale.
    SpielerBeziehung[a.index][b.index] = 127;
    // Worked out, (127 + 127) x 100 / 255 is 99.6, hence the tolerance of 0.5.
    EXPECT_NEAR(gm_GetFavour(a.index, b.index, 0), 100.0f, 0.5f);
    EXPECT_EQ(gm_GetRelation(a.index, b.index), 127);
}

TEST_F(Favour, ItemsOfficesAndAilmentsAddTheirTerms)
{
    Spieler& a = pf_Person(AI_NPC, 30, 0);
    Spieler& b = pf_Person(AI_NPC, 30, 1);
    SpielerBeziehung[a.index][b.index] = 0;
    // A relation of 0 gives about 49.8. Keeping it apart lets each later expectation show only the
    // terms added to it.
    const float base = 127.0f * 100.0f / 255.0f;
    EXPECT_FLOAT_EQ(gm_GetFavour(a.index, b.index, 0), base);
    // Office of council level 5: items 343 and 351.
    pol_PersonsHooks.amtTyp = [](int, int* klasse, int* stufe) {
        *klasse = 0;
        *stufe = 5;
        return true;
    };
    b.officeType = 3;
    // Both items belong to a, whose favour is asked, while the office belongs to b. Together they
    // add 18.
    pf.items = {{343, a.id}, {351, a.id}};
    EXPECT_FLOAT_EQ(gm_GetFavour(a.index, b.index, 0), base + 18.0f);
    // Item 694 brings 5 more, from 18 to 23.
    pf.items.push_back({694, a.id});
    EXPECT_FLOAT_EQ(gm_GetFavour(a.index, b.index, 0), base + 23.0f);
    // Ailments: 3 x bits 14-16 towards the other gender, 3 x bits 23-24.
    a.krankheit = (2u << 14) | (1u << 23);
    // Bits 14-16 hold 2, which costs 6, and bits 23-24 hold 1, which costs 3. Both apply while the
    // genders differ.
    EXPECT_FLOAT_EQ(gm_GetFavour(a.index, b.index, 0), base + 23.0f - 6.0f - 3.0f);
    // With equal genders the 6 of bits 14-16 falls away and only the 3 remains.
    b.geschlecht = 0;
    EXPECT_FLOAT_EQ(gm_GetFavour(a.index, b.index, 0), base + 23.0f - 3.0f);
}

TEST_F(Favour, AverageOverTheListedPersonsThatExist)
{
    Spieler& a = pf_Person(AI_NPC, 30, 0);
    Spieler& b = pf_Person(AI_NPC, 30, 0);
    Spieler& c = pf_Person(AI_NPC, 30, 0);
    SpielerBeziehung[a.index][b.index] = 127;
    SpielerBeziehung[a.index][c.index] = -127;
    const int32_t none[3] = {999901, 999902, 999903};
    // Averages run from 0 to 1, not to 100, so an empty list and a list of unknown ids both give
    // the neutral 0.5.
    EXPECT_FLOAT_EQ(gm_AverageFavour(a.index, 0, nullptr), 0.5f);
    EXPECT_FLOAT_EQ(gm_AverageFavour(a.index, 3, none), 0.5f);
    // The unknown id must leave the divisor too: (254/255 + 0) / 2 is 0.498, while dividing by
    // three would give 0.332.
    const int32_t mixed[3] = {b.id, 999901, c.id};
    EXPECT_FLOAT_EQ(gm_AverageFavour(a.index, 3, mixed), 254.0f / 255.0f / 2.0f) << "the two that exist";
    const int32_t one[1] = {b.id};
    EXPECT_FLOAT_EQ(gm_AverageFavour(a.index, 1, one), 254.0f / 255.0f);
}

TEST_F(Favour, RankingsByEconomyAndWorstRelation)
{
    Spieler& a = pf_Person(AI_NPC, 30, 0);
    Spieler& b = pf_Person(AI_NPC, 30, 0);
    Spieler& c = pf_Person(AI_NPC, 30, 0);
    a.wirtschaft = 500;
    b.wirtschaft = 900;
    c.wirtschaft = 700;
    EXPECT_EQ(gm_CountRivals(a.index, 100), 3);
    EXPECT_EQ(gm_CountRivals(a.index, 300), 2);
    EXPECT_EQ(gm_CountRivals(-1, 0), 0);
    uint16_t idx[5];
    int32_t val[5];
    gm_TopPersons(idx, val);
    EXPECT_EQ(idx[0], b.index);
    EXPECT_EQ(idx[1], c.index);
    EXPECT_EQ(idx[2], a.index);
    EXPECT_EQ(val[0], 900);
    // The search reads what others feel towards a, so the rows belong to c and b and the column to
    // a.
    SpielerBeziehung[c.index][a.index] = -90;
    SpielerBeziehung[b.index][a.index] = -90;
    EXPECT_EQ(gm_FindSchlechtesteBeziehung(a.index), b.index) << "the first on ties";
}

TEST_F(Favour, ObjectConditionNeverFallsBelowZero)
{
    ObjektInst* o = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
    ASSERT_NE(o, nullptr);
    o->zustand = 20;
    // 20 - 30 would be negative, so the whole change is dropped and 20 stays; it is not cut to 0.
    gm_ChangeObjektZustand(-30, o->id);
    pf_Settle();
    EXPECT_EQ(o->zustand, 20);
    // Reaching exactly 0 is allowed, and the object remains in place.
    gm_ChangeObjektZustand(-20, o->id);
    pf_Settle();
    EXPECT_EQ(o->zustand, 0);
    gm_ChangeObjektZustand(-5, 999999);    // no such object: nothing
}

TEST_F(Favour, BuildingsAtConditionZeroAreRemovedExceptTheMarket)
{
    GebaeudeInst* w = town.schmiede;
    // The id is kept because w may no longer be read once the building is removed.
    const int32_t wid = w->id;
    w->zustand = 10;
    gm_ChangeGebaeudeZustand(w, -30);
    pf_Settle();
    EXPECT_EQ(gm_GetGebaeude(wid), nullptr) << "the workshop is removed";
    ASSERT_FALSE(pf.notices.empty()) << "the humans are told";
    EXPECT_EQ(pf.notices[0].picture, 1534);
    EXPECT_EQ(pf.notices[0].textId, 7250) << "the workshop's user is no human";
    // Emptied so that the later check for no notices speaks of the market place alone.
    pf.notices.clear();
    town.markt->zustand = 5;
    const int32_t mid = town.markt->id;
    gm_ChangeGebaeudeZustand(town.markt, -50);
    pf_Settle();
    ASSERT_NE(gm_GetGebaeude(mid), nullptr) << "the market place stays";
    EXPECT_EQ(gm_GetGebaeude(mid)->zustand, 0);
    EXPECT_TRUE(pf.notices.empty());
    // The upper end is cut off at 100, however large the gain.
    gm_ChangeGebaeudeZustand(town.werkstatt, 500);
    pf_Settle();
    EXPECT_EQ(town.werkstatt->zustand, 100);
}

}  // namespace
