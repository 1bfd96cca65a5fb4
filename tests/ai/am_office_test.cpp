// The town's buildings in the hands of office holders and the political methods:
// lodgings and their 1.2 rule, wells on day 4 in one step out of eight, the last
// town hall and dungeon, the guild master's donation, applications, the regulars'
// table, guild prices and the council orders.
#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_hooks.h"
#include "ai/am_methods.h"
#include "ai/am_office_hooks.h"
#include "ai/am_planner.h"
#include "ai/am_support.h"
#include "base/random.h"
#include "tests/ai/am_world.h"
#include "tests/support/draw_record.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/stat_city.h"

namespace am_office {

// The building filter: the category bit and, for mode 2, an owner.
int passes(int, const AiBuildingFilter* f, const GebaeudeInst* g)
{
    // The category picks the mask word and the bit in it: a guild hall of category 23 is tested at
    // bit 23 of maskLow, while a category of 40 would be tested at bit 8 of maskHigh.
    const int c = lpGebaeudePROT[g->prot].kategorie;
    const uint32_t word = c < 32 ? f->maskLow : f->maskHigh;
    // In mode 2 the category bit alone is not enough, for a building without an owner is turned
    // down; other modes ignore the owner.
    return (word >> (c % 32)) & 1u && (f->mode != 2 || g->besitzer != GM_NO_SPIELER);
}

// Fixture for both suites below: the town of AmWorld plus a building filter, with helpers that set
// up the two things the office planners are tested against, a person in an office and the cash of
// the town.
class Office : public AmWorld {
protected:
    // The base builds the town first and the filter goes in last, so nothing done while building
    // can replace it.
    void SetUp() override
    {
        AmWorld::SetUp();
        ai_PolHooks.buildingPasses = passes;
    }
    // Makes a person of kind 4 and puts the office number straight into the record, without any
    // election or application. The number is narrowed to a byte.
    Spieler& holder(int office, int32_t cash = 100000)
    {
        Spieler& s = amw_Person(4, cash);
        s.officeType = uint8_t(office);
        return s;
    }
    // Overwrites the amount of the money objects (prototype 1) directly below the treasury and
    // creates none. It therefore relies on the sum that amw_Build has already placed there; a
    // treasury without such a child would stay unchanged.
    void townCash(int32_t amount)
    {
        ObjektInst* t = amw_Treasury();
        for (ObjektInst* o = gm_FirstChild(t); o; o = gm_NextObjekt(o))
            if (o->prot == 1)
                o->menge = amount;
    }
};

using AmTownBuildings = Office;
using AmOffice = Office;

TEST_F(AmTownBuildings, MayorBuildsALodgingOnlyWithOnePointTwoTimesItsValue)
{
    // A new lodging needs a place to stand, so the free plot must be on offer before the first
    // plan; it is what b2 names below.
    amw_Plots(true);
    Spieler& mayor = holder(15, 1000000);
    mayor.profil[10][0] = -100.0f;   // always urgent
    const float v = eval_GebaeudePrototypWert(AMW_LODGING);
    // The two sums lie one unit to either side of 1.2 times the value. With a value of 1000 they
    // would be 1199, which is refused, and 1201, which is accepted.
    townCash(int32_t(1.2f * v) - 1);
    AmParamBlock b1{}, b2{};
    EXPECT_EQ(am_PlanBuergermeister(0, &mayor, 0, &b1, &b2), 0);
    townCash(int32_t(1.2f * v) + 1);
    // The planner answers with its method number, 46, and fills the blocks. This is an ASSERT
    // because the blocks mean nothing after an answer of 0.
    ASSERT_EQ(am_PlanBuergermeister(0, &mayor, 0, &b1, &b2), 46);
    EXPECT_EQ(+b1.kind, AM_K_GEBPROT);
    EXPECT_EQ(+b1.a, AMW_LODGING);
    EXPECT_EQ(+b2.kind, AM_K_BAUPLATZ);
    // A lodging of prototype 1 is enlarged to 2; one of prototype 3 never.
    GebaeudeInst* lodging = amw_Building(AMW_LODGING, town.stadt);
    // From here on money is plentiful, so the choice between enlarging and building anew depends
    // on the lodging's prototype alone.
    townCash(1000000);
    ASSERT_EQ(am_PlanBuergermeister(0, &mayor, 0, &b1, &b2), 46);
    EXPECT_EQ(+b1.kind, AM_K_GEBAEUDE);
    EXPECT_EQ(+b1.a, AMW_LODGING + 1);
    EXPECT_EQ(+b2.a, +lodging->id);
    // Prototype 3 is the last of the three lodgings, so there is no next one to enlarge to and the
    // plan falls back to a plot.
    lodging->prot = AMW_LODGING + 2;
    ASSERT_EQ(am_PlanBuergermeister(0, &mayor, 0, &b1, &b2), 46);
    EXPECT_EQ(+b1.kind, AM_K_GEBPROT) << "a new lodging instead";
    // The enlargement act pays 0.3 of the new value from the town.
    lodging->prot = AMW_LODGING;
    // Planned again because the blocks still hold the order for a new lodging from the step
    // before, and the act carries out whatever the blocks say.
    ASSERT_EQ(am_PlanBuergermeister(0, &mayor, 0, &b1, &b2), 46);
    // Recording stays on until TearDown switches it off.
    aif_Record(true);
    EXPECT_EQ(am_ActBuergermeister(&mayor, &b1, &b2), 46);
    aif_Settle();
    // The share is truncated to whole units before it is taken off, so the expected sum must be
    // cast in the same way. The treasury is read only after aif_Settle.
    EXPECT_EQ(amw_TreasuryCash(amw_Treasury()), 1000000 - int32_t(eval_GebaeudePrototypWert(AMW_LODGING + 1) * 0.3f));
    EXPECT_EQ(aif_AllAttached(28).size(), 1u);
    mayor.officeType = 10;
    EXPECT_EQ(am_PlanBuergermeister(0, &mayor, 0, &b1, &b2), 0) << "only the mayor";
}

// Checks the gates in turn: the day, then the cash, then the chance. The chance is predicted by
// repeating the planner's own draws from the same seed.
TEST_F(AmTownBuildings, MasterBuilderFromDayFourWithTheDrawnCashInOneStepOfEight)
{
    Spieler& builder = holder(10);
    GebaeudeInst* well = amw_Building(AMW_WELL, town.stadt);
    AmParamBlock b1{}, b2{};
    Jetzt.tag = 3;
    DrawRecord rec;
    EXPECT_EQ(am_PlanBaumeister(0, &builder, 0, &b1, &b2), 0);
    // No draw at all on day 3: the day is checked before the generator is touched, so a refused
    // plan does not shift later random results.
    EXPECT_EQ(rec.draws(), 0);
    Jetzt.tag = 4;
    // This is 31999, one below the lowest sum that can be asked for, so no seed may lead to a
    // plan.
    townCash(1000 * 32 - 1);
    for (uint32_t seed = 1; seed < 50; ++seed) {
        rnd_Seed(seed);
        EXPECT_EQ(am_PlanBaumeister(0, &builder, 0, &b1, &b2), 0) << "below every threshold";
    }
    townCash(4000 * 32);
    int planned = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        // Repeats the planner's draws in their order, 3000, 64 and then 8. The first two results
        // are thrown away but must be drawn, or the third would come from the wrong place in the
        // sequence.
        rnd_Seed(seed);
        rnd_Int(3000);
        rnd_Int(64);
        const bool expected = rnd_Int(8) == 0;
        // Seeding again puts the generator back to the start, so the planner sees the numbers just
        // predicted.
        rnd_Seed(seed);
        const int got = am_PlanBaumeister(0, &builder, 0, &b1, &b2);
        EXPECT_EQ(got == 47, expected) << "seed " << seed;
        if (got == 47) {
            ++planned;
            EXPECT_EQ(+b1.a, AMW_WELL + 1);
            EXPECT_EQ(+b2.a, +well->id);
        }
    }
    // One in eight of 400 seeds is about 50; the wide bounds only guard against a chance that is
    // far off, since each seed has been compared exactly.
    EXPECT_GT(planned, 20);
    EXPECT_LT(planned, 80);
}

