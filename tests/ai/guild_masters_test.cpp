// The guild masters chosen by wealth among the owners of the guild's buildings, the
// town's guild halls, the hall test of the taxes, and the guild actions' fee, failure
// marks and the offices' total pay.
#include <gtest/gtest.h>

#include <cstring>

#include "base/random.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "politics/amt_guild.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_tables.h"
#include "politics/core/pol_core_install.h"
#include "politics/offices/amt_guildmasters.h"
#include "tests/ai/ai_fixture.h"
#include "tests/ai/am_world.h"
#include "tests/support/command_layer.h"
#include "world/cm_events.h"
#include "world/cm_law.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace guild_masters {

// Prototypes given a guild's category for the test.
constexpr int kShop = 66, kShop2 = 67, kHall31 = 68;

// Sets up a town with persons of chosen trade and cash, gives them buildings of a guild's
// category, runs the guild computation and checks who holds the office. The helpers write the
// global seat, building and prototype tables directly. The computation itself sends commands, so a
// test must call aif_Settle before it reads a seat or a person's guildOffice.
class GuildMasters : public AmWorld {
protected:
    void SetUp() override
    {
        AmWorld::SetUp();
        pol_InstallCore();
        amt_Init();
        // Takes away what set-up logged, so that the check for the missing plot's message answers
        // for the test's own calls.
        cmt_TakeLog();
    }
    // A person of the trade code with cash.
    Spieler& owner(int code, int32_t cash)
    {
        Spieler& s = amw_Person(4, cash);
        s.beruf = uint8_t(code);
        return s;
    }
    // A building of the category; the town's own of that category are left ownerless.
    GebaeudeInst* shop(int category, const Spieler& s, int prot = kShop)
    {
        // The category sits on the prototype, so it changes for every building of that prototype
        // at once. A test that needs two categories side by side must pass kShop2 for the second.
        lpGebaeudePROT[prot].kategorie = uint8_t(category);
        // Buildings of kShop and kShop2 are skipped, so the owners given by earlier calls in the
        // same test are kept.
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
            GebaeudeInst& g = lpGebaeudeINST[i];
            if (g.prot && g.prot != kShop && g.prot != kShop2 && lpGebaeudePROT[g.prot].kategorie == category)
                g.besitzer = GM_NO_SPIELER;
        }
        // A building stores its owner's index, whereas a seat stores its holder's id.
        return amw_Building(prot, s.index);
    }
    // Gives the highest row whose seat has this type, or -1. The callers use the result as an
    // index unchecked, so the type must exist in the table.
    int seat(int type)
    {
        for (int r = AMT_SEATS - 1; r >= 0; --r)
            if (amt_Aemter[r].type == type)
                return r;
        return -1;
    }
    int32_t holder(int type) { return amt_Aemter[seat(type)].holder; }
    // Writes both sides of an appointment without a command: the seat's holder and state, and the
    // person's own mark. The two must agree, as they do after a real appointment.
    void hold(int type, Spieler& s)
    {
        amt_Aemter[seat(type)].holder = s.id;
        amt_Aemter[seat(type)].state = AMT_HELD;
        s.guildOffice = uint8_t(type);
    }
    // The guild of office 34 (category 7, codes 13..18) without a hall.
    void run34()
    {
        amt_CalcZunftmeister34();
        aif_Settle();
    }
    // Counts the recorded office commands, so recording has to be switched on before the step that
    // is examined.
    int officeCommands() { return int(aif_Commands(CM_SET_AMT).size()); }
};

// The threshold of three counts the guild's buildings over all owners. When the master is
// appointed, one building is a's and two are b's.
TEST_F(GuildMasters, FewerThanThreeBuildingsMakeNoMaster)
{
    Spieler& a = owner(13, 5000);
    Spieler& b = owner(14, 9000);
    shop(7, a);
    shop(7, b);
    run34();
    EXPECT_EQ(holder(34), -1) << "two buildings only";
    shop(7, b);
    run34();
    EXPECT_EQ(holder(34), b.id) << "three buildings: the richer owner";
    EXPECT_EQ(b.guildOffice, 34);
}

// A challenger needs more wealth than the holder: 5000 against 5000 changes nothing, 5001 takes
// the office. The outsider's 90000 never counts because code 40 lies outside 13..18, yet his
// building is needed to reach three.
TEST_F(GuildMasters, OnlyAStrictlyRicherCandidateReplacesTheHolder)
{
    Spieler& a = owner(13, 5000);
    Spieler& b = owner(14, 5000);
    Spieler& outside = owner(40, 90000);   // another trade owns a building too
    shop(7, a);
    shop(7, b);
    shop(7, outside);
    hold(34, a);
    aif_Record(true);
    run34();
    EXPECT_EQ(officeCommands(), 0) << "equal wealth: the holder stays, nothing is sent";
    EXPECT_EQ(holder(34), a.id);
    aif_SetCash(b, 5001);
    run34();
    EXPECT_EQ(holder(34), b.id);
    EXPECT_EQ(a.guildOffice, 0) << "the executor moves the mark";
}

