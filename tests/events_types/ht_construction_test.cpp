// Construction: stage arithmetic, the site parts' stage numbers, the phases and the
// failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "events/types/ht_common.h"
#include "events/types/ht_construction.h"
#include "tests/events_types/ht_env.h"
#include "tests/support/command_layer.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/init_city.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

class Construction : public HtEnv {
public:
    // A construction in the model phase (state 7) of the joinery.
    HeEvent* growing(int32_t perStage, int stages, int stage)
    {
        HeRequest r = req(HE_GEBAEUDE_BAUEN, spieler, HE_F_NETWORK, spieler);
        groupFile(&r);
        HeEvent* e = nullptr;
        // Without free sites the alloc handler frees the event; give it one.
        onePlot();
        e = make(r);
        if (!e)
            return nullptr;
        he_SetDataWord(e, 3, town.werkstatt->id);
        he_SetDataWord(e, 5, perStage);
        he_SetDataWord(e, 6, stages);
        he_SetDataWord(e, 7, stage);
        he_SetDataWord(e, 2, 0);
        he_SetDataWord(e, 4, -1);
        e->state = 7;
        return e;
    }
};

TEST_F(Construction, MinutesPerStage)
{
    EXPECT_EQ(he_MinutesPerStage(2, 6), 340);
    EXPECT_EQ(he_MinutesPerStage(0, 6), 1);     // no build time: one minute a stage
    EXPECT_EQ(he_MinutesPerStage(2, 0), 2040);  // no stage numbers: one stage
}