TEST_F(AmTownBuildings, LastTownHallAndDungeonAreNotEnlarged)
{
    Spieler& mayor = holder(15);
    stat_CityInfoAt()->stufe = 6000.0f;   // prosperity above every threshold
    townCash(10000000);
    GebaeudeInst* hall = amw_TownHall();
    ASSERT_NE(hall, nullptr);
    // Starts at the second dungeon, prototype 18, so that exactly one enlargement, to 19, is left.
    GebaeudeInst* dungeon = amw_Building(AMW_DUNGEON + 1, town.stadt);
    AmParamBlock b1{}, b2{};
    ASSERT_EQ(am_PlanBuergermeisterRathaus(0, &mayor, 0, &b1, &b2), 49);
    EXPECT_EQ(+b1.a, AMW_TOWN_HALL + 1);
    EXPECT_EQ(+b2.a, +hall->id);
    // Cleared so that the checks on the dungeon cannot pass on values left over from the town
    // hall.
    b1 = b2 = AmParamBlock{};
    ASSERT_EQ(am_PlanBuergermeisterKerker(0, &mayor, 0, &b1, &b2), 60);
    EXPECT_EQ(+b1.a, AMW_DUNGEON + 2);
    // Both buildings now have the last of their three prototypes, 38 and 19. Cash and prosperity
    // are as before, so the refusals come from the prototypes.
    hall->prot = AMW_TOWN_HALL + 2;
    dungeon->prot = AMW_DUNGEON + 2;
    b1 = b2 = AmParamBlock{};
    EXPECT_EQ(am_PlanBuergermeisterRathaus(0, &mayor, 0, &b1, &b2), 0);
    EXPECT_EQ(am_PlanBuergermeisterKerker(0, &mayor, 0, &b1, &b2), 0);
}

