// Two machines and the stand-in: the acts of the betterment methods, sent by machine 0
// alone from its own model, leave every machine with the owner's digest (the
// renovation total, which only the computing machine keeps, aside).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/ai_install.h"
#include "ai/am_methods.h"
#include "ai/am_support.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "politics/core/pol_core_install.h"
#include "tests/ai/ai_acts_lockstep.h"
#include "tests/ai/ai_fixture.h"
#include "tests/ai/am_world.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_hooks.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

namespace am_lockstep {

// What the setup made, by identifier (the same in every process).
struct Cast {
    // setup fills these at its end by listing the values in the order declared here, so a new
    // member has to be added at the same position in both places. The kasse is an object, home,
    // offered, bank, lodging, hall and tavern are buildings, and the others are persons.
    int32_t citizen, parent, child, student, owner, home, offered, bank, banker, mayor, lodging, master, hall,
        kasse, tavern, guest;
} s_cast;

// The prototypes the set-up changes, put back when a test ends (the program's other
// suites play the same town).
std::vector<GebaeudeProt> s_geb;
std::vector<ObjektProt> s_obj;
// Copies only while no copy is held, so a second set-up cannot replace the originals with
// prototypes that geb has already changed. It has to run after the tables exist and before the
// first change.
void keepPrototypes()
{
    if (s_geb.empty() && lpGebaeudePROT && lpObjektePROT) {
        s_geb.assign(lpGebaeudePROT, lpGebaeudePROT + GM_MAX_GEBPROT);
        s_obj.assign(lpObjektePROT, lpObjektePROT + GM_MAX_OBJPROT);
    }
}
// The tests declare this before anything else, so the destructor runs on any way out of the test,
// including a failed assertion that returns early.
struct PutBackPrototypes {
    ~PutBackPrototypes()
    {
        // Nothing is put back when no copy was taken in this process or when the tables are gone.
        if (s_geb.empty() || !lpGebaeudePROT || !lpObjektePROT)
            return;
        std::memcpy(lpGebaeudePROT, s_geb.data(), sizeof(GebaeudeProt) * GM_MAX_GEBPROT);
        std::memcpy(lpObjektePROT, s_obj.data(), sizeof(ObjektProt) * GM_MAX_OBJPROT);
        // Emptying the copies lets the next set-up take new ones.
        s_geb.clear();
        s_obj.clear();
    }
};

// Clears the whole prototype first, so parts entered before the call are lost; setup therefore
// adds them after its calls to geb.
void geb(int n, int category, int level, int value)
{
    GebaeudeProt& g = lpGebaeudePROT[n];
    std::memset(&g, 0, sizeof g);
    g.kategorie = uint8_t(category);
    g.stufe = uint8_t(level);
    g.maxStufe = 4;
    g.grundWert = value;
    g.raeume = 3;
}

// Serves as both handlers of the event types registered in setup, so these events can be created
// without doing anything of their own.
void noop(HeEvent*) {}

// The 20 action points are there for the acts that need them.
Spieler& make(int art, int32_t cash)
{
    Spieler& s = amw_Person(art, cash);
    gm_SetI32(&s, SP_AKTIONSPUNKTE, 20);
    return s;
}

// Without an owner the building gets GM_NO_SPIELER as both owner and user. It starts in full
// condition and with no flags, and setup changes this afterwards where a test needs it.
GebaeudeInst* building(int prot, const Spieler* owner)
{
    const uint16_t index = owner ? owner->index : uint16_t(GM_NO_SPIELER);
    GebaeudeInst* g = gm_NewGebaeude(prot, index);
    g->nutzer = index;
    g->zustand = 100;
    g->flags = 0;
    return g;
}

// Builds the same town in each process: first the prototypes, then the persons and buildings made
// from them, and last the identifiers in s_cast. It returns the player list of the lockstep town
// unchanged.
std::vector<int32_t> setup()
{
    std::vector<int32_t> players = aif_LockstepTown();
    gm_OpenStorage();
    keepPrototypes();
    // Gives prototypes 4 to 7 the levels 1 to 4 of category 2, with base values from 10 to 40.
    for (int i = 0; i < 4; ++i)
        geb(4 + i, 2, i + 1, 10 * (i + 1));
    for (int i = 0; i < 3; ++i) {
        geb(1 + i, 1, i + 1, 5 * (i + 1));
        geb(36 + i, 15, i + 1, 20 * (i + 1));
    }
    geb(24, 23, 1, 20);
    geb(50, 5, 1, 10);
    geb(55, 22, 1, 10);
    lpGebaeudePROT[4].teile[0] = AMW_PART;
    lpGebaeudePROT[4].teileAnzahl = 1;
    lpObjektePROT[AMW_PART].preisCache = AMW_PRICE / 32;
    lpObjektePROT[AMW_ROOM].preisCache = AMW_PRICE / 32;
    lpObjektePROT[AMW_TREASURY].art = 5;
    lpObjektePROT[AMW_GUILD_TREASURY].art = 5;
    for (int type : {27, 28, 30, 35, 94, 95, 96, 105})
        he_RegisterType(type, noop, noop);

    Spieler* town = nullptr;
    // Takes the first person of kind 10. If there were none, town would stay null and the
    // buildings made for it would have no owner.
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == 10 && !town)
            town = &s;
    GebaeudeInst* townHall = building(36, town);
    ObjektInst* treasury = gm_NewObjekt(townHall->id, AMW_TREASURY, 1);
    gm_NewObjekt(treasury->id, eval_Waehrung(eval_CurrentMarket()), 1000000);

