// Two machines and the stand-in: the acts of the camp's methods, a feast with apply,
// a successor's cut links and a dark-corner purchase, sent by machine 0 alone, leave
// every machine with the owner's digest; a refused curse and purchase change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "ai/ai_install.h"
#include "ai/ai_interact.h"
#include "ai/ai_planning.h"
#include "ai/aip_private.h"
#include "politics/core/gs_tables.h"
#include "politics/core/pol_core_install.h"
#include "tests/ai/ai_acts_lockstep.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_building.h"
#include "world/cm_hooks.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace aip_lockstep {

// What the setup made, by identifier (the same in every process).
struct Cast {
    // Ids, not pointers or table indices: act looks each person up again with gm_GetSpieler, in
    // whichever process it runs.
    int32_t gypsy, poor, target, ally, host, guest, parent, spouse, child, buyer, broke;
    int32_t camp, den, crime;
} s_cast;

// Makes a person with a known start: attributes and both flag words zero, 20 action points, and -1
// in the links to partner and children, the value for nobody. WhatTheActsChanged relies on it,
// since it takes the officeFlags bits it finds later as set by the acts.
Spieler& make(int art, int line = 4)
{
    const uint16_t i = gm_NewSpieler(art, -1, -1, 30, nullptr, 0, 0, 0);
    Spieler& s = SpielerTab[i];
    std::memset(s.attribut, 0, sizeof s.attribut);
    s.beruf = uint8_t(gm_GetBerufCode(line, 1));
    s.partner = -1;
    for (int32_t& k : s.kinder)
        k = -1;
    s.stateFlags = 0;
    s.officeFlags = 0;
    gm_SetI32(&s, SP_AKTIONSPUNKTE, 20);
    return s;
}

void give(Spieler& s, int32_t amount)
{
    aif_SetCash(s, amount);
}

// The prototypes' categories the set-up changed, put back when a test ends (the
// program's other suites play the same town).
std::vector<std::pair<int, decltype(GebaeudeProt::kategorie)>> s_changedProts;
// Restores the categories when the test's scope ends, also after a failed assertion. It walks
// backwards so that the oldest entry of a prototype is written last: if one were recorded twice,
// the second entry would hold the test's own 31 or 22, and the first, written after it, the
// original value.
struct PutBackPrototypes {
    ~PutBackPrototypes()
    {
        for (auto it = s_changedProts.rbegin(); it != s_changedProts.rend(); ++it)
            lpGebaeudePROT[it->first].kategorie = it->second;
        s_changedProts.clear();
    }
};

// Runs in each process of the lockstep game, so persons, buildings and objects must be made in the
// same order everywhere; otherwise the ids in s_cast would name different things.
std::vector<int32_t> setup()
{
    std::vector<int32_t> players = aif_LockstepTown();
    Spieler& gypsy = make(4, 14);
    Spieler& poor = make(4, 14);
    give(gypsy, 200000);
    give(poor, 10);
    Spieler& target = make(4);
    Spieler& ally = make(4);
    Spieler& host = make(4);
    Spieler& guest = make(4);
    give(host, 50000);
    Spieler& parent = make(5);
    Spieler& spouse = make(4);
    Spieler& child = make(4);
    child.alter = 6;
    child.vater = parent.id;
    parent.kinder[0] = child.id;
    // The marriage and the fatherhood are entered on both sides, because the test checks that
    // spouse and child lose their side when the parent's links are cut.
    parent.partner = spouse.id;
    spouse.partner = parent.id;
    Spieler& buyer = make(4);
    Spieler& broke = make(4);
    give(buyer, 50000);

    // A building's prototype becomes the camp's, another's the den's.
    GebaeudeInst* camp = nullptr;
    for (int i = 0; i < GM_MAX_GEBAEUDE && !camp; ++i)
        if (lpGebaeudeINST[i].prot && lpGebaeudePROT[lpGebaeudeINST[i].prot].kategorie != 22)
            camp = &lpGebaeudeINST[i];
    GebaeudeInst* den = nullptr;
    // Searched from the other end and with another prototype: the category belongs to the
    // prototype, so one shared by camp and den could not be 31 and 22 at once.
    for (int i = GM_MAX_GEBAEUDE - 1; i >= 0 && !den; --i)
        if (lpGebaeudeINST[i].prot && lpGebaeudeINST[i].prot != camp->prot)
            den = &lpGebaeudeINST[i];
    // Saved before the overwriting below, or PutBackPrototypes would restore the test's own
    // categories.
    s_changedProts.push_back({camp->prot, lpGebaeudePROT[camp->prot].kategorie});
    s_changedProts.push_back({den->prot, lpGebaeudePROT[den->prot].kategorie});
    lpGebaeudePROT[camp->prot].kategorie = 31;
    lpGebaeudePROT[den->prot].kategorie = 22;
    // besitzer takes the person's table index, while partner, vater, kinder and taeter take his
    // id.
    camp->besitzer = gypsy.index;
    for (int prot : {636, 650, 639, 630})
        gm_NewObjekt(camp->id, prot, 1);
    den->besitzer = target.index;
    ObjektInst* room = gm_NewObjekt(den->id, 288, 1);
    ObjektInst* corner = gm_NewObjekt(room->id, GM_PROT_DUNKLE_ECKE, 1);
    // One open crime of the target, offered in the corner.
    const int c = gs_FindFreeStraftat();
    gs_Straftat[c] = Straftat{};
    gs_Straftat[c].stId = 4242;
    gs_Straftat[c].opfer = -1;
    gs_Straftat[c].taeter = target.id;
    gs_Straftat[c].zustand = 1;
    gs_Straftat[c].ding = -1;
    for (int ofs : cm_DunkleEckeAngebot)
        gm_SetI32(corner, ofs, -1);
    // Only the second place offers something, the crime's stId; the others keep the -1 written by
    // the loop.
    gm_SetI32(corner, cm_DunkleEckeAngebot[1], 4242);

    // Filled by position with values of one type, so the order must follow the declaration of
    // Cast; the compiler would not notice two swapped ids.
    s_cast = Cast{gypsy.id, poor.id, target.id, ally.id, host.id, guest.id, parent.id, spouse.id,
                  child.id, buyer.id, broke.id, camp->id, den->id, 4242};
    Jetzt = GameTime{1, 7, 0, 0};
    return players;
}

