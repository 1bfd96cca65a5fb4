// Two machines play twelve game hours with a guard house, a thieves' den, a robbers'
// camp, a farm, a mine and a bank at work: every machine agrees with the stand-in after
// every time command, and each building's requests come from one machine only.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "ai/ai_data_file_init.h"
#include "ai/ai_equipment.h"
#include "ai/ai_install.h"
#include "ai/ai_master_hooks.h"
#include "ai/ai_scheduler.h"
#include "ai/aip_hooks.h"
#include "ai/am_planner.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tools/writers/proto_writer.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_money.h"
#include "world/cm_record.h"
#include "world/cm_session.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/pfl_pflanzen.h"
#include "world/stat_city.h"

namespace crime_lockstep {

// Prototype slots the standard set leaves free, given the kinds of these masters.
constexpr int kUnfound = 599;     // a copy of the plank, kind 23
constexpr int kGuard = 60, kThieves = 61, kRobbers = 62, kFarm = 63, kMine = 64, kBank = 65;

// A set per building, so a machine that asks many times counts once and the size is the number of
// different senders.
std::map<int32_t, std::set<int>> s_bySender;    // building id -> machines that asked for it
std::map<int, int> s_types;                     // request type -> count
std::set<int32_t> s_buildings;
// The executor found in the CM_CREATE_HE slot by crimeTown. recordRequest ends in it, and the test
// puts it back.
cm_Executor s_innerCreate;

// Sits in the CM_CREATE_HE slot and notes sender and type for the buildings under watch. It then
// hands the command and status to the former executor and returns that result, so recording does
// not change the game.
int recordRequest(cm_Command* r, cm_CmdStatus* st)
{
    int len = 0;
    const uint8_t* a = cm_AttachedData(&len);
    // The value lies in bytes 12 to 15, hence at least 16 bytes; the same check covers the type
    // byte at offset 4. Shorter data is passed on uncounted.
    if (a && len >= 16) {
        const int32_t value = gm_GetI32(a, 12);
        if (s_buildings.count(value)) {
            s_bySender[value].insert(r->sender);
            ++s_types[a[4]];
        }
    }
    return s_innerCreate(r, st);
}

// Lays the nodes out on an 8 by 8 grid: node 1 is at (0, 0), node 10 at (1, 1), and node 65 falls
// on (0, 0) again. Node 0 has no position.
bool nodePosition(uint32_t node, float out[3])
{
    if (node == 0)
        return false;
    out[0] = float((node - 1) % 8);
    out[1] = 0.0f;
    out[2] = float((node - 1) / 8 % 8);
    return true;
}

// Makes a building of a borrowed prototype, with a master and four workers. It returns null when
// no building could be made, so callers that stock the building test the result.
GebaeudeInst* building(int prot, int category, uint16_t owner)
{
    // The whole prototype is copied first; done later, the copy would overwrite the category and
    // worker places set below.
    lpGebaeudePROT[prot] = lpGebaeudePROT[PW_G_SCHMIEDE + 1];
    lpGebaeudePROT[prot].kategorie = uint8_t(category);
    lpGebaeudePROT[prot].arbeiterCode[0] = 1;
    lpGebaeudePROT[prot].arbeiterPlaetze[0] = 4;
    lpGebaeudePROT[prot].arbeiterPlaetze[1] = 2;
    GebaeudeInst* g = gm_NewGebaeude(prot, owner);
    if (!g)
        return nullptr;
    s_buildings.insert(int32_t(g->id));
    const uint16_t m = gm_NewSpieler(MEISTER_NPC, -1, -1, 40, g, 17, 0, 0);
    if (m != GM_NO_SPIELER) {
        SpielerTab[m].status = 1;
        SpielerTab[m].plan[0] = 60000;
        SpielerTab[m].plan[2] = -1;
    }
    for (int k = 0; k < 4; ++k) {
        const uint16_t w = gm_NewSpieler(NPC, -1, -1, 25, g, 0, 1, k % 2);
        if (w != GM_NO_SPIELER) {
            SpielerTab[w].hArbeit = gm_HandleOfGebaeude(g);
            // The four workers get 100, 130, 160 and 190, which all fit in the byte.
            SpielerTab[w].attribut[2] = uint8_t(100 + 30 * k);
        }
    }
    // Gives nodes 1 to 64 and so avoids node 0, which nodePosition refuses. Id 70 gives node 7.
    g->hNode = uint32_t(1 + g->id % 64);
    return g;
}

void producer(GebaeudeInst* g)
{
    ObjektInst* holder = gm_FindInBaum(gm_FirstObjekt(g), PW_TEILE);
    if (!holder)
        holder = gm_NewObjekt(g->id, PW_TEILE, 1);
    if (holder) {
        // An existing list is emptied first, so that it ends up with just the two goods added
        // below.
        gm_FreeObjektListe(gm_ListOf(holder));
        gm_NewObjekt(holder->id, PW_BRETT, 2);
        gm_NewObjekt(holder->id, kUnfound, 1);
    }
    ObjektInst* deposits = gm_NewObjekt(g->id, 254, 1);
    if (deposits)
        gm_NewObjekt(deposits->id, PW_BRETT, 30);
}

// Prepares the town in a fixed order: hooks and prototypes first, then the buildings that use
// them, then the clock. The executor is wrapped last, so requests made during the set-up are not
// counted.
std::vector<int32_t> crimeTown()
{
    s_buildings.clear();
    std::vector<int32_t> players = lks_TownSetup();
    ai_Install();
    cm_Hook.aiSchedule = [] {};
    cm_Hook.aiEvaluateMaster = [](int) {};
    am_ClearMethods();
    static const int32_t a[] = {342, 340, 344, 370, 366, 0};
    static const int32_t b[] = {372, 374, 350, 352, 0};
    std::memcpy(ai_EquipmentA, a, sizeof a);
    std::memcpy(ai_EquipmentB, b, sizeof b);
    for (int goods : {340, 342, 344, 372, 374})
        lpObjektePROT[goods].art = AI_EQUIPMENT_KIND;
    lpObjektePROT[kUnfound] = lpObjektePROT[PW_BRETT];     // a raw good not found yet
    ai_MasterHooks.equipment = [](int) { return 1; };
    ai_MasterHooks.canTrainHere = [](const Spieler*, int) { return 1; };
    // Row 14 is the one law row that exists here; for another row the caller gets false and its
    // output is left untouched.
    aip_Hooks.lawRow = [](int row, AipLawRow* out) {
        if (row != 14)
            return false;
        *out = AipLawRow{0, 40, 10};
        return true;
    };
    d3_ModelHooks.worldPosition = nodePosition;
    // The way back from nodePosition: x and z become the cell and the height is ignored.
    d3_ModelHooks.cellAt = [](int, const float pos[3], int* x, int* y) {
        *x = int(pos[0]);
        *y = int(pos[2]);
        return true;
    };
    d3_ModelHooks.superMapSize = [](int) { return 64; };
    // The market's stall deals in the planks.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot == PW_G_MARKT)
            if (ObjektInst* stand = gm_FindInListe(gm_ListOf(&lpGebaeudeINST[i]), PW_STAND))
                if (ObjektInst* list = gm_FindInListe(gm_ListOf(stand), PW_TEILE))
                    gm_NewObjekt(list->id, PW_BRETT, 1);
    // Owners on both machines: the rival and the second player.
    const uint16_t second = gm_GetSpieler(players[1])->index;
    // The loop does not stop at a hit, so the last PLAYER in the table becomes the rival. There
    // must be one, as the index is used right below.
    uint16_t rival = GM_NO_SPIELER;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == PLAYER)
            rival = s.index;
    for (uint16_t owner : {rival, second})
        gm_AddObjekt(SpielerTab[owner].id, PW_GELD, 500000);
    // The rival owns the guard house, the robbers' camp and the mine, the second player the den,
    // the farm and the bank, so both owners have buildings at work.
    building(kGuard, 19, rival);
    if (GebaeudeInst* g = building(kThieves, 4, second))
        gm_NewObjekt(g->id, 96, 1);
    building(kRobbers, 16, rival);
    if (GebaeudeInst* g = building(kFarm, 11, second)) {
        producer(g);
        PflanzenSlot* slots = pfl_Slots(gm_AttachPflanzenKarte(g));
        for (int i = 0; i < PFL_SLOTS; ++i) {
            slots[i] = PflanzenSlot{};
            slots[i].stufe = uint8_t(i < 3 ? 2 : 255);
            slots[i].claim = -1;
            slots[i].id = 900 + i;
            slots[i].pflanze = PW_BRETT;
        }
    }
    if (GebaeudeInst* g = building(kMine, 12, rival))
        producer(g);
    if (GebaeudeInst* g = building(kBank, 5, second)) {
        gm_SetI32(g, GEB_EXT, 20);
        gm_NewObjekt(g->id, PW_GELD, 90000);
    }
    stat_UpdateSektoren();
    Jetzt = GameTime{6, 7, 0, 0};
    // Equal to the clock, so that no time lies between the scheduler's last run and the start of
    // play.
    ai_Scheduler.last = Jetzt;
    cm_PlayerCount = 2;
    // Must be saved before the slot is overwritten, or recordRequest would have no executor to
    // hand on to.
    s_innerCreate = cm_ExecTable[CM_CREATE_HE];
    cm_SetExecutor(CM_CREATE_HE, recordRequest);
    return players;
}