TEST_F(AmTownBuildings, GuildMasterKeeps80000)
{
    // The cash sits exactly on the limit: a quarter of the 12928 above 80000 is 3232, which is the
    // part's price of 3200 plus 32. Changing AMW_PRICE means changing this number too.
    Spieler& master = amw_Person(4, 80000 + 12928);
    master.guildOffice = 30;
    GebaeudeInst* hall = amw_Building(AMW_GUILD_HALL, town.stadt);
    ObjektInst* kasse = gm_NewObjekt(hall->id, AMW_GUILD_TREASURY, 1);
    AmParamBlock b1{}, b2{};
    ASSERT_EQ(am_PlanUpgradeZunft(0, &master, 0, &b1, &b2), 57);
    EXPECT_EQ(+b1.kind, AM_K_OBJEKT);
    EXPECT_EQ(+b1.a, +kasse->id);
    EXPECT_EQ(+b2.kind, AM_K_GELD);
    EXPECT_EQ(+b2.b, AMW_PRICE + 32) << "the part's price and 32";
    aif_Record(true);
    EXPECT_EQ(am_ActUpgradeZunft(&master, &b1, &b2), 57);
    aif_Settle();
    EXPECT_EQ(amw_TreasuryCash(kasse), AMW_PRICE + 32);
    EXPECT_EQ(amw_CashOf(master), 80000 + 12928 - AMW_PRICE - 32);
    // A quarter of what lies above 80000 falls short now.
    kasse->prot = 0;
    ObjektInst* empty = gm_NewObjekt(hall->id, AMW_GUILD_TREASURY, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(am_PlanUpgradeZunft(0, &master, 0, &b1, &b2), 0);
    master.guildOffice = 0;
    EXPECT_EQ(am_PlanUpgradeZunft(0, &master, 0, &b1, &b2), 0) << "no guild office";
}

TEST_F(AmOffice, TitleOnePlansCitizenshipFirst)
{
    // Registers method 25 with its planner and act, since the application planner is expected to
    // hand over to it here.
    aif_Method(25, 0x1, amt_ScoreDesires, am_PlanBuergerrecht, am_ActBuergerrecht, {{6, 1.0f}});
    Spieler& s = amw_Person(4, 40000);
    s.stand = 1;
    s.stateFlags = AM_MAY_BUY_CITIZENSHIP;
    AmParamBlock b1{}, b2{};
    // The application planner answers 25, not its own number 10, so whoever calls it must go by
    // the returned number. The block names title 2, the one after the person's present title 1.
    ASSERT_EQ(am_PlanAmtsbewerbung(0, &s, 0, &b1, &b2), 25);
    EXPECT_EQ(+b1.kind, AM_K_TITEL);
    EXPECT_EQ(+b1.a, 2);
}

TEST_F(AmOffice, NoApplicationTwoYearsBeforeDeath)
{
    // Offers a single vacancy, office type 7, to whoever asks; the return value is the number of
    // entries written.
    am_OfficeHooks.openOffices = [](const Spieler*, int, AmOpenOffice* out) {
        out[0] = AmOpenOffice{7, 1.0f, 2};
        return 1;
    };
    // Static, because a lambda without captures can reach it while a plain local would have to be
    // captured.
    static int s_applied = 0;
    am_OfficeHooks.apply = [](const Spieler*, int type) {
        s_applied = type;
        return 3;
    };
    Spieler& healthy = amw_Person(4);
    ASSERT_GT(gm_EstimateLebensende(&healthy) - int(healthy.alter), 2);
    AmParamBlock b1{}, b2{};
    // The hour must be greater than 12: at 12 the plan is refused, at 13 it goes through with
    // nothing else changed.
    Jetzt.stunde = 12;
    EXPECT_EQ(am_PlanAmtsbewerbung(0, &healthy, 0, &b1, &b2), 0) << "only after noon";
    Jetzt.stunde = 13;
    ASSERT_EQ(am_PlanAmtsbewerbung(0, &healthy, 0, &b1, &b2), 10);
    EXPECT_EQ(+b1.kind, AM_K_AMT);
    EXPECT_EQ(+b1.a, 7);
    EXPECT_EQ(am_ActAmtsbewerbung(&healthy, &b1, &b2), 10);
    EXPECT_EQ(s_applied, 7);
    Spieler& dying = amw_Person(4);
    dying.alter = 60;
    dying.endLeben = 1.0f;
    dying.wachstum = 12.0f;
    ASSERT_LE(gm_EstimateLebensende(&dying) - int(dying.alter), 2);
    // Hour and vacancy are still those that served the healthy person, so the short remaining life
    // alone stops this plan, and it does so before any draw.
    DrawRecord rec;
    EXPECT_EQ(am_PlanAmtsbewerbung(0, &dying, 0, &b1, &b2), 0);
    EXPECT_EQ(rec.draws(), 0);
}

TEST_F(AmOffice, StammtischWithoutTavernAnswersNoopTwoThirdsOfTheTime)
{
    Spieler& s = amw_Person(4);
    int noops = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // Repeats the three draws the planner makes when the town has no tavern. Only the last one
        // decides, but the two before it must be made to reach it.
        rnd_Seed(seed);
        rnd_Int(16);
        rnd_Int(256);
        const bool expected = rnd_Float() > 0.33f;
        rnd_Seed(seed);
        AmParamBlock b1{}, b2{};
        const int got = am_PlanStammtisch(0, &s, 0, &b1, &b2);
        EXPECT_EQ(got == 53, expected) << "seed " << seed;
        noops += got == 53 ? 1 : 0;
        if (got == 53) {
            EXPECT_EQ(uint32_t(b1.b), 0x6E6F6F70u);
        }
    }
    // With a chance of 0.67, about 201 of the 300 seeds should give this answer.
    EXPECT_GT(noops, 170);
    EXPECT_LT(noops, 230);
    // Any answer blocks the method until the flag is cleared.
    AmParamBlock b1 = amw_Block(AM_K_NONE, -1, int32_t(0x6E6F6F70u)), b2{};
    // The act is run on a block built by hand, so the check does not depend on which seed the loop
    // ended with.
    EXPECT_EQ(am_ActStammtisch(&s, &b1, &b2), 53);
    aif_Settle();
    EXPECT_NE(s.stateFlags & AM_STAMMTISCH_DONE, 0u);
    // Without the flag about two in three of these seeds would answer 53; 0 for each of the 20
    // shows that the flag goes before chance.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        rnd_Seed(seed);
        EXPECT_EQ(am_PlanStammtisch(0, &s, 0, &b1, &b2), 0);
    }
}