// Categories 4 and 16 form one pool: two buildings of the first and one of the second reach the
// threshold together. The richest owner wins, and his trade code decides between office 28 and
// office 29.
TEST_F(GuildMasters, TheTwoOfficesOfOneGuildFollowTheWinnersTrade)
{
    Spieler& smith = owner(3, 5000);       // codes 1..6: office 28
    Spieler& other = owner(42, 20000);     // codes 40..45: office 29
    shop(4, smith);
    shop(4, smith);
    shop(16, other, kShop2);
    hold(28, smith);
    aif_Settle();
    amt_CalcZunftmeister28();
    aif_Settle();
    EXPECT_EQ(holder(29), other.id) << "the winner takes the office of his own code";
    EXPECT_EQ(holder(28), -1) << "another trade: the other office is emptied";
    // A seat emptied this way keeps its state, so the vacancy shows only in the holder being -1.
    EXPECT_EQ(amt_Aemter[seat(28)].state, AMT_HELD);

    // The same trade: the office of the winner's code, the holder's lost.
    Spieler& second = owner(44, 50000);
    shop(16, second, kShop2);
    amt_CalcZunftmeister28();
    aif_Settle();
    EXPECT_EQ(holder(29), second.id);
    EXPECT_EQ(other.guildOffice, 0);
}

TEST_F(GuildMasters, AMasterWhoChangedHisTradeIsReplacedInTheSameRoundStart)
{
    Spieler& a = owner(13, 9000);
    Spieler& b = owner(15, 5000);
    // The first building goes to a, the other two to b.
    for (int i = 0; i < 3; ++i)
        shop(7, i ? b : a);
    hold(34, a);
    aif_Settle();
    a.beruf = 40;
    // One call has to do both: drop a, who is richer but no longer of codes 13..18, and appoint b.
    amt_CheckZunftmeister();
    aif_Settle();
    EXPECT_EQ(holder(34), b.id);
    EXPECT_EQ(a.guildOffice, 0);
}

TEST_F(GuildMasters, AMissingHallIsBuiltOnAFreePlotOrReported)
{
    // Office 31: category 18 workshops, codes 46..51, hall category 24 (prototype 59).
    Spieler& a = owner(46, 9000);
    for (int i = 0; i < 3; ++i)
        shop(18, a);
    aif_Record(true);
    amt_calc_zuenfte(31);
    aif_Settle();
    EXPECT_TRUE(cmt_LogHas("amt_calc_zuenfte(): could not find a free place...")) << "no plot";
    EXPECT_EQ(holder(31), -1);
    EXPECT_TRUE(aif_AllAttached(CM_CREATE_HE).empty());

    amw_Plots(true);
    amt_calc_zuenfte(31);
    aif_Settle();
    ASSERT_EQ(aif_AllAttached(CM_CREATE_HE).size(), 1u);
    HeRequest r{};
    he_UnpackRequest(aif_AllAttached(CM_CREATE_HE)[0].data(), &r);
    int32_t words[3];
    // The request's data are raw bytes, so the words are copied out; the second one is the
    // prototype to build.
    std::memcpy(words, r.data, 12);
    EXPECT_EQ(r.type, 13);
    EXPECT_EQ(words[1], 59);
    // The star is an ordinary character to strstr, so the text must hold it literally.
    EXPECT_NE(std::strstr(reinterpret_cast<const char*>(r.data + 36), "gebaeude/*gb_"), nullptr);
    EXPECT_EQ(holder(31), -1) << "no master in the round the hall is ordered";

    // The hall stands: the master is appointed; locked, nothing.
    lpGebaeudePROT[kHall31].kategorie = 24;
    GebaeudeInst* hall = amw_Building(kHall31, 0xFFFF);
    // With bit 0x2 set the hall counts as missing, both for the appointment and for
    // amt_HasZunfthaus.
    hall->flags = 0x2;
    amt_calc_zuenfte(31);
    aif_Settle();
    EXPECT_EQ(holder(31), -1) << "a locked hall";
    EXPECT_FALSE(amt_HasZunfthaus(1));
    hall->flags = 0;
    EXPECT_TRUE(amt_HasZunfthaus(1)) << "line 1 has the hall of category 24";
    amt_calc_zuenfte(31);
    aif_Settle();
    EXPECT_EQ(holder(31), a.id);
}

