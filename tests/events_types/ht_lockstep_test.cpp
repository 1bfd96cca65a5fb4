// The copies of the shared event types: a copy of a construction, a transport and a
// watcher draws no random number and sends no command of its own in any state; the
// transport copy sends only its state request when the person is gone.
#include <gtest/gtest.h>

#include <cstring>

#include "base/random.h"
#include "events/types/ht_construction.h"
#include "events/types/ht_transport.h"
#include "events/types/ht_watch.h"
#include "tests/events_types/ht_env.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/cm_queue.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

class SharedCopies : public HtEnv {
public:
    // Runs the copy in each state; true when it drew nothing and sent nothing.
    void expectQuiet(HeEvent* e, std::initializer_list<int> states)
    {
        for (int s : states) {
            SCOPED_TRACE(s);
            e->state = s;
            rnd_Seed(99);
            const int32_t sent = cm_RequCount;
            he_CallRun(e);
            EXPECT_EQ(cm_RequCount, sent) << "a copy sent a command";
            const int drawn = rnd_Draw();
            rnd_Seed(99);
            EXPECT_EQ(drawn, rnd_Draw()) << "a copy drew a random number";
        }
    }
    HeRequest copyReq(int type, int32_t person, int32_t value)
    {
        return req(type, person, HE_F_COPY, value);
    }
};

TEST_F(SharedCopies, TransportCopyFollowsOnly)
{
    HeRequest r = copyReq(HE_TRANSPORT, spieler, -1);
    auto put = [&](int off, int32_t v) { std::memcpy(r.data + off, &v, 4); };
    put(TR_CART, town.karren->id);
    put(TR_START, town.werkstatt->id);
    put(TR_GOAL, town.wohnsitz->id);
    const int32_t sent = cm_RequCount;
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    EXPECT_EQ(cm_RequCount, sent);
    EXPECT_TRUE(town.karren->flags & 0x40) << "the copy marks its cart locally";
    e->runTime = GameTime{1, 0, 0, 0};
    expectQuiet(e, {0, 1, 3, 4, 5});
    // Person gone: the copy's one request.
    he_SetDataWord(e, TR_LOCATION / 4, strasse->id);
    e->state = -2;
    const int32_t before = cm_RequCount;
    he_CallRun(e);
    EXPECT_GT(cm_RequCount, before);
    EXPECT_NE(e->pendingCmd, -1) << "the state request";
    EXPECT_EQ(e->personIndex, town.stadt);
    // The end: the cart's mark cleared locally, nothing sent, nothing drawn.
    e->pendingCmd = -1;
    const int32_t end = cm_RequCount;
    rnd_Seed(5);
    e->state = -1;
    he_CallRun(e);
    EXPECT_EQ(cm_RequCount, end);
    EXPECT_FALSE(town.karren->flags & 0x40);
}

TEST_F(SharedCopies, ConstructionCopySendsNothing)
{
    onePlot();
    HeRequest r = copyReq(HE_GEBAEUDE_BAUEN, spieler, spieler);
    groupFile(&r);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    he_SetDataWord(e, 0, spieler);
    he_SetDataWord(e, 3, town.werkstatt->id);
    he_SetDataWord(e, 5, 340);
    he_SetDataWord(e, 6, 6);
    e->runTime = GameTime{1, 0, 0, 0};
    expectQuiet(e, {0, 1, 2, 3});
    // The model phase runs alike on every machine without commands until the end.
    e->state = 7;
    he_SetDataWord(e, 7, 0);
    e->stepTime = GameTime{3, 6, 0, 0};
    at(3, 17, 40);
    expectQuiet(e, {7});
    EXPECT_EQ(he_DataWord(e, 7), 2);
}

TEST_F(SharedCopies, WatcherCopyDoesNothingOfItsOwn)
{
    HeRequest r = copyReq(HE_AI_WATCH_TRANSPORT, rivale, town.werkstatt->id);
    auto put = [&](int n, int32_t v) { std::memcpy(r.data + 4 * n, &v, 4); };
    put(0, town.karren->id);
    put(1, town.wohnsitz->id);
    put(2, -1);
    const int32_t sent = cm_RequCount;
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    EXPECT_EQ(cm_RequCount, sent);
    EXPECT_EQ(he_DataWord(e, 16), -1);
    expectQuiet(e, {0, 1});
}

}  // namespace
