// The combat commands on two machines: machine 0 (the fight's master) queues a fight
// and binds both players to it, machine 1 gives its fighter an order (command 80),
// the master poisons that fighter (command 82). Both machines must then hold the same
// order records and fighter copies; a machine that does not marks its model, which
// the digest shows.
#include <gtest/gtest.h>

#include <cstring>

#include "cutscenes/cut_decisions.h"
#include "cutscenes/cut_install.h"
#include "cutscenes/cut_queue.h"
#include "cutscenes/cut_session.h"
#include "cutscenes/kampf_records.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace kampf_lockstep {

std::vector<int32_t> s_players;
int32_t s_local = -1;
int32_t s_lifeBefore = 0;

std::vector<int32_t> setup()
{
    s_players = lks_TownSetup();
    cut_Install();
    cut_NextId = 1;
    cut_Register();
    kampf_ClearRecords();
    cm_SetServerRules(true);
    return s_players;
}

void startMachine(int k)
{
    cm_SetServerRules(false);
    s_local = s_players[size_t(k)];
    cm_Hook.localPlayerId = [] { return s_local; };
    cm_Hook.boundCutscene = [] {
        const Spieler* s = gm_GetSpieler(s_local);
        return s ? gm_GetI32(s, SP_CUTSCENE) : -1;
    };
}

bool wait(int slot)
{
    return cm_WaitSlot(slot, 1 << 20) == CM_SUCCESS;
}

void poison()
{
    // Outside the command layer: this machine's model now differs from the server's.
    SpielerTab[0].wirtschaft += 1;
}

// What the fight's start does on every machine: the running fight, its decision
// records and a fighter for each player under himself.
void enter(Cut* c)
{
    kampf_ClearRecords();
    kampf_FightId = c->id;
    cut_Running = c;
    cut_ResetDecisions(c);
    for (int i = 0; i < 2; ++i) {
        Spieler* s = gm_GetSpieler(s_players[size_t(i)]);
        kampf_Fighters[i].sp = *s;
        kampf_Fighters[i].leader = s;
    }
    s_lifeBefore = kampf_Fighters[1].sp.lebenMod;
}

// Steps until the test holds; false when the connection ended first.
template <class F> bool until(F f)
{
    while (!f())
        if (!cm_WaitStep())
            return false;
    return true;
}

bool recordsAsExpected()
{
    const KampfFighter& f = kampf_Fighters[1];
    const KampfBefehl* b = kampf_Befehl(&cut_Decisions[1], 0);
    if (f.sp.lebenMod != s_lifeBefore - 30 || f.sp.lebt != 3 || kampf_Fighters[0].sp.lebt != 100)
        return false;
    if (b->fighter != s_players[1] || b->art != KAMPF_B_HALT || b->slot != 1)
        return false;
    for (int n = 0; n < KAMPF_BEFEHLE; ++n)
        if (kampf_Befehl(&cut_Decisions[0], n)->fighter != -1)
            return false;
    return true;
}

void play(int k)
{
    static bool played = false;
    if (played)
        return;
    played = true;
    Cut* c = nullptr;
    if (k == 0) {
        Cut r;
        std::memset(&r, 0, sizeof r);
        r.typ = 3;
        r.master = s_players[0];
        r.key = -1;
        r.anzahl = 2;
        r.teilnehmer[0] = s_players[0];
        r.teilnehmer[1] = s_players[1];
        if (!wait(cm_RequestCreateCutscene(reinterpret_cast<const uint8_t*>(&r))) || !(c = cut_FindCut(1)))
            return poison();
        enter(c);
        int32_t block[17] = {c->id, s_players[0], s_players[1]};
        for (int i = 3; i < 17; ++i)
            block[i] = -1;
        if (!wait(cm_RequestCutBindParticipants(block)))
            return poison();
        // Machine 1's order arrives, then the master decides the poison's damage.
        if (!until([] { return kampf_Befehl(&cut_Decisions[1], 0)->art == KAMPF_B_HALT; }) ||
            !wait(cm_RequestCmbDamage(s_players[1], 30, 3)))
            return poison();
    } else {
        if (!until([&] {
                c = cut_FindCut(1);
                const Spieler* s = gm_GetSpieler(s_local);
                return c && s && gm_GetI32(s, SP_CUTSCENE) == c->id;
            }))
            return poison();
        enter(c);
        KampfBefehl order{};
        order.fighter = s_players[1];
        order.art = KAMPF_B_HALT;
        order.slot = 1;
        if (!wait(cm_RequestCmbState(s_players[1], reinterpret_cast<const uint8_t*>(&order))) ||
            !until([] { return kampf_Fighters[1].sp.lebt == 3; }))
            return poison();
    }
    if (!recordsAsExpected())
        poison();
    cut_Running = nullptr;
}

}  // namespace kampf_lockstep

TEST(KampfLockstep, OrdersAndDamageAgreeOnEveryMachine)
{
    namespace k = kampf_lockstep;
    LksGameOptions o;
    o.machines = 2;
    o.setup = k::setup;
    o.script = [](int m, const std::vector<int32_t>& players) { return lks_MixedScript(m, players, 6); };
    o.clockEvery = 4;
    o.hooks.start = k::startMachine;
    o.hooks.local = k::play;
    LksGameResult r = lks_PlayGame(o);
    cm_SetServerRules(false);
    EXPECT_TRUE(lks_EndedEqual(r)) << cmt_TakeLog();
    // The server holds the request and both bindings; no fight runs there.
    const Cut* c = cut_FindCut(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->typ, 3);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(gm_GetI32(gm_GetSpieler(k::s_players[size_t(i)]), SP_CUTSCENE), 1) << i;
}
