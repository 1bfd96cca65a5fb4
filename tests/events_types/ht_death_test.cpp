// Death and accidents: one death event a person, the wait while he is in a cutscene,
// a refused death cutscene, the fall only with a figure, the heir's title; the
// accident's three outcomes, who the death event belongs to and whose texts are the
// graveyard's.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "events/core/he_accident.h"
#include "events/hooks/ai_event_hooks.h"
#include "events/types/ht_death.h"
#include "events/types/ht_hints.h"
#include "tests/events_types/ht_disaster_env.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Id of the relative the chooseRelative hook hands out. The hook's lambda captures nothing, so the
// id reaches it through this variable.
int32_t g_heir = -1;

class DeathEvents : public DisasterEnv {
public:
    // The person's id goes in twice: as the request's person and as data word 0, copied bytewise
    // because data is a byte buffer. The result is meant for put(), which sends it through the
    // command layer.
    HeRequest death(int32_t person, uint8_t flags = HE_F_NETWORK)
    {
        HeRequest r = req(HE_KILL_PLAYER, person, flags, -1);
        std::memcpy(r.data, &person, 4);
        return r;
    }
    // Whether the person is gone or held as dead.
    static bool removed(int32_t id)
    {
        // Both endings count: the id no longer resolves, or the record stays with kind
        // GM_KIND_TOT. The tests therefore don't depend on which of the two a death leaves behind.
        const Spieler* s = gm_GetSpieler(id);
        return !s || s->art == GM_KIND_TOT;
    }
};

TEST_F(DeathEvents, SecondRequestDropped)
{
    put(death(rivale));
    // The command itself is still accepted, since put() asserts that; the duplicate is dropped
    // when the event would be made. The later count of 0 shows that it wasn't merely postponed.
    put(death(rivale));
    EXPECT_EQ(count(HE_KILL_PLAYER), 1);
    minutes(60);
    EXPECT_EQ(count(HE_KILL_PLAYER), 0);
    EXPECT_TRUE(removed(rivale));
}

TEST_F(DeathEvents, InACutsceneHeDiesAfterIt)
{
    gm_SetI32(&SpielerTab[town.rivale], SP_CUTSCENE, 7);
    put(death(rivale));
    // Longer than the 60 minutes in which an unhindered death is over, so an event still in state
    // 0 is waiting and not just slow.
    minutes(90);
    ASSERT_EQ(count(HE_KILL_PLAYER), 1) << "he waits for the cutscene's end";
    EXPECT_EQ(first(HE_KILL_PLAYER)->state, 0);
    gm_SetI32(&SpielerTab[town.rivale], SP_CUTSCENE, -1);
    minutes(60);
    EXPECT_EQ(count(HE_KILL_PLAYER), 0);
    EXPECT_TRUE(removed(rivale));
}

TEST_F(DeathEvents, RefusedCutsceneSettlesAtOnce)
{
    // The human player: no cutscene queue answers here, the request is refused.
    put(death(spieler));
    minutes(8);
    EXPECT_EQ(count(HE_KILL_PLAYER), 0) << "settled without the cutscene's two hours";
    // Needed beside the count, which would also be 0 had the request been dropped without any
    // effect.
    EXPECT_TRUE(removed(spieler));
}

TEST_F(DeathEvents, NoFigureNoFall)
{
    // The states a death passes through: with a figure its script's end and the fall
    // (1, 2), without one straight to the settlement.
    for (bool figure : {false, true}) {
        SCOPED_TRACE(figure);
        he_FreeAll();
        // The town isn't rebuilt between the rounds, so each needs a person who is still alive:
        // the rival dies in the first, the master in the second.
        const uint16_t who = figure ? town.meister : town.rivale;
        if (figure)
            placeFigure(who, 0, 0);
        put(death(SpielerTab[who].id));
        std::vector<int> states;
        // The state is read before each minute and noted only when it changes, so 0, 0, 3 becomes
        // 0, 3. The event is looked up afresh each time because a minute may free it, and the
        // limit of 60 makes a stuck event fail instead of looping forever.
        for (int m = 0; m < 60 && first(HE_KILL_PLAYER); ++m) {
            const int s = first(HE_KILL_PLAYER)->state;
            if (states.empty() || states.back() != s)
                states.push_back(s);
            minutes(1);
        }
        EXPECT_EQ(count(HE_KILL_PLAYER), 0);
        // The closing -1 is a state too: the finished event is still found in the pool once before
        // its slot is given up.
        const std::vector<int> expected = figure ? std::vector<int>{0, 1, 2, 3, 4, 5, -1} : std::vector<int>{0, 3, 4, 5, -1};
        EXPECT_EQ(states, expected);
    }
}

