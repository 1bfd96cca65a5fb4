// Inheritance: the heir taking the player's place, the profession rule, the estate of
// a line that ends, removal tests and the mend that finds both persons first.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/persons/persons_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_person.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_removal.h"
#include "world/gm_spieler.h"

namespace {

// Checks how a player's place, profession, buildings and family links pass on at death, and which
// persons may be removed. SetUp links the player to extra record 1 through an equal nummer and
// gives him a home; heir() then adds a child tied to him in both directions. Most tests call the
// gm_ functions directly, while the first sends the inheritance as a command and waits for it.
// References into SpielerTab name slots, not persons, so a test that follows an exchange notes ids
// and indexes beforehand.
class Inheritance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pf_Build(&town));
        Spieler& p = SpielerTab[town.spieler];
        p.nummer = 0x8000 | 1;
        SpielerExtraTab[1].nummer = p.nummer;
        p.hWohnung = gm_HandleOfGebaeude(town.wohnsitz);
    }
    // The name and the attribute value 77 are marks by which the exchanged data can be recognised
    // afterwards. Father and child are linked both ways, because the inheritance has to mend both
    // links.
    Spieler& heir(int beruf)
    {
        Spieler& h = pf_Person(USED_PLAYER, 18, 0);
        std::memcpy(h.vorname, "Erbe", 5);
        h.attribut[2] = 77;
        h.beruf = uint8_t(beruf);
        h.vater = SpielerTab[town.spieler].id;
        SpielerTab[town.spieler].kinder[0] = h.id;
        return h;
    }
    TinyTown town;
};

TEST_F(Inheritance, TheHeirTakesThePlayersPlaceAndTheDeadRecordHisSlot)
{
    Spieler& p = SpielerTab[town.spieler];
    std::memcpy(p.vorname, "Alter", 6);
    // Taken before the command, since afterwards p and h still name the same slots but hold the
    // other person's data.
    const int32_t pid = p.id;
    const uint16_t pidx = p.index, nummer = p.nummer;
    const uint32_t home = p.hWohnung;
    Spieler& h = heir(0);
    const int32_t hid = h.id;
    const uint16_t hidx = h.index;
    ASSERT_EQ(cmt_Wait(cm_RequestInheritSpieler(pid, hid)), 1);
    const Spieler& n = SpielerTab[pidx];
    EXPECT_EQ(n.id, pid);
    EXPECT_EQ(n.index, pidx);
    EXPECT_EQ(n.art, REMOTE_PLAYER);
    EXPECT_EQ(n.nummer, nummer) << "the crest-bearing extra record stays with the player";
    EXPECT_EQ(gm_GetSpielerExtra(&n), &SpielerExtraTab[1]);
    EXPECT_EQ(n.hWohnung, home);
    EXPECT_STREQ(n.vorname, "Erbe");
    EXPECT_EQ(n.alter, 18);
    EXPECT_EQ(n.attribut[2], 77);
    // The heir's father was pid. Moved unchanged into the slot that keeps pid, the record would
    // name itself as father, so the link has to turn to hid.
    EXPECT_EQ(n.vater, hid) << "the family slots exchanged";
    const Spieler& m = SpielerTab[hidx];
    EXPECT_EQ(m.id, hid);
    EXPECT_EQ(m.art, GM_KIND_TOT);
    EXPECT_EQ(m.lebt, 0);
    EXPECT_STREQ(m.vorname, "Alter");
    // The same mend on the other side: the dead man's first child was hid, which is now his own
    // id, so it becomes pid.
    EXPECT_EQ(m.kinder[0], pid);
}

TEST_F(Inheritance, AHeirOfLowerGradeInheritsTheDeadPersonsCode)
{
    const int line = 3;
    Spieler& p = SpielerTab[town.spieler];
    p.beruf = uint8_t(gm_GetBerufCode(5, 1));
    SpielerExtraTab[1].besterBeruf[line] = uint8_t(gm_GetBerufCode(line, 2));
    // A smaller number is the higher grade. The heir's 4 does not beat the line's best of 2, so
    // the dead person's code and the stored best both stay.
    Spieler& h = heir(gm_GetBerufCode(line, 4));
    ASSERT_EQ(gm_InheritSpieler(p.id, h.id), town.spieler);
    EXPECT_EQ(SpielerTab[town.spieler].beruf, gm_GetBerufCode(5, 1));
    EXPECT_EQ(SpielerExtraTab[1].besterBeruf[line], gm_GetBerufCode(line, 2));
}

TEST_F(Inheritance, AHeirOfHigherGradeKeepsHisCodeAsTheLinesBest)
{
    const int line = 3;
    Spieler& p = SpielerTab[town.spieler];
    p.beruf = uint8_t(gm_GetBerufCode(5, 1));
    SpielerExtraTab[1].besterBeruf[line] = uint8_t(gm_GetBerufCode(line, 3));
    Spieler& h = heir(gm_GetBerufCode(line, 1));
    ASSERT_EQ(gm_InheritSpieler(p.id, h.id), town.spieler);
    EXPECT_EQ(SpielerTab[town.spieler].beruf, gm_GetBerufCode(line, 1));
    EXPECT_EQ(SpielerExtraTab[1].besterBeruf[line], gm_GetBerufCode(line, 1));
}