std::vector<cm_Command> crimeScript(int k, const std::vector<int32_t>& players)
{
    return aif_ClockScript(players[size_t(k)], 560);
}

// Holds from the 07:00 start until 19:00 on day 6, and fails on another day whatever the hour.
bool inGame()
{
    return Jetzt.tag == 6 && Jetzt.stunde < 19;
}

TEST(AiCrimeLockstep, TwoMachinesTwelveHoursOfGuardsThievesRobbersFarmMineAndBank)
{
    s_bySender.clear();
    s_types.clear();
    LksGameResult r = aif_PlayMasters(crimeTown, crimeScript, 2, inGame, 1200);
    // Put back before the first ASSERT, which leaves the test on failure and would otherwise keep
    // recordRequest installed.
    cm_SetExecutor(CM_CREATE_HE, s_innerCreate);
    ASSERT_TRUE(r.finished) << r.error << " | " << cmt_TakeLog();
    EXPECT_TRUE(lks_EndedEqual(r));
    EXPECT_EQ(r.divergence, "");
    bool twelveHours = false;
    for (const LksStep& st : r.server)
        twelveHours = twelveHours || st.tag > 6 || st.stunde >= 19;
    EXPECT_TRUE(twelveHours) << "twelve game hours from 07:00";
    // These counts show that the buildings really worked. Without them a game with no requests
    // would pass the sender check below, which would have nothing to loop over.
    EXPECT_GT(s_types[40], 0) << "harvests";
    EXPECT_GT(s_types[3] + s_types[8], 0) << "mining or searching";
    EXPECT_GT(s_types[72] + s_types[98], 0) << "robbers' deeds";
    EXPECT_GT(s_types[97] + s_types[63] + s_types[64], 0) << "thieves' deeds";
    EXPECT_GT(s_types[67] + s_types[100] + s_types[101], 0) << "guards' deeds";
    for (const auto& [id, from] : s_bySender)
        EXPECT_EQ(from.size(), 1u) << "building " << id << " got requests from several machines";
}

}  // namespace crime_lockstep
