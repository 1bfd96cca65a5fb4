// The round start's action points and the turn start's renovations and
// workshop budgets of a computer-run person, on the written start town.
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/spine.h"
#include "base/random.h"
#include "app/spine_session.h"
#include "world/hooks/scr_persons_hooks.h"
#include "tests/session/session_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/worldsetup_town.h"
#include "world/cm_exec.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

class TurnStart : public SessionTest {
protected:
    // The town with one human (the current player) and one computer-run
    // person of kind 3 owning a class-1 and a class-2 building.
    void build()
    {
        WsTownOptions o;
        o.menschen = 1;
        ASSERT_TRUE(ws_BuildTown(o));
        for (const Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.art == 6)
                AktSpieler = s.index;
        ASSERT_NE(AktSpieler, GM_NO_SPIELER);
        const int slot = cm_RequestCreateChr(3, -1, -1, 30, -1, 0, 0, 0);
        ASSERT_EQ(cmt_Wait(slot), 1);
        person = static_cast<Spieler*>(cm_GetCmdResult(slot));
        ASSERT_NE(person, nullptr);
        small = counted(-1);
        ASSERT_TRUE(small);
        large = counted(small->prot);
        ASSERT_TRUE(large);
        lpGebaeudePROT[small->prot].stufe = 1;
        lpGebaeudePROT[large->prot].stufe = 2;
        for (GebaeudeInst* g : {small, large}) {
            g->besitzer = person->index;
            g->zustand = 100;
        }
        main_Spine.modeByte = 0x09;
        main_Spine.roundNumber = 1;
    }
    // A workshop (group 1) of another prototype than the one given.
    GebaeudeInst* counted(int otherProt)
    {
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
            GebaeudeInst& g = lpGebaeudeINST[i];
            if (g.prot && g.prot != otherProt && gm_GetGebaeudeGruppe(g.prot) == 1)
                return &g;
        }
        return nullptr;
    }
    void setMoney(int32_t amount)
    {
        const int32_t now = eval_GetGeld(person);
        if (now > 0) {
            cmt_Wait(cm_RequestPayChecked(-1, person->id, 0, now));
        }
        if (amount > 0) {
            cmt_Wait(cm_RequestPayChecked(person->id, -1, 0, amount));
        }
        ASSERT_EQ(eval_GetGeld(person), amount);
    }
    Spieler* person = nullptr;
    GebaeudeInst* small = nullptr;
    GebaeudeInst* large = nullptr;
};

TEST_F(TurnStart, WorkshopBudgetsShareTheMoneyByClassWithinTheCaps)
{
    build();
    struct Case {
        int32_t money, large, small;
    } cases[] = {
        {900, 45000, 22500},        // 67500: 4/6 and 2/6
        {20000, 128000, 64000},     // 1500000: both capped
        {0, 0, 0},                  // no money: nothing renovated, no budget
    };
    for (const Case& c : cases) {
        setMoney(c.money);
        small->wert57 = large->wert57 = 32000;
        main_TurnStart();
        EXPECT_EQ(int32_t(large->wert57), c.large) << "class 2 with " << c.money;
        EXPECT_EQ(int32_t(small->wert57), c.small) << "class 1 with " << c.money;
        EXPECT_EQ(eval_GetGeld(person), c.money) << "nothing renovated at full condition";
    }
}

std::vector<int32_t> s_costs;
int32_t s_payer = -1;
cm_Executor s_turnPay = nullptr;

cm_Executor s_turnSys = nullptr;
int s_days = 0;

// The new day seeds the draws from the clock; a fixed seed keeps the draw fixed.
int fixedDaySeed(cm_Command* r, cm_CmdStatus* st)
{
    if (cm_U8(r, 16) == 0) {
        cm_SetI32(r, 21, 7);
        ++s_days;
    }
    return s_turnSys(r, st);
}

int recordCost(cm_Command* r, cm_CmdStatus* st)
{
    if (cm_I32(r, 20) == s_payer && cm_I32(r, 16) == -1)
        s_costs.push_back(cm_I32(r, 29));
    return s_turnPay(r, st);
}