TEST_F(Inheritance, NoHeirChangesNothingNotEvenThePublicBuildings)
{
    Spieler& p = SpielerTab[town.spieler];
    town.rathaus->nutzer = p.index;
    town.rathaus->besitzer = p.index;
    // A missing heir gives -2 and must be noticed before the public buildings are handed over, or
    // the town hall would already have changed its user.
    EXPECT_EQ(gm_InheritSpieler(p.id, 999999), -2);
    // The unary plus hands the macro a copy of the value instead of a reference to the field.
    EXPECT_EQ(+town.rathaus->nutzer, p.index);
    EXPECT_EQ(+town.rathaus->besitzer, p.index);
    EXPECT_EQ(gm_InheritSpieler(999999, p.id), -1);
    // With an heir the town takes the public building.
    Spieler& h = heir(0);
    EXPECT_EQ(gm_InheritSpieler(p.id, h.id), town.spieler);
    EXPECT_EQ(+town.rathaus->nutzer, town.stadt);
}

TEST_F(Inheritance, TheEstateKeepsTheHomeAndTheBestWorkshop)
{
    Spieler& p = SpielerTab[town.spieler];
    GebaeudeInst* second = gm_NewGebaeude(PW_G_TISCHLER, town.spieler);
    second->zustand = 20;
    town.werkstatt->zustand = 100;
    // The estate keeps the workshop of higher value, so the test first makes sure that condition
    // 100 against 20 really orders the two.
    ASSERT_GT(eval_GebaeudeWert(town.werkstatt, 100), eval_GebaeudeWert(second, 20));
    const int32_t sid = second->id;
    GmErbeBericht b;
    EXPECT_EQ(gm_DistributeErbe(p.id, &b, 1), 1);
    pf_Settle();
    EXPECT_EQ(b.betrieb, +town.werkstatt->id);
    EXPECT_EQ(b.wohnung, +town.wohnsitz->id);
    // Of three buildings the home and the better workshop stay, which leaves one entry in the list
    // of those given away.
    ASSERT_EQ(b.anzahl, 1);
    EXPECT_EQ(b.abgegeben[0], sid);
    EXPECT_EQ(+gm_GetGebaeude(sid)->besitzer, town.stadt);
    EXPECT_EQ(+town.werkstatt->besitzer, town.spieler);
    EXPECT_EQ(+town.wohnsitz->besitzer, town.spieler);
    EXPECT_EQ(p.alter, 16) << "the restart";
    EXPECT_FLOAT_EQ(p.endLeben, 1000.0f);
    EXPECT_FLOAT_EQ(p.wachstum, 12.0f);
    EXPECT_EQ(p.vater, -1);
}

TEST_F(Inheritance, RemovalSparesTheFamilyOfHumans)
{
    Spieler& vater = pf_Person(AI_NPC, 60, 0);
    SpielerTab[town.spieler].vater = vater.id;
    // Filling the table to ten below its limit shows that the family tie holds even when room is
    // short.
    while (AnzahlSpieler < GM_MAX_SPIELER - 10)
        pf_Person(DUMMY_NPC, 20, 0);
    EXPECT_EQ(gm_CanRemoveSpieler(vater.index), 0) << "a human's father, even with the table nearly full";
    EXPECT_EQ(gm_CanRemoveSpieler(town.spieler), 0);
    // The contrast: a fresh person without ties to a human may go.
    EXPECT_EQ(gm_CanRemoveSpieler(pf_Person(DUMMY_NPC, 20, 0).index), 1);
}

TEST_F(Inheritance, KillingHoldsTheDeadRecordOrFreesTheSlot)
{
    Spieler& s = pf_Person(DUMMY_NPC, 40, 0);
    const int32_t id = s.id;
    // A link from another person shows whether killing clears references to the dead.
    SpielerTab[town.meister].partner = id;
    // With 0 the record is held: the id still resolves and the partner link stays, so relatives
    // can refer to the dead.
    gm_KillSpieler(s.index, 0);
    EXPECT_EQ(s.art, GM_KIND_TOT);
    EXPECT_EQ(gm_GetSpieler(id), &s);
    EXPECT_EQ(SpielerTab[town.meister].partner, id);
    // With 1 the slot is freed, and the partner's link has to be reset to -1 because the id no
    // longer resolves.
    gm_KillSpieler(s.index, 1);
    EXPECT_EQ(gm_GetSpieler(id), nullptr);
    EXPECT_EQ(SpielerTab[town.meister].partner, -1);
}

TEST_F(Inheritance, SettlingADeathHandsTheBuildingsToTheHeir)
{
    Spieler& dead = pf_Person(PLAYER, 60, 0);
    GebaeudeInst* w = gm_NewGebaeude(PW_G_SCHMIEDE, dead.index);
    w->nutzer = dead.index;
    Spieler& h = heir(0);
    // Set to a computer kind first, so that the change to PLAYER below can be seen.
    h.art = AI_NPC;
    gm_SettleDeath(dead.id, h.id);
    pf_Settle();
    EXPECT_EQ(+w->besitzer, h.index);
    EXPECT_EQ(h.art, PLAYER) << "an heir who received a building takes the dead player's kind";
    // The town as heir: no money, the other humans told.
    Spieler& dead2 = pf_Person(PLAYER, 60, 0);
    // Emptied so that the count of one covers this second settlement only.
    pf.notices.clear();
    gm_SettleDeath(dead2.id, SpielerTab[town.stadt].id);
    ASSERT_EQ(pf.notices.size(), 1u);
    EXPECT_EQ(pf.notices[0].textId, 7245);
    EXPECT_EQ(pf.notices[0].to, SpielerTab[town.spieler].id);
}

}  // namespace
