// The program's install runs the computer characters from the time command: the
// scheduler block and the desires move, a computer person carries out a method, the
// planning table and the scheduler block go through a savegame, and a bad scheduler
// block from a file is clamped with a log line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ai/ai_data_file.h"
#include "ai/ai_data_file_init.h"
#include "ai/ai_planning.h"
#include "ai/am_roundend_hooks.h"
#include "app/spine_install.h"
#include "tests/layers/hook_reset.h"
#include "tests/support/command_layer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_hooks.h"
#include "world/cm_record.h"
#include "world/gm_records.h"
#include "world/gm_removal.h"
#include "world/gm_spieler.h"
#include "world/save/ls_hooks.h"

namespace {

class WiringAi : public ::testing::Test {
protected:
    const HookReset hooks_;
    TinyTown town;
    Spieler* p = nullptr;
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        main_InstallAll();
        ASSERT_TRUE(tt_Build(&town, 1234));
        am_ClearMethods();
        ASSERT_EQ(am_RegisterMethods(), 1);
        am_Methods[2].shortTerm[0] = am_Methods[2].applied[0] = AmEffect{4, 40.0f};
        p = &SpielerTab[gm_NewSpieler(3, -1, -1, 30, nullptr, 0, 0, 0)];
        std::memset(p->profil, 0, sizeof p->profil);
        p->profil[4][0] = 5.0f;
        p->profil[4][2] = 100.0f;
        p->profil[6][0] = 2.0f;
        ai_ClearPlans();
        Jetzt = GameTime{1, 7, 0, 0};
        ai_Scheduler = AiSchedulerState{};
        ai_Scheduler.last = Jetzt;
    }
    void minutes(int n)
    {
        for (int i = 0; i < n; ++i) {
            GameTime t = Jetzt;
            gm_AddTime(&t, 0, 1, 0);
            cm_Command r = cmt_Record(CM_SET_TIME);
            std::memcpy(cm_Bytes(&r, 16), &t, sizeof t);
            cmt_Run(r);
            cmt_Step();
        }
    }
};

TEST_F(WiringAi, TheTimeCommandStepsTheCharacters)
{
    minutes(30);
    EXPECT_EQ(+ai_Scheduler.last.stunde, 7);
    EXPECT_EQ(+ai_Scheduler.last.minute, 30);
    EXPECT_EQ(+ai_Scheduler.cursor, 384);
    // Desires rose on the desire step; the person chose method 2 and its act fed the
    // desire back by command (40 less than the rises alone).
    EXPECT_GT(+p->profil[6][2], 0.0f);
    EXPECT_EQ(ai_PlanOf(p).goal, 2);
    EXPECT_LE(+p->profil[4][2], 100.0f + 30 * 5.0f - 40.0f);
}

TEST_F(WiringAi, TheSchedulerBlockFromAFileIsClamped)
{
    ASSERT_TRUE(ls_Hooks.getAiState && ls_Hooks.setAiState);
    ai_Scheduler.cursor = 33;
    uint8_t block[24];
    ls_Hooks.getAiState(block);
    int32_t cursor = 900;
    std::memcpy(block, &cursor, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(block + 20, &nan, 4);
    cmt_TakeLog();
    ls_Hooks.setAiState(block);
    EXPECT_EQ(+ai_Scheduler.cursor, 900 % 768);
    EXPECT_EQ(+ai_Scheduler.carry, 0.0f);
    EXPECT_TRUE(cmt_LogHas("clamped"));
    ASSERT_TRUE(ls_Hooks.section[LS_SEC_KI_PLAENE].load);
}

TEST_F(WiringAi, APersonInAReusedSlotStartsWithoutAPlan)
{
    const int slot = p->index;
    ai_PlanOf(p).goal = 2;
    ai_PlanOf(p).current = 3;
    ai_PlanOf(p).block1.kind = AM_K_GEBAEUDE;
    gm_KillSpieler(uint16_t(slot), 1);
    ASSERT_EQ(SpielerTab[slot].index, GM_NO_SPIELER);
    ASSERT_EQ(gm_NewSpieler(3, -1, -1, 30, nullptr, 0, 0, 0), slot);
    const AiPersonPlan& plan = ai_PlanOf(&SpielerTab[slot]);
    EXPECT_EQ(plan.goal, 0);
    EXPECT_EQ(plan.current, 0);
    EXPECT_EQ(plan.block1.kind, AM_K_NONE);
}

TEST_F(WiringAi, TheRoundEndDrawsTheTraitsOfKindThree)
{
    ASSERT_TRUE(am_RoundEndHooks.randomizeGroup3);
    gm_SetU32(p, AI_SP_VERHALTEN, 0);
    am_RoundEndHooks.randomizeGroup3();
    for (int i = 0; i < 8; ++i)
        cmt_Step();
    EXPECT_EQ(gm_GetU32(p, AI_SP_VERHALTEN) & 1u, 1u);
}

}  // namespace