    // Citizenship for a computer player: the human players are told.
    Spieler* citizen = nullptr;
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == 5 && !citizen)
            citizen = &s;
    // The lockstep town must contain a person of kind 5, since the pointer is used without a test.
    // He starts at stand 1 because act asks for title 2.
    citizen->stand = 1;
    citizen->stateFlags = AM_MAY_BUY_CITIZENSHIP;
    aif_SetCash(*citizen, 60000);
    gm_SetI32(citizen, SP_AKTIONSPUNKTE, 20);
    // A parent with a child to apprentice and one to send to the university.
    Spieler& parent = make(4, 80000);
    Spieler& child = make(4, 0);
    child.alter = 10;
    child.beruf = 0;
    Spieler& student = make(4, 0);
    student.beruf = uint8_t(gm_GetBerufCode(4, 1));
    // The parent refers to the children by identifier, and act names the same two for the
    // apprenticeship and the university.
    parent.kinder[0] = child.id;
    parent.kinder[1] = student.id;
    // An owner with a worn residence, and an offered residence.
    Spieler& owner = make(4, 200000);
    GebaeudeInst* home = building(4, &owner);
    // Replaces the full condition set by building(), so that there is something to repair.
    home->zustand = 30;
    owner.hWohnung = gm_HandleOfGebaeude(home);
    building(20, &owner);
    GebaeudeInst* offered = building(6, town);
    offered->flags = 0x2;
    HeRequest sale{};
    sale.type = 27;
    sale.personId = -1;
    sale.dueTime = Jetzt;
    sale.dueTime.tag += 20;
    // The building goes at offset 0 and the price at offset 4, the two words by which a sale is
    // described.
    gm_SetI32(sale.data, 0, offered->id);
    gm_SetI32(sale.data, 4, 5000);
    he_Create(&sale);
    // A bank.
    Spieler& banker = make(4, 0);
    GebaeudeInst* bank = building(50, &banker);
    gm_NewObjekt(bank->id, eval_Waehrung(eval_CurrentMarket()), 100000);
    // The mayor and a lodging; a guild master with his hall; a tavern with its table.
    Spieler& mayor = make(4, 1000);
    mayor.officeType = 15;
    GebaeudeInst* lodging = building(1, town);
    Spieler& master = make(4, 100000);
    master.guildOffice = 30;
    GebaeudeInst* hall = building(24, town);
    ObjektInst* kasse = gm_NewObjekt(hall->id, AMW_GUILD_TREASURY, 1);
    gm_NewObjekt(kasse->id, eval_Waehrung(eval_CurrentMarket()), 10000);
    Spieler& host = make(4, 0);
    GebaeudeInst* tavern = building(55, &host);
    ObjektInst* table = gm_NewObjekt(tavern->id, AMW_TABLE, 1);
    for (int ofs : {28, 32, 41, 45})
        gm_SetI32(table, ofs, -1);
    Spieler& guest = make(4, 0);

    s_cast = Cast{citizen->id, parent.id, child.id, student.id, owner.id, home->id, offered->id, bank->id,
                  banker.id, mayor.id, lodging->id, master.id, hall->id, kasse->id, tavern->id, guest.id};
    // The clock is set last and to a fixed value, so all processes start the game at the same
    // time.
    Jetzt = GameTime{1, 7, 0, 0};
    return players;
}

// What the values mean depends on the kind: the same fourth value is a repair level in one block
// and selects the guild's purchase in another.
AmParamBlock block(uint8_t kind, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0, float share = 0.0f)
{
    return amw_Block(kind, a, b, c, d, share);
}