TEST_F(DeathEvents, HeirsTitleRaised)
{
    g_heir = meister;
    ai_EventHooks.chooseRelative = [](int32_t) { return g_heir; };
    // The two ranks differ, so a 5 on the heir afterwards can only have come from the deceased.
    SpielerTab[town.rivale].stand = 5;
    SpielerTab[town.meister].stand = 1;
    put(death(rivale));
    minutes(60);
    EXPECT_EQ(count(HE_KILL_PLAYER), 0);
    EXPECT_EQ(SpielerTab[town.meister].stand, 5);
}

// The victim is the town's master and the employer is the person SetUp makes AktSpieler, who gets
// the message boxes. Both are looked up in SpielerTab at each call.
class AccidentEvents : public DisasterEnv {
public:
    Spieler* victim() { return &SpielerTab[town.meister]; }
    Spieler* employer() { return &SpielerTab[town.spieler]; }
};

TEST_F(AccidentEvents, LifeDecides)
{
    const float base = gm_GetLebenBasis(victim());
    // With a base of 0 all the cases below would shrink to a life of 0 and no longer differ.
    ASSERT_GT(base, 0);
    struct Case {
        float life;
        const char* text;
        // Lives are fractions of the base: for a base of 100 they would be 50, 60, 40 and 0. Only
        // the last one kills.
        int deaths;
    } cases[] = {{0.5f * base, "T7086", 0}, {0.6f * base, "T7086", 0}, {0.4f * base, "T7086", 0}, {0.0f, "T7088", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        // Boxes of the previous case would spoil the count of one, and a death sets lebt to 0, so
        // both are reset for each case.
        he_FreeAll();
        victim()->lebt = 100;
        he_AccidentMessage(nullptr, victim(), employer(), town.werkstatt, c.life, 0);
        step();
        EXPECT_EQ(count(HE_DIE_PLAYER), c.deaths);
        ASSERT_EQ(boxes(), 1);
        EXPECT_EQ(boxText(0), c.text) << "a victim without figure is a light case below half too";
    }
    // A death without a message.
    he_FreeAll();
    // A negative life kills just as 0 does. The last argument, 0 in the loop above, is what
    // suppresses the box here.
    he_AccidentMessage(nullptr, victim(), employer(), town.werkstatt, -3, 1);
    step();
    EXPECT_EQ(count(HE_DIE_PLAYER), 1);
    EXPECT_EQ(boxes(), 0);
}

TEST_F(AccidentEvents, DeathBelongsToTheEventsPersonElseTheEmployer)
{
    he_AccidentMessage(nullptr, victim(), employer(), town.werkstatt, 0, 1);
    step();
    ASSERT_TRUE(first(HE_DIE_PLAYER));
    EXPECT_EQ(first(HE_DIE_PLAYER)->personId, spieler);
    EXPECT_EQ(victim()->lebt, 0) << "inactive from the event's creation";
    he_FreeAll();
    // Made directly in the pool and owned by the rival, while the employer stays the player. A
    // death event with the rival's id thus shows that the causing event takes precedence.
    HeEvent* cause = make(req(HE_MEISTER_ERINNERUNG, rivale, HE_F_LOCAL, -1));
    ASSERT_TRUE(cause);
    // he_Accident is given the outcome as a number instead of deriving it from a life: 3 is the
    // death, 2 in the next test the case that leads to T5680.
    he_Accident(cause, victim(), employer(), town.werkstatt, 3, 0);
    step();
    ASSERT_TRUE(first(HE_DIE_PLAYER));
    EXPECT_EQ(first(HE_DIE_PLAYER)->personId, rivale);
    EXPECT_EQ(boxText(0), "T5682");
}

TEST_F(AccidentEvents, GraveyardTextsOnlyInTheMessage)
{
    // This kind of victim turns T7086 and T7088 into T16714 and T16715 in he_AccidentMessage,
    // while he_Accident keeps its own text.
    victim()->art = 20;
    const float base = gm_GetLebenBasis(victim());
    he_AccidentMessage(nullptr, victim(), employer(), town.werkstatt, base, 0);
    he_Accident(nullptr, victim(), employer(), town.werkstatt, 2, base);
    step();
    ASSERT_EQ(boxes(), 2);
    EXPECT_EQ(boxText(0), "T16714");
    EXPECT_EQ(boxText(1), "T5680");
    he_FreeAll();
    he_AccidentMessage(nullptr, victim(), employer(), town.werkstatt, 0, 0);
    step();
    EXPECT_EQ(boxText(0), "T16715");
}

TEST_F(AccidentEvents, NoMessageToAComputerEmployer)
{
    // Only the employer differs in kind from the calls above: the rival isn't the player at this
    // machine.
    he_AccidentMessage(nullptr, victim(), &SpielerTab[town.rivale], town.werkstatt, 1000, 0);
    step();
    EXPECT_EQ(boxes(), 0);
}

}  // namespace
