// Two machines play six game hours with three workshops and a long-distance trader at
// work: every machine agrees with the stand-in after every time command, and each
// workshop's requests come from one machine only.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ai/ai_install.h"
#include "ai/ai_scheduler.h"
#include "ai/am_planner.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tools/writers/proto_writer.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_record.h"
#include "world/cm_session.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Filled by recordRequest while the game runs and read once it has ended. A set with two entries
// means that two machines asked for work in one workshop.
std::map<int32_t, std::set<int>> s_bySender;    // workshop id -> machines that asked for it
std::map<int, int> s_types;                     // request type -> count
// The executor of CM_CREATE_HE from before recordRequest took its place. recordRequest hands each
// command on to it, and the test puts it back after the run.
cm_Executor s_innerCreate;

// Stands in front of the real executor and notes who sent what. The request type is read from byte
// 4 and the workshop id from bytes 12 to 15, so a block below 16 bytes is not read. The command
// goes on unchanged either way and the real result is returned.
int recordRequest(cm_Command* r, cm_CmdStatus* st)
{
    int len = 0;
    const uint8_t* a = cm_AttachedData(&len);
    if (a && len >= 16) {
        const int type = a[4];
        const int32_t value = gm_GetI32(a, 12);
        if (type == 4 || type == 11 || type == 16) {
            s_bySender[value].insert(r->sender);
            ++s_types[type];
        }
    }
    return s_innerCreate(r, st);
}

GebaeudeInst* workshop(int prot, uint16_t owner)
{
    GebaeudeInst* g = gm_NewGebaeude(prot, owner);
    if (!g)
        return nullptr;
    const uint16_t m = gm_NewSpieler(MEISTER_NPC, -1, -1, 40, g, 17, 0, 0);
    if (m != GM_NO_SPIELER) {
        SpielerTab[m].status = 1;
        SpielerTab[m].plan[0] = 50000;
    }
    for (int k = 0; k < 3; ++k)
        gm_NewSpieler(NPC, -1, -1, 25, g, 0, 1, k % 2);
    ObjektInst* holder = gm_FindInBaum(gm_FirstObjekt(g), PW_TEILE);
    ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(g), PW_LAGER);
    if (holder && store) {
        // The holder's old products go first, so that planks and logs are what this workshop can
        // make. Freed later, the two new entries would go with them.
        gm_FreeObjektListe(gm_ListOf(holder));
        gm_NewObjekt(holder->id, PW_BRETT, 2);
        gm_NewObjekt(holder->id, PW_HOLZ, 2);
        store->menge = 2;
        gm_NewObjekt(store->id, PW_HOLZ, 12);
        gm_NewObjekt(store->id, PW_BRETT, 37);     // overfull: a cart takes some to market
    }
    if (ObjektInst* cart = gm_NewObjekt(g->id, PW_KARREN_KLEIN, 1)) {
        // The cart needs its home building written in, as a master passes over a cart that belongs
        // elsewhere. Condition 80 is well above 32, at which a cart goes to repair instead of to
        // market.
        gm_SetI32(cart, OBJ_KARREN_GEB, g->id);
        cart->zustand = 80;
    }
    return g;
}

std::vector<int32_t> mastersTown()
{
    std::vector<int32_t> players = lks_TownSetup();
    ai_Install();
    // The two empty hooks come after ai_Install, so they replace whatever it may have put there.
    cm_Hook.aiSchedule = [] {};
    cm_Hook.aiEvaluateMaster = [](int) {};
    am_ClearMethods();
    ObjektProt& plank = lpObjektePROT[PW_BRETT];
    plank.zutat[0] = PW_HOLZ;
    plank.zutatMenge[0] = 2;
    plank.losGroesse = 1;
    plank.arbeit = 100;
    for (int c : {PW_KARREN_KLEIN, PW_KARREN_MITTEL, PW_KARREN_GROSS})
        lpObjektePROT[c].preisCache = 10;
    // The market's stall deals in both goods.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot == PW_G_MARKT)
            if (ObjektInst* stand = gm_FindInListe(gm_ListOf(&lpGebaeudeINST[i]), PW_STAND))
                if (ObjektInst* list = gm_FindInListe(gm_ListOf(stand), PW_TEILE))
                    for (int g : {PW_BRETT, PW_HOLZ})
                        gm_NewObjekt(list->id, g, 1);
    // Owners on both machines: the rival and the second player.
    const uint16_t a = gm_GetSpieler(players[1])->index;
    // The loop has no break, so with several entries of kind PLAYER the last one in the table
    // becomes the owner.
    uint16_t rival = GM_NO_SPIELER;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == PLAYER)
            rival = s.index;
    workshop(PW_G_SCHMIEDE, rival);
    workshop(PW_G_SCHMIEDE + 2, a);
    workshop(PW_G_TISCHLER + 1, rival);
    // The trader: a building of category 9 with a storage area and two carts.
    lpGebaeudePROT[PW_G_SCHMIEDE].kategorie = 9;
    if (GebaeudeInst* t = workshop(PW_G_SCHMIEDE, a)) {
        gm_NewObjekt(t->id, PW_LAGERFLAECHE, 2);
        if (ObjektInst* cart = gm_NewObjekt(t->id, PW_KARREN_GROSS, 1))
            gm_SetI32(cart, OBJ_KARREN_GEB, t->id);
    }
    lpGebaeudePROT[PW_G_SCHMIEDE].kategorie = 7;
    // The scheduler's last time is set to the same 07:00 as the clock, so it sees no gap between
    // an older time and the start of the game.
    Jetzt = GameTime{1, 7, 0, 0};
    ai_Scheduler.last = Jetzt;
    cm_PlayerCount = 2;
    // Saved before the replacement: recordRequest forwards through this pointer, and read
    // afterwards it would point to recordRequest itself.
    s_innerCreate = cm_ExecTable[CM_CREATE_HE];
    cm_SetExecutor(CM_CREATE_HE, recordRequest);
    return players;
}

std::vector<cm_Command> mastersScript(int k, const std::vector<int32_t>& players)
{
    return aif_ClockScript(players[size_t(k)], 420);
}

TEST(AiMasterLockstep, TwoMachinesSixHoursOfWorkshopsAndATrader)
{
    // Both tallies are static and outlive a run, so they start empty here.
    s_bySender.clear();
    s_types.clear();
    LksGameResult r = aif_PlayMasters(mastersTown, mastersScript, 3, [] { return Jetzt.tag == 1 && Jetzt.stunde < 13; });
    // Put back before the first assertion, because a failed ASSERT leaves the test at once and the
    // recorder would stay in the table for later tests.
    cm_SetExecutor(CM_CREATE_HE, s_innerCreate);
    ASSERT_TRUE(r.finished) << r.error << " | " << cmt_TakeLog();
    EXPECT_TRUE(lks_EndedEqual(r));
    EXPECT_EQ(r.divergence, "");
    ASSERT_GT(r.server.size(), size_t(1));
    // One step at or past 13:00, or on a later day, is enough. It shows that the clock got through
    // the six hours and that the run did not just end early in agreement.
    bool sixHours = false;
    for (const LksStep& st : r.server)
        sixHours = sixHours || st.tag > 1 || st.stunde >= 13;
    EXPECT_TRUE(sixHours) << "six game hours from 07:00";
    EXPECT_GT(s_types[4], 0) << "production requests";
    EXPECT_GT(s_types[11], 0) << "cart trips";
    for (const auto& [id, from] : s_bySender)
        EXPECT_EQ(from.size(), 1u) << "workshop " << id << " got requests from several machines";
}

}  // namespace