// Machine 0 alone acts, once, a while into the game.
void act(int machine)
{
    // The acts happen at the twentieth call for machine 0 and not again, because the counter is
    // static and is not reset.
    static int steps = 0;
    if (machine != 0 || ++steps != 20)
        return;
    Spieler* citizen = gm_GetSpieler(s_cast.citizen);
    Spieler* parent = gm_GetSpieler(s_cast.parent);
    Spieler* owner = gm_GetSpieler(s_cast.owner);
    // The blocks are written by hand in the form the acts expect, so no plan has to run first and
    // no draw decides what is done.
    AmParamBlock b1 = block(AM_K_TITEL, 2, 1), b2{};
    am_ActBuergerrecht(citizen, &b1, &b2);
    b1 = block(AM_K_TALENT, 1, 0, 0, 2);
    am_ActBildung(citizen, &b1, &b2);
    b1 = block(AM_K_PERSON, s_cast.child);
    b2 = block(AM_K_BERUF, gm_GetBerufCode(3, 1), 0, 0, 1200);
    am_ActBerufsausbildung(parent, &b1, &b2);
    b1 = block(AM_K_PERSON, s_cast.student, 0, 0, 900);
    b2 = block(AM_K_TALENT, 4, 0, 0, 1);
    am_ActStudium(parent, &b1, &b2);
    b1 = block(AM_K_OBJPROT, AMW_PART, 1);
    b2 = block(AM_K_GEBAEUDE, s_cast.home, 1);
    am_ActObjektKaufen(owner, &b1, &b2);
    b1 = block(AM_K_OBJPROT, AMW_ROOM, 1);
    // The second block still names the home from the purchase before, so the room goes to the same
    // building.
    am_ActRaumKaufen(owner, &b1, &b2);
    // Repair level 30 at a cost of 400; the cost is passed in the share field, as the repair plan
    // does.
    b1 = block(AM_K_GEBAEUDE, s_cast.home, 1, 0, 30, 400.0f);
    b2 = block(AM_K_PERSON, owner->id, 100000, 0, 1);
    am_ActRepairBuilding(owner, &b1, &b2);
    b1 = block(AM_K_GEBAEUDE, s_cast.offered, 1);
    am_ActWohnsitzKaufen(owner, &b1, &b2);
    b1 = block(AM_K_GEBPROT, 5, 1);
    b2 = block(AM_K_GEBAEUDE, s_cast.home, 1);
    am_ActWohnsitzBauen(owner, &b1, &b2);
    b1 = block(AM_K_GEBAEUDE, s_cast.bank, -1);
    b2 = block(AM_K_KREDIT, 20000, 4, 0, 12);
    am_ActKreditNehmen(owner, &b1, &b2);
    b1 = block(AM_K_GEBAEUDE, 2, 1);
    b2 = block(AM_K_GEBAEUDE, s_cast.lodging, 1);
    am_ActBuergermeister(gm_GetSpieler(s_cast.mayor), &b1, &b2);
    b1 = block(AM_K_OBJEKT, s_cast.kasse, 0, 0, 1);
    b2 = block(AM_K_GELD, 0, 4000);
    am_ActUpgradeZunft(gm_GetSpieler(s_cast.master), &b1, &b2);
    // With the treasury and 57 in the block the guild pays for this part, unlike the owner's
    // purchase of the same part above.
    b1 = block(AM_K_OBJPROT, AMW_PART, 1, s_cast.kasse, 57);
    b2 = block(AM_K_GEBAEUDE, s_cast.hall, 1);
    am_ActObjektKaufen(gm_GetSpieler(s_cast.master), &b1, &b2);
    b1 = block(AM_K_GEBAEUDE, s_cast.tavern, int32_t(0x6A6F696Eu));
    am_ActStammtisch(gm_GetSpieler(s_cast.guest), &b1, &b2);
}

TEST(AmMethodsLockstep, OwnerAndCopyAgree)
{
    // Declared before the set-up runs, so that the prototypes return to their old state when the
    // test ends.
    PutBackPrototypes putBack;
    aif_ExpectActsAgree(setup, act);
}

// The same acts on one machine: what they changed.
TEST(AmMethodsLockstep, WhatTheActsChanged)
{
    PutBackPrototypes putBack;
    setup();
    const int town = eval_CurrentMarket();
    // Twenty calls are needed because act does its work only on the twentieth. The count must
    // start at zero: in a process where act had already been counted, these calls would miss that
    // step or come too late for it.
    for (int i = 0; i < 20; ++i)
        act(0);
    // The acts only send commands; these steps give them time to be carried out before the state
    // is read.
    for (int i = 0; i < 64; ++i)
        cmt_Step();
    const Spieler* citizen = gm_GetSpieler(s_cast.citizen);
    EXPECT_EQ(+citizen->stand, 2);
    // The citizen began with 60000, so the title leaves him 44000.
    EXPECT_EQ(gm_GetStadtObjektMenge(citizen, town), 60000 - 16000);
    EXPECT_NE(gm_GetSpieler(s_cast.student)->stateFlags & AM_HAS_STUDIED, 0u);
    EXPECT_EQ(+gm_GetGebaeude(s_cast.offered)->besitzer, gm_GetSpieler(s_cast.owner)->index);
    // Only the 4000 for the guild's upgrade leave the master's purse, since the part he buys
    // afterwards is paid from the treasury.
    EXPECT_EQ(gm_GetStadtObjektMenge(gm_GetSpieler(s_cast.master), town), 100000 - 4000);
    EXPECT_NE(gm_GetSpieler(s_cast.guest)->stateFlags & AM_STAMMTISCH_DONE, 0u);
    // Searches the objects in the hall for the part, which shows that the guild's purchase was
    // delivered.
    EXPECT_NE(gm_FindInBaum(gm_FirstObjekt(gm_GetGebaeude(s_cast.hall)), AMW_PART), nullptr);
}

}  // namespace am_lockstep
