// Every act of the betterment methods given blocks of the wrong kinds, and given
// blocks whose things are gone between plan and act: it answers 0 and sends nothing.
#include <gtest/gtest.h>

#include "ai/am_methods.h"
#include "ai/am_support.h"
#include "tests/ai/am_world.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_persons_hooks.h"
#include "base/random.h"

namespace am_bad_input {

// The arguments are the requester (0 at the top level), the person, a sub value and the two blocks
// a plan fills for its act; the answer 0 means no plan.
typedef int (*Plan)(int, Spieler*, int, AmParamBlock*, AmParamBlock*);
// Run by PlansSendNothing without names, so a failure tells only how many commands were sent and
// the type of the first. A new method belongs here and in kActs; am_PlanApsSparen is the one entry
// that has no act there.
const Plan kPlans[] = {
    am_PlanBildung, am_PlanBildungBeruf, am_PlanMedicus, am_PlanBuergerrecht, am_PlanApsSparen,
    am_PlanChangeProfession, am_PlanBerufsausbildung, am_PlanStudium, am_PlanObjektKaufen,
    am_PlanObjektKaufenMarkt, am_PlanRaumKaufen, am_PlanRepairBuilding, am_PlanWohnsitzKaufen,
    am_PlanWohnsitzBauen, am_PlanWohnsitzUpgraden, am_PlanBetriebBauen, am_PlanBetriebUpgraden,
    am_PlanKreditNehmen, am_PlanBuergermeister, am_PlanBaumeister, am_PlanBuergermeisterUpgrade,
    am_PlanBuergermeisterRathaus, am_PlanUpgradeZunft, am_PlanBuergermeisterKerker, am_PlanAmtsbewerbung,
    am_PlanUseAmt, am_PlanUsePrivs, am_PlanStammtisch, am_PlanZunftPreismanipulation, am_PlanZunftAufruhr,
    am_PlanZunftLevel3,
};

typedef int (*Act)(Spieler*, AmParamBlock*, AmParamBlock*);
struct Named {
    const char* name;
    Act act;
};

const Named kActs[] = {
    {"Bildung", am_ActBildung}, {"BildungBeruf", am_ActBildungBeruf}, {"Medicus", am_ActMedicus},
    {"Buergerrecht", am_ActBuergerrecht}, {"ChangeProfession", am_ActChangeProfession},
    {"Berufsausbildung", am_ActBerufsausbildung}, {"Studium", am_ActStudium},
    {"ObjektKaufen", am_ActObjektKaufen}, {"ObjektKaufenMarkt", am_ActObjektKaufenMarkt},
    {"RaumKaufen", am_ActRaumKaufen}, {"RepairBuilding", am_ActRepairBuilding},
    {"WohnsitzKaufen", am_ActWohnsitzKaufen}, {"WohnsitzBauen", am_ActWohnsitzBauen},
    {"WohnsitzUpgraden", am_ActWohnsitzUpgraden}, {"BetriebBauen", am_ActBetriebBauen},
    {"BetriebUpgraden", am_ActBetriebUpgraden}, {"KreditNehmen", am_ActKreditNehmen},
    {"Buergermeister", am_ActBuergermeister}, {"Baumeister", am_ActBaumeister},
    {"BuergermeisterUpgrade", am_ActBuergermeisterUpgrade}, {"BuergermeisterRathaus", am_ActBuergermeisterRathaus},
    {"UpgradeZunft", am_ActUpgradeZunft}, {"BuergermeisterKerker", am_ActBuergermeisterKerker},
    {"Amtsbewerbung", am_ActAmtsbewerbung}, {"UseAmt", am_ActUseAmt}, {"UsePrivs", am_ActUsePrivs},
    {"Stammtisch", am_ActStammtisch}, {"ZunftPreismanipulation", am_ActZunftPreismanipulation},
    {"ZunftAufruhr", am_ActZunftAufruhr}, {"ZunftLevel3", am_ActZunftLevel3},
};

using AmBadInput = AmWorld;

// Planning may only fill blocks; changing the world is left to the act. The set-up gives both
// persons offices, points, money, privileges and worn buildings, so that plans can get further
// than an early refusal.
TEST_F(AmBadInput, PlansSendNothing)
{
    // 2 is the answer for an available privilege, here given for each one asked.
    pol_PersonsHooks.privileg = [](int, int32_t) { return 2; };
    amw_Plots(true);
    Spieler& rival = SpielerTab[town.rivale];
    Spieler& s = amw_Person(4, 200000);
    // The town's rival and a person of kind 4 get the same means, so plans that differ by kind are
    // run both ways.
    for (Spieler* p : {&rival, &s}) {
        p->officeType = 15;
        p->guildOffice = 30;
        p->stand = 1;
        p->stateFlags = AM_MAY_BUY_CITIZENSHIP;
        gm_SetI32(p, SP_AKTIONSPUNKTE, 30);
        aif_SetCash(*p, 200000);
    }
    GebaeudeInst* home = amw_Building(AMW_RESIDENCE, s.index);
    s.hWohnung = gm_HandleOfGebaeude(home);
    home->zustand = 20;
    amw_Building(AMW_WORKSHOP, s.index)->zustand = 40;
    amw_Building(AMW_LODGING, town.stadt)->zustand = 10;
    amw_Building(AMW_WELL, town.stadt)->zustand = 10;
    amw_Building(AMW_BANK, town.stadt);
    // The empty block names nothing, the others ask for one thing of a kind; each plan thus also
    // meets kinds that are not its own.
    const AmParamBlock blocks[] = {amw_Block(0), amw_Block(AM_K_OBJPROT, AMW_PART, 1),
                                   amw_Block(AM_K_GEBPROT, AMW_RESIDENCE + 1, 1), amw_Block(AM_K_TITEL, 2, 1),
                                   amw_Block(AM_K_GELD, 0, 500), amw_Block(AM_K_TALENT, 1)};
    // Recording settles first, so commands from the set-up are not counted.
    aif_Record(true);
    // 8 seeds, 2 persons, 31 plans, 6 blocks, 3 requesters and 3 sub values make 26784 calls.
    for (uint32_t seed = 1; seed <= 8; ++seed)
        for (Spieler* p : {&rival, &s})
            for (const Plan plan : kPlans)
                for (const AmParamBlock& k : blocks)
                    for (int requester : {0, 16, 57})
                        for (int sub : {0, 1, 2}) {
                            // Seeded for each call, so that a plan's draws depend on the seed
                            // alone and not on the plans run before it; a failure stays
                            // reproducible when the list changes.
                            rnd_Seed(seed);
                            // Fresh copies, because a plan writes its choice into the blocks.
                            AmParamBlock b1 = k, b2 = amw_Block(AM_K_GEBAEUDE, home->id, 1);
                            plan(requester, p, sub, &b1, &b2);
                        }
    // Commands are only queued until here, so one settling after the loops catches those of all
    // the calls.
    aif_Settle();
    EXPECT_TRUE(aif_Executed().empty()) << aif_Executed().size() << " commands, the first of type "
                                        << (aif_Executed().empty() ? 0 : aif_Executed()[0]);
}

// 30 acts meet 6 kinds each. An act has to check the kind before it uses the block's ids, and
// refuse without having queued part of its commands.
TEST_F(AmBadInput, WrongKindsAnswerZeroAndSendNothing)
{
    Spieler& s = amw_Person(4, 100000);
    // The offices are given so that lacking one is not what turns him away.
    s.officeType = 15;
    s.guildOffice = 30;
    const uint8_t kinds[] = {0, 3, 6, 9, 99, 255};
    for (const Named& a : kActs) {
        for (uint8_t k : kinds) {
            aif_Record(true);
            // The ids are -1, so that a block taken for the wrong kind finds nothing.
            AmParamBlock b1 = amw_Block(k, -1, 0, -1, 0), b2 = amw_Block(k, -1, 0, -1, 0);
            EXPECT_EQ(a.act(&s, &b1, &b2), 0) << a.name << " kind " << int(k);
            aif_Settle();
            EXPECT_TRUE(aif_Executed().empty()) << a.name << " kind " << int(k);
        }
        AmParamBlock b1{}, b2{};
        // Without a person the act must answer before it reads him.
        EXPECT_EQ(a.act(nullptr, &b1, &b2), 0) << a.name;
    }
}

// Here the kinds are right and the ids are stale, so a check of the kind is not enough: the act
// has to notice that the lookup fails.
TEST_F(AmBadInput, ThingsGoneBetweenPlanAndAct)
{
    Spieler& s = amw_Person(4, 100000);
    s.officeType = 15;
    const int32_t gone = 999999;
    struct Case {
        const char* name;
        Act act;
        AmParamBlock b1, b2;
    };
    // Two rows name the town hall, which exists: one has no offer for it, the other an offer that
    // is gone.
    const Case cases[] = {
        {"Studium", am_ActStudium, amw_Block(AM_K_PERSON, gone), amw_Block(AM_K_TALENT, 1, 0, 0, 2)},
        {"Berufsausbildung", am_ActBerufsausbildung, amw_Block(AM_K_PERSON, gone), amw_Block(AM_K_BERUF, 3)},
        {"WohnsitzKaufen", am_ActWohnsitzKaufen, amw_Block(AM_K_GEBAEUDE, gone, 1), {}},
        {"WohnsitzKaufen without offer", am_ActWohnsitzKaufen, amw_Block(AM_K_GEBAEUDE, amw_TownHall()->id, 1), {}},
        {"BetriebBauen", am_ActBetriebBauen, amw_Block(AM_K_GEBAEUDE, amw_TownHall()->id, 1),
         amw_Block(AM_K_ANGEBOT, gone)},
        {"WohnsitzBauen", am_ActWohnsitzBauen, amw_Block(AM_K_GEBPROT, 5, 1), amw_Block(AM_K_GEBAEUDE, gone, 1)},
        {"ObjektKaufen", am_ActObjektKaufen, amw_Block(AM_K_OBJPROT, AMW_PART, 1), amw_Block(AM_K_PERSON, gone)},
        {"ObjektKaufen guild", am_ActObjektKaufen, amw_Block(AM_K_OBJPROT, AMW_PART, 1, gone, 57),
         amw_Block(AM_K_PERSON, s.id)},
        {"ObjektKaufenMarkt", am_ActObjektKaufenMarkt, amw_Block(AM_K_OBJPROT, AMW_PART, 1),
         amw_Block(AM_K_OBJEKT, gone, 1)},
        {"RaumKaufen", am_ActRaumKaufen, amw_Block(AM_K_OBJPROT, AMW_ROOM, 1), amw_Block(AM_K_GEBAEUDE, gone)},
        {"RepairBuilding", am_ActRepairBuilding, amw_Block(AM_K_GEBAEUDE, gone, 1, 0, 50, 100.0f),
         amw_Block(AM_K_PERSON, s.id)},
        {"KreditNehmen", am_ActKreditNehmen, amw_Block(AM_K_GEBAEUDE, gone, -1), amw_Block(AM_K_KREDIT, 100, 3, 0, 10)},
        {"BuergermeisterRathaus", am_ActBuergermeisterRathaus, amw_Block(AM_K_GEBAEUDE, 37, 1),
         amw_Block(AM_K_GEBAEUDE, gone, 1)},
        {"UpgradeZunft donation", am_ActUpgradeZunft, amw_Block(AM_K_OBJEKT, gone, 0, 0, 1),
         amw_Block(AM_K_GELD, 0, 50)},
        {"UpgradeZunft hall", am_ActUpgradeZunft, amw_Block(AM_K_GEBAEUDE, 25, 1, gone), amw_Block(AM_K_OBJEKT, gone)},
        {"Stammtisch", am_ActStammtisch, amw_Block(AM_K_GEBAEUDE, gone, int32_t(0x6A6F696Eu)), {}},
        {"ZunftAufruhr", am_ActZunftAufruhr, amw_Block(AM_K_GEBAEUDE, gone, 0, 0, 100), {}},
    };
    for (const Case& c : cases) {
        // Started anew for each case, so that a command is charged to the case that sent it.
        aif_Record(true);
        AmParamBlock b1 = c.b1, b2 = c.b2;
        EXPECT_EQ(c.act(&s, &b1, &b2), 0) << c.name;
        aif_Settle();
        EXPECT_TRUE(aif_Executed().empty()) << c.name;
    }
    // The town hall gone: no citizenship.
    s.stand = 1;
    // A building slot with prot 0 counts as empty. The hall is not put back, so this case comes
    // last.
    amw_TownHall()->prot = 0;
    AmParamBlock b1 = amw_Block(AM_K_TITEL, 2, 1), b2{};
    EXPECT_EQ(am_ActBuergerrecht(&s, &b1, &b2), 0);
}

}  // namespace am_bad_input
