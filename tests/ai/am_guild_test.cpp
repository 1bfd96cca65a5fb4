// The guild masters' office actions as the offices carry them out for the guild
// methods: the gates of the three levels, the incited workers and the level-3 action,
// each spending its points and setting its mark by command.
#include <gtest/gtest.h>

#include "ai/am_office_hooks.h"
#include "base/random.h"
#include "politics/amt_guild.h"
#include "politics/core/amt_table.h"
#include "tests/ai/ai_acts_lockstep.h"
#include "tests/ai/ai_fixture.h"
#include "tests/ai/am_world.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_markt.h"
#include "world/gm_storage.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace am_guild {

// Runs the guild masters' three actions in a small test town and checks their answers, the points
// they cost and the marks they leave. The tests make a master with master(), call the politics
// functions directly and, where an action sends commands, let aif_Settle carry them out before
// cash, points or relations are read. Across the tests level 1 costs 3 points, level 2 costs 5 and
// level 3 costs 8. At the end two of the actions are repeated in a lockstep game, where guildTown
// builds the town and act plays the acting machine.
class AmGuild : public AmWorld {
protected:
    // A call makes a further person of kind 4 and leaves earlier masters in place, so a test can
    // begin again with full points and cash by asking for a new one.
    Spieler& master(int office, int32_t points, int32_t cash = 100000)
    {
        Spieler& s = amw_Person(4, cash);
        s.guildOffice = uint8_t(office);
        gm_SetI32(&s, SP_AKTIONSPUNKTE, points);
        return s;
    }
    // The level is written to the prototype, so it holds for the halls of that prototype until the
    // next call.
    void hallLevel(int level) { lpGebaeudePROT[AMW_GUILD_HALL].stufe = uint8_t(level); }
    // Seeds the generator so that its next rnd_Float is above 0.3 (or not).
    void nextDraw(bool above)
    {
        // The search starts at 1 each time, so a run finds the same seed as the run before.
        for (uint32_t seed = 1;; ++seed) {
            rnd_Seed(seed);
            if ((rnd_Float() > 0.3f) == above) {
                // The trial draw has already used up the wanted value; seeding again makes it the
                // next one to be drawn.
                rnd_Seed(seed);
                return;
            }
        }
    }
};

TEST_F(AmGuild, GatesOfTheThreeLevels)
{
    GebaeudeInst* hall = amw_Building(AMW_GUILD_HALL, town.stadt);
    // An answer of 1 means the gate is open, 0 that the person or hall does not give access, -1
    // that the level is used and -2 that points are short. With 4 points level 1 (3 points) still
    // opens, but levels 2 and 3 (5 and 8) do not; with 7 points level 2 opens too.
    struct Case {
        const char* what;
        int office, points, hallLevel;
        uint32_t used;
        bool closed;
        int level1, level2, level3;
    } cases[] = {
        {"no guild office", 0, 20, 3, 0, false, 0, 0, 0},
        {"a hall of level 1", 30, 20, 1, 0, false, 1, 0, 0},
        {"a hall of level 2", 30, 20, 2, 0, false, 1, 1, 0},
        {"a hall of level 3", 30, 20, 3, 0, false, 1, 1, 1},
        {"a closed hall", 30, 20, 3, 0, true, 1, 0, 0},
        {"no hall of office 31's guild", 31, 20, 3, 0, false, 1, 0, 0},
        {"4 points", 30, 4, 3, 0, false, 1, -2, -2},
        {"7 points", 30, 7, 3, 0, false, 1, 1, -2},
        {"levels 1 and 3 used", 30, 20, 3, AMT_GUILD_USED1 | AMT_GUILD_USED3, false, -1, 1, -1},
    };
    for (const Case& c : cases) {
        Spieler& p = master(c.office, c.points);
        p.stateFlags = c.used;
        hallLevel(c.hallLevel);
        // One hall serves all the cases, so its flags are written in the open cases as well;
        // otherwise a closed hall would stay closed for the rows after it.
        hall->flags = c.closed ? 0x2 : 0;
        EXPECT_EQ(amt_CanZunftAktion1(&p), c.level1) << c.what;
        EXPECT_EQ(amt_CanZunftAktion2(&p), c.level2) << c.what;
        EXPECT_EQ(amt_CanZunftAktion3(&p), c.level3) << c.what;
    }
}