AmParamBlock person(int32_t id, int32_t b = 1, int32_t d = 0)
{
    AmParamBlock p{};
    p.kind = AM_K_PERSON;
    p.a = id;
    p.b = b;
    p.d = d;
    return p;
}

// Machine 0 alone acts, once, a while into the game.
void act(int machine)
{
    // Counts machine 0's calls only, as the check of machine comes first, and is never reset: the
    // acts run on the 20th call and not again in this process.
    static int steps = 0;
    if (machine != 0 || ++steps != 20)
        return;
    Spieler* gypsy = gm_GetSpieler(s_cast.gypsy);
    Spieler* poor = gm_GetSpieler(s_cast.poor);
    AmParamBlock b1 = person(s_cast.target, 1, 4), b2 = person(s_cast.ally, -1);
    b2.b = b2.c = b2.d = -1;
    am_ActBlutrache(gypsy, &b1, &b2);
    // The price travels in d: 32000 is within the gypsy's 200000, leaving 168000, but beyond the
    // 10 of the poor one.
    b1 = person(s_cast.target, 1, 32000);
    am_ActVerfluchen(gypsy, &b1, &b2);
    am_ActVerfluchen(poor, &b1, &b2);      // refused: he cannot pay
    AmParamBlock theatre{};
    theatre.kind = AM_K_GEBAEUDE;
    theatre.a = s_cast.camp;
    theatre.b = 2;
    theatre.d = 2;
    am_ActTheater(gypsy, &theatre, &b2);
    b1 = person(s_cast.target, 1, 3);
    am_ActEhrerbietung(gypsy, &b1, &b2);
    AiFeast feast{};
    feast.host = s_cast.host;
    feast.guestCount = 1;
    feast.guests[0] = s_cast.guest;
    ai_CalcFeast(&feast, 1);
    ai_ChooseRelative(gm_GetSpieler(s_cast.parent));
    AmParamBlock evidence{}, where{};
    evidence.kind = AIP_K_BEWEIS;
    evidence.a = s_cast.crime;
    evidence.d = 1000;
    where.kind = AM_K_GEBAEUDE;
    where.a = s_cast.den;
    // The broke buyer tries first, while the offer still stands, so that money alone decides
    // against him and the next call shows that the offer survived the refusal.
    aip_BuyDunkleEcke(gm_GetSpieler(s_cast.broke), &evidence, &where);     // refused: no money
    aip_BuyDunkleEcke(gm_GetSpieler(s_cast.buyer), &evidence, &where);
}

TEST(AipLockstep, OwnerAndCopyAgree)
{
    PutBackPrototypes putBack;
    aif_ExpectActsAgree(setup, act);
}

// The same acts on one machine: what each changed, and that the refused ones did not.
TEST(AipLockstep, WhatTheActsChanged)
{
    PutBackPrototypes putBack;
    setup();
    const int town = eval_CurrentMarket();
    Spieler* buyer = gm_GetSpieler(s_cast.buyer);
    Spieler* broke = gm_GetSpieler(s_cast.broke);
    Spieler* poor = gm_GetSpieler(s_cast.poor);
    const int32_t targetCash = gm_GetStadtObjektMenge(gm_GetSpieler(s_cast.target), town);
    // act waits for its 20th call, and the steps afterwards execute what it queued, so the checks
    // can only come after both loops.
    for (int i = 0; i < 20; ++i)
        act(0);
    for (int i = 0; i < 64; ++i)
        cmt_Step();
    EXPECT_EQ(gm_GetStadtObjektMenge(gm_GetSpieler(s_cast.gypsy), town), 200000 - 32000);
    EXPECT_EQ(gm_GetStadtObjektMenge(poor, town), 10);
    EXPECT_EQ(+poor->officeFlags & 0x10u, 0u) << "a refused curse sets no flag";
    // 0x38 is 0x08, 0x10 and 0x20 together; make cleared the word, so the gypsy's acts set all
    // three.
    EXPECT_EQ(gm_GetSpieler(s_cast.gypsy)->officeFlags & 0x38u, 0x38u);
    EXPECT_EQ(+gm_GetSpieler(s_cast.spouse)->partner, -1);
    EXPECT_EQ(+gm_GetSpieler(s_cast.child)->vater, -1);
    EXPECT_EQ(gm_GetStadtObjektMenge(buyer, town), 50000 - 1000);
    EXPECT_EQ(gm_GetStadtObjektMenge(gm_GetSpieler(s_cast.target), town), targetCash + 1000);
    EXPECT_EQ(gm_GetStadtObjektMenge(broke, town), 0);
    bool held = false, brokeHeld = false;
    for (const Beweis& b : gs_Beweis) {
        held = held || (b.owner == buyer->id && b.stId == s_cast.crime);
        brokeHeld = brokeHeld || (b.owner == broke->id && b.stId == s_cast.crime);
    }
    EXPECT_TRUE(held);
    EXPECT_FALSE(brokeHeld);
}

}  // namespace aip_lockstep