TEST_F(TurnStart, RenovationCostsAtLeast32AndNeedsMoney)
{
    build();
    lpGebaeudePROT[large->prot].grundWert = 0;
    small->prot = 0;    // one building only
    large->zustand = 0;
    s_payer = person->id;
    s_turnPay = cm_ExecTable[CM_PAY_CHECKED];
    cm_SetExecutor(CM_PAY_CHECKED, recordCost);
    s_turnSys = cm_ExecTable[CM_SYS_MESSAGE];
    s_days = 0;
    cm_SetExecutor(CM_SYS_MESSAGE, fixedDaySeed);
    for (int32_t money : {0, 1000}) {
        setMoney(money);
        s_costs.clear();
        // A fixed draw: at condition 0 one draw in 90 skips the renovation.
        main_TurnStart();
        if (money == 0) {
            EXPECT_TRUE(s_costs.empty()) << "money 0 renovates nothing";
        } else {
            ASSERT_EQ(s_costs.size(), 1u);
            EXPECT_EQ(s_costs[0], std::max(32, int32_t(eval_GebaeudeWert(large, 100) * 0.005f)));
            EXPECT_GE(s_costs[0], 32);
        }
    }
    cm_SetExecutor(CM_PAY_CHECKED, s_turnPay);
    cm_SetExecutor(CM_SYS_MESSAGE, s_turnSys);
    EXPECT_EQ(s_days, 2) << "each turn start seeds its day";
}

std::vector<int32_t> s_seeds;

int recordDaySeed(cm_Command* r, cm_CmdStatus* st)
{
    if (cm_U8(r, 16) == 0)
        s_seeds.push_back(cm_I32(r, 21));
    return s_turnSys(r, st);
}

// A game of one machine seeds its day from its own state, not from the clock: the same
// town on the same day draws the same day, another day another.
TEST_F(TurnStart, AGameOfOneMachineSeedsItsDayFromItsState)
{
    s_turnSys = cm_ExecTable[CM_SYS_MESSAGE];
    cm_SetExecutor(CM_SYS_MESSAGE, recordDaySeed);
    s_seeds.clear();
    for (int round = 0; round < 2; ++round) {
        build();
        main_TurnStart();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));   // the clock moves on
    }
    build();
    ++Jetzt.tag;
    main_TurnStart();
    cm_SetExecutor(CM_SYS_MESSAGE, s_turnSys);
    ASSERT_EQ(s_seeds.size(), 3u);
    EXPECT_EQ(s_seeds[0], s_seeds[1]) << "the same town on the same day";
    EXPECT_NE(s_seeds[0], s_seeds[2]) << "the next day";
}

int32_t ap(const Spieler* s)
{
    return gm_GetI32(s, SP_AKTIONSPUNKTE);
}

TEST_F(TurnStart, RoundStartGivesFourAndClearsPenaltiesEvenUnderItem708)
{
    build();
    small->besitzer = large->besitzer = GM_NO_SPIELER;
    const int32_t before = ap(person);
    main_RundenBeginn();
    cmt_Wait(-1);
    for (int i = 0; i < 4; ++i)
        cmt_Step();
    EXPECT_EQ(ap(person) - before, 4) << "no buildings, items or penalties: 4";

    scr_PersonsHooks.hasItem = [](const Spieler*, int item) { return item == 708; };
    gm_SetU32(person, offsetof(Spieler, officeFlags), gm_GetU32(person, offsetof(Spieler, officeFlags)) | 0x300000);
    const int32_t second = ap(person);
    main_RundenBeginn();
    for (int i = 0; i < 4; ++i)
        cmt_Step();
    scr_PersonsHooks.hasItem = nullptr;
    EXPECT_EQ(gm_GetU32(person, offsetof(Spieler, officeFlags)) & 0x300000u, 0u) << "both penalty bits cleared";
    EXPECT_EQ(ap(person) - second, std::min(4, 50 - second)) << "item 708 kept the penalties off";
}

}  // namespace