TEST_F(AmOffice, StammtischJoinsAFreeSeat)
{
    Spieler& owner = amw_Person(4);
    GebaeudeInst* tavern = amw_Building(AMW_TAVERN, owner.index);
    ObjektInst* table = gm_NewObjekt(tavern->id, AMW_TABLE, 1);
    // A value of -1 marks these fields as unused. They are addressed by byte offset, and 41 and 45
    // are not multiples of four, hence the accessor. The join below writes the person's id at
    // offset 28.
    for (int ofs : {28, 32, 41, 45})
        gm_SetI32(table, ofs, -1);
    Spieler& s = amw_Person(4);
    int joined = 0;
    // Joining depends on the draws, so seeds are tried until the first success; after that the
    // person's flag would block further plans anyway.
    for (uint32_t seed = 1; seed <= 100 && !joined; ++seed) {
        rnd_Seed(seed);
        AmParamBlock b1{}, b2{};
        // The number 53 is also returned for the answer that does nothing, so the marker in b1.b
        // has to be checked as well.
        if (am_PlanStammtisch(0, &s, 0, &b1, &b2) == 53 && uint32_t(b1.b) == 0x6A6F696Eu) {
            joined = 1;
            EXPECT_EQ(+b1.a, int32_t(+tavern->id));
            EXPECT_EQ(+b2.a, +owner.id);
            aif_Record(true);
            EXPECT_EQ(am_ActStammtisch(&s, &b1, &b2), 53);
            aif_Settle();
        }
    }
    // Without this the test would pass if no seed ever led to a join, because the checks inside
    // the loop would be skipped.
    ASSERT_EQ(joined, 1);
    EXPECT_EQ(gm_GetI32(table, 28), +s.id);
    EXPECT_NE(s.stateFlags & AM_STAMMTISCH_DONE, 0u);
}

