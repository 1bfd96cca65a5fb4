// Two machines play three game hours of the tiny town with the computer characters on:
// every machine agrees with the stand-in after every time command, and each person's
// commands come from one machine only.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ai/ai_carts.h"
#include "ai/ai_data_file.h"
#include "ai/ai_data_file_init.h"
#include "ai/ai_install.h"
#include "ai/am_core_methods.h"
#include "ai/am_planner.h"
#include "ai/ai_scheduler.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/gm_objekt.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/cm_session.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

std::map<int32_t, std::set<int>> s_senders;     // person id -> machines that sent for him
std::set<int> s_repairSenders;                  // machines that sent a cart repair
cm_Executor s_attributes, s_createHE;

// On the stand-in: who sent each desire list.
int recordSender(cm_Command* r, cm_CmdStatus* st)
{
    s_senders[cm_I32(r, 16)].insert(r->sender);
    return s_attributes(r, st);
}

// On the stand-in: who asked for a cart repair (action request type 16).
int recordRepair(cm_Command* r, cm_CmdStatus* st)
{
    int len = 0;
    const uint8_t* a = cm_AttachedData(&len);
    if (a && len > 4 && a[4] == AI_HE_REPARATUR)
        s_repairSenders.insert(r->sender);
    return s_createHE(r, st);
}

void method(int id, uint8_t desire, float change)
{
    am_Methods[id].shortTerm[0] = am_Methods[id].applied[0] = AmEffect{desire, change};
}

std::vector<int32_t> aiTown()
{
    std::vector<int32_t> players = lks_TownSetup();
    ai_Install();
    // The stand-in keeps the desires alike but computes nobody: the machines do. Its
    // empty steps keep the time step's seeds as the machines have them.
    cm_Hook.aiSchedule = [] {};
    cm_Hook.aiEvaluateMaster = [](int) {};
    am_ClearMethods();
    am_RegisterMethods();
    method(1, 1, 30.0f);
    method(2, 4, 40.0f);
    method(3, 5, 35.0f);
    method(6, 9, 20.0f);
    for (int k = 0; k < 12; ++k) {
        const uint16_t i = gm_NewSpieler(3 + k % 3, -1, -1, 30, nullptr, 0, 0, k % 2);
        Spieler& s = SpielerTab[i];
        for (int d = 0; d < 13; ++d) {
            s.profil[d][0] = float(1 + (k + d) % 5);
            s.profil[d][1] = 0.01f;
            s.profil[d][2] = float((k * 37 + d * 11) % 200);
        }
    }
    // The smithy's master keeps a worn cart: the scheduler's repair step asks for it.
    for (Spieler& m : SpielerTab)
        if (m.index != GM_NO_SPIELER && m.art == 1 && gm_Arbeitsplatz(&m)) {
            m.status = 1;
            if (ObjektInst* cart = gm_NewObjekt(gm_Arbeitsplatz(&m)->id, 308, 1))
                cart->zustand = 20;
        }
    Jetzt = GameTime{1, 7, 0, 0};
    ai_Scheduler.last = Jetzt;
    cm_PlayerCount = 2;     // the session's player count, as the start message sets it
    s_attributes = cm_ExecTable[CM_ADD_ATTRIBUTES];
    cm_SetExecutor(CM_ADD_ATTRIBUTES, recordSender);
    s_createHE = cm_ExecTable[CM_CREATE_HE];
    cm_SetExecutor(CM_CREATE_HE, recordRepair);
    return players;
}

std::vector<cm_Command> script(int k, const std::vector<int32_t>& players)
{
    return aif_ClockScript(players[size_t(k)], 300);
}

TEST(AiLockstep, TwoMachinesThreeHours)
{
    s_senders.clear();
    s_repairSenders.clear();
    LksGameOptions o;
    o.machines = 2;
    o.setup = aiTown;
    o.script = script;
    // The characters act from 07:00 to 10:00; the scripts run on past it, so that what
    // they sent is executed before the game ends.
    o.hooks.start = [](int k) {
        cm_PlayerNumber = k;
        cm_Hook.aiSchedule = [] {
            if (Jetzt.tag == 1 && Jetzt.stunde < 10)
                ai_Schedule();
        };
        cm_Hook.aiEvaluateMaster = [](int slot) { ai_EvaluateMaster(&SpielerTab[slot]); };
    };
    o.clockEvery = 3;
    o.timeoutSeconds = 60;
    LksGameResult r = lks_PlayGame(o);
    cm_SetExecutor(CM_ADD_ATTRIBUTES, s_attributes);
    cm_SetExecutor(CM_CREATE_HE, s_createHE);
    auto at = [](const std::vector<LksStep>& v) {
        return v.empty() ? std::string("none")
                         : std::to_string(v.size()) + " steps to " + std::to_string(v.back().tag) + "/" +
                               std::to_string(v.back().stunde) + ":" + std::to_string(v.back().minute);
    };
    ASSERT_TRUE(r.finished) << r.error << " | server " << at(r.server) << ", machine 0 " << at(r.machines[0])
                            << ", machine 1 " << at(r.machines[1]) << " | " << cmt_TakeLog();
    EXPECT_TRUE(lks_EndedEqual(r));
    EXPECT_EQ(r.divergence, "");
    ASSERT_GT(r.server.size(), size_t(1));
    const LksStep& last = r.server[r.server.size() - 2];     // before the final jump
    EXPECT_GE(+last.stunde * 60 + +last.minute, 10 * 60 + 10) << "three game hours from 07:00";
    ASSERT_FALSE(s_senders.empty()) << "no computer person carried out a method";
    std::set<int> machines;
    for (const auto& [id, from] : s_senders) {
        EXPECT_EQ(from.size(), 1u) << "person " << id << " got desire lists from several machines";
        machines.insert(*from.begin());
    }
    EXPECT_EQ(machines.size(), 2u) << "both machines compute persons";
    EXPECT_EQ(s_repairSenders.size(), 1u) << "the worn cart's repair is asked for by its owner's machine";
}

}  // namespace