// Hall, three workshops and a wealthy owner are all present, and the first hall test succeeds.
// Only the event of type 128 can therefore explain the later refusals.
TEST_F(GuildMasters, WhileTheGuildsAreSuspendedNoHallIsPlacedAndTheHallTestSaysNo)
{
    Spieler& a = owner(34, 9000);
    for (int i = 0; i < 3; ++i)
        shop(14, a);
    amw_Building(AMW_GUILD_HALL, 0xFFFF);   // category 23: office 30's hall, line 5
    EXPECT_TRUE(amt_HasZunfthaus(5));
    EXPECT_FALSE(amt_HasZunfthaus(4)) << "a line without a hall";
    he_RegisterType(128, [](HeEvent*) {}, [](HeEvent*) {});
    amw_Event(128, &a, 0, 0);
    aif_Record(true);
    EXPECT_FALSE(amt_HasZunfthaus(5));
    amt_CheckZunftmeister();
    aif_Settle();
    EXPECT_EQ(holder(30), -1);
    EXPECT_EQ(officeCommands(), 0) << "the hall test and the suspended round send nothing";
    // The events go first, so that none of type 128 is left in the pool once its handlers are
    // removed.
    he_FreeAll();
    he_RegisterType(128, nullptr, nullptr);
}

using GuildActions = GuildMasters;

// The return value 1 says only that the command was sent. The fee of 500 against 100 in cash is
// refused when the command executes, so cash, action points and the used mark must all be
// unchanged after aif_Settle.
TEST_F(GuildActions, AFeeThePlayerCannotPayDoesNothing)
{
    Spieler& p = owner(34, 100);
    p.guildOffice = 30;
    gm_SetI32(&p, SP_AKTIONSPUNKTE, 20);
    Spieler& boss = owner(13, 0);
    GebaeudeInst* g = shop(7, boss);
    Spieler& w = amw_Person(4, 0);
    w.hArbeit = gm_HandleOfGebaeude(g);
    const AmGuildAction a{2, g->id, 500};
    ASSERT_EQ(amt_ExecGebaeudeAktion(&p, &a), 1) << "sent";
    aif_Settle();
    EXPECT_EQ(amw_CashOf(p), 100);
    EXPECT_EQ(amw_CashOf(w), 0) << "the worker gets nothing";
    EXPECT_EQ(gm_GetI32(&p, SP_AKTIONSPUNKTE), 20);
    EXPECT_EQ(p.stateFlags & AMT_GUILD_USED2, 0u);

    // This machine's player waits for the group and hears it was refused.
    p.art = 6;
    AktSpieler = p.index;
    EXPECT_EQ(amt_ExecGebaeudeAktion(&p, &a), 0);
    // AktSpieler is global and would otherwise still name this person in later tests.
    AktSpieler = GM_NO_SPIELER;
}

TEST_F(GuildActions, ALevelThreeFailureSpendsAndMarksOnly)
{
    Spieler& p = owner(34, 100);
    p.guildOffice = 30;
    gm_SetI32(&p, SP_AKTIONSPUNKTE, 20);
    Spieler& t = owner(13, 0);
    const int r = 0;   // a council-1 seat
    amt_Aemter[r].holder = t.id;
    amt_Aemter[r].state = AMT_HELD;
    const AmGuildAction a{1, t.id, 0};
    // Looks for a seed whose first draw is at most 0.3, then seeds again so that the skill check
    // receives that same draw. Nothing may draw from the generator between here and the check.
    for (uint32_t seed = 1;; ++seed) {
        rnd_Seed(seed);
        if (rnd_Float() <= 0.3f) {
            rnd_Seed(seed);
            break;
        }
    }
    EXPECT_EQ(amt_SkillCheck(&p, &a), -1);
    aif_Settle();
    EXPECT_EQ(amt_Aemter[r].holder, t.id);
    EXPECT_EQ(amt_Aemter[r].state, AMT_HELD);
    // The failed attempt still costs 8 of the 20 points.
    EXPECT_EQ(gm_GetI32(&p, SP_AKTIONSPUNKTE), 12);
    EXPECT_TRUE(p.stateFlags & AMT_GUILD_USED3);
}

TEST_F(GuildActions, TotalPayAndTheCouncilsRelations)
{
    Spieler& a = owner(13, 0);
    // The law changes by request, so it reads 4 only after aif_Settle.
    gs_RequestSetGesetz(a.id, 15, 4);
    aif_Settle();
    ASSERT_EQ(gs_GetGesetz(15), 4);
    amt_Aemter[seat(1)].holder = a.id;
    EXPECT_EQ(amt_SumGehaelter(), 14400) << "500 x 32 x 0.9";

    Spieler& b = owner(13, 0);
    const int other = seat(2);   // council 1 as well
    amt_Aemter[other].holder = b.id;
    const int32_t before = gm_GetRelation(a.index, b.index);
    // Neither person sits in council 7, so the same call that works for council 1 below must leave
    // their relation alone.
    amt_ChangeRatsBeziehung(&a, 7, 10);
    aif_Settle();
    EXPECT_EQ(gm_GetRelation(a.index, b.index), before) << "council 7 changes nothing";
    amt_ChangeRatsBeziehung(&a, 1, 10);
    aif_Settle();
    EXPECT_GT(gm_GetRelation(a.index, b.index), before);
}

}  // namespace guild_masters