TEST_F(AmGuild, IncitedWorkersTurnOnTheirMasterAndShareTheFee)
{
    Spieler& p = master(30, 20, 10000);
    Spieler& owner = amw_Person(4, 0);
    GebaeudeInst* shop = amw_Building(AMW_WORKSHOP, owner.index);
    Spieler& a = amw_Person(4, 0);
    Spieler& b = amw_Person(4, 0);
    a.hArbeit = b.hArbeit = gm_HandleOfGebaeude(shop);

    // The action holds its kind, its target and a value, here the building's identifier and the
    // fee. This one and the next are refused without cost, which the totals further down confirm,
    // since they allow for one action only.
    const AmGuildAction own{2, amw_Building(AMW_WORKSHOP, p.index)->id, 500};
    EXPECT_EQ(amt_ExecGebaeudeAktion(&p, &own), 0) << "his own building";
    const AmGuildAction kind{3, shop->id, 500};
    EXPECT_EQ(amt_ExecGebaeudeAktion(&p, &kind), 0) << "not a building action";
    const AmGuildAction action{2, shop->id, 500};
    const int32_t before = gm_GetRelation(owner.index, a.index);
    ASSERT_EQ(amt_ExecGebaeudeAktion(&p, &action), 1);
    aif_Settle();
    // The fee of 500 is split between the two workers, 250 each, and each of them receives a
    // further 32 that does not come out of the master's cash.
    EXPECT_EQ(amw_CashOf(p), 10000 - 500);
    EXPECT_EQ(amw_CashOf(a), 250 + 32);
    EXPECT_EQ(amw_CashOf(b), 250 + 32);
    EXPECT_LT(gm_GetRelation(owner.index, a.index), before) << "the worker turns on his master";
    EXPECT_EQ(gm_GetI32(&p, SP_AKTIONSPUNKTE), 15);
    EXPECT_TRUE(p.stateFlags & AMT_GUILD_USED2);

    // No workers: the fee is still paid and the points spent.
    Spieler& q = master(30, 20, 10000);
    // The workers are taken out of the shop, so nobody is left to share the fee. The new master
    // starts from 20 points, which makes 15 the expected rest again.
    a.hArbeit = b.hArbeit = 0;
    ASSERT_EQ(amt_ExecGebaeudeAktion(&q, &action), 1);
    aif_Settle();
    EXPECT_EQ(amw_CashOf(q), 10000 - 500);
    EXPECT_EQ(gm_GetI32(&q, SP_AKTIONSPUNKTE), 15);
}

TEST_F(AmGuild, ARefusedPriceChangeSpendsNothing)
{
    Spieler& p = master(30, 20);
    struct Case {
        const char* what;
        AmGuildAction action;
    } cases[] = {
        {"not a price change", {2, 1, 1}},
        {"direction 0", {3, 1, 0}},
        {"line 8", {3, 8, 1}},
        {"the first good without a market row", {3, 1, 1}},
    };
    // The workshop line itself is made valid, so that the last case can be refused only because
    // the market has no row for its goods.
    lpGebaeudePROT[41].kategorie = uint8_t(gm_BerufToGebaeude(1));
    lpGebaeudePROT[41].stufe = 9;
    amw_Building(41, town.stadt);
    for (MarktZeile& z : Maerkte[eval_CurrentMarket()].zeile)
        z = MarktZeile{};
    for (const Case& c : cases) {
        // The call takes a changeable action and may write the chosen goods into it, so each case
        // passes a copy.
        AmGuildAction a = c.action;
        EXPECT_EQ(amt_ExecAmtAktion(&p, &a), 0) << c.what;
        aif_Settle();
        EXPECT_EQ(gm_GetI32(&p, SP_AKTIONSPUNKTE), 20) << c.what;
        EXPECT_EQ(p.stateFlags & AMT_GUILD_USED1, 0u) << c.what;
    }
}

TEST_F(AmGuild, APriceRiseMovesTwoOfTheLinesGoods)
{
    Spieler& p = master(30, 20);
    lpGebaeudePROT[41].kategorie = uint8_t(gm_BerufToGebaeude(1));
    lpGebaeudePROT[41].stufe = 9;   // the line's highest level
    amw_Building(41, town.stadt);
    const int market = eval_CurrentMarket();
    for (MarktZeile& z : Maerkte[market].zeile)
        z = MarktZeile{};
    const uint16_t goods[3] = {468, 341, 342};
    for (int i = 0; i < 3; ++i) {
        MarktZeile& z = Maerkte[market].zeile[i];
        z.ware = goods[i];
        z.aktiv = 1;
        z.ziel = 10.0f;
        z.basis = 10.0f;
    }
    AmGuildAction a{3, 1, 1};
    // The answer is 0 here although the change goes through, the same as for a refusal. Only the
    // points, the mark and the written-back goods tell the two apart.
    EXPECT_EQ(amt_ExecAmtAktion(&p, &a), 0);
    aif_Settle();
    int raised = 0;
    for (int i = 0; i < 3; ++i) {
        const MarktZeile& z = Maerkte[market].zeile[i];
        const float basis = z.basis;
        // The exact comparison works because an untouched row still holds the very value stored
        // above.
        if (basis == 10.0f)
            continue;
        ++raised;
        EXPECT_TRUE(z.ware == a.target || z.ware == a.value) << "the changed goods are written back";
        EXPECT_GE(basis, 12.0f) << "at least 1.2 times the reference";
        // The rise is bounded by the master's attribute 2: at 0.5, for example, the factor could
        // reach 1.2 + 0.4 = 1.6 and the new base 16. The 0.01 allows for rounding.
        EXPECT_LE(basis, 10.0f * (1.2f + 0.8f * gm_GetAttribut(&p, 2)) + 0.01f);
    }
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(gm_GetI32(&p, SP_AKTIONSPUNKTE), 17);
    EXPECT_TRUE(p.stateFlags & AMT_GUILD_USED1);
}

