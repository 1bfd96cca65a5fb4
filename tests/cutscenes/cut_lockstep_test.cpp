// The queue and a parallel and a sequential decision round on two machines: machine
// 0 creates the requests and changes the queue, both decide, the master's machine
// for the computer person. The queue is part of the digest; a machine whose decision
// records differ from what every machine must hold marks its model, which the
// digest then shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "cutscenes/cut_decisions.h"
#include "cutscenes/cut_install.h"
#include "cutscenes/cut_queue.h"
#include "cutscenes/cut_random.h"
#include "cutscenes/cut_session.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

std::vector<int32_t> s_players;
int32_t s_rival = -1;
int32_t s_gone = -1;        // a human without a machine, removed before the round
int32_t s_local = -1;

void decide(CutDecision* d, const char* who)
{
    // Sequential: the nearest lower occupied slot has decided already.
    const Cut* c = cut_Running;
    const int prev = c ? cut_PrevParticipant(c, cut_DecisionIndex) : 0;
    const bool inOrder = !c || cut_Typ[c->typ].parallel || cut_DecisionIndex == 0 || cut_Decisions[prev].decided;
    d->daten[0] = uint8_t(inOrder ? 1 : 2);
    d->daten[1] = uint8_t(cut_rnd(250));
    std::snprintf(d->text, sizeof d->text, "%s %i%%", who, int(cut_DecisionPerson));
}
void localDecide(CutDecision* d, void*) { decide(d, "human"); }
void remoteDecide(CutDecision* d, void*) { decide(d, "computer"); }

std::vector<int32_t> setup()
{
    s_players = lks_TownSetup();
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        if (SpielerTab[i].id > 0 && SpielerTab[i].art == PLAYER) {
            s_rival = SpielerTab[i].id;
            break;
        }
    s_gone = s_players.size() > 3 ? s_players[3] : -1;
    cut_Install();
    cut_NextId = 1;
    cut_Register();
    cut_SetType(1, nullptr, localDecide, remoteDecide, nullptr, 0);
    cut_SetType(10, nullptr, localDecide, remoteDecide, nullptr, 1);
    // The stand-in judges as the server does; the machines forked from it as clients.
    cm_SetServerRules(true);
    return s_players;
}

void startMachine(int k)
{
    cm_SetServerRules(false);
    s_local = s_players[size_t(k)];
    cm_Hook.localPlayerId = [] { return s_local; };
}

bool wait(int slot)
{
    return cm_WaitSlot(slot, 1 << 20) == CM_SUCCESS;
}

int32_t create(int type, std::initializer_list<int32_t> persons)
{
    Cut c;
    std::memset(&c, 0, sizeof c);
    c.typ = uint8_t(type);
    c.master = s_players[0];
    c.key = -1;
    for (int32_t p : persons)
        c.teilnehmer[c.anzahl++] = p;
    const int slot = cm_RequestCreateCutscene(reinterpret_cast<const uint8_t*>(&c));
    if (!wait(slot))
        return -1;
    const Cut* made = cut_OfHandle(uint32_t(reinterpret_cast<uintptr_t>(cm_GetCmdResult(slot))));
    return made ? made->id : -1;
}

int put2(int type, int32_t a, int32_t b)
{
    cm_Command r{};
    r.type = uint8_t(type);
    cm_SetI32(&r, 16, a);
    cm_SetI32(&r, 20, b);
    return cm_PutCommand(&r);
}

// Both rounds' records must be the same on every machine: each participant's
// decision, made in order.
bool recordsAsExpected(const Cut* c)
{
    for (int i = 0; i < c->anzahl; ++i) {
        const CutDecision& d = cut_Decisions[i];
        if (c->teilnehmer[i] == -1) {
            if (d.decided)
                return false;
            continue;
        }
        char want[64];
        std::snprintf(want, sizeof want, "%s %i%%", c->teilnehmer[i] == s_rival ? "computer" : "human",
                      int(c->teilnehmer[i]));
        if (!d.decided || d.person != c->teilnehmer[i] || std::strcmp(d.text, want) != 0 || d.daten[0] != 1) {
            return false;
        }
    }
    return true;
}

// Runs the request with this machine's decisions; false when the records differ.
bool round(int32_t id)
{
    Cut* c = nullptr;
    while (!(c = cut_FindCut(id)))
        if (!cm_WaitStep())
            return false;
    cut_Running = c;
    cut_Silent = false;
    cut_randseed(uint32_t(c->seed));
    cut_GatherDecisions(c, nullptr);
    const bool ok = recordsAsExpected(c) && cut_getrandseed() == uint32_t(c->seed);
    cut_Running = nullptr;
    return ok;
}

void poison()
{
    // Outside the command layer: this machine's model now differs from the server's.
    SpielerTab[0].wirtschaft += 1;
}

void play(int k)
{
    static bool played = false;
    if (played)
        return;
    played = true;
    int32_t parallel = 1, sequential = 2;
    if (k == 0) {
        parallel = create(10, {s_rival, s_players[0], s_players[1]});
        sequential = create(1, {s_players[1], s_gone, s_rival, s_players[0]});
        // The ids and seeds the server gave, the network flag; the hole before the round.
        const Cut* a = cut_FindCut(parallel);
        const Cut* b = cut_FindCut(sequential);
        if (!a || !b || b->id != a->id + 1 || !(a->flags & CUT_F_NETWORK) || a->seed == b->seed)
            poison();
        wait(put2(CM_CUT_REMOVE_PARTICIPANT, sequential, s_gone));
    }
    if (!round(parallel) || !round(sequential))
        poison();
    if (k == 0) {
        int32_t block[17];
        for (int i = 0; i < 16; ++i)
            block[i] = i < 3 ? cut_FindCut(parallel)->teilnehmer[i] : -1;
        block[16] = 0;
        wait(cm_RequestCutBindParticipants(block));
        const int32_t master[2] = {sequential, s_players[1]};
        wait(cm_RequestCutSetMaster(master));
        wait(cm_RequestFreeCutscene(parallel));
    }
}

}  // namespace

TEST(CutLockstep, QueueAndDecisionRoundsAgreeOnEveryMachine)
{
    LksGameOptions o;
    o.machines = 2;
    o.setup = setup;
    // Everything runs in the machines' own step; the server's clock compares often.
    o.script = [](int k, const std::vector<int32_t>& players) { return lks_MixedScript(k, players, 6); };
    o.clockEvery = 4;
    o.hooks.start = startMachine;
    o.hooks.local = play;
    o.holdSync = true;
    LksGameResult r = lks_PlayGame(o);
    cm_SetServerRules(false);
    EXPECT_TRUE(lks_EndedEqual(r)) << cmt_TakeLog();
    EXPECT_GE(r.server.size(), 4u);
    // The server's queue: the parallel request freed, the sequential one with its
    // new master and its hole.
    EXPECT_EQ(cut_FindCut(1), nullptr);
    const Cut* b = cut_FindCut(2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->master, s_players[1]);
    EXPECT_EQ(b->teilnehmer[1], -1);
    EXPECT_EQ(+b->flags & CUT_F_NETWORK, CUT_F_NETWORK);
    EXPECT_EQ(cut_NextId, 3);
    EXPECT_EQ(gm_GetI32(gm_GetSpieler(s_rival), SP_CUTSCENE), -1);
}