TEST_F(AmOffice, GuildPricesNeedTwoLines)
{
    // Allows level 1 only, so a refusal here is due to the missing price line and not to the right
    // to act.
    am_OfficeHooks.canGuildAction = [](int level, const Spieler*) { return level == 1 ? 1 : 0; };
    Spieler& master = amw_Person(4);
    master.guildOffice = 30;
    AmParamBlock b1{}, b2{};
    EXPECT_EQ(am_PlanZunftPreismanipulation(0, &master, 0, &b1, &b2), 0) << "no line";
    // A negative answer is nonzero and would count as true in a plain condition; the planners must
    // not take it for permission.
    am_OfficeHooks.canGuildAction = [](int, const Spieler*) { return -2; };
    EXPECT_EQ(am_PlanZunftPreismanipulation(0, &master, 0, &b1, &b2), 0);
    EXPECT_EQ(am_PlanZunftAufruhr(0, &master, 0, &b1, &b2), 0);
    EXPECT_EQ(am_PlanZunftLevel3(0, &master, 0, &b1, &b2), 0);
}

TEST_F(AmOffice, CouncilOrdersDrawTheirSwapsAndFindTheLevel)
{
    static std::vector<int32_t> s_holders;
    // Only council 2 has holders. The hook writes as many entries as s_holders contains, with no
    // limit passed in, so the list must stay small; it never exceeds three here.
    ai_PolHooks.heldOffices = [](int council, int, AiHeldOffice* out) {
        if (council != 2)
            return 0;
        for (size_t i = 0; i < s_holders.size(); ++i)
            out[i] = AiHeldOffice{s_holders[i], 20};
        return int(s_holders.size());
    };
    Spieler& p = amw_Person(4);
    // The list is static and would keep its ids if the test were run again in the same process.
    s_holders.clear();
    for (int i = 0; i < 3; ++i)
        s_holders.push_back(amw_Person(4).id);
    DrawRecord rec;
    EXPECT_EQ(am_FindDislikedCouncilLevel(&p), 2) << "favour 50 lies below 66";
    EXPECT_EQ(rec.draws(), 24) << "six rounds of four draws";
    // A second record counts from zero, so the draws of the first search are not included.
    DrawRecord rec2;
    EXPECT_EQ(am_FindAgreeingCouncilLevel(&p), 2) << "they favour each other above 33";
    EXPECT_EQ(rec2.draws(), 24);
    s_holders.pop_back();
    EXPECT_EQ(am_FindDislikedCouncilLevel(&p), 0) << "two held offices are too few";
    // The guild offices 31 and 33 ask the agreeing level, 32 the disliked one.
    am_OfficeHooks.canGuildAction = [](int level, const Spieler*) { return level == 3 ? 1 : 0; };
    // Back to three holders, the number at which a search finds the council again.
    s_holders.push_back(amw_Person(4).id);
    // Both searches answer council 2 in this town, so the three offices give the same block
    // although they ask different questions.
    for (int office : {31, 32, 33}) {
        p.guildOffice = uint8_t(office);
        AmParamBlock b1{}, b2{};
        ASSERT_EQ(am_PlanZunftLevel3(0, &p, 0, &b1, &b2), 56);
        EXPECT_EQ(+b1.kind, 22);
        EXPECT_EQ(+b1.a, 2);
        EXPECT_EQ(+b1.d, 4);
    }
}

}  // namespace am_office