TEST_F(Construction, SiteWithoutNumbersOrBuildTimeIsPlannedAndLogged)
{
    struct Case {
        int found;
        uint32_t buildTime;
        int stages;
        int32_t perStage;
        const char* log;    // null: none
    } cases[] = {
        {6, 2, 6, 340, nullptr},
        {0, 2, 1, 2040, "has no stage numbers"},
        {4, 0, 4, 1, "has no build time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        cmt_TakeLog();
        int stages = c.found;
        EXPECT_EQ(he_StagePlan(&stages, c.buildTime, town.werkstatt->id, PW_G_HAUS), c.perStage);
        EXPECT_EQ(stages, c.stages);
        const std::string log = cmt_TakeLog();
        if (c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

TEST_F(Construction, StageNumbersOfPartNames)
{
    struct Case {
        const char* name;
        int visible[7];     // stages 0..6; -1 left alone
    } cases[] = {
        {"wand_2_4", {0, 0, 1, 1, 1, 0, 0}},
        {"dach_5", {0, 0, 0, 0, 0, 1, 1}},
        {"geruest", {-1, -1, -1, -1, -1, -1, -1}},
        {"balken_123", {-1, -1, -1, -1, -1, -1, -1}},    // three digits are no number
    };
    for (const Case& c : cases)
        for (int s = 0; s <= 6; ++s)
            EXPECT_EQ(he_PartVisibleAt(c.name, s), c.visible[s]) << c.name << " stage " << s;
}

TEST_F(Construction, WorkedMinutesAdvanceStagesAndCarryTheRest)
{
    HeEvent* e = growing(340, 6, 0);
    ASSERT_TRUE(e);
    e->stepTime = GameTime{3, 6, 0, 0};
    at(3, 17, 40);      // 700 minutes of building time
    he_CallRun(e);
    EXPECT_EQ(he_DataWord(e, 7), 2);
    EXPECT_EQ(he_DataWord(e, 2), 20);
    EXPECT_EQ(e->state, 7);
}

TEST_F(Construction, FinishedResidenceIsDatedAndTold)
{
    GebaeudeInst* g = gm_NewGebaeude(HTG_BUERGERHAUS, town.spieler);
    ASSERT_TRUE(g);
    g->flagWort |= 0x01;
    HeEvent* e = growing(100, 2, 2);
    ASSERT_TRUE(e);
    he_SetDataWord(e, 3, g->id);
    const int32_t serial = e->serial;
    e->stepTime = GameTime{3, 8, 0, 0};
    at(3, 14, 0);
    he_CallRun(e);
    step();
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_EQ(g->flagWort & 0x01u, 0u) << "no longer under construction";
    GameTime founded{};
    std::memcpy(&founded.tag, reinterpret_cast<uint8_t*>(g) + GEB_GRUENDUNG, 4);
    std::memcpy(&founded.stunde, reinterpret_cast<uint8_t*>(g) + GEB_GRUENDUNG + 4, 2);
    EXPECT_EQ(founded.tag, 3);
    EXPECT_EQ(founded.stunde, 14);
    EXPECT_EQ(count(HE_MESSAGEBOX), 1) << "the owner is told";
}

TEST_F(Construction, FewerMinutesThanAStageWaitHalfAnHour)
{
    HeEvent* e = growing(340, 6, 1);
    ASSERT_TRUE(e);
    e->stepTime = GameTime{3, 10, 0, 0};
    e->runTime = GameTime{3, 12, 0, 0};
    at(3, 12, 0);
    he_CallRun(e);
    EXPECT_EQ(he_DataWord(e, 7), 1);
    GameTime due{3, 12, 30, 0};
    EXPECT_EQ(gm_CompareTime(&e->runTime, &due), 0);
}

TEST_F(Construction, SavedWhileWaitingForBuildersGoesOnWithout)
{
    HeEvent* e = growing(340, 6, 0);
    ASSERT_TRUE(e);
    e->state = 6;
    he_SetDataWord(e, 9, 3);    // builders that the loaded game no longer has
    he_AfterLoadConstruction(e);
    EXPECT_EQ(he_DataWord(e, 9), 0);
    EXPECT_EQ(he_DataWord(e, 4), -1);
    he_CallRun(e);
    step();     // the owner's end of the wait travels by command 29
    EXPECT_EQ(e->state, 7);
    EXPECT_EQ(he_DataWord(e, 2), 0);
}

// The builders walk on each machine at its own pace: their count and the second
// builder's script stay off the shared data, and only the owner ends the wait (by
// command 29), so a copy with builders still out or none at all changes nothing.
TEST_F(Construction, TheBuildersWaitIsTheOwnersAndItsFiguresStayLocal)
{
    HeEvent* e = growing(340, 6, 0);
    ASSERT_TRUE(e);
    e->state = 6;
    he_SetDataWord(e, 9, 0);
    uint8_t before[HE_DATA_BYTES];
    std::memcpy(before, e->data, sizeof before);
    const GameTime due = e->runTime;
    for (int out : {2, -1}) {
        e->flags |= HE_F_COPY;
        e->localBuilders = out;
        he_CallRun(e);
        step();
        EXPECT_EQ(e->state, 6) << out;
        EXPECT_EQ(gm_CompareTime(&e->runTime, &due), 0) << out;
        EXPECT_EQ(std::memcmp(e->data, before, sizeof before), 0) << out;
    }
    he_BuilderArrived(nullptr, e);
    EXPECT_EQ(e->localBuilders, -1) << "none was out";
    e->localBuilders = 1;
    he_BuilderArrived(nullptr, e);
    EXPECT_EQ(e->localBuilders, 0);
    EXPECT_EQ(he_DataWord(e, 9), 0);

    // The owner, its builders back: the wait ends on every machine alike.
    e->flags &= uint8_t(~HE_F_COPY);
    he_CallRun(e);
    EXPECT_EQ(e->state, 6) << "not before its command ran";
    step();
    EXPECT_EQ(e->state, 7);
    EXPECT_EQ(e->localBuilders, -1);
}

TEST_F(Construction, SecondSiteInTheFirstPhasesIsNotMade)
{
    HeEvent* first = growing(340, 6, 0);
    ASSERT_TRUE(first);
    for (int state : {0, 4}) {
        first->state = state;
        EXPECT_EQ(make(req(HE_GEBAEUDE_BAUEN, spieler, HE_F_NETWORK, spieler)), nullptr) << state;
    }
    first->state = 5;
    HeRequest r = req(HE_GEBAEUDE_BAUEN, spieler, HE_F_NETWORK, spieler);
    groupFile(&r);
    EXPECT_NE(make(r), nullptr);
}

// The group file travels as text: only the prototype's own groups start a site.
TEST_F(Construction, ForeignGroupFileIsRefused)
{
    onePlot();
    const int32_t prot = HTG_BUERGERHAUS;
    char base[40];
    ASSERT_TRUE(gm_GebaeudeGroupName(prot, base));
    const std::string own = init_GetGfxPath() + "gebaeude/*" + base;
    const struct {
        std::string file;
        bool accepted;
    } cases[] = {{own + ".ogr", true},       {own + "_A.ogr", true},   {own + "_z.OGR", true},
                 {"../x.ogr", false},        {own + "_AB.ogr", false}, {own + "/../../x.ogr", false},
                 {"", false},                {own + "_1.ogr", false}};
    for (const auto& c : cases) {
        HeRequest r = req(HE_GEBAEUDE_BAUEN, spieler, HE_F_NETWORK, spieler);
        std::memcpy(r.data + 4, &prot, 4);
        std::snprintf(reinterpret_cast<char*>(r.data + 68), 64, "%s", c.file.c_str());
        EXPECT_EQ(gm_IsGebaeudeGroupFile(prot, c.file.c_str()), c.accepted) << c.file;
        HeEvent* e = make(r);
        EXPECT_EQ(e != nullptr, c.accepted) << c.file;
        if (e)
            he_Free(e);
    }
}

TEST_F(Construction, NoFreeSiteNoConstruction)
{
    EXPECT_EQ(make(req(HE_GEBAEUDE_BAUEN, spieler, HE_F_NETWORK, spieler)), nullptr);
}

TEST_F(Construction, AbortRemovesTheBuilding)
{
    HeEvent* e = growing(340, 6, 2);
    ASSERT_TRUE(e);
    const int32_t id = town.werkstatt->id;
    const int32_t serial = e->serial;
    e->state = -1;
    he_CallRun(e);
    step();
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_EQ(gm_GetGebaeude(id), nullptr);
}

TEST_F(Construction, PaymentAndAllocationThroughStateRequests)
{
    HeEvent* e = growing(340, 6, 0);
    ASSERT_TRUE(e);
    e->state = 0;
    he_SetDataWord(e, 0, spieler);
    he_SetDataWord(e, 1, PW_G_HAUS);
    he_SetDataWord(e, 2, 10);
    at(3, 10, 5);
    he_CallRun(e);
    step();
    EXPECT_EQ(e->state, 1);
    he_CallRun(e);
    step();
    EXPECT_EQ(e->state, 2);
    he_CallRun(e);
    step();
    EXPECT_EQ(e->state, 3);
    he_CallRun(e);
    step();
    EXPECT_EQ(e->state, 4);
    GebaeudeInst* g = gm_GetGebaeude(he_DataWord(e, 3));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->prot, PW_G_HAUS);
    // No 3D engine here: the site cannot be set up and the construction ends; the
    // building became the event's value on every machine in state 4 first.
    he_CallRun(e);
    EXPECT_EQ(e->value, int32_t(g->id));
    EXPECT_EQ(e->state, -1);
}

TEST_F(Construction, UnpaidEnds)
{
    HeEvent* e = growing(340, 6, 0);
    ASSERT_TRUE(e);
    e->state = 0;
    he_SetDataWord(e, 0, spieler);
    he_SetDataWord(e, 2, 100000000);
    at(3, 10, 5);
    he_CallRun(e);
    step();
    he_CallRun(e);
    step();
    EXPECT_EQ(e->state, -1);
}

}  // namespace
