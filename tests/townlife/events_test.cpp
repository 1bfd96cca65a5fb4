// City disasters: the state of command 86 and the round-end step.
#include <cstring>

#include "platform/bytes.h"
#include "base/random.h"
#include "world/hooks/he_command_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/townlife/tl_fixture.h"
#include "world/cm_queue.h"
#include "world/gm_hooks.h"
#include "world/stat_city.h"
#include "world/stat_event.h"

namespace {

class CityEvents : public TownLife {
protected:
    void TearDown() override
    {
        he_CommandHooks.typeExists = nullptr;
        TownLife::TearDown();
    }
    // Twelve steps give a command that was just sent time to be carried out; state() shows its
    // effect only after that.
    void drain()
    {
        for (int i = 0; i < 12; ++i)
            cmt_Step();
    }
    CityEventState state()
    {
        CityEventState s;
        stat_GetCityEvent(&s);
        return s;
    }
    // Puts the state in place directly, past the command queue, so the send counts in the tests
    // start from an unchanged list.
    void set(const CityEventState& s)
    {
        uint8_t p[STAT_CITY_EVENT_PAYLOAD];
        stat_PutCityEvent(p, s, STAT_EV_SET);
        ASSERT_EQ(stat_ExecCityEvent(p), 1);
    }
};

TEST_F(CityEvents, TheFirstDisasterIsAStormPassingThresholdTwoAndAHalfInRoundTwoOrThree)
{
    gm_Hooks.schwierigkeit = [] { return 1; };
    for (uint32_t seed : {1u, 77u, 4711u, 99999u}) {
        // The reset makes each seed start without a threshold. The first round end only switches
        // the disasters on and sets 2.5; rounds are counted from the next call. The limit of 10
        // ends the loop if no disaster comes.
        stat_Reset();
        rnd_Seed(seed);
        stat_CityEventRoundEnd();
        drain();
        ASSERT_EQ(state().enabled, 1);
        ASSERT_EQ(state().schwelle, 2.5f);
        EXPECT_EQ(state().tag, Jetzt.tag);
        int round = 0;
        while (state().aktiv == 0 && round < 10) {
            stat_CityEventRoundEnd();
            drain();
            round++;
        }
        EXPECT_TRUE(round == 2 || round == 3) << "seed " << seed << ": round " << round;
        EXPECT_EQ(state().aktiv, 3);
        EXPECT_EQ(state().letzte, 3);
        EXPECT_EQ(state().count, 1);
    }
}

TEST_F(CityEvents, NothingIsSentWhileTheStormLives)
{
    CityEventState s{1, 1, 0, 1.0f, 0.5f, 4.0f, 2.5f, 3, 3};
    set(s);
    he_CommandHooks.typeExists = [](int type) { return type == 80; };
    const int before = cm_SendListLength();
    stat_RunCityEvent();
    EXPECT_EQ(cm_SendListLength(), before);
    // Once no command of type 80 exists, one command goes out. After it the storm is over: aktiv
    // and akku are 0, while letzte keeps its 3.
    he_CommandHooks.typeExists = [](int) { return false; };
    stat_RunCityEvent();
    EXPECT_EQ(cm_SendListLength(), before + 1);
    drain();
    EXPECT_EQ(state().aktiv, 0);
    EXPECT_EQ(state().akku, 0.0f);
    EXPECT_EQ(state().letzte, 3);
}

TEST_F(CityEvents, ADisabledStateNeverSchedulesOrSends)
{
    CityEventState s{0, 0, 0, 100.0f, 0.5f, 0.0f, 2.5f, 0, 0};
    set(s);
    const int before = cm_SendListLength();
    for (int i = 0; i < 3; ++i) {
        stat_CityEventRoundEnd();
        stat_RunCityEvent();
    }
    EXPECT_EQ(cm_SendListLength(), before);
    EXPECT_EQ(state().akku, 0.0f);
}

TEST_F(CityEvents, CodesOfCommandEightySix)
{
    CityEventState s{1, 2, 5, 1.0f, 0.5f, 1.5f, 7.5f, 0, 2};
    set(s);
    uint8_t p[STAT_CITY_EVENT_PAYLOAD];
    CityEventState other{9, 9, 9, 9.0f, 9.0f, 9.0f, 9.0f, 1, 1};
    // The nines show which fields a code takes over: switching off or on touches only enabled.
    // Switching on again also matters further down, where the state must equal s byte for byte.
    stat_PutCityEvent(p, other, STAT_EV_DSBL);
    EXPECT_EQ(stat_ExecCityEvent(p), 1);
    EXPECT_EQ(state().enabled, 0);
    EXPECT_EQ(state().count, 2) << "the rest is kept";
    by_PutU32(p + STAT_CITY_EVENT_BYTES, STAT_EV_ENBL);
    EXPECT_EQ(stat_ExecCityEvent(p), 1);
    EXPECT_EQ(state().enabled, 1);
    EXPECT_EQ(state().schwelle, 7.5f);
    // Unknown codes change nothing, through the command too.
    for (uint32_t code : {0u, 0x74696E69u, 0x454E424Cu, 0xFFFFFFFFu}) {
        stat_PutCityEvent(p, other, code);
        // Empties the log first, so the message found afterwards belongs to this code.
        cmt_TakeLog();
        cm_Command r = cmt_Record(86);
        std::memcpy(cm_Bytes(&r, 16), p, STAT_CITY_EVENT_PAYLOAD);
        EXPECT_EQ(cmt_Run(r), CM_FAILURE) << std::hex << code;
        EXPECT_TRUE(cmt_LogHas("stat_ExecCityEvent(): unknown code")) << std::hex << code;
        const CityEventState now = state();
        EXPECT_EQ(std::memcmp(&now, &s, sizeof s), 0) << std::hex << code;
    }
}

}  // namespace