TEST_F(AmGuild, LevelThreeAgainstACouncilSucceedsOrFailsAndAlwaysSpends)
{
    Spieler& p = master(32, 20);
    Spieler& h1 = amw_Person(4);
    Spieler& h2 = amw_Person(4);
    amt_Init();
    int seats = 0;
    for (Amt& a : amt_Aemter) {
        AmtTyp row{};
        if (seats < 2 && amt_GetAmtTyp(a.type, &row) && row.council == 1) {
            // The first matching seat goes to h1, because seats is still 0 when it is tested, and
            // the second to h2. Both belong to council 1, the target used below.
            a.holder = (seats++ ? h2 : h1).id;
            a.state = AMT_HELD;
        }
    }
    ASSERT_EQ(seats, 2);
    const AmGuildAction person{1, h1.id, 0};
    EXPECT_EQ(amt_SkillCheck(&p, &person), 0) << "office 32 acts on a council, not a person";
    const AmGuildAction outside{4, 7, 0};
    EXPECT_EQ(amt_SkillCheck(&p, &outside), 0);
    aif_Settle();
    EXPECT_EQ(gm_GetI32(&p, SP_AKTIONSPUNKTE), 20) << "a refusal spends nothing";

    const AmGuildAction council{4, 1, 0};
    const int32_t toH1 = gm_GetRelation(p.index, h1.index), toH2 = gm_GetRelation(p.index, h2.index);
    // The generator is set directly before the call, since any other draw in between would take
    // the value that decides between success and failure.
    nextDraw(false);
    ASSERT_EQ(amt_SkillCheck(&p, &council), -1);
    aif_Settle();
    EXPECT_EQ(gm_GetRelation(p.index, h1.index), toH1) << "a failure changes no relation";
    EXPECT_EQ(gm_GetI32(&p, SP_AKTIONSPUNKTE), 12);
    EXPECT_TRUE(p.stateFlags & AMT_GUILD_USED3);

    nextDraw(true);
    // The mark of the failed attempt is not cleared, yet the action runs again: amt_SkillCheck
    // does not look at it, and amt_CanZunftAktion3 is the place where a used level is turned away.
    // The second attempt costs 8 points as well, 12 - 8 = 4.
    ASSERT_EQ(amt_SkillCheck(&p, &council), 1);
    aif_Settle();
    EXPECT_GT(gm_GetRelation(p.index, h1.index), toH1);
    EXPECT_GT(gm_GetRelation(p.index, h2.index), toH2);
    EXPECT_EQ(gm_GetI32(&p, SP_AKTIONSPUNKTE), 4);
}

// ---- Two machines ------------------------------------------------------------------------

struct Cast {
    // Identifiers instead of pointers, so that act can look the records up again in whichever
    // process it runs.
    int32_t master, shop;
} s_cast;

// The master's 20 points cover both actions that act performs, 5 for the workers and 8 for the
// council.
std::vector<int32_t> guildTown()
{
    std::vector<int32_t> players = aif_LockstepTown();
    gm_OpenStorage();
    Spieler& m = amw_Person(4, 100000);
    m.guildOffice = 32;
    gm_SetI32(&m, SP_AKTIONSPUNKTE, 20);
    Spieler& owner = amw_Person(4, 0);
    GebaeudeInst* shop = gm_NewGebaeude(21, owner.index);
    shop->nutzer = owner.index;
    for (int i = 0; i < 2; ++i)
        amw_Person(4, 0).hArbeit = gm_HandleOfGebaeude(shop);
    s_cast = Cast{m.id, shop->id};
    return players;
}

// Machine 0 alone incites the workers and acts against a council, once.
void act(int machine)
{
    // Calls for other machines return before the counter moves. Because it is static and passes 20
    // only once, the actions happen once in a process.
    static int steps = 0;
    if (machine != 0 || ++steps != 20)
        return;
    Spieler* m = gm_GetSpieler(s_cast.master);
    const AmGuildAction incite{2, s_cast.shop, 500};
    amt_ExecGebaeudeAktion(m, &incite);
    const AmGuildAction council{4, 1, 0};
    amt_SkillCheck(m, &council);
}

TEST(AmGuildLockstep, TheActingMachinesCommandsLeaveEveryMachineAlike)
{
    aif_ExpectActsAgree(guildTown, act);
}

}  // namespace am_guild
