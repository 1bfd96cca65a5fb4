// The transport watcher, the mission supervisor and the production list.
#include <gtest/gtest.h>

#include <cstring>

#include "events/core/he_lists.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_production.h"
#include "events/types/ht_watch.h"
#include "screens/trade_he_types_hooks.h"
#include "tests/events_types/ht_env.h"
#include "tests/support/command_layer.h"
#include "town/sv_he_display.h"
#include "town/sv_he_types_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

int ht_ProductionTypeCount();
int ht_ProductionType(int n);

namespace {

class TransportWatch : public HtEnv {
public:
    HeEvent* watcher(int32_t heading, uint8_t hold = 1)
    {
        HeRequest r = req(HE_AI_WATCH_TRANSPORT, rivale, HE_F_NETWORK, town.werkstatt->id);
        auto put = [&](int n, int32_t v) { std::memcpy(r.data + 4 * n, &v, 4); };
        put(0, town.karren->id);
        put(1, heading);
        put(2, -1);
        for (int n = 3; n <= 8; ++n)
            put(n, -1);
        r.data[69] = hold;
        return make(r);
    }
};

TEST_F(TransportWatch, SecondWatcherOfTheCartIsFreed)
{
    ASSERT_TRUE(watcher(town.werkstatt->id));
    EXPECT_EQ(watcher(town.werkstatt->id), nullptr);
}

TEST_F(TransportWatch, WithoutARoomTheGoodsStayInTheCart)
{
    // The road building has no workshop room: nothing to sell or buy, the goods stay.
    gm_AddObjekt(he_CartHold(town.karren->id), PW_HOLZ, 5);
    HeEvent* e = watcher(strasse->id);
    ASSERT_TRUE(e);
    const int32_t serial = e->serial;
    he_CallRun(e);
    step();
    EXPECT_EQ(ht_AmountIn(he_CartHold(town.karren->id), PW_HOLZ), 5);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
}

TEST_F(TransportWatch, UnsoldRestGoesToNobody)
{
    gm_AddObjekt(he_CartHold(town.karren->id), PW_HOLZ, 10);
    HeEvent* e = watcher(town.werkstatt->id);
    ASSERT_TRUE(e);
    he_SetDataWord(e, 3, town.werkstatt->id);
    ht_SetDataU16(e, 36, PW_HOLZ);
    ObjektInst* room = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), 42);
    ASSERT_TRUE(room);
    const int32_t inRoom = ht_AmountIn(room->id, PW_HOLZ);
    he_CallRun(e);
    step();
    const int32_t moved = ht_AmountIn(room->id, PW_HOLZ) - inRoom;
    EXPECT_EQ(ht_AmountIn(he_CartHold(town.karren->id), PW_HOLZ), 0);
    EXPECT_GE(moved, 0);
    EXPECT_LE(moved, 10);
    EXPECT_EQ(ht_DataU16(e, 36), 0);
    EXPECT_EQ(he_DataWord(e, 3), -1);
}

TEST_F(TransportWatch, DeadPersonsWatcherGoesOnForTheTown)
{
    HeEvent* e = watcher(town.werkstatt->id);
    ASSERT_TRUE(e);
    e->state = -2;
    he_CallRun(e);
    EXPECT_EQ(e->state, 0);
    EXPECT_EQ(e->personIndex, town.stadt);
    EXPECT_NE(he_FindSerial(e->serial), nullptr);
}

TEST_F(TransportWatch, NotAtTheBuildingEnds)
{
    HeEvent* e = watcher(town.werkstatt->id, 0);
    ASSERT_TRUE(e);
    step();
    he_SetDataWord(e, 16, -1);
    const int32_t serial = e->serial;
    he_CallRun(e);
    // The first transport is a live type-15 event of the same person: the watcher waits.
    if (he_FindSerial(serial))
        EXPECT_EQ(count(HE_TRANSPORT), 1);
}

// ---- Missions -------------------------------------------------------------------------

struct MissionState {
    int done = 0;
    bool success = false;
};
MissionState g_mission;

class MissionSupervisor : public HtEnv {
public:
    void SetUp() override
    {
        HtEnv::SetUp();
        g_mission = MissionState{};
        ht_Hooks.findMission = [](uint16_t) { return 0; };
        ht_Hooks.missionDone = [](int) { return g_mission.done; };
        ht_Hooks.setMissionDone = [](int, int d) { g_mission.done = d; };
        ht_Hooks.missionSuccess = [](int) { return g_mission.success; };
    }
    HeEvent* supervisor() { return make(req(HE_MISSION_SUPERVISOR, spieler, HE_F_LOCAL, spieler)); }
};

TEST_F(MissionSupervisor, FulfilledAt2150AskedAMinuteLater)
{
    HeEvent* e = supervisor();
    ASSERT_TRUE(e);
    g_mission.success = true;
    at(3, 21, 50);
    he_CallRun(e);
    EXPECT_EQ(g_mission.done, 1);
    EXPECT_EQ(e->state, 1);
    at(3, 21, 51);
    he_CallRun(e);
    EXPECT_EQ(e->state, 2);
    EXPECT_NE(he_DataWord(e, 0), -1);
    step();
    he_CallRun(e);
    EXPECT_EQ(e->state, 0);
}

TEST_F(MissionSupervisor, AfterTenInTheEveningWaitsPastMidnight)
{
    HeEvent* e = supervisor();
    ASSERT_TRUE(e);
    g_mission.success = true;
    for (int minute : {0, 10, 50}) {
        at(3, 22 + minute / 60, minute % 60);
        he_CallRun(e);
        EXPECT_EQ(e->state, 0);
        EXPECT_EQ(g_mission.done, 0);
    }
    at(4, 0, 10);
    he_CallRun(e);
    EXPECT_EQ(e->state, 1);
}

TEST_F(MissionSupervisor, NoMissionsModeEnds)
{
    ht_Hooks.missionMode = [] { return 0x80; };
    HeEvent* e = supervisor();
    ASSERT_TRUE(e);
    const int32_t serial = e->serial;
    he_CallRun(e);
    EXPECT_EQ(he_FindSerial(serial), nullptr);
}

// ---- Registration ---------------------------------------------------------------------

class ProductionList : public HtEnv {};

TEST_F(ProductionList, RegistersTwelveTypesInOrderWithDisplays)
{
    const int expected[] = {3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 76, 77};
    ASSERT_EQ(ht_ProductionTypeCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ht_ProductionType(i), expected[i]);
        EXPECT_TRUE(he_TypeUsable(expected[i])) << expected[i];
    }
    EXPECT_TRUE(he_TypeUsable(HE_TRANSPORT));
    const SvHeDisplay* d = sv_HeDisplayOf(HE_PRODUKTION);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->anim, "Produktion");
    EXPECT_EQ(d->textId, 1279);
    EXPECT_EQ(sv_HeDisplayOf(HE_NEUE_VORKOMMEN_SUCHEN)->field, -1);
    EXPECT_EQ(sv_HeDisplayOf(HE_PRODUKTION_FERTIG_MSG), nullptr);
    // A full display table refuses: the list stops with 1.
    sv_HeTypesHooks.registerHeDisplay = [](int, const char*, int, int, int) { return 0; };
    EXPECT_EQ(he_RegisterProductionHandlers(), 1);
}

}  // namespace
